/*
 * Builds a JSON reply from a process status; an unset pid or name keeps its key with a
 * default-built value.
 */
#include "lib/bazis_detect.hpp"

namespace morvex::lib {

BazisProcessStatus bazis_status() { return {}; }

json::Reply to_reply(const BazisProcessStatus& s) {
    json::Reply r = json::Reply::object();
    r["running"] = s.running;
    r["pid"] = s.pid ? json::Reply(*s.pid) : json::Reply();
    r["process_name"] = s.process_name ? json::Reply(*s.process_name) : json::Reply();
    return r;
}

}  // namespace morvex::lib
