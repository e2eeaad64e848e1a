/*
 * Defines the data that moves between the store's methods, the pricing rules and the SQL. Each
 * struct has a record_fields overload, selected by its RecordTag, that ties members to names at
 * compile time. For lines, catalogue prices and summaries the table order is also the column order
 * of the SQL, so members, table and statements have to change together. Optional members mark
 * values that may be absent, which pricing treats differently from zero in some places.
 */
#pragma once
// The records of the estimates store, each with its field table: the members in declaration
// order, as arguments, replies and columns name them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/fields.hpp"

namespace morvex::boq {

// One panel line, for one or more equal pieces. The caller supplies sizes and material; pricing
// fills in the area and the costs.
struct BoqPanel {
    // Left out of the written columns: the database assigns it on insert, and updates take it as a
    // separate argument.
    std::optional<std::int64_t> id;
    std::string panel_type;
    std::string material_code;
    // Width and depth are millimetres: 600 × 400 / 1000000 gives 0.24 m².
    double width = 0;
    double depth = 0;
    // Stored with the line but not used in pricing; the price depends on material_code.
    double thickness = 0;
    // Multiplies board and catalogue edge costs. It isn't clamped, so a negative quantity gives a
    // negative cost.
    std::int32_t quantity = 0;
    // Four characters for width, depth, width, depth, where '1' means edged: "0101" edges both
    // depths.
    std::string edge_pattern;
    // Doesn't affect the cost, as the edge price comes from the row of material_code.
    std::optional<std::string> edge_material;
    // Area of one piece, without quantity. Pricing overwrites whatever is here.
    std::optional<double> area_m2;
    // Empty asks the catalogue, while 0.0 counts as a given price. add_panel and update_panel
    // clear it first.
    std::optional<double> cost_per_m2;
    // Amount for the whole line, not per piece or per metre.
    std::optional<double> edge_cost;
    // Board cost for all pieces plus edge_cost; this is the column the project totals sum.
    std::optional<double> total_cost;
    std::optional<std::string> notes;
};

// Without the id, this order numbers the SQL parameters: panel_type is ?1 in the update, but ?2 in
// the insert, where the project id comes first.
constexpr auto record_fields(RecordTag<BoqPanel>) {
    using R = BoqPanel;
    return field_table("BoqPanel", std::tuple{
                                       stored_field<&R::id>("id"),
                                       field<&R::panel_type>("panel_type"),
                                       field<&R::material_code>("material_code"),
                                       field<&R::width>("width"),
                                       field<&R::depth>("depth"),
                                       field<&R::thickness>("thickness"),
                                       field<&R::quantity>("quantity"),
                                       field<&R::edge_pattern>("edge_pattern"),
                                       field<&R::edge_material>("edge_material"),
                                       field<&R::area_m2>("area_m2"),
                                       field<&R::cost_per_m2>("cost_per_m2"),
                                       field<&R::edge_cost>("edge_cost"),
                                       field<&R::total_cost>("total_cost"),
                                       field<&R::notes>("notes"),
                                   });
}

// One hardware line. Its price is a plain number, so zero has to serve as "not given".
struct BoqHardware {
    std::optional<std::int64_t> id;
    std::string hardware_code;
    std::optional<std::string> description;
    std::optional<std::string> category;
    std::int32_t quantity = 0;
    // Zero is replaced by the catalogue price if there is one; any other value is kept.
    double cost_per_unit = 0;
    // Quantity times cost_per_unit, set by pricing before the line is stored.
    std::optional<double> total_cost;
    std::optional<std::string> notes;
};

// Seven columns follow the id, matching ?1 to ?7 of the update and ?2 to ?8 of the insert.
constexpr auto record_fields(RecordTag<BoqHardware>) {
    using R = BoqHardware;
    return field_table("BoqHardware", std::tuple{
                                          stored_field<&R::id>("id"),
                                          field<&R::hardware_code>("hardware_code"),
                                          field<&R::description>("description"),
                                          field<&R::category>("category"),
                                          field<&R::quantity>("quantity"),
                                          field<&R::cost_per_unit>("cost_per_unit"),
                                          field<&R::total_cost>("total_cost"),
                                          field<&R::notes>("notes"),
                                      });
}

// The project row with its stored totals. The totals are written by creation and by recalculation,
// not computed on load.
struct BoqProject {
    std::optional<std::int64_t> id;
    std::string user_id;
    std::string name;
    std::optional<std::string> description;
    std::string status;
    // Optional here, yet load_project demands both times and fails on NULL.
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;
    double total_materials_cost = 0;
    double total_hardware_cost = 0;
    // A percentage of the materials cost only: 25 on materials of 1000 adds 250, whatever the
    // hardware costs.
    double labor_percent = 0;
    // The 0 is just the value before loading; the query turns a NULL in the column into 3.5.
    double retail_multiplier = 0;
    // The retail figure, with labour and the multiplier included, so it isn't the plain sum of the
    // two costs above.
    double total_cost = 0;
    std::optional<std::int64_t> linked_model_id;
    std::optional<std::string> linked_dsl_json;
};

// Places retail_multiplier before total_cost, while the project query selects it last;
// load_project therefore names the members one by one.
constexpr auto record_fields(RecordTag<BoqProject>) {
    using R = BoqProject;
    return field_table("BoqProject", std::tuple{
                                         stored_field<&R::id>("id"),
                                         field<&R::user_id>("user_id"),
                                         field<&R::name>("name"),
                                         field<&R::description>("description"),
                                         field<&R::status>("status"),
                                         stored_field<&R::created_at>("created_at"),
                                         stored_field<&R::updated_at>("updated_at"),
                                         field<&R::total_materials_cost>("total_materials_cost"),
                                         field<&R::total_hardware_cost>("total_hardware_cost"),
                                         field<&R::labor_percent>("labor_percent"),
                                         field<&R::retail_multiplier>("retail_multiplier"),
                                         field<&R::total_cost>("total_cost"),
                                         field<&R::linked_model_id>("linked_model_id"),
                                         field<&R::linked_dsl_json>("linked_dsl_json"),
                                     });
}

// A row of the project list, read without loading any lines.
struct BoqProjectSummary {
    std::int64_t id = 0;
    std::string name;
    std::string status;
    double total_cost = 0;
    std::string created_at;
    // Both counts are numbers of lines, not of pieces: two panel lines of five pieces each count
    // as 2.
    std::int32_t panel_count = 0;
    std::int32_t hardware_count = 0;
};

// Same order as the columns of the list query, where the counts come last.
constexpr auto record_fields(RecordTag<BoqProjectSummary>) {
    using R = BoqProjectSummary;
    return field_table("BoqProjectSummary", std::tuple{
                                                field<&R::id>("id"),
                                                field<&R::name>("name"),
                                                field<&R::status>("status"),
                                                field<&R::total_cost>("total_cost"),
                                                field<&R::created_at>("created_at"),
                                                field<&R::panel_count>("panel_count"),
                                                field<&R::hardware_count>("hardware_count"),
                                            });
}

// A project together with its lines, each vector ordered by line id.
struct BoqProjectDetails {
    BoqProject project;
    std::vector<BoqPanel> panels;
    std::vector<BoqHardware> hardware;
};

constexpr auto record_fields(RecordTag<BoqProjectDetails>) {
    using R = BoqProjectDetails;
    return field_table("BoqProjectDetails", std::tuple{
                                                field<&R::project>("project"),
                                                field<&R::panels>("panels"),
                                                field<&R::hardware>("hardware"),
                                            });
}

// An active material as the catalogue listing returns it. Pricing doesn't use this record but
// reads the two prices with its own query.
struct BoqMaterialPrice {
    std::string material_code;
    std::string description;
    std::string category;
    // May be absent. SQLite sorts NULL first, so such rows lead their category in the listing.
    std::optional<double> thickness_mm;
    double cost_per_m2 = 0;
    // Per metre of edged side, in contrast to the board price, which is per square metre.
    double edge_cost_per_m = 0;
    // For display by the caller: pricing doesn't read it and converts nothing.
    std::string currency;
};

// Matches the SELECT in list_materials column for column.
constexpr auto record_fields(RecordTag<BoqMaterialPrice>) {
    using R = BoqMaterialPrice;
    return field_table("BoqMaterialPrice", std::tuple{
                                               field<&R::material_code>("material_code"),
                                               field<&R::description>("description"),
                                               field<&R::category>("category"),
                                               field<&R::thickness_mm>("thickness_mm"),
                                               field<&R::cost_per_m2>("cost_per_m2"),
                                               field<&R::edge_cost_per_m>("edge_cost_per_m"),
                                               field<&R::currency>("currency"),
                                           });
}

// An active hardware item from the catalogue, priced per piece.
struct BoqHardwarePrice {
    std::string hardware_code;
    std::string description;
    std::string category;
    // Appears in the listing only; neither the price lookup nor the stored line carries it.
    std::optional<std::string> supplier;
    double cost_per_unit = 0;
    std::string currency;
};

// Matches the SELECT in list_hardware, with supplier between category and price.
constexpr auto record_fields(RecordTag<BoqHardwarePrice>) {
    using R = BoqHardwarePrice;
    return field_table("BoqHardwarePrice", std::tuple{
                                               field<&R::hardware_code>("hardware_code"),
                                               field<&R::description>("description"),
                                               field<&R::category>("category"),
                                               field<&R::supplier>("supplier"),
                                               field<&R::cost_per_unit>("cost_per_unit"),
                                               field<&R::currency>("currency"),
                                           });
}

}  // namespace morvex::boq
