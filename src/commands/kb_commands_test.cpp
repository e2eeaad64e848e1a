/*
 * Drives the knowledge base commands by name and JSON text against a temporary tree, and compares
 * the exact reply text. The first test follows one database through submit, read, filter and
 * reset, so its steps depend on their order. The others cover argument errors, names that must be
 * left alone, and a store that cannot find its database. Each answer carries whether the name was
 * handled and how often a reply came, so a missing or doubled reply shows up too.
 */
#include <gtest/gtest.h>

#include "commands/test_support.hpp"
#include "json/json.hpp"
#include "knowledge_base/test_support.hpp"

using namespace morvex;
using morvex::commands::testing::call;
using morvex::knowledge_base::testing::BuiltCopy;

TEST(KbCommands, TheFiveCommandsRoundTrip) {
    BuiltCopy tree;
    const auto exe = tree.executable();

    // Reads no argument: whatever the payload, the same questionnaire.
    const auto questions = call(exe, "load_onboarding_questions", "{}");
    ASSERT_TRUE(questions.handled && questions.ok) << questions.text;
    EXPECT_EQ(questions.count, 1);
    EXPECT_EQ(call(exe, "load_onboarding_questions", "[1]").text, questions.text);
    EXPECT_EQ(call(exe, "load_onboarding_questions", framework::Payload{std::vector<std::uint8_t>{1, 2}}).text,
              questions.text);
    // Parsed only to count the questions; the text itself is compared above and below.
    auto parsed = json::parse(questions.text);
    ASSERT_TRUE(parsed.ok());
    ASSERT_EQ(parsed->size(), 12u);
    // `rfind` from position 0 can match only at the very start, so this checks the prefix and
    // gives 0 or npos.
    EXPECT_EQ(questions.text.rfind(R"([{"question_id":"carcass_material","category":"materials","order_index":1,)", 0),
              0u);

    // One answer yields both a parameter and an enabled rule, and the submit replies with the
    // resulting configuration.
    const auto submitted = call(exe, "submit_onboarding_answers",
                                R"({"userId":"device_1","answers":{"prohibitions":"prohibition_dvp_visible"}})");
    ASSERT_TRUE(submitted.ok) << submitted.text;
    const std::string config =
        R"({"parameters":{"rule_no_dvp_visible_enabled":"true"},"enabled_rules":["no_dvp_visible"],"disabled_rules":[]})";
    EXPECT_EQ(submitted.text, config);
    // Reading it back with a separate call shows that the answers were stored and not merely
    // echoed.
    EXPECT_EQ(call(exe, "get_user_configuration", R"({"userId":"device_1"})").text, config);

    const auto all = call(exe, "get_active_global_rules", "{}");
    ASSERT_TRUE(all.ok) << all.text;
    // Null counts as a missing user id. `device_1` has no disabled rules, so its list is the same
    // as the unfiltered one.
    EXPECT_EQ(call(exe, "get_active_global_rules", R"({"userId":null})").text, all.text);
    EXPECT_EQ(call(exe, "get_active_global_rules", R"({"userId":"device_1"})").text, all.text);

    // An empty string is a user id of its own, unlike null: answers can be stored under it and
    // they filter its rules.
    ASSERT_TRUE(call(exe, "submit_onboarding_answers", R"({"userId":"","answers":{"handles":"handles_hidden"}})").ok);
    const auto filtered = call(exe, "get_active_global_rules", R"({"userId":""})");
    ASSERT_TRUE(filtered.ok) << filtered.text;
    // The rule must be in the unfiltered list first, or its absence from the filtered one would
    // prove nothing.
    EXPECT_NE(all.text.find(R"({"rule_id":"handle_standard_spacing",)"), std::string::npos);
    EXPECT_EQ(filtered.text.find(R"({"rule_id":"handle_standard_spacing",)"), std::string::npos);

    const auto reset = call(exe, "reset_user_configuration", R"({"userId":"device_1"})");
    EXPECT_TRUE(reset.ok);
    EXPECT_EQ(reset.text, "null");
    // After a reset the user reads as an empty configuration, not as an error.
    EXPECT_EQ(call(exe, "get_user_configuration", R"({"userId":"device_1"})").text,
              R"({"parameters":{},"enabled_rules":[],"disabled_rules":[]})");
}

TEST(KbCommands, ArgumentErrorsComeBeforeTheBody) {
    BuiltCopy tree;
    const auto exe = tree.executable();
    struct Case {
        const char* name;
        const char* args;
        const char* error;
    };
    // Where several things are wrong, the expected text fixes which one is reported. With
    // `{"answers":[1]}` both keys are bad, and the missing `userId` wins because it is read first.
    // With `{"b":"x","a":1}` the valid entry does not hide the integer.
    const Case cases[] = {
        {"submit_onboarding_answers", "{}",
         "invalid args `userId` for command `submit_onboarding_answers`: command submit_onboarding_answers missing "
         "required key userId"},
        {"submit_onboarding_answers", R"({"answers":[1]})",
         "invalid args `userId` for command `submit_onboarding_answers`: command submit_onboarding_answers missing "
         "required key userId"},
        {"submit_onboarding_answers", R"({"userId":"u"})",
         "invalid args `answers` for command `submit_onboarding_answers`: command submit_onboarding_answers missing "
         "required key answers"},
        {"submit_onboarding_answers", R"({"userId":"u","answers":{"b":"x","a":1}})",
         "invalid args `answers` for command `submit_onboarding_answers`: invalid type: integer `1`, expected a "
         "string"},
        {"submit_onboarding_answers", R"({"userId":"u","answers":["handles"]})",
         "invalid args `answers` for command `submit_onboarding_answers`: invalid type: sequence, expected a map"},
        {"submit_onboarding_answers", R"({"userId":"u","answers":null})",
         "invalid args `answers` for command `submit_onboarding_answers`: invalid type: null, expected a map"},
        {"get_user_configuration", "{}",
         "invalid args `userId` for command `get_user_configuration`: command get_user_configuration missing "
         "required key userId"},
        {"reset_user_configuration", R"({"userId":7})",
         "invalid args `userId` for command `reset_user_configuration`: invalid type: integer `7`, expected a "
         "string"},
        {"get_active_global_rules", R"({"userId":5})",
         "invalid args `userId` for command `get_active_global_rules`: invalid type: integer `5`, expected a string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.args);
        const auto a = call(exe, c.name, c.args);
        EXPECT_TRUE(a.handled);
        // Exactly one reply: a row that went on after rejecting would answer twice.
        EXPECT_EQ(a.count, 1);
        EXPECT_EQ(a.error(), c.error);
    }
    // No case may have stored anything, including those whose `userId` was valid and only
    // `answers` failed.
    EXPECT_EQ(knowledge_base::testing::query_int(tree.database(), "SELECT count(*) FROM user_questionnaire_answers"),
              0);
}

TEST(KbCommands, OtherNamesAreNotItsOwn) {
    BuiltCopy tree;
    // A capital letter, a trailing space and the empty name: matching neither folds case nor
    // trims.
    for (const char* name : {"Load_onboarding_questions", "get_active_global_rules ", ""}) {
        const auto a = call(tree.executable(), name, "{}");
        EXPECT_FALSE(a.handled) << name;
        // The request must stay unanswered, since a false return leaves the reply to someone else.
        EXPECT_EQ(a.count, 0) << name;
    }
}

TEST(KbCommands, AStoreFailureIsTheRejectionText) {
    knowledge_base::testing::TempTree nowhere;
    const auto a = call(nowhere.deep_executable(), "get_user_configuration", R"({"userId":"u"})");
    // The command is still handled when the store fails; the store's error text arrives unchanged
    // as the rejection.
    EXPECT_TRUE(a.handled);
    EXPECT_EQ(a.error(), nowhere.not_found_text());
}
