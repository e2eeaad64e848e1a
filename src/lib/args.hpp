#pragma once
// Reading a command's arguments by key, with the exact texts the pages receive.
// Every failure is already the whole text: "invalid args `{key}` for command `{name}`: {cause}".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "boq/records.hpp"
#include "framework/ipc.hpp"
#include "util/result.hpp"

namespace morvex::lib {

using OnboardingAnswers = std::unordered_map<std::string, std::string>;

class ArgReader {
public:
    ArgReader(std::string_view command, const framework::Payload& payload)
        : command_(command), payload_(payload) {}

    Result<std::string> text(std::string_view key) const;
    Result<std::optional<std::string>> optional_text(std::string_view key) const;
    Result<std::int64_t> i64(std::string_view key) const;
    Result<std::uint64_t> u64(std::string_view key) const;
    Result<double> number(std::string_view key) const;
    Result<std::optional<double>> optional_number(std::string_view key) const;
    Result<json::Value> value(std::string_view key) const;  // JSON null is accepted as a value
    Result<boq::BoqPanel> panel(std::string_view key) const;
    Result<boq::BoqHardware> hardware(std::string_view key) const;
    Result<std::vector<boq::BoqPanel>> panels(std::string_view key) const;
    Result<std::vector<boq::BoqHardware>> hardware_list(std::string_view key) const;
    Result<OnboardingAnswers> answers(std::string_view key) const;

private:
    std::string failure(std::string_view key, std::string_view cause) const;
    // The member of `key`; null when an optional key is absent.
    Result<const json::Value*> find(std::string_view key, bool required) const;
    template <class T, class Convert>
    Result<T> required(std::string_view key, Convert convert) const;
    template <class T, class Convert>
    Result<std::optional<T>> optional(std::string_view key, Convert convert) const;

    std::string_view command_;
    const framework::Payload& payload_;
};

// The found-value description of a JSON value, as "invalid type: {}, expected {}" uses it.
std::string describe_found(const json::Value& v);

}  // namespace morvex::lib
