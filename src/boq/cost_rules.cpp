/*
 * Prices panel and hardware lines and rolls their costs up into project totals. CostRules looks
 * codes up in the catalogues and keeps one prepared statement per catalogue, so a run of lines
 * shares it; the free calculate functions build a CostRules for a single line.
 * recalculate_project_totals sums what is stored in the tables, so lines must be priced and
 * written before it runs. The store's database is also opened here.
 */
#include "boq/store.hpp"
#include "db/store_search.hpp"

namespace morvex::boq {

Result<db::Connection> open_boq_database(const std::optional<std::filesystem::path>& executable) {
    // A failed open returns here, before the two statements run. Rows stored before the column
    // existed read as 3.5, since SQLite applies the default of an added column to them.
    MORVEX_TRY(conn, db::open_store_database(db::kBoqStore, executable));
    // Both may fail harmlessly: the column is normally there already.
    (void)conn.execute("PRAGMA foreign_keys = ON");
    (void)conn.execute("ALTER TABLE boq_projects ADD COLUMN retail_multiplier REAL DEFAULT 3.5");
    return conn;
}

namespace {

// The is_active filter makes a switched-off code look the same as an unknown one. The lookups
// below read the columns by position, so their order matters.
constexpr const char* kMaterialPriceSql =
    "SELECT cost_per_m2, edge_cost_per_m FROM boq_materials_prices WHERE material_code = ?1 AND is_active = 1";
constexpr const char* kHardwarePriceSql =
    "SELECT cost_per_unit FROM boq_hardware_prices WHERE hardware_code = ?1 AND is_active = 1";

// Prepares once per command; a statement that failed to prepare is tried again for the next line,
// which then meets the same failure.
db::Statement* prepared(db::Connection& conn, std::optional<db::Statement>& slot, const char* sql) {
    if (!slot) {
        auto stmt = conn.prepare(sql);
        if (!stmt.ok()) return nullptr;
        slot.emplace(std::move(stmt).value());
    }
    // The pointer leads into the caller's slot and lives only as long as that slot keeps its
    // statement.
    return &*slot;
}

struct MaterialPrice {
    double per_m2 = 0;
    double edge_per_m = 0;
};

// Returns nothing for a failed bind or step, a missing row or an unreadable price; the caller
// can't tell these apart. The first reset is needed because SQLite refuses to bind a statement in
// mid-run, the last one ends the read.
std::optional<MaterialPrice> look_up_material(db::Statement& q, const std::string& code) {
    (void)q.reset();
    if (!q.bind(1, code).ok()) return std::nullopt;
    auto row = q.step();
    std::optional<MaterialPrice> found;
    if (row.ok() && *row) {
        auto p = q.get<double>(0);
        auto e = q.get<double>(1);
        // Both prices must be readable: one bad column discards the pair.
        if (p.ok() && e.ok()) found = MaterialPrice{*p, *e};
    }
    (void)q.reset();
    return found;
}

std::optional<double> look_up_hardware(db::Statement& q, const std::string& code) {
    (void)q.reset();
    if (!q.bind(1, code).ok()) return std::nullopt;
    auto row = q.step();
    std::optional<double> found;
    if (row.ok() && *row) {
        auto p = q.get<double>(0);
        if (p.ok()) found = *p;
    }
    (void)q.reset();
    return found;
}

// Reads one double from a one-row statement with the project id at ?1.
Result<double> read_sum(db::Connection& conn, const char* sql, std::int64_t project_id) {
    MORVEX_TRY(q, conn.prepare(sql));
    MORVEX_CHECK(q.bind(1, project_id));
    // SUM without GROUP BY yields one row even for a project with no lines, and COALESCE in the
    // queries turns its NULL into 0.
    MORVEX_CHECK(q.expect_row());
    return q.get<double>(0);
}

}  // namespace

// The four characters stand for width, depth, width, depth, in millimetres, and the result is
// metres for one piece. For 600 × 400, "1111" gives 2000 / 1000 = 2.0 and "1010" gives 1.2. A
// pattern of any other length counts as no edging.
double edge_length_m(const BoqPanel& panel) {
    // Sides are characters, not bytes: only UTF-8 lead bytes start one.
    bool edged[4] = {};
    std::size_t sides = 0;
    for (unsigned char c : panel.edge_pattern) {
        // Bytes of the form 10xxxxxx continue a character, so "1ж1ж" is six bytes but four sides.
        if ((c & 0xC0) == 0x80) continue;
        if (sides == 4) return 0.0;
        edged[sides++] = c == '1';
    }
    if (sides != 4) return 0.0;
    double s = 0.0;
    if (edged[0]) s += panel.width;
    if (edged[1]) s += panel.depth;
    if (edged[2]) s += panel.width;
    if (edged[3]) s += panel.depth;
    return s / 1000.0;
}

// Labour is a percentage of materials alone, while the retail multiplier covers materials,
// hardware and labour. With 1000, 200, 25 and 3.5: labour 250, sum 1450, total 5075. The steps are
// kept apart because regrouping floating-point operations can change the last digits.
double project_total(double m, double h, double l, double r) {
    const double a = m * l;
    const double b = a / 100.0;
    const double c = h + m;
    const double d = b + c;
    return r * d;
}

void CostRules::price_panel(BoqPanel& panel) {
    const double area = (panel.width * panel.depth) / 1000000.0;
    const double quantity = static_cast<double>(panel.quantity);
    panel.area_m2 = area;
    // A price that is present wins, even 0.0. The given edge cost is then taken for the whole
    // line, so it isn't multiplied by quantity, and an empty one stays empty.
    if (panel.cost_per_m2) {
        const double given_edge = panel.edge_cost.value_or(0.0);
        panel.total_cost = ((area * *panel.cost_per_m2) * quantity) + given_edge;
        return;
    }
    std::optional<MaterialPrice> price;
    if (auto* q = prepared(conn_, material_, kMaterialPriceSql)) price = look_up_material(*q, panel.material_code);
    // A missing price isn't an error: the line keeps its area and costs zero.
    if (!price) {
        panel.cost_per_m2 = 0.0;
        panel.edge_cost = 0.0;
        panel.total_cost = ((area * 0.0) * quantity) + 0.0;
        return;
    }
    panel.cost_per_m2 = price->per_m2;
    // Edge cost covers all pieces: 50 per metre × 2.0 m × 2 pieces = 200. With 0.24 m² at 1000 the
    // line totals 480 + 200 = 680.
    const double edge = (price->edge_per_m * edge_length_m(panel)) * quantity;
    panel.edge_cost = edge;
    panel.total_cost = ((area * price->per_m2) * quantity) + edge;
}

void CostRules::price_hardware(BoqHardware& line) {
    // Zero, including -0.0, means "ask the catalogue". If that finds nothing the price stays zero,
    // and so does the total.
    if (line.cost_per_unit == 0.0) {
        if (auto* q = prepared(conn_, hardware_, kHardwarePriceSql)) {
            if (auto price = look_up_hardware(*q, line.hardware_code)) line.cost_per_unit = *price;
        }
    }
    line.total_cost = static_cast<double>(line.quantity) * line.cost_per_unit;
}

void calculate_panel_costs(BoqPanel& panel, db::Connection& conn) { CostRules(conn).price_panel(panel); }

void calculate_hardware_costs(BoqHardware& line, db::Connection& conn) { CostRules(conn).price_hardware(line); }

// Works on the caller's connection and opens no transaction, so it sees the caller's uncommitted
// line changes and commits or rolls back with them.
Status recalculate_project_totals(db::Connection& conn, std::int64_t project_id) {
    // A sum that cannot be read must not be written as zero.
    MORVEX_TRY(m,
               read_sum(conn, "SELECT COALESCE(SUM(total_cost), 0) FROM boq_panels WHERE project_id = ?1", project_id));
    MORVEX_TRY(
        h, read_sum(conn, "SELECT COALESCE(SUM(total_cost), 0) FROM boq_hardware WHERE project_id = ?1", project_id));

    double labor = kDefaultLaborPercent;
    double retail = kDefaultRetailMultiplier;
    {
        // The block destroys this statement, which may still stand on its row, before the update
        // runs.
        MORVEX_TRY(
            q, conn.prepare("SELECT labor_percent, COALESCE(retail_multiplier, 3.5) FROM boq_projects WHERE id = ?1"));
        MORVEX_CHECK(q.bind(1, project_id));
        MORVEX_TRY(row, q.step());
        // No such project: the update below changes nothing. A missing labour percentage falls back
        // to the defaults together; any other unreadable value is a failure.
        if (row && q.kind(0) != db::ValueKind::Null) {
            MORVEX_TRY(l, q.get<double>(0));
            MORVEX_TRY(r, q.get<double>(1));
            labor = l;
            retail = r;
        }
    }
    const double total = project_total(m, h, labor, retail);
    return conn.execute_with(
        "UPDATE boq_projects SET total_materials_cost=?1, total_hardware_cost=?2,\n         total_cost=?3, "
        "updated_at=datetime('now') WHERE id=?4",
        m, h, total, project_id);
}

}  // namespace morvex::boq
