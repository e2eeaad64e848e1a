/*
 * Pins two things the other knowledge base code relies on: the text form of a rule's switch key
 * and the exact JSON of the records. The key tests build a key from a rule id, take keys apart
 * again, and settle which stored value counts as on. The writer tests mostly compare whole
 * strings, so member order, null for an unset optional and the escaping of text are part of the
 * check. No database is involved.
 */
#include "knowledge_base/records.hpp"

#include <gtest/gtest.h>
#include "json/convert.hpp"

#include <climits>

namespace morvex::knowledge_base {
namespace {

TEST(RuleSwitchKey, BuildsTheKey) {
    EXPECT_EQ(rule_switch_key("42"), "rule_42_enabled");
    // An empty id is not refused. The prefix "rule_" and the suffix "_enabled" then meet, which
    // gives two underscores in a row.
    EXPECT_EQ(rule_switch_key(""), "rule__enabled");
}

TEST(RuleSwitchKey, ReadsTheRuleIdBack) {
    struct Case {
        const char* key;
        std::optional<std::string> rule_id;
    };
    // The overlap case needs care with lengths. "rule_enabled" has 12 characters, but the prefix
    // takes 5 and the suffix 8, together 13, so computing the id's length as 12 - 13 would wrap
    // around in an unsigned type. The table wants an empty id there.
    const Case cases[] = {
        {"rule_42_enabled", "42"},
        {"rule_hinge_soft_close_enabled", "hinge_soft_close"},
        // A rule id of its own ending in the suffix keeps it.
        {"rule_x_enabled_enabled", "x_enabled"},
        // Prefix and suffix sharing the underscore, and meeting without a gap: the empty id.
        {"rule_enabled", ""},
        {"rule__enabled", ""},
        {"rule___enabled", "_"},
        {"rule_a_enabled", "a"},
        // Not switch keys: case differs, a part is missing or cut short.
        {"Rule_42_enabled", std::nullopt},
        {"rule_42_Enabled", std::nullopt},
        {"rule_42_enable", std::nullopt},
        {"rule_42", std::nullopt},
        {"42_enabled", std::nullopt},
        {"rule_", std::nullopt},
        {"_enabled", std::nullopt},
        {"ruleenabled", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(rule_id_of_switch_key(c.key), c.rule_id) << c.key;
}

TEST(RuleSwitchKey, OnlyExactTrueIsOn) {
    EXPECT_TRUE(switch_is_on("true"));
    // The whole string is compared, without trimming or folding case. A stored "1" or "true "
    // therefore counts as off.
    for (const char* v : {"false", "True", "TRUE", "1", "", "true ", " true", "yes"})
        EXPECT_FALSE(switch_is_on(v)) << v;
}

TEST(RecordWriters, QuestionWithOptionsInDeclarationOrderAndNulls) {
    OnboardingQuestion q;
    q.question_id = "q1";
    q.category = "materials";
    // A negative index is an ordinary value and must come out with its sign.
    q.order_index = -1;
    q.question_text_ru = "Толщина?\nВыберите";
    q.is_required = true;
    QuestionOption o;
    o.option_id = "o1";
    o.option_text_ru = "ЛДСП";
    o.option_text_en = "Chipboard";
    o.order_index = 0;
    o.is_default = true;
    o.icon_emoji = "🪵";
    q.options.push_back(o);
    // The copy differs only in its cleared options, which shows that an empty list is written as
    // [] and not as null.
    OnboardingQuestion empty = q;
    empty.options.clear();

    EXPECT_EQ(json::write(json::to_reply(std::vector<OnboardingQuestion>{q, empty})),
              R"([{"question_id":"q1","category":"materials","order_index":-1,"question_text_ru":"Толщина?\nВыберите",)"
              R"("question_text_en":null,"help_text":null,"is_required":true,"options":[{"option_id":"o1",)"
              R"("option_text_ru":"ЛДСП","option_text_en":"Chipboard","order_index":0,"is_default":true,)"
              R"("icon_emoji":"🪵"}]},{"question_id":"q1","category":"materials","order_index":-1,)"
              R"("question_text_ru":"Толщина?\nВыберите","question_text_en":null,"help_text":null,)"
              R"("is_required":true,"options":[]}])");
}

TEST(RecordWriters, GlobalRuleSortsItsLogicAndWritesEveryMember) {
    // The keys are given out of order at two levels, b before a and z before y, so the expected
    // text proves that nested objects are sorted too.
    auto logic = json::parse(R"({"b":{"z":1,"y":[2.5,{"d":null,"c":true}]},"a":10})");
    ASSERT_TRUE(logic.ok()) << logic.error();
    GlobalRule r;
    r.rule_id = "r1";
    r.category = "hardware";
    r.title = "Петли";
    r.priority = INT32_MAX;
    r.rule_logic = *logic;
    r.applies_to = {"wardrobe", "kitchen"};
    r.is_active = true;
    EXPECT_EQ(json::write(json::to_reply(r)),
              R"({"rule_id":"r1","category":"hardware","subcategory":null,"title":"Петли","description":null,)"
              R"("priority":2147483647,"rule_logic":{"a":10,"b":{"y":[2.5,{"c":true,"d":null}],"z":1}},)"
              R"("applies_to":["wardrobe","kitchen"],"source":null,"is_active":true})");

    // Null logic and an empty list still write their members, so a reader can count on finding
    // them.
    r.rule_logic = nullptr;
    r.applies_to.clear();
    r.priority = INT32_MIN;
    EXPECT_EQ(json::write(json::to_reply(r)),
              R"({"rule_id":"r1","category":"hardware","subcategory":null,"title":"Петли","description":null,)"
              R"("priority":-2147483648,"rule_logic":null,"applies_to":[],"source":null,"is_active":true})");
}

TEST(RecordWriters, UserConfiguration) {
    UserConfiguration empty;
    EXPECT_EQ(json::write(json::to_reply(empty)), R"({"parameters":{},"enabled_rules":[],"disabled_rules":[]})");

    UserConfiguration c;
    c.parameters = {{"rule_a_enabled", "true"}, {"edge", "PVC_2mm"}};
    // The repeated id is deliberate: a list may hold a rule twice, and writing must not merge the
    // two.
    c.enabled_rules = {"a", "a"};
    c.disabled_rules = {"b"};
    // Comparing parsed values keeps the order of the entries inside parameters out of the check.
    auto back = json::parse(json::write(json::to_reply(c)));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, json::Value::parse(R"({"parameters":{"edge":"PVC_2mm","rule_a_enabled":"true"},
                                            "enabled_rules":["a","a"],"disabled_rules":["b"]})"));
    // The three members come in declaration order whatever the map holds.
    const std::string text = json::write(json::to_reply(c));
    EXPECT_LT(text.find("\"parameters\""), text.find("\"enabled_rules\""));
    EXPECT_LT(text.find("\"enabled_rules\""), text.find("\"disabled_rules\""));
}

}  // namespace
}  // namespace morvex::knowledge_base
