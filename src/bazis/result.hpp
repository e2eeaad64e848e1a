#pragma once
// The status record of the exchange folder (status.json) and the answer of a poll.
#include <optional>
#include <string>
#include <string_view>

#include "util/fields.hpp"
#include "util/result.hpp"

namespace morvex::bazis {

struct BazisResult {
    std::string status;
    std::optional<std::string> message;
    std::optional<std::string> model_path;
    std::optional<std::string> screenshot_path;

    bool operator==(const BazisResult&) const = default;
};

constexpr auto record_fields(RecordTag<BazisResult>) {
    using R = BazisResult;
    return field_table("BazisResult", std::tuple{
                                          field<&R::status>("status"),
                                          field<&R::message>("message"),
                                          field<&R::model_path>("model_path"),
                                          field<&R::screenshot_path>("screenshot_path"),
                                      });
}

// Reads status.json's text: one record in object or array form, with the JSON reader's texts.
Result<BazisResult> parse_bazis_result(std::string_view text);

// "running" and "pending" (exactly) mean Bazis has not finished.
bool is_unfinished(const BazisResult& r);

}  // namespace morvex::bazis
