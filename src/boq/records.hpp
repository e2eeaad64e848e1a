#pragma once
// The records of the estimates store, with members in declaration order.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace morvex::boq {

struct BoqPanel {
    std::optional<std::int64_t> id;
    std::string panel_type;
    std::string material_code;
    double width = 0;
    double depth = 0;
    double thickness = 0;
    std::int32_t quantity = 0;
    std::string edge_pattern;
    std::optional<std::string> edge_material;
    std::optional<double> area_m2;
    std::optional<double> cost_per_m2;
    std::optional<double> edge_cost;
    std::optional<double> total_cost;
    std::optional<std::string> notes;
};

struct BoqHardware {
    std::optional<std::int64_t> id;
    std::string hardware_code;
    std::optional<std::string> description;
    std::optional<std::string> category;
    std::int32_t quantity = 0;
    double cost_per_unit = 0;
    std::optional<double> total_cost;
    std::optional<std::string> notes;
};

struct BoqProject {
    std::optional<std::int64_t> id;
    std::string user_id;
    std::string name;
    std::optional<std::string> description;
    std::string status;
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;
    double total_materials_cost = 0;
    double total_hardware_cost = 0;
    double labor_percent = 0;
    double retail_multiplier = 0;
    double total_cost = 0;
    std::optional<std::int64_t> linked_model_id;
    std::optional<std::string> linked_dsl_json;
};

struct BoqProjectSummary {
    std::int64_t id = 0;
    std::string name;
    std::string status;
    double total_cost = 0;
    std::string created_at;
    std::int32_t panel_count = 0;
    std::int32_t hardware_count = 0;
};

struct BoqProjectDetails {
    BoqProject project;
    std::vector<BoqPanel> panels;
    std::vector<BoqHardware> hardware;
};

struct BoqMaterialPrice {
    std::string material_code;
    std::string description;
    std::string category;
    std::optional<double> thickness_mm;
    double cost_per_m2 = 0;
    double edge_cost_per_m = 0;
    std::string currency;
};

struct BoqHardwarePrice {
    std::string hardware_code;
    std::string description;
    std::string category;
    std::optional<std::string> supplier;
    double cost_per_unit = 0;
    std::string currency;
};

}  // namespace morvex::boq
