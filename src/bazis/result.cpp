#include "bazis/result.hpp"

#include "json/convert.hpp"

namespace morvex::bazis {

namespace {

// Bazis may end the array form after the status: the members it leaves out are empty.
const json::Record<BazisResult>& status_file_record() {
    static const json::Record<BazisResult> record = json::Record<BazisResult>().allow_short_arrays();
    return record;
}

}  // namespace

Result<BazisResult> parse_bazis_result(std::string_view text) {
    return json::read_record_text(text, status_file_record());
}

bool is_unfinished(const BazisResult& r) { return r.status == "running" || r.status == "pending"; }

}  // namespace morvex::bazis
