#pragma once
// Whether the Bazis CAD is running: a fresh look at the process list on every call.
#include <cstdint>
#include <optional>
#include <string>

#include "json/json.hpp"

namespace morvex::lib {

struct BazisProcessStatus {
    bool running = false;
    std::optional<std::uint32_t> pid;
    std::optional<std::string> process_name;
};

BazisProcessStatus bazis_status();
json::Reply to_reply(const BazisProcessStatus& s);

}  // namespace morvex::lib
