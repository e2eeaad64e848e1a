#pragma once
// The line inserts, shared by project creation and the line commands.
#include <cstdint>

#include "boq/records.hpp"
#include "db/sqlite.hpp"

namespace morvex::boq {

Status insert_panel_line(db::Connection& conn, std::int64_t project_id, const BoqPanel& panel);
Status insert_hardware_line(db::Connection& conn, std::int64_t project_id, const BoqHardware& line);

}  // namespace morvex::boq
