#pragma once
// Whether the Bazis CAD is running: a fresh look at the process list on every call.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/process_list.hpp"
#include "util/fields.hpp"

namespace morvex::bazis {

struct BazisProcessStatus {
    bool running = false;
    std::optional<std::uint32_t> pid;
    std::optional<std::string> process_name;
};

constexpr auto record_fields(RecordTag<BazisProcessStatus>) {
    using R = BazisProcessStatus;
    return field_table("BazisProcessStatus", std::tuple{
                                                 field<&R::running>("running"),
                                                 field<&R::pid>("pid"),
                                                 field<&R::process_name>("process_name"),
                                             });
}

BazisProcessStatus bazis_status();
// The same test over a given list, in its order: the first process whose lower-cased name
// contains a Bazis process name.
BazisProcessStatus bazis_status_of(const std::vector<platform::ProcessEntry>& processes);

}  // namespace morvex::bazis
