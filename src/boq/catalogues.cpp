/*
 * Reads the active rows of the material and hardware price catalogues into records. Each call
 * opens its own connection, and SQL does the filtering and the ordering. Each SELECT names its
 * columns in the order of the record's field table, so a change to one needs the other.
 */
#include "boq/store.hpp"

namespace morvex::boq {

Result<std::vector<BoqMaterialPrice>> BoqStore::list_materials() const {
    MORVEX_TRY(conn, open());
    MORVEX_TRY(q, conn.prepare("SELECT material_code, description, category, thickness_mm, cost_per_m2, "
                               "edge_cost_per_m, currency\n         FROM boq_materials_prices WHERE is_active = 1 "
                               "ORDER BY category, thickness_mm"));
    std::vector<BoqMaterialPrice> out;
    MORVEX_CHECK(db::read_records(q, out));
    return out;
}

Result<std::vector<BoqHardwarePrice>> BoqStore::list_hardware() const {
    MORVEX_TRY(conn, open());
    MORVEX_TRY(q,
               conn.prepare("SELECT hardware_code, description, category, supplier, cost_per_unit, currency\n"
                            "         FROM boq_hardware_prices WHERE is_active = 1 ORDER BY category, hardware_code"));
    std::vector<BoqHardwarePrice> out;
    MORVEX_CHECK(db::read_records(q, out));
    return out;
}

}  // namespace morvex::boq
