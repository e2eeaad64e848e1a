/*
 * Runs the estimates store against temporary databases, from creating a project through line
 * changes to the totals. A test takes a store from its TempStore, issues commands, and reads the
 * outcome back through load_project or with direct SQL. Failures in the middle of a command are
 * provoked with triggers that abort a write or by dropping a table, after which the tests check
 * that the rows and totals are as they were. Most expected totals follow from one small priced
 * project, so a change to that helper shifts figures in several tests.
 */
#include <gtest/gtest.h>

#include "boq/store.hpp"
#include "boq/test_support.hpp"
#include "json/convert.hpp"
#include "json/json.hpp"

using namespace morvex;
using namespace morvex::boq;
using namespace morvex::boq::testing;

namespace {

// Round prices keep the expected costs easy to work out by hand. The row is active because prices
// are looked up among active catalogue rows only.
constexpr const char* kTestBoard =
    "INSERT INTO boq_materials_prices (material_code, description, category, thickness_mm, cost_per_m2, "
    "edge_cost_per_m, currency, is_active) VALUES ('TEST_BOARD', 'test', 'test', 16, 1000, 50, 'RUB', 1)";

// A project whose lines carry their own prices: materials 1000, hardware 200.
std::int64_t make_priced_project(const BoqStore& store, std::optional<double> labor = std::nullopt) {
    // The panel is 1000 × 1000 mm, which is 1 m², at its own price of 1000, so materials come to
    // 1000. Because the line brings a price, the catalogue is not consulted, and the "1111"
    // pattern adds nothing without an edge cost. One fitting at 200 makes the hardware sum.
    auto id =
        store.create_project("user-1", "Шкаф", std::nullopt, {panel("LDSP_16_white", 1000, 1000, 1, "1111", 1000.0)},
                             {fitting("Blum_110", 1, 200)}, labor);
    // A fatal ASSERT cannot be used here, since it returns without a value and this function has
    // to return an id.
    EXPECT_TRUE(id.ok()) << id.error();
    return *id;
}

// Drops the value and keeps only success or the error text, so that commands returning an id or a
// total can sit in one table with those returning a plain Status.
template <class T>
Status status_of(Result<T> r) {
    if (r.ok()) return ok_status();
    return std::move(r).take_error();
}

// The table name is joined into the text because SQL cannot bind an identifier as a parameter.
// Pass only fixed names.
std::int64_t count(const TempStore& t, const std::string& table) {
    return static_cast<std::int64_t>(t.number("SELECT COUNT(*) FROM " + table));
}

}  // namespace

TEST(CreateProject, StoresLinesAndTotals) {
    TempStore t;
    auto store = t.store();
    const auto id = make_priced_project(store);
    auto loaded = store.load_project(id);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    const BoqProject& p = loaded->project;
    EXPECT_EQ(p.status, "draft");
    EXPECT_EQ(p.description, std::nullopt);
    EXPECT_EQ(p.labor_percent, 25);
    EXPECT_EQ(p.retail_multiplier, 3.5);
    EXPECT_EQ(p.total_materials_cost, 1000);
    EXPECT_EQ(p.total_hardware_cost, 200);
    // Labour is taken on materials alone, not on hardware: 3.5 × (1000 + 200 + 1000 × 25 / 100) =
    // 3.5 × 1450 = 5075.
    EXPECT_EQ(p.total_cost, 5075);
    EXPECT_EQ(p.created_at, p.updated_at);
    ASSERT_EQ(loaded->panels.size(), 1u);
    ASSERT_EQ(loaded->hardware.size(), 1u);
    EXPECT_EQ(loaded->panels[0].area_m2, 1.0);
    EXPECT_EQ(loaded->hardware[0].total_cost, 200);

    // Labour given as 0 is stored as 0; no lines at all give zero totals.
    auto bare = store.create_project("user-1", "Пусто", std::string("описание"), {}, {}, 0.0);
    ASSERT_TRUE(bare.ok());
    EXPECT_NE(*bare, id);
    auto b = store.load_project(*bare);
    ASSERT_TRUE(b.ok());
    // Zero is a real setting and differs from an absent one, which gave the first project 25.
    EXPECT_EQ(b->project.labor_percent, 0);
    EXPECT_EQ(b->project.total_cost, 0);
    EXPECT_EQ(b->project.description, "описание");
    EXPECT_TRUE(b->panels.empty() && b->hardware.empty());
}

TEST(CreateProject, AFailureInTheMiddleLeavesNothing) {
    TempStore t;
    // The trigger refuses a panel by its type, so the command fails while storing its lines and
    // not while checking its input. Everything it had written by then has to be rolled back.
    t.sql(
        "CREATE TRIGGER refuse_boom BEFORE INSERT ON boq_panels WHEN NEW.panel_type = 'boom' "
        "BEGIN SELECT RAISE(ABORT, 'panel refused'); END");
    BoqPanel second = panel("LDSP_16_white", 600, 400, 1, "1111");
    second.panel_type = "boom";
    auto id =
        t.store().create_project("user-1", "Шкаф", std::nullopt, {panel("LDSP_16_white", 600, 400, 1, "1111"), second},
                                 {fitting("Blum_110", 2)}, std::nullopt);
    ASSERT_FALSE(id.ok());
    // The message given to RAISE comes back unchanged as the error of the command.
    EXPECT_EQ(id.error(), "panel refused");
    // All three tables are counted, because a project left without its lines, or with only some of
    // them, would be as wrong as a stray line.
    EXPECT_EQ(count(t, "boq_projects"), 0);
    EXPECT_EQ(count(t, "boq_panels"), 0);
    EXPECT_EQ(count(t, "boq_hardware"), 0);

    // The store keeps working afterwards.
    EXPECT_TRUE(t.store().create_project("user-1", "Шкаф", std::nullopt, {}, {}, std::nullopt).ok());
}

TEST(ProjectCommands, SettingsStatusLinkAndArchive) {
    TempStore t;
    auto store = t.store();
    const auto id = make_priced_project(store);

    auto total = store.update_settings(id, 10, 2);
    ASSERT_TRUE(total.ok()) << total.error();
    EXPECT_EQ(*total, 2600);  // 2 × (1000 + 200 + 100)

    // Settings on an unknown project are a failure, in contrast to the status, archive and link
    // commands further down, which succeed without changing anything.
    auto missing = store.update_settings(id + 1000, 10, 2);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "Query returned no rows");

    // The JSON text is stored as given without being parsed, which is why a malformed string is
    // accepted. Linking also moves the project to the "modeled" status.
    ASSERT_TRUE(store.link_to_model(id, 77, std::string("{not json")).ok());
    auto linked = store.load_project(id);
    ASSERT_TRUE(linked.ok());
    EXPECT_EQ(linked->project.status, "modeled");
    EXPECT_EQ(linked->project.linked_model_id, 77);
    EXPECT_EQ(linked->project.linked_dsl_json, "{not json");
    // Linking again without JSON clears the earlier text. Keeping it would pair model 78 with the
    // description stored for model 77.
    ASSERT_TRUE(store.link_to_model(id, 78, std::nullopt).ok());
    EXPECT_EQ(store.load_project(id)->project.linked_dsl_json, std::nullopt);

    // Commands on a project that does not exist change nothing and succeed.
    EXPECT_TRUE(store.update_status(id + 1000, "approved").ok());
    EXPECT_TRUE(store.delete_project(id + 1000).ok());
    EXPECT_TRUE(store.link_to_model(id + 1000, 1, std::nullopt).ok());
    EXPECT_EQ(count(t, "boq_projects"), 1);

    // Archived: out of the list, still loadable with its lines; "draft" brings it back.
    const auto other = make_priced_project(store);
    // Deleting a project only sets its status, so its row and lines remain and a later status
    // change can restore it.
    ASSERT_TRUE(store.delete_project(id).ok());
    auto listed = store.list_projects("user-1");
    ASSERT_TRUE(listed.ok()) << listed.error();
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ(listed->front().id, other);
    auto archived = store.load_project(id);
    ASSERT_TRUE(archived.ok());
    EXPECT_EQ(archived->project.status, "archived");
    EXPECT_EQ(archived->panels.size(), 1u);

    ASSERT_TRUE(store.update_status(id, "draft").ok());
    listed = store.list_projects("user-1");
    ASSERT_EQ(listed->size(), 2u);
    EXPECT_EQ(listed->at(0).id, other);  // newest first
    EXPECT_EQ(listed->at(0).panel_count, 1);
    EXPECT_EQ(listed->at(0).hardware_count, 1);
    EXPECT_TRUE(store.list_projects("someone-else")->empty());

    auto none = store.load_project(-1);
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error(), "Query returned no rows");
}

TEST(LineCommands, PriceFromTheCatalogueAndKeepTotalsCurrent) {
    TempStore t;
    t.sql(kTestBoard);
    auto store = t.store();
    const auto id = make_priced_project(store);
    ASSERT_TRUE(store.update_settings(id, 25, 3.5).ok());
    // Hardware out, so the project's lines are materials 1000 only.
    const auto first_fitting = store.load_project(id)->hardware.at(0).id.value();
    // With the fitting gone, the total depends only on board cost, labour and the multiplier.
    ASSERT_TRUE(store.delete_hardware(first_fitting).ok());

    // The price the line brings is replaced by the catalogue's: 680 for this line.
    auto added = store.add_panel(id, panel("TEST_BOARD", 600, 400, 2, "1111", 500.0, 99.0));
    // The offered prices 500 and 99 are ignored. One panel is 0.6 × 0.4 = 0.24 m², so two cost
    // 0.24 × 1000 × 2 = 480. Four edges measure 2 × (0.6 + 0.4) = 2 m, so they cost 2 × 50 × 2 =
    // 200. Together that is 680.
    ASSERT_TRUE(added.ok()) << added.error();
    auto p = store.load_project(id);
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(p->project.total_materials_cost, 1680);
    // Labour is 25% of 1680, which is 420, and 3.5 × (1680 + 420) = 7350.
    EXPECT_EQ(p->project.total_cost, 7350);
    // This reference points into the result held by p, which is replaced after the update below.
    // Use it only before that; wider is a copy and stays valid.
    const BoqPanel& line = p->panels.back();
    EXPECT_EQ(line.id, *added);
    EXPECT_EQ(line.cost_per_m2, 1000);
    // The stored edge cost covers the whole quantity: 100 for one panel and 200 for the two.
    EXPECT_NEAR(*line.edge_cost, 200, 1e-9);
    EXPECT_NEAR(*line.total_cost, 680, 1e-9);

    // Changing the width reprices the line.
    BoqPanel wider = line;
    wider.width = 1200;
    wider.id = 12345;  // the line is named by the command's id, not by this one
    ASSERT_TRUE(store.update_panel(*added, wider).ok());
    p = store.load_project(id);
    EXPECT_DOUBLE_EQ(*p->panels.back().area_m2, 0.48);
    // The area is now 1.2 × 0.4 = 0.48 m² and the edges measure 2 × (1.2 + 0.4) = 3.2 m, so the
    // line costs 960 + 320 = 1280.
    EXPECT_NEAR(*p->panels.back().total_cost, 0.48 * 1000 * 2 + 50 * 3.2 * 2, 1e-9);

    // Hardware: zero takes the catalogue price, anything else stays.
    auto hinge = store.add_hardware(id, fitting("Blum_110", 2));
    ASSERT_TRUE(hinge.ok()) << hinge.error();
    // The price is read from the database, so the test does not depend on the figure held in the
    // catalogue.
    const double catalogue = t.number("SELECT cost_per_unit FROM boq_hardware_prices WHERE hardware_code = 'Blum_110'");
    EXPECT_EQ(store.load_project(id)->hardware.back().total_cost, 2 * catalogue);
    // A price other than zero wins over the catalogue: 4 × 12.5 = 50.
    ASSERT_TRUE(store.update_hardware(*hinge, fitting("Blum_110", 4, 12.5)).ok());
    EXPECT_EQ(store.load_project(id)->hardware.back().total_cost, 50);
    EXPECT_EQ(store.load_project(id)->project.total_hardware_cost, 50);

    // Unknown ids fail without touching anything.
    const std::string before =
        t.text("SELECT updated_at || total_cost FROM boq_projects WHERE id = " + std::to_string(id));
    // The braced list is evaluated in full before the loop body starts, so all four commands have
    // run by the first check. The comparison after the loop therefore covers them together.
    for (const auto& s : {store.update_panel(999999, wider), store.delete_panel(999999),
                          store.update_hardware(999999, fitting("x", 1)), store.delete_hardware(999999)}) {
        ASSERT_FALSE(s.ok());
        EXPECT_EQ(s.error(), "Query returned no rows");
    }
    EXPECT_EQ(t.text("SELECT updated_at || total_cost FROM boq_projects WHERE id = " + std::to_string(id)), before);

    // A line for a project that does not exist is refused by the schema.
    auto orphan = store.add_panel(id + 1000, panel("TEST_BOARD", 1, 1, 1, ""));
    // SQLite enforces foreign keys only on connections that switch them on, so this also shows
    // that the store does so when it opens the database.
    ASSERT_FALSE(orphan.ok());
    EXPECT_EQ(orphan.error(), "FOREIGN KEY constraint failed");

    // Deleting every line leaves zero totals.
    const auto lines = store.load_project(id);
    // The loop walks a result loaded beforehand, so deleting rows does not disturb it. The ids
    // must come from the database, as they are not consecutive by contract.
    for (const auto& l : lines->panels) ASSERT_TRUE(store.delete_panel(*l.id).ok());
    ASSERT_TRUE(store.delete_hardware(*hinge).ok());
    auto empty = store.load_project(id);
    EXPECT_EQ(empty->project.total_materials_cost, 0);
    EXPECT_EQ(empty->project.total_hardware_cost, 0);
    EXPECT_EQ(empty->project.total_cost, 0);
}

TEST(LineCommands, IdsAreNeverReused) {
    TempStore t;
    auto store = t.store();
    const auto id = make_priced_project(store);
    // The lambdas capture the store and the project id by reference, so the table must not outlive
    // this test's locals.
    struct Kind {
        const char* name;
        std::function<Result<std::int64_t>()> add;
        std::function<Status(std::int64_t)> remove;
    } kinds[] = {
        {"panel", [&] { return store.add_panel(id, panel("LDSP_16_white", 100, 100, 1, "")); },
         [&](std::int64_t line) { return store.delete_panel(line); }},
        {"hardware", [&] { return store.add_hardware(id, fitting("SH_F18", 1)); },
         [&](std::int64_t line) { return store.delete_hardware(line); }},
    };
    for (const auto& k : kinds) {
        auto first = k.add();
        ASSERT_TRUE(first.ok()) << k.name;
        ASSERT_TRUE(k.remove(*first).ok()) << k.name;
        auto second = k.add();
        ASSERT_TRUE(second.ok()) << k.name;
        // The removed line had the highest id. A plain INTEGER PRIMARY KEY in SQLite would hand
        // out the highest remaining id plus one, which is the same number again, so the comparison
        // must be strict.
        EXPECT_GT(*second, *first) << k.name;
    }
}

// A line change and its totals happen together or not at all.
TEST(LineCommands, AFailedTotalsStepUndoesTheLineChange) {
    TempStore t;
    auto store = t.store();
    const auto id = make_priced_project(store);
    auto before = store.load_project(id);
    ASSERT_TRUE(before.ok());
    const auto panel_id = *before->panels.at(0).id;
    const auto hardware_id = *before->hardware.at(0).id;
    // The trigger is added only after the project exists and its state has been read. It fires on
    // a write to total_cost, so the line change itself goes through and the command fails at the
    // totals step.
    t.sql(
        "CREATE TRIGGER refuse_totals BEFORE UPDATE OF total_cost ON boq_projects "
        "BEGIN SELECT RAISE(ABORT, 'totals refused'); END");

    BoqPanel changed = before->panels[0];
    // The quantity differs from the stored one, so an update that was not undone would show in the
    // final comparison.
    changed.quantity = 9;
    // The results are filled in while the array is being built, so all seven commands run in order
    // before the loop. Each has to undo its work for the next to find the same lines; the panel
    // deleted in the third entry must still be there at the end.
    struct Case {
        const char* name;
        Status result;
    } cases[] = {
        {"add panel", status_of(store.add_panel(id, panel("LDSP_16_white", 100, 100, 1, "")))},
        {"update panel", store.update_panel(panel_id, changed)},
        {"delete panel", store.delete_panel(panel_id)},
        {"add hardware", status_of(store.add_hardware(id, fitting("SH_F18", 1)))},
        {"update hardware", store.update_hardware(hardware_id, fitting("SH_F18", 7))},
        {"delete hardware", store.delete_hardware(hardware_id)},
        {"settings", status_of(store.update_settings(id, 50, 9))},
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(c.result.ok()) << c.name;
        EXPECT_EQ(c.result.error(), "totals refused") << c.name;
    }
    t.sql("DROP TRIGGER refuse_totals");
    auto after = store.load_project(id);
    ASSERT_TRUE(after.ok());
    // Comparing the written replies checks the project, its panels and its hardware in one step,
    // including ids, costs and updated_at.
    EXPECT_EQ(json::write(json::to_reply(*after)), json::write(json::to_reply(*before)));
}

// A sum that cannot be read is reported; the stored totals are not overwritten with zeros.
TEST(Totals, AReadFailureIsReportedAndWritesNothing) {
    TempStore t;
    auto store = t.store();
    const auto id = make_priced_project(store);
    // Panels can still be summed while hardware cannot, which makes the recalculation fail with
    // only part of its input read.
    t.sql("DROP TABLE boq_hardware");
    auto conn = t.connect();
    auto s = recalculate_project_totals(conn, id);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error(), "no such table: boq_hardware");
    // No WHERE is needed because this store holds a single project.
    EXPECT_EQ(t.number("SELECT total_cost FROM boq_projects"), 5075);
    EXPECT_EQ(t.number("SELECT total_materials_cost FROM boq_projects"), 1000);

    auto added = store.add_panel(id, panel("LDSP_16_white", 100, 100, 1, ""));
    ASSERT_FALSE(added.ok());
    EXPECT_EQ(added.error(), "no such table: boq_hardware");
    // The count is still the one panel the project was created with, so the line whose totals
    // could not be computed was not kept.
    EXPECT_EQ(count(t, "boq_panels"), 1);
    EXPECT_EQ(t.number("SELECT total_cost FROM boq_projects"), 5075);

    // A project that does not exist is no failure.
    TempStore fresh;
    // A second store is needed because the first has lost its hardware table and would fail for
    // that reason instead.
    auto c2 = fresh.connect();
    EXPECT_TRUE(recalculate_project_totals(c2, 4242).ok());
}

TEST(Totals, NullSettingsFallBackToTheDefaults) {
    // A database without the newer column, with loose columns: it gains `retail_multiplier` at open.
    TempStore t(std::string(
        "CREATE TABLE boq_projects (id INTEGER PRIMARY KEY, user_id TEXT, name TEXT, description TEXT, status TEXT, "
        "created_at TEXT, updated_at TEXT, total_materials_cost REAL, total_hardware_cost REAL, labor_percent REAL, "
        "total_cost REAL, linked_model_id INTEGER, linked_dsl_json TEXT);\n"
        "CREATE TABLE boq_panels (id INTEGER PRIMARY KEY, project_id INTEGER, panel_type TEXT, material_code TEXT, "
        "width REAL, depth REAL, thickness REAL, quantity INTEGER, edge_pattern TEXT, edge_material TEXT, area_m2 "
        "REAL, "
        "cost_per_m2 REAL, edge_cost REAL, total_cost REAL, notes TEXT);\n"
        "CREATE TABLE boq_hardware (id INTEGER PRIMARY KEY, project_id INTEGER, hardware_code TEXT, description TEXT, "
        "category TEXT, quantity INTEGER, cost_per_unit REAL, total_cost REAL, notes TEXT);\n"
        "INSERT INTO boq_projects VALUES (1, 'u', 'old', NULL, 'draft', '2024-01-01 00:00:00', '2024-01-01 00:00:00', "
        "0, 0, 10, 0, NULL, NULL);\n"
        "INSERT INTO boq_projects VALUES (2, 'u', 'no labour', NULL, 'draft', '2024-01-01 00:00:00', "
        "'2024-01-01 00:00:00', 0, 0, NULL, 0, NULL, NULL);\n"
        "INSERT INTO boq_panels (project_id, panel_type, material_code, width, depth, thickness, quantity, "
        "edge_pattern, total_cost) VALUES (1, 'side', 'x', 1, 1, 1, 1, '', 100), (2, 'side', 'x', 1, 1, 1, 1, '', "
        "100)"));
    auto store = t.store();
    // Loading opens the database, which adds the missing column. The UPDATE of retail_multiplier
    // below relies on that having happened.
    auto old = store.load_project(1);
    ASSERT_TRUE(old.ok()) << old.error();
    EXPECT_EQ(old->project.retail_multiplier, 3.5);

    t.sql("UPDATE boq_projects SET retail_multiplier = 2 WHERE id = 2");
    auto conn = t.connect();
    ASSERT_TRUE(recalculate_project_totals(conn, 1).ok());
    // Project 1 has its own labour of 10 and the default multiplier: 3.5 × (100 + 10) = 385.
    EXPECT_EQ(t.number("SELECT total_cost FROM boq_projects WHERE id = 1"), 3.5 * (100 + 10));
    ASSERT_TRUE(recalculate_project_totals(conn, 2).ok());
    // A NULL labour makes both settings fall back, not just the missing one. The stored multiplier
    // of 2 is not used, so the total is 3.5 × 125 = 437.5 and not 2 × 125 = 250.
    EXPECT_EQ(t.number("SELECT total_cost FROM boq_projects WHERE id = 2"), 3.5 * (100 + 25));
}
