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
#include "framework/command_args.hpp"
#include "framework/ipc.hpp"
#include "util/result.hpp"

namespace morvex::commands {

using OnboardingAnswers = std::unordered_map<std::string, std::string>;

// The generic kinds come from the framework's reader; the program adds its records.
class ArgReader : public framework::CommandArgs {
  public:
    using CommandArgs::CommandArgs;

    Result<boq::BoqPanel> panel(std::string_view key) const;
    Result<boq::BoqHardware> hardware(std::string_view key) const;
    Result<std::vector<boq::BoqPanel>> panels(std::string_view key) const;
    Result<std::vector<boq::BoqHardware>> hardware_list(std::string_view key) const;
    Result<OnboardingAnswers> answers(std::string_view key) const;
};

// The found-value description of a JSON value, as "invalid type: {}, expected {}" uses it.
std::string describe_found(const json::Value& v);

}  // namespace morvex::commands
