#pragma once
// The estimates store over boq.db. Every operation finds and opens the database itself, works on
// that one connection and closes it before returning; failures are the texts the page receives.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "boq/records.hpp"
#include "db/sqlite.hpp"
#include "util/result.hpp"

namespace morvex::boq {

// Finds boq.db near the executable (or near `executable` when given), opens it, switches foreign
// keys on and adds `retail_multiplier` to databases made before it existed.
Result<db::Connection> open_boq_database(const std::optional<std::filesystem::path>& executable = std::nullopt);

// ---- Cost rules ----

inline constexpr double kDefaultLaborPercent = 25.0;
inline constexpr double kDefaultRetailMultiplier = 3.5;

// Prices lines from the active catalogue rows, keeping the prepared look-ups for the lines of one
// command. A price that cannot be found prices the line at zero; that is never a failure.
class CostRules {
  public:
    explicit CostRules(db::Connection& conn) : conn_(conn) {}

    // Area always; with `cost_per_m2` given the catalogue is not consulted and a given `edge_cost`
    // is added once; otherwise board and edge prices come from the material catalogue.
    void price_panel(BoqPanel& panel);
    // A zero `cost_per_unit` takes the catalogue price; `total_cost` is quantity × price.
    void price_hardware(BoqHardware& line);

  private:
    db::Connection& conn_;
    std::optional<db::Statement> material_;
    std::optional<db::Statement> hardware_;
};

void calculate_panel_costs(BoqPanel& panel, db::Connection& conn);
void calculate_hardware_costs(BoqHardware& line, db::Connection& conn);

// Edge length of one panel in metres: a four-character pattern edges width, depth, width, depth
// where its character is '1'; any other length edges nothing.
double edge_length_m(const BoqPanel& panel);

// t = r × (m + h + m × l / 100), evaluated in that fixed order.
double project_total(double materials, double hardware, double labor_percent, double retail_multiplier);

// Sums the project's stored lines and writes its three totals and `updated_at`. A failure to read
// the sums or the settings is reported and nothing is written; a project that does not exist is
// no failure and changes nothing.
Status recalculate_project_totals(db::Connection& conn, std::int64_t project_id);

// ---- The operations of the store's commands ----

class BoqStore {
  public:
    // `executable` stands in for the running program's path in the database search.
    explicit BoqStore(std::optional<std::filesystem::path> executable = std::nullopt)
        : executable_(std::move(executable)) {}

    Result<db::Connection> open() const { return open_boq_database(executable_); }

    Result<std::int64_t> create_project(const std::string& user_id, const std::string& name,
                                        const std::optional<std::string>& description,
                                        const std::vector<BoqPanel>& panels, const std::vector<BoqHardware>& hardware,
                                        std::optional<double> labor_percent) const;
    Result<std::vector<BoqProjectSummary>> list_projects(const std::string& user_id) const;
    Result<BoqProjectDetails> load_project(std::int64_t project_id) const;
    Status delete_project(std::int64_t project_id) const;
    Status update_status(std::int64_t project_id, const std::string& status) const;
    Status link_to_model(std::int64_t project_id, std::int64_t model_id,
                         const std::optional<std::string>& dsl_json) const;
    Result<double> update_settings(std::int64_t project_id, double labor_percent, double retail_multiplier) const;

    Result<std::int64_t> add_panel(std::int64_t project_id, BoqPanel panel) const;
    Status update_panel(std::int64_t panel_id, BoqPanel panel) const;
    Status delete_panel(std::int64_t panel_id) const;
    Result<std::int64_t> add_hardware(std::int64_t project_id, BoqHardware line) const;
    Status update_hardware(std::int64_t hardware_id, BoqHardware line) const;
    Status delete_hardware(std::int64_t hardware_id) const;

    Result<std::vector<BoqMaterialPrice>> list_materials() const;
    Result<std::vector<BoqHardwarePrice>> list_hardware() const;

  private:
    std::optional<std::filesystem::path> executable_;
};

}  // namespace morvex::boq
