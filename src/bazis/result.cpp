#include "bazis/result.hpp"

#include "json/convert.hpp"

namespace morvex::bazis {

namespace {

// Bazis may end the array form after the status: the members it leaves out are empty.
const json::Record<BazisResult>& bazis_result_record() {
    static const json::Record<BazisResult> record = [] {
        json::Record<BazisResult> r{"BazisResult",
                                    {
                                        json::field<&BazisResult::status>("status"),
                                        json::field<&BazisResult::message>("message"),
                                        json::field<&BazisResult::model_path>("model_path"),
                                        json::field<&BazisResult::screenshot_path>("screenshot_path"),
                                    }};
        r.allow_short_arrays();
        return r;
    }();
    return record;
}

}  // namespace

json::Reply to_reply(const BazisResult& r) {
    json::Reply out = json::Reply::object();
    out["status"] = r.status;
    out["message"] = json::or_null(r.message);
    out["model_path"] = json::or_null(r.model_path);
    out["screenshot_path"] = json::or_null(r.screenshot_path);
    return out;
}

Result<BazisResult> parse_bazis_result(std::string_view text) {
    return json::read_record_text(text, bazis_result_record());
}

bool is_unfinished(const BazisResult& r) { return r.status == "running" || r.status == "pending"; }

}  // namespace morvex::bazis
