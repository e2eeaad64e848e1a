/*
 * Checks the pricing rules against a temporary store and the sample catalogue against the codes it
 * must price. The rule tests first insert their own prices, with one active and one inactive row
 * per catalogue, then price lines from a table of cases and compare the fields written back. The
 * total formula is tested without a database. The last test adds no prices, so it sees what a new
 * temporary store already holds.
 */
#include <gtest/gtest.h>

#include <set>

#include "boq/store.hpp"
#include "boq/test_support.hpp"

using namespace morvex;
using namespace morvex::boq;
using namespace morvex::boq::testing;

namespace {

// A material at 1000 per m² and 50 per metre of edge, another one switched off, and a fitting.
constexpr const char* kTestPrices =
    "INSERT INTO boq_materials_prices (material_code, description, category, thickness_mm, cost_per_m2, "
    "edge_cost_per_m, currency, is_active) VALUES ('TEST_BOARD', 'test', 'test', 16, 1000, 50, 'RUB', 1);\n"
    "INSERT INTO boq_materials_prices (material_code, description, category, thickness_mm, cost_per_m2, "
    "edge_cost_per_m, currency, is_active) VALUES ('OLD_BOARD', 'test', 'test', 16, 700, 20, 'RUB', 0);\n"
    "INSERT INTO boq_hardware_prices (hardware_code, description, category, cost_per_unit, currency, is_active) "
    "VALUES ('TEST_HINGE', 'test', 'hinge', 40, 'RUB', 1);\n"
    "INSERT INTO boq_hardware_prices (hardware_code, description, category, cost_per_unit, currency, is_active) "
    "VALUES ('OLD_HINGE', 'test', 'hinge', 90, 'RUB', 0)";

}  // namespace

// Each case prices two pieces of 600 × 400, so the board alone costs 0.24 × 1000 × 2 = 480 and
// only the edging differs. A pattern without exactly four characters must still leave that 480.
TEST(PanelRule, CataloguePricesAndEdgePatterns) {
    TempStore t;
    t.sql(kTestPrices);
    auto conn = t.connect();
    struct Case {
        std::string pattern;
        double edge_cost;
        double total;
    } cases[] = {
        {"1111", 200, 680},  // L = 2.0 m: 50 × 2.0 × 2 = 200; 0.24 × 1000 × 2 + 200
        {"1010", 120, 600},  // width twice: L = 1.2 m
        {"0101", 80, 560},   // depth twice: L = 0.8 m
        {"111", 0, 480},    {"11111", 0, 480}, {"", 0, 480}, {"1x1x", 120, 600},  // any other character edges nothing
        {"1ж1ж", 120, 600},                                                       // four characters, not six bytes
        {"жжжж", 0, 480},
    };
    for (const auto& c : cases) {
        BoqPanel p = panel("TEST_BOARD", 600, 400, 2, c.pattern);
        // A wrong area goes in to show that pricing overwrites it.
        p.area_m2 = 99;  // always recomputed
        calculate_panel_costs(p, conn);
        EXPECT_DOUBLE_EQ(*p.area_m2, 0.24) << c.pattern;
        EXPECT_EQ(p.cost_per_m2, 1000) << c.pattern;
        // Compared with a tolerance, since lengths such as 1.2 have no exact binary form.
        EXPECT_NEAR(*p.edge_cost, c.edge_cost, 1e-9) << c.pattern;
        EXPECT_NEAR(*p.total_cost, c.total, 1e-9) << c.pattern;
    }
}

// Covers a price brought by the line and a price the catalogue can't supply. Quantity 0 with a
// given edge cost of 120 shows that this cost is not multiplied: 0.24 × 800 × 0 + 120 = 120. The
// negative quantity gives 0.24 × 1000 × -1 = -240.
TEST(PanelRule, GivenPricesAndMisses) {
    TempStore t;
    t.sql(kTestPrices);
    auto conn = t.connect();
    struct Case {
        const char* name;
        BoqPanel in;
        std::optional<double> cost_per_m2, edge_cost, total;
    } cases[] = {
        {"a given zero price is kept and consults no catalogue", panel("TEST_BOARD", 600, 400, 2, "1111", 0.0), 0.0,
         std::nullopt, 0.0},
        {"a given edge cost is added once", panel("TEST_BOARD", 600, 400, 0, "1111", 800.0, 120.0), 800.0, 120.0,
         120.0},
        {"a given price", panel("TEST_BOARD", 1000, 1000, 3, "1111", 10.0), 10.0, std::nullopt, 30.0},
        {"unknown material", panel("NO_SUCH_BOARD", 600, 400, 2, "1111"), 0.0, 0.0, 0.0},
        {"inactive row only", panel("OLD_BOARD", 600, 400, 2, "1111"), 0.0, 0.0, 0.0},
        {"negative quantity is not clamped", panel("TEST_BOARD", 600, 400, -1, "0000"), 1000.0, 0.0, -240.0},
    };
    // Taken by reference because pricing writes its results into the case's own panel.
    for (auto& c : cases) {
        calculate_panel_costs(c.in, conn);
        EXPECT_DOUBLE_EQ(*c.in.area_m2, c.in.width * c.in.depth / 1e6) << c.name;
        EXPECT_EQ(c.in.cost_per_m2, c.cost_per_m2) << c.name;
        // Compares optionals, so an edge cost that was never given must stay empty; zero would
        // fail.
        EXPECT_EQ(c.in.edge_cost, c.edge_cost) << c.name;
        // ASSERT stops the test here, before the next check dereferences an empty total.
        ASSERT_TRUE(c.in.total_cost) << c.name;
        EXPECT_NEAR(*c.in.total_cost, *c.total, 1e-9) << c.name;
    }
}

// A zero price, of either sign, is filled from the catalogue: 3 × 40 = 120 and 4 × 40 = 160. A
// given 35.5 is kept, so two cost 71. Inactive and unknown codes end at zero.
TEST(HardwareRule, ZeroAsksTheCatalogue) {
    TempStore t;
    t.sql(kTestPrices);
    auto conn = t.connect();
    struct Case {
        BoqHardware in;
        double unit, total;
    } cases[] = {
        {fitting("TEST_HINGE", 3), 40, 120},        {fitting("TEST_HINGE", 4, -0.0), 40, 160},
        {fitting("TEST_HINGE", 2, 35.5), 35.5, 71}, {fitting("OLD_HINGE", 2), 0, 0},
        {fitting("NO_SUCH_HINGE", 2), 0, 0},
    };
    for (auto& c : cases) {
        calculate_hardware_costs(c.in, conn);
        EXPECT_EQ(c.in.cost_per_unit, c.unit) << c.in.hardware_code;
        EXPECT_EQ(c.in.total_cost, c.total) << c.in.hardware_code;
    }
}

// Exact comparison is intended, as the inputs give exact results. In the third case labour is 1680
// × 25 / 100 = 420, and 2100 × 3.5 = 7350.
TEST(ProjectTotal, FixedOrderOfEvaluation) {
    EXPECT_EQ(project_total(1000, 200, 25, 3.5), 5075);
    EXPECT_EQ(project_total(1000, 200, 10, 2), 2600);
    EXPECT_EQ(project_total(1680, 0, 25, 3.5), 7350);
    EXPECT_EQ(project_total(0, 0, 25, 3.5), 0);
}

// A code missing from the catalogue would be priced at zero without an error, so the loops demand
// a price above zero for each code.
TEST(SampleCatalogue, PricesEveryCodeTheEstimateRulesProduce) {
    TempStore t;
    auto conn = t.connect();
    const char* materials[] = {"LDSP_16_white", "LDSP_18_white", "LDSP_25_white", "LDSP_16_wood", "MDF_16",
                               "MDF_18",        "MDF_16_glossy", "DVP_3",         "DVP_6",        "HDF_3_white"};
    for (const char* code : materials) {
        // One square metre without edging; the check below looks at the unit price, not the total.
        BoqPanel p = panel(code, 1000, 1000, 1, "0000");
        calculate_panel_costs(p, conn);
        EXPECT_GT(*p.cost_per_m2, 0) << code;
    }
    const char* fittings[] = {"SH_F18",     "Blum_110", "Blum_95_corner", "Hettich_110",   "Boyard_110", "Tandem_450",
                              "Tandem_500", "Ball_450", "Handle_128",     "Handle_hidden", "Leg_100",    "Leg_hidden"};
    for (const char* code : fittings) {
        BoqHardware h = fitting(code, 1);
        calculate_hardware_costs(h, conn);
        EXPECT_GT(h.cost_per_unit, 0) << code;
    }

    auto materials_list = t.store().list_materials();
    ASSERT_TRUE(materials_list.ok()) << materials_list.error();
    // The sizes match the two code arrays above, so a row added to the sample catalogue needs its
    // code added there too.
    ASSERT_EQ(materials_list->size(), 10u);
    EXPECT_EQ(materials_list->front().material_code, "LDSP_16_white");

    auto hardware_list = t.store().list_hardware();
    ASSERT_TRUE(hardware_list.ok()) << hardware_list.error();
    ASSERT_EQ(hardware_list->size(), 12u);
    const std::set<std::string> categories = {"fastener", "hinge", "slide", "handle", "leg", "other"};
    // Each category must belong to the set, but the set may hold categories no row uses.
    for (const auto& h : *hardware_list) EXPECT_TRUE(categories.count(h.category)) << h.hardware_code;
}
