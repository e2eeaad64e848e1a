// The own commands' argument kinds (the stores' records among them), read as the registry reads
// them.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "boq/records.hpp"
#include "framework/command_args.hpp"
#include "knowledge_base/records.hpp"

namespace morvex::commands {
namespace {

using ArgReader = framework::CommandArgs;
using boq::BoqHardware;
using boq::BoqPanel;
using knowledge_base::OnboardingAnswers;

// On text that does not parse, the failure is recorded and a null value is used, so the caller
// goes on without dereferencing a failed result.
framework::Payload payload(std::string_view text) {
    auto v = json::parse(text);
    EXPECT_TRUE(v.ok()) << text;
    return framework::Payload{v.ok() ? *v : json::Value()};
}

// Wraps a bare cause in the text that names the key and the command. Tests can then list just the
// cause and still compare the complete message.
std::string outer(std::string_view key, std::string_view command, std::string_view cause) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(cause);
}

// Reads `key` as T and gives the failure text, or "" when it read.
using Read = std::function<std::string(const ArgReader&)>;
template <class T>
Read read(const char* key) {
    // The type is fixed by the template and the key by the capture, so reads of different types
    // fit in one table column. Only the pointer to the key is captured, so the key must outlive
    // the closure; the string literals used here do.
    return [key](const ArgReader& r) {
        auto v = r.get<T>(key);
        return v.ok() ? std::string() : v.error();
    };
}

// The key is stated twice in a row: here, for building the expected text, and inside the read, for
// the lookup itself. The two must agree, or a failing read is compared with a message about
// another key.
struct Case {
    const char* what;
    const char* command;
    std::string args;
    const char* key;
    Read read;
    std::string cause;  // empty: the read succeeds
};

// A panel in array form: 14 elements, the last (notes) given last.
const std::string kPanelFields = R"(null,"side","LDSP_16_white",720,560,16,2,"1010",null,null,null,null,null)";

// Runs a table of argument texts through typed reads and compares the complete failure text, so a
// change of one word in a message shows up. The rows cover number kinds and ranges, null against
// absent keys, and records given as objects or arrays.
TEST(CommandArguments, EdgeCases) {
    // Each name is a pointer to one instance of the read template. Calling it with a key, as in
    // i64("projectId"), makes the closure stored in the row.
    const auto i64 = &read<std::int64_t>;
    const auto u64 = &read<std::uint64_t>;
    const auto text = &read<std::string>;
    const auto opt_text = &read<std::optional<std::string>>;
    const auto number = &read<double>;
    const auto opt_number = &read<std::optional<double>>;
    const auto value = &read<json::Value>;
    const auto panel = &read<BoqPanel>;
    const auto hardware = &read<BoqHardware>;
    const auto panels = &read<std::vector<BoqPanel>>;
    const auto hardware_list = &read<std::vector<BoqHardware>>;
    const auto answers = &read<OnboardingAnswers>;

    // One element too few, the exact count and one too many. The short and the long array fail
    // with different texts: 13 names the expected 14 elements, while 15 says that fewer were
    // expected.
    const std::string panel13 = "{\"panel\":[" + kPanelFields + "]}";
    const std::string panel14 = "{\"panel\":[" + kPanelFields + ",\"n\"]}";
    const std::string panel15 = "{\"panel\":[" + kPanelFields + ",\"n\",1]}";

    // Several rows pin which error wins when more than one applies. With width absent and quantity
    // 2.5, the bad quantity is reported, so present members are read before absent ones are looked
    // for. With width true written before depth false, depth is reported, because members are
    // visited in name order. With both width and depth absent, width is named, following field
    // order. The range rows sit at or past a limit: 9223372036854775808 is one above the largest
    // i64, and 3000000000 exceeds the i32 limit of 2147483647.
    const Case cases[] = {
        {"integer id", "boq_load_project", R"({"projectId":12})", "projectId", i64("projectId"), ""},
        {"12.0 is not an integer", "boq_load_project", R"({"projectId":12.0})", "projectId", i64("projectId"),
         "invalid type: floating point `12.0`, expected i64"},
        {"5e0 is not an integer", "boq_load_project", R"({"projectId":5e0})", "projectId", i64("projectId"),
         "invalid type: floating point `5.0`, expected i64"},
        {"one above i64", "boq_load_project", R"({"projectId":9223372036854775808})", "projectId", i64("projectId"),
         "invalid value: integer `9223372036854775808`, expected i64"},
        {"null id", "boq_load_project", R"({"projectId":null})", "projectId", i64("projectId"),
         "invalid type: null, expected i64"},
        {"wrong key", "boq_load_project", R"({"project_id":5})", "projectId", i64("projectId"),
         "command boq_load_project missing required key projectId"},
        {"key case matters", "boq_load_project", R"({"projectid":5})", "projectId", i64("projectId"),
         "command boq_load_project missing required key projectId"},
        {"payload not an object", "boq_load_project", R"([5])", "projectId", i64("projectId"),
         "command boq_load_project missing required key projectId"},
        {"extra members ignored", "boq_load_project", R"({"userId":"u","projectId":3})", "projectId", i64("projectId"),
         ""},
        {"-1 for u64", "bazis_poll_status", R"({"timeoutSecs":-1})", "timeoutSecs", u64("timeoutSecs"),
         "invalid value: integer `-1`, expected u64"},
        {"largest u64", "bazis_poll_status", R"({"timeoutSecs":18446744073709551615})", "timeoutSecs",
         u64("timeoutSecs"), ""},
        {"text null", "boq_list_projects", R"({"userId":null})", "userId", text("userId"),
         "invalid type: null, expected a string"},
        {"optional text null", "get_active_global_rules", R"({"userId":null})", "userId", opt_text("userId"), ""},
        {"optional text absent", "get_active_global_rules", R"({})", "userId", opt_text("userId"), ""},
        {"optional text wrong type", "get_active_global_rules", R"({"userId":1})", "userId", opt_text("userId"),
         "invalid type: integer `1`, expected a string"},
        {"boolean for a number", "boq_update_settings", R"({"laborPercent":true})", "laborPercent",
         number("laborPercent"), "invalid type: boolean `true`, expected f64"},
        {"integer for a number", "boq_update_settings", R"({"laborPercent":30})", "laborPercent",
         number("laborPercent"), ""},
        {"optional number null", "boq_create_project", R"({"laborPercent":null})", "laborPercent",
         opt_number("laborPercent"), ""},
        {"optional number string", "boq_create_project", R"({"laborPercent":"30"})", "laborPercent",
         opt_number("laborPercent"), "invalid type: string \"30\", expected f64"},
        {"dsl null is a value", "bazis_write_input", R"({"dsl":null})", "dsl", value("dsl"), ""},
        {"dsl absent", "bazis_write_input", R"({"exchangeDir":"x"})", "dsl", value("dsl"),
         "command bazis_write_input missing required key dsl"},
        {"panel array of 14", "boq_add_panel", panel14, "panel", panel("panel"), ""},
        {"panel array of 13", "boq_add_panel", panel13, "panel", panel("panel"),
         "invalid length 13, expected struct BoqPanel with 14 elements"},
        {"panel array of 15", "boq_add_panel", panel15, "panel", panel("panel"),
         "invalid length 15, expected fewer elements in array"},
        {"members before missing fields", "boq_add_panel",
         R"({"panel":{"panel_type":"a","material_code":"m","depth":1,"thickness":16,"quantity":2.5,"edge_pattern":"0000"}})",
         "panel", panel("panel"), "invalid type: floating point `2.5`, expected i32"},
        {"members in name order", "boq_add_panel", R"({"panel":{"width":true,"depth":false}})", "panel", panel("panel"),
         "invalid type: boolean `false`, expected f64"},
        {"missing fields in field order", "boq_add_panel",
         R"({"panel":{"panel_type":"a","material_code":"m","thickness":16,"quantity":2,"edge_pattern":"0000"}})",
         "panel", panel("panel"), "missing field `width`"},
        {"quantity beyond i32", "boq_add_panel",
         R"({"panel":{"panel_type":"a","material_code":"m","width":1,"depth":1,"thickness":16,"quantity":3000000000,"edge_pattern":"0000"}})",
         "panel", panel("panel"), "invalid value: integer `3000000000`, expected i32"},
        {"panel null", "boq_add_panel", R"({"panel":null})", "panel", panel("panel"),
         "invalid type: null, expected struct BoqPanel"},
        {"panels as object", "boq_create_project", R"({"panels":{}})", "panels", panels("panels"),
         "invalid type: map, expected a sequence"},
        {"panels empty", "boq_create_project", R"({"panels":[]})", "panels", panels("panels"), ""},
        {"hardware list holding 7", "boq_create_project", R"({"hardware":[7]})", "hardware", hardware_list("hardware"),
         "invalid type: integer `7`, expected struct BoqHardware"},
        {"hardware array of 7", "boq_add_hardware", R"({"hardware":[null,"Blum_110",null,null,2,150.0,null]})",
         "hardware", hardware("hardware"), "invalid length 7, expected struct BoqHardware with 8 elements"},
        {"hardware object", "boq_add_hardware",
         R"({"hardware":{"hardware_code":"Blum_110","quantity":2,"cost_per_unit":0,"id":9}})", "hardware",
         hardware("hardware"), ""},
        {"answers member 5", "submit_onboarding_answers", R"({"answers":{"a":"x","b":5}})", "answers",
         answers("answers"), "invalid type: integer `5`, expected a string"},
        {"answers as array", "submit_onboarding_answers", R"({"answers":["x"]})", "answers", answers("answers"),
         "invalid type: sequence, expected a map"},
        {"answers null", "submit_onboarding_answers", R"({"answers":null})", "answers", answers("answers"),
         "invalid type: null, expected a map"},
    };
    for (const auto& c : cases) {
        auto p = payload(c.args);
        ArgReader reader(c.command, p);
        std::string got = c.read(reader);
        // A successful read gives an empty string, so success is checked by comparing with "" and
        // any unexpected error text is printed by the failed expectation.
        if (c.cause.empty()) {
            EXPECT_EQ(got, "") << c.what;
        } else {
            EXPECT_EQ(got, outer(c.key, c.command, c.cause)) << c.what;
        }
    }
}

// A payload of raw bytes has no keys to look up. The optional read must fail just as the required
// one does: an absent value is allowed only when the payload could have held one. The command and
// key appear twice in the expected text, once in the wrapper and once in the cause.
TEST(CommandArguments, BytesPayloadCannotBeRead) {
    framework::Payload bytes{std::vector<std::uint8_t>{1, 2, 3}};
    ArgReader reader("write_text_file", bytes);
    const std::string cause =
        "command write_text_file expected a value for key path but the IPC call used a bytes payload";
    EXPECT_EQ(reader.get<std::string>("path").error(), outer("path", "write_text_file", cause));
    EXPECT_EQ(reader.get<std::optional<std::string>>("path").error(), outer("path", "write_text_file", cause));
}

// Checks the values that come out of successful reads, all taken from one payload, so reading one
// key must not disturb another.
TEST(CommandArguments, ValuesAsRead) {
    auto p = payload(R"({
        "userId": "u1", "note": null, "projectId": -9223372036854775808, "timeoutSecs": 0,
        "ratio": 2, "dsl": {"b": [1, 2.0], "a": "é"},
        "panel": {"id": 4, "panel_type": "side", "material_code": "LDSP_16_white", "width": 720,
                  "depth": 560.5, "thickness": 16, "quantity": 2, "edge_pattern": "1010",
                  "notes": "n", "cost_per_m2": null, "unknown": [1]},
        "answers": {"q1": "o1", "q2": "o2"}
    })");
    ArgReader r("cmd", p);
    EXPECT_EQ(*r.get<std::string>("userId"), "u1");
    EXPECT_FALSE(r.get<std::optional<std::string>>("note")->has_value());
    // The smallest i64, -2^63, has to survive parsing without passing through a double.
    EXPECT_EQ(*r.get<std::int64_t>("projectId"), INT64_MIN);
    EXPECT_EQ(*r.get<std::uint64_t>("timeoutSecs"), 0u);
    // A JSON integer is accepted where a double is wanted, so 2 reads as 2.0. The reverse is
    // refused in the table above, where 12.0 is no i64.
    EXPECT_EQ(*r.get<double>("ratio"), 2.0);
    // The value is kept as JSON, with two visible effects: the members come out in name order, "a"
    // before "b" although the input has them the other way, and 2.0 keeps its fraction while 1
    // stays an integer.
    EXPECT_EQ(json::write(*r.get<json::Value>("dsl")), "{\"a\":\"é\",\"b\":[1,2.0]}");

    auto panel = r.get<BoqPanel>("panel");
    // A fatal check, because the lines below dereference the result.
    ASSERT_TRUE(panel.ok()) << panel.error();
    EXPECT_EQ(panel->id, 4);
    EXPECT_EQ(panel->panel_type, "side");
    EXPECT_EQ(panel->width, 720.0);
    // The panel's members are not in field order in the payload and include "unknown", which has
    // no field; neither stops the read.
    EXPECT_EQ(panel->depth, 560.5);
    EXPECT_EQ(panel->quantity, 2);
    EXPECT_EQ(panel->notes, "n");
    // Two ways to an empty optional: cost_per_m2 is given as null, while edge_material is not in
    // the payload at all.
    EXPECT_FALSE(panel->cost_per_m2.has_value());
    EXPECT_FALSE(panel->edge_material.has_value());

    auto answers = r.get<OnboardingAnswers>("answers");
    // Fatal for the same reason as with the panel: at() and size() need a map that was read.
    ASSERT_TRUE(answers.ok());
    EXPECT_EQ(answers->size(), 2u);
    EXPECT_EQ(answers->at("q2"), "o2");
}

}  // namespace
}  // namespace morvex::commands
