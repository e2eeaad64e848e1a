/*
 * Creates, loads, lists and changes whole projects, and holds the line inserts that the line
 * commands share. Creation prices the lines and adds up their costs in memory, then stores the
 * totals in the same transaction. A settings change instead recalculates from the stored lines.
 * Deleting only sets the status to archived, which the listing filters out. Each store method
 * opens its own connection.
 */
#include "boq/line_writes.hpp"
#include "boq/store.hpp"

namespace morvex::boq {

namespace {

// A project starts as a draft. The retail multiplier isn't named here, so the row takes the
// column's default.
constexpr const char* kInsertProject =
    "INSERT INTO boq_projects (user_id, name, description, status, labor_percent, created_at, updated_at)\n"
    "         VALUES (?1, ?2, ?3, 'draft', ?4, datetime('now'), datetime('now'))";
// ?1 is the project id; the 13 panel columns follow in the order of BoqPanel's field table,
// without its id.
constexpr const char* kInsertPanel =
    "INSERT INTO boq_panels (project_id, panel_type, material_code, width, depth, thickness,\n"
    "             quantity, edge_pattern, edge_material, area_m2, cost_per_m2, edge_cost, total_cost, notes)\n"
    "             VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)";
constexpr const char* kInsertHardware =
    "INSERT INTO boq_hardware (project_id, hardware_code, description, category,\n"
    "             quantity, cost_per_unit, total_cost, notes)\n"
    "             VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)";

// load_project reads these columns by hand in this order, with the retail multiplier last. That
// differs from BoqProject's field table, so change the query and that call together.
constexpr const char* kProjectSql =
    "SELECT id, user_id, name, description, status, created_at, updated_at,\n"
    "                total_materials_cost, total_hardware_cost, labor_percent, total_cost,\n"
    "                linked_model_id, linked_dsl_json, COALESCE(retail_multiplier, 3.5)\n"
    "         FROM boq_projects WHERE id = ?1";
// Here the id comes first, as in the field table. Ordering by id returns lines in the order they
// were numbered.
constexpr const char* kPanelsSql =
    "SELECT id, panel_type, material_code, width, depth, thickness, quantity,\n"
    "                edge_pattern, edge_material, area_m2, cost_per_m2, edge_cost, total_cost, notes\n"
    "         FROM boq_panels WHERE project_id = ?1 ORDER BY id";
constexpr const char* kHardwareSql =
    "SELECT id, hardware_code, description, category, quantity, cost_per_unit, total_cost, notes\n"
    "         FROM boq_hardware WHERE project_id = ?1 ORDER BY id";
// Newest first; projects made within the same second come newest id first.
constexpr const char* kListSql =
    "SELECT p.id, p.name, p.status, p.total_cost, p.created_at,\n"
    "                (SELECT COUNT(*) FROM boq_panels WHERE project_id = p.id) as panel_count,\n"
    "                (SELECT COUNT(*) FROM boq_hardware WHERE project_id = p.id) as hardware_count\n"
    "         FROM boq_projects p\n"
    "         WHERE p.user_id = ?1 AND p.status != 'archived'\n"
    "         ORDER BY p.created_at DESC, p.id DESC";

// The reset lets one prepared statement serve a whole loop of lines: SQLite won't accept new
// bindings until the previous run is reset.
Status insert_panel(db::Statement& q, std::int64_t project_id, const BoqPanel& p) {
    MORVEX_CHECK(q.reset());
    MORVEX_CHECK(q.bind_all(project_id, db::columns(p)));
    return q.run();
}

Status insert_hardware(db::Statement& q, std::int64_t project_id, const BoqHardware& h) {
    MORVEX_CHECK(q.reset());
    MORVEX_CHECK(q.bind_all(project_id, db::columns(h)));
    return q.run();
}

}  // namespace

// Prepares for a single line; create_project calls insert_panel directly to prepare once for many.
// It opens no transaction, so the caller decides what the insert is grouped with.
Status insert_panel_line(db::Connection& conn, std::int64_t project_id, const BoqPanel& panel) {
    MORVEX_TRY(q, conn.prepare(kInsertPanel));
    return insert_panel(q, project_id, panel);
}

Status insert_hardware_line(db::Connection& conn, std::int64_t project_id, const BoqHardware& line) {
    MORVEX_TRY(q, conn.prepare(kInsertHardware));
    return insert_hardware(q, project_id, line);
}

// Stores the project, its priced lines and its totals as one unit and returns the new id. An early
// return leaves the transaction uncommitted. Unlike add_panel, a panel that brings a price per
// square metre keeps it.
Result<std::int64_t> BoqStore::create_project(const std::string& user_id, const std::string& name,
                                              const std::optional<std::string>& description,
                                              const std::vector<BoqPanel>& panels,
                                              const std::vector<BoqHardware>& hardware,
                                              std::optional<double> labor_percent) const {
    MORVEX_TRY(conn, open());
    // Deferred takes no lock until the first statement needs one, which here is the project insert
    // just below.
    MORVEX_TRY(tx, conn.begin(db::TransactionKind::Deferred));
    // Only an absent percentage gets the default; an explicit 0 stays 0.
    const double labor = labor_percent.value_or(kDefaultLaborPercent);
    MORVEX_CHECK(conn.execute_with(kInsertProject, user_id, name, description, labor));
    // Saved before any line goes in, since each line insert changes the last row id.
    const std::int64_t project_id = conn.last_insert_rowid();

    // One CostRules for all lines, so each catalogue query is prepared once.
    CostRules rules(conn);
    double materials = 0.0;
    if (!panels.empty()) {
        MORVEX_TRY(insert, conn.prepare(kInsertPanel));
        // The copy is deliberate: the input is const, and pricing fills in the costs that get
        // stored.
        for (BoqPanel panel : panels) {
            rules.price_panel(panel);
            materials += panel.total_cost.value_or(0.0);
            MORVEX_CHECK(insert_panel(insert, project_id, panel));
        }
    }
    double fittings = 0.0;
    if (!hardware.empty()) {
        MORVEX_TRY(insert, conn.prepare(kInsertHardware));
        // Copied for the same reason as the panels.
        for (BoqHardware line : hardware) {
            rules.price_hardware(line);
            fittings += line.total_cost.value_or(0.0);
            MORVEX_CHECK(insert_hardware(insert, project_id, line));
        }
    }
    // Creation always totals with the standard multiplier, whatever the column's default.
    const double total = project_total(materials, fittings, labor, kDefaultRetailMultiplier);
    // The project row had to exist before its lines could refer to it, so its totals are filled in
    // by this second write.
    MORVEX_CHECK(conn.execute_with(
        "UPDATE boq_projects SET total_materials_cost=?1, total_hardware_cost=?2, total_cost=?3\n         WHERE id=?4",
        materials, fittings, total, project_id));
    MORVEX_CHECK(tx.commit());
    return project_id;
}

// Stores the text as given, without checking it against known statuses. Setting 'archived' hides
// the project from list_projects, and setting another status brings it back.
Status BoqStore::update_status(std::int64_t project_id, const std::string& status) const {
    MORVEX_TRY(conn, open());
    return conn.execute_with("UPDATE boq_projects SET status=?1, updated_at=datetime('now') WHERE id=?2", status,
                             project_id);
}

// The project row and its lines stay in the tables. load_project doesn't filter on status, so an
// archived project can still be loaded by id.
Status BoqStore::delete_project(std::int64_t project_id) const {
    MORVEX_TRY(conn, open());
    return conn.execute_with("UPDATE boq_projects SET status='archived', updated_at=datetime('now') WHERE id=?1",
                             project_id);
}

// Moves the project to 'modeled' whatever its status was, and replaces any earlier link.
Status BoqStore::link_to_model(std::int64_t project_id, std::int64_t model_id,
                               const std::optional<std::string>& dsl_json) const {
    MORVEX_TRY(conn, open());
    return conn.execute_with(
        "UPDATE boq_projects SET linked_model_id=?1, linked_dsl_json=?2, status='modeled',\n         "
        "updated_at=datetime('now') WHERE id=?3",
        model_id, dsl_json, project_id);
}

// Returns the new total. With materials 1000 and hardware 200, going from 25 percent and 3.5 to 10
// percent and 2 takes the total from 5075 to (1200 + 100) × 2 = 2600.
Result<double> BoqStore::update_settings(std::int64_t project_id, double labor_percent,
                                         double retail_multiplier) const {
    MORVEX_TRY(conn, open());
    // Settings and totals change together or not at all.
    MORVEX_TRY(tx, conn.begin(db::TransactionKind::Immediate));
    MORVEX_CHECK(conn.execute_with(
        "UPDATE boq_projects SET labor_percent=?1, retail_multiplier=?2, updated_at=datetime('now')\n         WHERE "
        "id=?3",
        labor_percent, retail_multiplier, project_id));
    // Must follow the settings update, because it reads both values back from the project row.
    MORVEX_CHECK(recalculate_project_totals(conn, project_id));
    MORVEX_TRY(q, conn.prepare("SELECT total_cost FROM boq_projects WHERE id = ?1"));
    MORVEX_CHECK(q.bind(1, project_id));
    // An unknown project has no row to read, so the call fails here instead of returning a total.
    MORVEX_CHECK(q.expect_row());
    MORVEX_TRY(total, q.get<double>(0));
    // Ends the read that still stands on its row, so it doesn't hold the database past the commit.
    MORVEX_CHECK(q.reset());
    MORVEX_CHECK(tx.commit());
    return total;
}

// The project row comes first and is required, so an unknown id fails before any lines are read. A
// project without lines loads with empty vectors.
Result<BoqProjectDetails> BoqStore::load_project(std::int64_t project_id) const {
    MORVEX_TRY(conn, open());
    BoqProjectDetails out;
    {
        MORVEX_TRY(q, conn.prepare(kProjectSql));
        MORVEX_CHECK(q.bind(1, project_id));
        MORVEX_CHECK(q.expect_row());
        BoqProject& p = out.project;
        // A loaded project always carries its id and both times: NULL there fails the load.
        MORVEX_CHECK(db::read_columns(q, db::required(p.id), p.user_id, p.name, p.description, p.status,
                                      db::required(p.created_at), db::required(p.updated_at), p.total_materials_cost,
                                      p.total_hardware_cost, p.labor_percent, p.total_cost, p.linked_model_id,
                                      p.linked_dsl_json, p.retail_multiplier));
    }
    {
        MORVEX_TRY(q, conn.prepare(kPanelsSql));
        MORVEX_CHECK(q.bind(1, project_id));
        MORVEX_CHECK(db::read_records(q, out.panels));
    }
    {
        MORVEX_TRY(q, conn.prepare(kHardwareSql));
        MORVEX_CHECK(q.bind(1, project_id));
        MORVEX_CHECK(db::read_records(q, out.hardware));
    }
    return out;
}

// Gives counts in place of the lines themselves. A user with no matching projects gets an empty
// vector.
Result<std::vector<BoqProjectSummary>> BoqStore::list_projects(const std::string& user_id) const {
    MORVEX_TRY(conn, open());
    MORVEX_TRY(q, conn.prepare(kListSql));
    MORVEX_CHECK(q.bind(1, user_id));
    std::vector<BoqProjectSummary> out;
    MORVEX_CHECK(db::read_records(q, out));
    return out;
}

}  // namespace morvex::boq
