#include "bazis/detect.hpp"

#include <string_view>

#include "platform/text.hpp"

namespace morvex::bazis {
namespace {

// Already lower-case, so lower-casing them again would change nothing.
constexpr std::string_view kBazisNames[] = {"ps64ldr.exe", "bazis.exe", "bazisserver.exe"};

}  // namespace

BazisProcessStatus bazis_status_of(const std::vector<platform::ProcessEntry>& processes) {
    for (const platform::ProcessEntry& p : processes) {
        std::string name = platform::unicode_lower(platform::utf8_lossy(p.name));
        for (std::string_view bazis : kBazisNames) {
            if (name.find(bazis) != std::string::npos) return {true, p.pid, std::move(name)};
        }
    }
    return {};
}

BazisProcessStatus bazis_status() { return bazis_status_of(platform::list_processes()); }

json::Reply to_reply(const BazisProcessStatus& s) {
    json::Reply r = json::Reply::object();
    r["running"] = s.running;
    r["pid"] = json::or_null(s.pid);
    r["process_name"] = json::or_null(s.process_name);
    return r;
}

}  // namespace morvex::bazis
