/*
 * Finds the first process in a list whose name contains one of a few fixed Bazis names, and
 * reports its pid and normalised name. bazis_status feeds the live process list to
 * bazis_status_of, which keeps no state.
 */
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
        // Bytes that are not UTF-8 are replaced first, so lower-casing gets valid text.
        std::string name = platform::unicode_lower(platform::utf8_lossy(p.name));
        for (std::string_view bazis : kBazisNames) {
            if (name.find(bazis) != std::string::npos) return {true, p.pid, std::move(name)};
        }
    }
    return {};
}

BazisProcessStatus bazis_status() { return bazis_status_of(platform::list_processes()); }

}  // namespace morvex::bazis
