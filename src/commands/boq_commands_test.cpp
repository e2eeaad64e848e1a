/*
 * Drives the project commands by name and JSON text, the way a page does, against a temporary copy
 * of the built database. One test follows a single project from creation to deletion, feeding the
 * ids and totals returned by earlier calls into later ones, so its steps depend on their order.
 * The other checks the exact texts of failures and that unknown names are left unhandled.
 */
#include <gtest/gtest.h>

#include "boq/test_support.hpp"
#include "commands/test_support.hpp"
#include "json/json.hpp"

using namespace morvex;
using morvex::boq::testing::TempStore;
using morvex::commands::testing::Answer;
using morvex::commands::testing::call;

TEST(BoqCommands, RoundTrip) {
    TempStore t;
    const auto exe = t.executable();
    // Returns the reply as JSON text. An id therefore comes back as bare digits that can be
    // spliced into the next arguments without conversion.
    const auto ok = [&](const std::string& name, const std::string& args) {
        Answer a = call(exe, name, args);
        EXPECT_TRUE(a.handled) << name;
        EXPECT_TRUE(a.ok) << name << ": " << a.text;
        return a.text;
    };

    // The panel is sent as an object and the hardware as an array by position, so both record
    // forms pass through one command.
    const std::string id =
        ok("boq_create_project", R"({"userId":"u1","name":"Шкаф","description":null,"laborPercent":null,)"
                                 R"("panels":[{"panel_type":"side","material_code":"LDSP_16_white","width":600,)"
                                 R"("depth":2400,"thickness":16,"quantity":2,"edge_pattern":"1111"}],)"
                                 R"("hardware":[[null,"Blum_110",null,null,4,0,null,null]]})");
    EXPECT_EQ(ok("boq_link_to_model", R"({"projectId":)" + id + R"(,"modelId":5,"dslJson":"{\"type\":\"wardrobe\"}"})"),
              "null");

    // The cost of 1.0 sent here is a marker: the loaded panel must not show it.
    const std::string shelf =
        R"({"panel_type":"shelf","material_code":"LDSP_18_white","width":560,"depth":500,"thickness":18,)"
        R"("quantity":3,"edge_pattern":"1000","cost_per_m2":1.0})";
    const std::string line = ok("boq_add_panel", R"({"projectId":)" + id + R"(,"panel":)" + shelf + "}");
    // The id 999 in the body must have no effect; the row is chosen by panelId, and the loaded
    // panel is checked to still have its first id.
    const std::string wider = R"({"panel_type":"shelf","material_code":"LDSP_18_white","width":760,"depth":500,)"
                              R"("thickness":18,"quantity":3,"edge_pattern":"1000","id":999})";
    EXPECT_EQ(ok("boq_update_panel", R"({"panelId":)" + line + R"(,"panel":)" + wider + "}"), "null");
    // Added only to be deleted, so that the counts below prove the removal: one side and one shelf
    // remain, which makes 2.
    const std::string extra = ok("boq_add_panel", R"({"projectId":)" + id + R"(,"panel":)" + shelf + "}");
    EXPECT_EQ(ok("boq_delete_panel", R"({"panelId":)" + extra + "}"), "null");
    const std::string legs =
        ok("boq_add_hardware",
           R"({"projectId":)" + id + R"(,"hardware":{"hardware_code":"Leg_100","quantity":4,"cost_per_unit":0}})");
    EXPECT_EQ(
        ok("boq_update_hardware",
           R"({"hardwareId":)" + legs + R"(,"hardware":{"hardware_code":"Leg_100","quantity":4,"cost_per_unit":50}})"),
        "null");
    const std::string total =
        ok("boq_update_settings", R"({"projectId":)" + id + R"(,"laborPercent":10,"retailMultiplier":2})");

    auto list = json::parse(ok("boq_list_projects", R"({"userId":"u1"})"));
    ASSERT_TRUE(list.ok());
    // Fatal, since the next lines index the first element.
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0]["panel_count"], 2);
    EXPECT_EQ((*list)[0]["hardware_count"], 2);

    const std::string loaded = ok("boq_load_project", R"({"projectId":)" + id + "}");
    auto details = json::parse(loaded);
    ASSERT_TRUE(details.ok());
    const auto& project = (*details)["project"];
    // No status command has run by now; the status follows from linking the project to a model.
    EXPECT_EQ(project["status"], "modeled");
    EXPECT_EQ(project["linked_dsl_json"], "{\"type\":\"wardrobe\"}");
    EXPECT_EQ(project["labor_percent"], 10.0);
    // The settings command answered with the new total as a bare number. Formatting the stored
    // total the same way lets the two be compared as text.
    EXPECT_EQ(json::format_double(project["total_cost"].get<double>()), total);
    const auto& panels = (*details)["panels"];
    ASSERT_EQ(panels.size(), 2u);
    EXPECT_EQ(panels[1]["id"].dump(), line);
    EXPECT_EQ(panels[1]["width"], 760.0);
    EXPECT_NE(panels[1]["cost_per_m2"], 1.0);  // priced from the catalogue
    // Index 1 is the legs, added after the hinge line: 4 pieces at the updated 50 give 200.
    EXPECT_EQ((*details)["hardware"][1]["total_cost"], 200.0);
    // Members in declaration order, whole doubles with ".0", absent optionals as null.
    EXPECT_EQ(
        loaded.rfind(
            R"({"project":{"id":)" + id + R"(,"user_id":"u1","name":"Шкаф","description":null,"status":"modeled",)", 0),
        0u)
        << loaded;
    EXPECT_NE(
        loaded.find(
            R"("width":600.0,"depth":2400.0,"thickness":16.0,"quantity":2,"edge_pattern":"1111","edge_material":null,)"),
        std::string::npos);

    // The payload is an array on purpose: this command takes no arguments, so its shape must not
    // matter.
    auto materials = json::parse(ok("boq_list_materials", "[1,2]"));
    EXPECT_EQ((*materials)[0]["material_code"], "LDSP_16_white");
    EXPECT_EQ(json::parse(ok("boq_list_hardware", "{}"))->size(), 12u);

    EXPECT_EQ(ok("boq_delete_project", R"({"projectId":)" + id + "}"), "null");
    EXPECT_EQ(ok("boq_list_projects", R"({"userId":"u1"})"), "[]");
    // Setting the status of a project that was just deleted still answers null and not an error.
    EXPECT_EQ(ok("boq_update_status", R"({"projectId":)" + id + R"(,"status":"draft"})"), "null");
}

TEST(BoqCommands, FailuresReachThePageAsText) {
    TempStore t;
    struct Case {
        std::optional<std::filesystem::path> exe;
        // Expected texts include the JSON quotes, because an error reaches the page as a JSON
        // string. In the second row the panel is wrong too, but the absent projectId is reported
        // since it is read first.
        std::string name, args, text;
    } cases[] = {
        {t.executable(), "boq_load_project", "{}",
         "\"invalid args `projectId` for command `boq_load_project`: command boq_load_project missing required key "
         "projectId\""},
        {t.executable(), "boq_add_panel", R"({"panel":5})",
         "\"invalid args `projectId` for command `boq_add_panel`: command boq_add_panel missing required key "
         "projectId\""},
        {t.executable(), "boq_load_project", R"({"projectId":424242})", "\"Query returned no rows\""},
        {t.executable(), "boq_delete_panel", R"({"panelId":424242})", "\"Query returned no rows\""},
        {std::filesystem::path("/morvex-nowhere/app"), "boq_list_materials", "{}", "\"Failed to find boq directory\""},
    };
    for (const auto& c : cases) {
        Answer a = call(c.exe, c.name, c.args);
        EXPECT_TRUE(a.handled) << c.name;
        EXPECT_FALSE(a.ok) << c.name;
        EXPECT_EQ(a.text, c.text) << c.name;
    }
    // Names must match exactly: a different case, a trailing space or an extra letter leaves the
    // call unhandled, with no text at all.
    for (const char* name : {"BOQ_LOAD_PROJECT", "boq_load_project ", "boq_load_projects"}) {
        Answer a = call(t.executable(), name, "{}");
        EXPECT_FALSE(a.handled) << name;
        EXPECT_TRUE(a.text.empty()) << name;
    }
}
