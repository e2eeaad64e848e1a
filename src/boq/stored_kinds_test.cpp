// Reading values of a kind that the shipped schema refuses: a loose fixture schema lets them in.
#include <gtest/gtest.h>

#include "boq/store.hpp"
#include "boq/test_support.hpp"

using namespace morvex;
using namespace morvex::boq;
using namespace morvex::boq::testing;

namespace {

// SQLite column types only suggest a conversion, so text that is not a number stays text in a REAL
// column. The hardware catalogue's category has no type at all, because a TEXT column would turn
// the integer 5 into '5' and hide the wrong kind. NOT NULL is left out so that NULLs can be
// stored. The single project, id 1 of user 'u', is the one that the helpers below ask for.
const std::string kLooseSchema =
    "CREATE TABLE boq_projects (id INTEGER PRIMARY KEY, user_id TEXT, name TEXT, description TEXT, status TEXT, "
    "created_at TEXT, updated_at TEXT, total_materials_cost REAL, total_hardware_cost REAL, labor_percent REAL, "
    "total_cost REAL, linked_model_id INTEGER, linked_dsl_json TEXT, retail_multiplier REAL DEFAULT 3.5);\n"
    "CREATE TABLE boq_panels (id INTEGER PRIMARY KEY, project_id INTEGER, panel_type TEXT, material_code TEXT, "
    "width REAL, depth REAL, thickness REAL, quantity ANY, edge_pattern TEXT, edge_material TEXT, area_m2 REAL, "
    "cost_per_m2 REAL, edge_cost REAL, total_cost REAL, notes TEXT);\n"
    "CREATE TABLE boq_hardware (id INTEGER PRIMARY KEY, project_id INTEGER, hardware_code TEXT, description TEXT, "
    "category TEXT, quantity INTEGER, cost_per_unit REAL, total_cost REAL, notes TEXT);\n"
    "CREATE TABLE boq_materials_prices (material_code TEXT, description TEXT, category TEXT, thickness_mm REAL, "
    "cost_per_m2 REAL, edge_cost_per_m REAL, currency TEXT, is_active INTEGER);\n"
    "CREATE TABLE boq_hardware_prices (hardware_code TEXT, description TEXT, category, supplier TEXT, "
    "cost_per_unit REAL, currency TEXT, is_active INTEGER);\n"
    "INSERT INTO boq_projects (id, user_id, name, status, created_at, updated_at, total_materials_cost, "
    "total_hardware_cost, labor_percent, total_cost) VALUES (1, 'u', 'p', 'draft', '2024-01-01 00:00:00', "
    "'2024-01-01 00:00:00', 0, 0, 25, 0)";

// One bad value and the command that has to trip over it. The text is compared in full, so it pins
// the exact wording of the error.
struct Case {
    const char* name;
    std::string damage;  // SQL that stores the bad value
    std::function<Status(const BoqStore&)> run;
    std::string text;
};

template <class T>
Status status_of(Result<T> r) {
    if (r.ok()) return ok_status();
    return std::move(r).take_error();
}

// Plain functions, so that the table can name them directly. They only report the failure, and the
// loaded data is dropped.
Status load(const BoqStore& s) { return status_of(s.load_project(1)); }
Status list(const BoqStore& s) { return status_of(s.list_projects("u")); }

}  // namespace

TEST(StoredKinds, FailureTexts) {
    // The statement stops just before the last two values, so that a case can add its own quantity
    // and edge pattern.
    const std::string panel_row =
        "INSERT INTO boq_panels (project_id, panel_type, material_code, width, depth, thickness, quantity, "
        "edge_pattern) VALUES (1, 't', 'm', 600, 400, 16, ";
    // The index in a message is the zero-based position in the command's own query. That is why
    // total_cost is 3 in the list, and why reordering selected columns changes these texts. The
    // quantity 3000000000 is past the 32-bit limit of 2147483647. In x'50FF' the first byte is a
    // valid character and FF can never occur in UTF-8, so the error names index 1.
    const Case cases[] = {
        {"NULL updated_at", "UPDATE boq_projects SET updated_at = NULL", load,
         "Invalid column type Null at index: 6, name: updated_at"},
        {"text in a REAL column", "UPDATE boq_projects SET total_cost = 'much'", list,
         "Invalid column type Text at index: 3, name: total_cost"},
        {"NULL created_at in the list", "UPDATE boq_projects SET created_at = NULL", list,
         "Invalid column type Null at index: 4, name: created_at"},
        {"REAL quantity", panel_row + "2.5, '1111')", load, "Invalid column type Real at index: 6, name: quantity"},
        {"quantity past 32 bits", panel_row + "3000000000, '1111')", load,
         "Integer 3000000000 out of range at index 6"},
        {"NULL width",
         "INSERT INTO boq_panels (project_id, panel_type, material_code, depth, thickness, quantity, "
         "edge_pattern) VALUES (1, 't', 'm', 400, 16, 1, '')",
         load, "Invalid column type Null at index: 3, name: width"},
        {"text that is not UTF-8", "UPDATE boq_projects SET name = CAST(x'50FF' AS TEXT)", load,
         "Conversion error from type Text at index: 2, invalid utf-8 sequence of 1 bytes from index 1"},
        {"NULL material price", "INSERT INTO boq_materials_prices VALUES ('M', 'd', 'c', 16, NULL, 1, 'RUB', 1)",
         [](const BoqStore& s) { return status_of(s.list_materials()); },
         "Invalid column type Null at index: 4, name: cost_per_m2"},
        {"INTEGER category", "INSERT INTO boq_hardware_prices VALUES ('H', 'd', 5, NULL, 1, 'RUB', 1)",
         [](const BoqStore& s) { return status_of(s.list_hardware()); },
         "Invalid column type Integer at index: 2, name: category"},
        {"missing catalogue table", "DROP TABLE boq_hardware_prices",
         [](const BoqStore& s) { return status_of(s.list_hardware()); }, "no such table: boq_hardware_prices"},
        {"line whose project is not an INTEGER",
         "INSERT INTO boq_hardware (id, project_id, hardware_code, quantity, cost_per_unit) VALUES (5, 'x', 'h', 1, 1)",
         [](const BoqStore& s) { return s.delete_hardware(5); },
         "Invalid column type Text at index: 0, name: project_id"},
    };
    for (const auto& c : cases) {
        // Each case gets a new database, so damage such as a dropped table cannot reach the next
        // one.
        TempStore t(kLooseSchema);
        t.sql(c.damage);
        auto s = c.run(t.store());
        ASSERT_FALSE(s.ok()) << c.name;
        EXPECT_EQ(s.error(), c.text) << c.name;
    }
}

TEST(StoredKinds, WidenedAndOptionalValues) {
    TempStore t(kLooseSchema);
    // The project's multiplier is set to NULL explicitly, since the column default would otherwise
    // supply 3.5. The material rows are inserted out of order, so that the sequence checked below
    // has to come from the query.
    t.sql(
        "INSERT INTO boq_panels (project_id, panel_type, material_code, width, depth, thickness, quantity, "
        "edge_pattern) VALUES (1, 't', 'm', 600, 400, 16, 2, '1111');\n"
        "UPDATE boq_projects SET retail_multiplier = NULL;\n"
        "INSERT INTO boq_materials_prices VALUES ('B', 'd', 'z', 18, 1, 1, 'RUB', 1), ('A', 'd', 'z', NULL, 1, 1, "
        "'RUB', 1), ('C', 'd', 'z', 16, 1, 1, 'RUB', 1), ('D', 'd', 'я', 1, 1, 1, 'RUB', 1), ('E', 'd', 'a', 1, 1, "
        "1, 'RUB', 0)");
    auto p = t.store().load_project(1);
    ASSERT_TRUE(p.ok()) << p.error();
    // The default replaces NULL while reading, whereas the absent description stays absent.
    EXPECT_EQ(p->project.retail_multiplier, 3.5);
    EXPECT_EQ(p->project.description, std::nullopt);
    EXPECT_EQ(p->panels.at(0).width, 600.0);
    // Loading does not work out a missing area, although width and depth are there. It reports
    // what is stored.
    EXPECT_EQ(p->panels.at(0).area_m2, std::nullopt);

    auto m = t.store().list_materials();
    ASSERT_TRUE(m.ok()) << m.error();
    std::string order;
    // The codes joined in row order show the sorting in one string. Category comes first, then
    // thickness: A with NULL, C with 16, B with 18. D follows because the UTF-8 bytes of its
    // Cyrillic category are higher than those of 'z'. E would lead with category 'a' if inactive
    // rows were listed.
    for (const auto& row : *m) order += row.material_code;
    EXPECT_EQ(order, "ACBD");  // NULL thickness first; a Cyrillic category after Latin ones; inactive left out
}
