// Reads arbitrary bytes as JSON and as a record; whatever reads must write and read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "json/convert.hpp"
#include "json/json.hpp"

namespace {

// Mixes required and optional members of different types, so that arbitrary input can reach the
// different conversions. The last member takes a JSON value of any shape.
struct Sample {
    std::string name;
    std::optional<std::string> note;
    std::optional<std::int64_t> id;
    std::int32_t count = 0;
    double size = 0;
    std::optional<bool> flag;
    std::optional<morvex::json::Value> extra;
};

constexpr auto record_fields(morvex::RecordTag<Sample>) {
    using morvex::field;
    return morvex::field_table("Sample", std::tuple{
                                             field<&Sample::name>("name"),
                                             field<&Sample::note>("note"),
                                             field<&Sample::id>("id"),
                                             field<&Sample::count>("count"),
                                             field<&Sample::size>("size"),
                                             field<&Sample::flag>("flag"),
                                             field<&Sample::extra>("extra"),
                                         });
}

const morvex::json::Record<Sample>& sample_record() { return morvex::json::record_of<Sample>(); }

// Aborts instead of using assert, so the checks also hold in builds with NDEBUG, and the fuzzer
// sees a failed one as a crash.
void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The input is not null-terminated, so its length must travel with it.
    std::string_view text(reinterpret_cast<const char*>(data), size);
    namespace json = morvex::json;

    auto parsed = json::parse(text);
    if (parsed.ok()) {
        std::string compact = json::write(*parsed);
        auto again = json::parse(compact);
        require(again.ok());
        // Compared with the first output, not with the input, because white space, number spelling
        // and repeated keys are already gone after the first reading.
        require(json::write(*again) == compact);
        auto pretty = json::parse(json::write_pretty(*parsed));
        require(pretty.ok());
        require(json::write(*pretty) == compact);
        (void)json::read_record(*parsed, sample_record());
        (void)json::describe(*parsed);
    } else {
        require(parsed.error().find(" at line ") != std::string::npos);
    }
    // Runs whether or not parse succeeded, and the two outcomes are not compared: the record
    // reader skips unknown members and can accept a text that parse refuses, such as one with
    // 1e999 in such a member.
    auto record = json::read_record_text(text, sample_record());
    if (!record.ok()) require(record.error().find(" at line ") != std::string::npos);
    return 0;
}
