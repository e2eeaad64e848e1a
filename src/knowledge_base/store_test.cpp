/*
 * Runs the store against real database files and checks the returned records, the rows left behind
 * and the exact error texts. BuiltCopy supplies the shipped catalogue with its schema rules in
 * force; LaxFixture supplies tables that also take rows the schema would refuse, so that the
 * readers meet NULLs, wrong types and repeated keys. The tests change the file with exec_sql and
 * look into it with query_int and query_rows between store calls, which works because each store
 * call opens the database afresh and closes it again.
 */
#include "knowledge_base/store.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include "json/convert.hpp"

#include <algorithm>
#include <fstream>
#include <map>
#include <set>

#include "knowledge_base/test_support.hpp"

namespace morvex::knowledge_base {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using namespace morvex::knowledge_base::testing;

using Params = std::map<std::string, std::string>;
// Copies the parameters into an ordered map, so that comparisons and failure output do not depend
// on the order in which the configuration holds them.
Params sorted(const UserConfiguration& c) { return Params(c.parameters.begin(), c.parameters.end()); }

// Keeps the order of the listing, so comparing two results checks the sequence of the rules as
// well as which rules are present.
std::vector<std::string> rule_ids(const std::vector<GlobalRule>& rules) {
    std::vector<std::string> ids;
    for (const auto& r : rules) ids.push_back(r.rule_id);
    return ids;
}

// ---- The supplied catalogue ------------------------------------------------------------------

TEST(Seed, QuestionsHaveOrderedOptionsWithExactlyOneDefault) {
    BuiltCopy tree;
    auto questions = KnowledgeBaseStore(tree.executable()).load_onboarding_questions();
    ASSERT_TRUE(questions.ok()) << questions.error();
    // Stops the test on a wrong count. EveryDefaultAnswerIsAccepted relies on the same number when
    // it expects twelve stored answers.
    ASSERT_EQ(questions->size(), 12u);
    for (std::size_t i = 0; i < questions->size(); ++i) {
        const auto& q = (*questions)[i];
        SCOPED_TRACE(q.question_id);
        if (i > 0) {
            // Strictly less, so two questions may not share an order index. With a tie, ORDER BY
            // order_index would leave their relative order open.
            EXPECT_LT((*questions)[i - 1].order_index, q.order_index);
        }
        EXPECT_FALSE(q.question_text_ru.empty());
        EXPECT_TRUE(q.question_text_en.has_value());
        ASSERT_GE(q.options.size(), 2u);
        int defaults = 0;
        for (std::size_t k = 0; k < q.options.size(); ++k) {
            if (k > 0) {
                EXPECT_LT(q.options[k - 1].order_index, q.options[k].order_index);
            }
            defaults += q.options[k].is_default ? 1 : 0;
            EXPECT_TRUE(q.options[k].option_text_en.has_value());
        }
        // Counts the flags over the whole list, so both a question without a default and one with
        // two fail. A form that preselects the default needs exactly one.
        EXPECT_EQ(defaults, 1);
    }
}

TEST(Seed, MappingsActAndTheirTargetsExist) {
    BuiltCopy tree;
    const auto db = tree.database();
    EXPECT_EQ(query_int(db, "SELECT count(*) FROM pragma_foreign_key_check"), 0);
    EXPECT_EQ(query_int(db,
                        "SELECT count(*) FROM option_rule_mappings m "
                        "WHERE NOT EXISTS (SELECT 1 FROM question_options o WHERE o.option_id = m.option_id)"),
              0);
    // A switch for a rule that does not exist would be stored without complaint and would filter
    // nothing, so such a slip in the catalogue would only show up here.
    EXPECT_EQ(query_int(db,
                        "SELECT count(*) FROM option_rule_mappings m "
                        "WHERE action_type IN ('enable_rule', 'disable_rule') AND NOT EXISTS "
                        "(SELECT 1 FROM global_rules r WHERE r.rule_id = m.target_global_rule_id)"),
              0);
    // The store passes over a set_parameter mapping that lacks its name or value without an error,
    // so the catalogue itself has to be checked for them.
    EXPECT_EQ(query_int(db,
                        "SELECT count(*) FROM option_rule_mappings WHERE action_type = 'set_parameter' "
                        "AND (parameter_name IS NULL OR parameter_value IS NULL)"),
              0);
    EXPECT_EQ(query_int(db,
                        "SELECT count(*) FROM option_rule_mappings "
                        "WHERE action_type NOT IN ('enable_rule', 'disable_rule', 'set_parameter')"),
              0);
    // The query above found no action outside the three known ones. Three distinct values
    // therefore mean that each of them is used at least once.
    EXPECT_EQ(query_int(db, "SELECT count(DISTINCT action_type) FROM option_rule_mappings"), 3);
}

TEST(Seed, RulesCarryValidLogicAndNameItemTypes) {
    BuiltCopy tree;
    const std::set<std::string> item_types = {"wardrobe", "vanity",     "kitchen",       "tv_unit",
                                              "shelf",    "wall_panel", "kitchen_island"};
    const auto rows = query_rows(tree.database(), "SELECT rule_id, rule_logic, applies_to FROM global_rules");
    // Bounds on the size of the catalogue. Adding rules beyond 25 means changing the upper limit
    // here as well.
    EXPECT_GE(rows.size(), 15u);
    EXPECT_LE(rows.size(), 25u);
    std::set<std::string> covered;
    for (const auto& row : rows) {
        SCOPED_TRACE(row[0]);
        auto logic = json::parse(row[1]);
        ASSERT_TRUE(logic.ok()) << logic.error();
        // Valid JSON may still be a bare null, which the store could not tell apart from logic
        // that failed to parse, since it turns such logic into null.
        EXPECT_FALSE(logic->is_null());
        auto applies = json::parse(row[2]);
        ASSERT_TRUE(applies.ok()) << applies.error();
        ASSERT_TRUE(applies->is_array());
        EXPECT_FALSE(applies->empty());
        for (const auto& t : *applies) {
            ASSERT_TRUE(t.is_string());
            EXPECT_TRUE(item_types.count(t.get<std::string>())) << t;
            covered.insert(t.get<std::string>());
        }
    }
    // The loop above checks that each named type is known; this checks the other direction, that
    // each known type is named by at least one rule. A new item type needs both an entry in the
    // set and a rule.
    EXPECT_EQ(covered, item_types);
}

TEST(Seed, EveryDefaultAnswerIsAccepted) {
    BuiltCopy tree;
    KnowledgeBaseStore store(tree.executable());
    auto questions = store.load_onboarding_questions();
    ASSERT_TRUE(questions.ok()) << questions.error();
    OnboardingAnswers answers;
    // Each question has exactly one default, so this gathers one answer per question and the count
    // at the end must come to 12.
    for (const auto& q : *questions)
        for (const auto& o : q.options)
            if (o.is_default) answers[q.question_id] = o.option_id;
    auto config = store.submit_onboarding_answers("device_1", answers);
    ASSERT_TRUE(config.ok()) << config.error();
    EXPECT_FALSE(config->enabled_rules.empty());
    EXPECT_EQ(query_int(tree.database(), "SELECT count(*) FROM user_questionnaire_answers"), 12);
}

// ---- Questions -------------------------------------------------------------------------------

TEST(LoadQuestions, FollowsOrderIndexNotStorageOrder) {
    BuiltCopy tree;
    KnowledgeBaseStore store(tree.executable());
    auto before = store.load_onboarding_questions();
    ASSERT_TRUE(before.ok()) << before.error();
    // Both updates reverse an order without touching storage: question indexes 1 and 2 become 99
    // and 98, option indexes 1 and 2 become -1 and -2. The added question has index -5 and no
    // options, so it must come first, with an empty list.
    exec_sql(tree.database(),
             "UPDATE onboarding_questions SET order_index = 100 - order_index;"
             "UPDATE question_options SET order_index = -order_index;"
             "INSERT INTO onboarding_questions VALUES ('no_options', 'misc', -5, 'Пусто', NULL, NULL, 0);");
    auto after = store.load_onboarding_questions();
    ASSERT_TRUE(after.ok()) << after.error();
    ASSERT_EQ(after->size(), before->size() + 1);

    const auto& first = after->front();
    EXPECT_EQ(first.question_id, "no_options");
    EXPECT_EQ(first.order_index, -5);
    EXPECT_THAT(first.options, IsEmpty());
    EXPECT_FALSE(first.question_text_en.has_value());
    EXPECT_FALSE(first.help_text.has_value());
    EXPECT_FALSE(first.is_required);

    for (std::size_t i = 0; i < before->size(); ++i) {
        // The added question sits at position 0, so the reversed old ones start at 1. With 12
        // questions before, i = 0 compares the old position 11 with the new position 1, and i = 11
        // compares old 0 with new 12.
        const auto& was = (*before)[before->size() - 1 - i];
        const auto& now = (*after)[i + 1];
        ASSERT_EQ(now.question_id, was.question_id);
        ASSERT_EQ(now.options.size(), was.options.size());
        for (std::size_t k = 0; k < was.options.size(); ++k)
            EXPECT_EQ(now.options[k].option_id, was.options[was.options.size() - 1 - k].option_id);
    }
}

// One bad value fails the whole load, even in the last question after good ones were read. The
// texts name the zero-based column index, so reordering the columns of a SELECT changes them.
TEST(LoadQuestions, ValuesTheSchemaWouldRefuse) {
    // A valid question for the option cases to hang on; without a question the options query would
    // not be run for any row.
    const char* question = "INSERT INTO onboarding_questions VALUES ('q1', 'c', 1, 'Вопрос', NULL, NULL, 1);";
    struct Case {
        const char* name;
        std::string sql;
        std::string error;
    };
    // In X'41C328' the byte 41 is a plain A, while C3 opens a two-byte sequence that 28 does not
    // continue, hence an invalid sequence at index 1. The offset 75 is where icon_emoji starts in
    // the options statement, so editing the columns before it moves the number.
    const Case cases[] = {
        {"required flag NULL", "INSERT INTO onboarding_questions VALUES ('q1', 'c', 1, 't', NULL, NULL, NULL);",
         "Invalid column type Null at index: 6, name: is_required"},
        {"question order out of range",
         "INSERT INTO onboarding_questions VALUES ('q1', 'c', 2147483648, 't', NULL, NULL, 1);",
         "Integer 2147483648 out of range at index 2"},
        {"question order as REAL", "INSERT INTO onboarding_questions VALUES ('q1', 'c', 1.0, 't', NULL, NULL, 1);",
         "Invalid column type Real at index: 2, name: order_index"},
        {"question id as INTEGER", "INSERT INTO onboarding_questions VALUES (7, 'c', 1, 't', NULL, NULL, 1);",
         "Invalid column type Integer at index: 0, name: question_id"},
        {"question text not UTF-8",
         "INSERT INTO onboarding_questions VALUES ('q1', 'c', 1, CAST(X'41C328' AS TEXT), NULL, NULL, 1);",
         "Conversion error from type Text at index: 3, invalid utf-8 sequence of 1 bytes from index 1"},
        {"default flag NULL in the last question",
         std::string(question) + "INSERT INTO onboarding_questions VALUES ('q2', 'c', 2, 't', NULL, NULL, 1);"
                                 "INSERT INTO question_options VALUES ('o1', 'q1', 'a', NULL, 1, 1, NULL);"
                                 "INSERT INTO question_options VALUES ('o2', 'q2', 'b', NULL, 1, NULL, NULL);",
         "Invalid column type Null at index: 4, name: is_default"},
        {"option order out of range",
         std::string(question) + "INSERT INTO question_options VALUES ('o1', 'q1', 'a', NULL, -2147483649, 0, NULL);",
         "Integer -2147483649 out of range at index 3"},
        {"options table missing though no question", "DROP TABLE question_options;", "no such table: question_options"},
        {"options table without a column",
         "DROP TABLE question_options;"
         "CREATE TABLE question_options (option_id, question_id, option_text_ru, option_text_en, order_index,"
         " is_default);",
         "no such column: icon_emoji in SELECT option_id, option_text_ru, option_text_en, order_index, "
         "is_default, icon_emoji\n         FROM question_options\n         WHERE question_id = ?\n"
         "         ORDER BY order_index at offset 75"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh database, because some of them drop or replace a table.
        LaxFixture tree(c.sql);
        auto result = KnowledgeBaseStore(tree.executable()).load_onboarding_questions();
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), c.error);
    }
}

TEST(LoadQuestions, FlagsAreAnyNonZeroInteger) {
    // The flags 2 and -1 must read as true and 0 as false. The column is read as an integer and
    // tested against zero, not compared with 1.
    LaxFixture tree(
        "INSERT INTO onboarding_questions VALUES ('a', 'c', 1, 't', 'en', 'help', 2);"
        "INSERT INTO onboarding_questions VALUES ('b', 'c', 2, 't', NULL, NULL, -1);"
        "INSERT INTO onboarding_questions VALUES ('c', 'c', 3, 't', NULL, NULL, 0);"
        "INSERT INTO question_options VALUES ('o', 'c', 'x', NULL, 1, 2, '🚪');");
    auto result = KnowledgeBaseStore(tree.executable()).load_onboarding_questions();
    ASSERT_TRUE(result.ok()) << result.error();
    ASSERT_EQ(result->size(), 3u);
    EXPECT_TRUE((*result)[0].is_required);
    EXPECT_TRUE((*result)[1].is_required);
    EXPECT_FALSE((*result)[2].is_required);
    // The option's second value is its question id, so it belongs to question c, the third in
    // order. The category is also 'c' in the three question rows but plays no part in the match.
    ASSERT_EQ((*result)[2].options.size(), 1u);
    EXPECT_TRUE((*result)[2].options[0].is_default);
    EXPECT_EQ((*result)[2].options[0].icon_emoji, "🚪");
}

// ---- Submission ------------------------------------------------------------------------------

TEST(Submit, LowestPriorityMappingDecidesAKey) {
    BuiltCopy tree;
    // The rows are inserted out of priority order, so storage order cannot give the expected
    // result by chance. For edge_visible the store applies HIGH at 30, MID at 10 and LOW at 1, and
    // LOW stays. The rule is enabled at 10 and then disabled at 5, so its switch ends as "false".
    exec_sql(tree.database(),
             "INSERT INTO option_rule_mappings (option_id, action_type, target_global_rule_id, parameter_name,"
             " parameter_value, priority) VALUES"
             " ('prohibition_none', 'set_parameter', NULL, 'edge_visible', 'HIGH', 30),"
             " ('prohibition_none', 'set_parameter', NULL, 'edge_visible', 'LOW', 1),"
             " ('prohibition_none', 'set_parameter', NULL, 'edge_visible', 'MID', 10),"
             " ('prohibition_none', 'enable_rule', 'push_to_open', NULL, NULL, 10),"
             " ('prohibition_none', 'disable_rule', 'push_to_open', NULL, NULL, 5);");
    KnowledgeBaseStore store(tree.executable());
    // The exact match below also shows that this option brings no parameters of its own from the
    // catalogue, which makes it a blank base for the mappings added above.
    auto config = store.submit_onboarding_answers("u", {{"prohibitions", "prohibition_none"}});
    ASSERT_TRUE(config.ok()) << config.error();
    EXPECT_EQ(sorted(*config), (Params{{"edge_visible", "LOW"}, {"rule_push_to_open_enabled", "false"}}));
    // The reply to a submission lists what was applied along the way, so the rule stands in both
    // lists although its final state is off.
    EXPECT_THAT(config->enabled_rules, ElementsAre("push_to_open"));
    EXPECT_THAT(config->disabled_rules, ElementsAre("push_to_open"));

    // One row per key, holding the value written last, naming the option that wrote it.
    EXPECT_EQ(query_rows(tree.database(),
                         "SELECT parameter_key, parameter_value, source_option_id, is_active FROM user_configurations"
                         " WHERE user_id = 'u' ORDER BY parameter_key"),
              (std::vector<std::vector<std::string>>{{"edge_visible", "LOW", "prohibition_none", "1"},
                                                     {"rule_push_to_open_enabled", "false", "prohibition_none", "1"}}));
    // Reading back rebuilds the lists from the stored rows. One row per key is left, so the rule
    // is now listed as disabled only, unlike in the reply.
    auto stored = store.get_user_configuration("u");
    ASSERT_TRUE(stored.ok()) << stored.error();
    EXPECT_EQ(sorted(*stored), sorted(*config));
    EXPECT_THAT(stored->enabled_rules, IsEmpty());
    EXPECT_THAT(stored->disabled_rules, ElementsAre("push_to_open"));
}

TEST(Submit, TwoOptionsSwitchingOneRuleListItTwice) {
    BuiltCopy tree;
    auto config = KnowledgeBaseStore(tree.executable())
                      .submit_onboarding_answers("u", {{"hinges", "hinges_push"}, {"handles", "handles_push"}});
    ASSERT_TRUE(config.ok()) << config.error();
    // One list entry for each mapping applied, without merging. The table holds a single row for
    // the same key, since the second write replaces the first.
    EXPECT_EQ(std::count(config->enabled_rules.begin(), config->enabled_rules.end(), "push_to_open"), 2);
    EXPECT_EQ(config->parameters.at("rule_push_to_open_enabled"), "true");
    EXPECT_EQ(query_int(tree.database(),
                        "SELECT count(*) FROM user_configurations "
                        "WHERE parameter_key = 'rule_push_to_open_enabled'"),
              1);
}

TEST(Submit, MappingsWithoutWhatTheirActionNeedsArePassedOver) {
    BuiltCopy tree;
    // Nine mappings, of which two act. A capital letter or a trailing space makes an action
    // unknown, and enable_rule without a target is passed over even though a name and a value are
    // present. An empty parameter value is still a value, custom logic that is not JSON does no
    // harm, and enable_rule ignores the parameter columns.
    exec_sql(tree.database(),
             "INSERT INTO option_rule_mappings (option_id, action_type, target_global_rule_id, parameter_name,"
             " parameter_value, custom_rule_logic, priority) VALUES"
             " ('prohibition_none', 'Enable_rule', 'push_to_open', NULL, NULL, NULL, 9),"
             " ('prohibition_none', 'enable_rule ', 'push_to_open', NULL, NULL, NULL, 8),"
             " ('prohibition_none', 'enable_rule', NULL, 'p', 'v', NULL, 7),"
             " ('prohibition_none', 'disable_rule', NULL, NULL, NULL, NULL, 6),"
             " ('prohibition_none', 'set_parameter', NULL, NULL, 'v', NULL, 5),"
             " ('prohibition_none', 'set_parameter', 'push_to_open', 'p_null', NULL, NULL, 4),"
             " ('prohibition_none', 'remove_rule', 'push_to_open', 'p', 'v', NULL, 3),"
             " ('prohibition_none', 'set_parameter', 'gola_profile', 'p_empty', '', 'not json {', 2),"
             " ('prohibition_none', 'enable_rule', 'push_to_open', 'ignored', 'x', '[1]', 1);");
    auto config =
        KnowledgeBaseStore(tree.executable()).submit_onboarding_answers("u", {{"prohibitions", "prohibition_none"}});
    ASSERT_TRUE(config.ok()) << config.error();
    // p_null is absent because its value is NULL, while p_empty is kept with an empty string. The
    // switch comes from the mapping at priority 1.
    EXPECT_EQ(sorted(*config), (Params{{"p_empty", ""}, {"rule_push_to_open_enabled", "true"}}));
    EXPECT_THAT(config->enabled_rules, ElementsAre("push_to_open"));
    EXPECT_THAT(config->disabled_rules, IsEmpty());
    EXPECT_EQ(query_int(tree.database(), "SELECT count(*) FROM user_configurations"), 2);
    // The answer is recorded even though most mappings of its option were passed over; skipping a
    // mapping is not a failure.
    EXPECT_EQ(query_int(tree.database(), "SELECT count(*) FROM user_questionnaire_answers"), 1);
}

TEST(Submit, EmptyAnswersStoreNothingButNeedTheDatabase) {
    BuiltCopy tree;
    auto config = KnowledgeBaseStore(tree.executable()).submit_onboarding_answers("u", {});
    ASSERT_TRUE(config.ok()) << config.error();
    EXPECT_THAT(config->parameters, IsEmpty());
    EXPECT_THAT(config->enabled_rules, IsEmpty());
    EXPECT_THAT(config->disabled_rules, IsEmpty());

    TempTree nowhere;
    // The database is looked up before the answers are checked for emptiness, so an empty
    // submission fails here with the text of the search instead of returning an empty
    // configuration.
    auto missing = KnowledgeBaseStore(nowhere.deep_executable()).submit_onboarding_answers("u", {});
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), nowhere.not_found_text());
}

// A failing submission leaves nothing behind, so the page's retry of the same answers under the
// same user id stores them exactly once.
TEST(Submit, AFailureLeavesNoHalfSubmission) {
    // Four answers, so that a failure at one of them can come after others have already written
    // rows. Those earlier rows are what must disappear.
    const OnboardingAnswers answers = {{"carcass_material", "carcass_material_mdf"},
                                       {"handles", "handles_push"},
                                       {"edging", "edging_abs"},
                                       {"fasteners", "fasteners_dowel_glue"}};
    struct Case {
        const char* name;
        const char* breaking_sql;
        const char* error;
        const char* mending_sql;
    };
    // The first case fails while reading, since SQLite keeps 'high' as text in the priority
    // column. The second fails while writing, through a trigger that refuses a single key. Each
    // has a statement that removes the cause, so the same answers can be sent again.
    const Case cases[] = {
        {"unreadable mapping priority",
         "INSERT INTO option_rule_mappings (option_id, action_type, parameter_name, parameter_value, priority)"
         " VALUES ('handles_push', 'set_parameter', 'handle_gap_mm', '3', 'high');",
         "Invalid column type Text at index: 5, name: priority",
         "UPDATE option_rule_mappings SET priority = 0 WHERE priority = 'high';"},
        {"configuration row refused",
         "CREATE TRIGGER refuse BEFORE INSERT ON user_configurations WHEN NEW.parameter_key = 'edge_hidden'"
         " BEGIN SELECT RAISE(ABORT, 'refused'); END;",
         "refused", "DROP TRIGGER refuse;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BuiltCopy tree;
        KnowledgeBaseStore store(tree.executable());
        exec_sql(tree.database(), c.breaking_sql);
        auto failed = store.submit_onboarding_answers("device_7", answers);
        ASSERT_FALSE(failed.ok());
        EXPECT_EQ(failed.error(), c.error);
        // RAISE(ABORT) undoes only the statement that raised it. Rows from earlier statements
        // vanish only if the store's transaction is rolled back, so zero in both tables shows that
        // the transaction covers answers and entries together.
        EXPECT_EQ(query_int(tree.database(), "SELECT count(*) FROM user_questionnaire_answers"), 0);
        EXPECT_EQ(query_int(tree.database(), "SELECT count(*) FROM user_configurations"), 0);

        exec_sql(tree.database(), c.mending_sql);
        // Uses the same store, user and answers as the failed attempt. Four rows afterwards mean
        // one per answer, with nothing left over from the first try.
        auto retried = store.submit_onboarding_answers("device_7", answers);
        ASSERT_TRUE(retried.ok()) << retried.error();
        EXPECT_EQ(query_int(tree.database(), "SELECT count(*) FROM user_questionnaire_answers"), 4);
        auto stored = store.get_user_configuration("device_7");
        ASSERT_TRUE(stored.ok()) << stored.error();
        EXPECT_EQ(sorted(*stored), sorted(*retried));
    }
}

TEST(Submit, AnUnknownOptionIsRefusedByTheSchema) {
    BuiltCopy tree;
    auto result = KnowledgeBaseStore(tree.executable())
                      .submit_onboarding_answers("u", {{"handles", "handles_push"}, {"plinth", "no_such_option"}});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "FOREIGN KEY constraint failed");
    // The valid answer for handles is gone too, along with its entries, whichever of the two
    // answers was handled first.
    EXPECT_EQ(query_int(tree.database(), "SELECT count(*) FROM user_questionnaire_answers"), 0);
    EXPECT_EQ(query_int(tree.database(), "SELECT count(*) FROM user_configurations"), 0);
}

// ---- Reset -----------------------------------------------------------------------------------

TEST(Reset, DeactivatesTheConfigurationAndDeletesTheAnswers) {
    BuiltCopy tree;
    KnowledgeBaseStore store(tree.executable());
    // Taken before any submission, as the baseline for the filtered listing and for the listing
    // after the reset.
    auto all_rules = store.get_active_global_rules(std::nullopt);
    ASSERT_TRUE(all_rules.ok()) << all_rules.error();

    ASSERT_TRUE(store.submit_onboarding_answers("u", {{"plinth", "plinth_none"}, {"handles", "handles_128"}}).ok());
    // A second user with an answer of their own, to show that the reset touches only the rows of
    // the user it is given.
    ASSERT_TRUE(store.submit_onboarding_answers("other", {{"plinth", "plinth_none"}}).ok());
    auto filtered = store.get_active_global_rules("u");
    ASSERT_TRUE(filtered.ok()) << filtered.error();
    EXPECT_EQ(filtered->size(), all_rules->size() - 2);  // plinth_board and adjustable_legs switched off

    ASSERT_TRUE(store.reset_user_configuration("u").ok());
    auto config = store.get_user_configuration("u");
    ASSERT_TRUE(config.ok()) << config.error();
    EXPECT_THAT(config->parameters, IsEmpty());
    EXPECT_THAT(config->disabled_rules, IsEmpty());
    EXPECT_EQ(query_int(tree.database(), "SELECT count(*) FROM user_questionnaire_answers WHERE user_id = 'u'"), 0);
    // The rows are kept and only marked inactive. handles_128 writes two keys, as the later
    // submission shows, so the other four of the six come from plinth_none.
    EXPECT_EQ(query_int(tree.database(), "SELECT count(*) FROM user_configurations WHERE user_id = 'u'"), 6);
    // A maximum of 0 means that no row of this user is still active.
    EXPECT_EQ(query_int(tree.database(), "SELECT max(is_active) FROM user_configurations WHERE user_id = 'u'"), 0);
    EXPECT_EQ(query_int(tree.database(), "SELECT count(*) FROM user_questionnaire_answers"), 1);  // other's
    // With the entries inactive, no switch applies to the user any more, so the listing equals the
    // baseline in content and order.
    EXPECT_EQ(rule_ids(*store.get_active_global_rules("u")), rule_ids(*all_rules));

    // A later submission brings back only the keys it writes.
    ASSERT_TRUE(store.submit_onboarding_answers("u", {{"handles", "handles_128"}}).ok());
    auto again = store.get_user_configuration("u");
    ASSERT_TRUE(again.ok()) << again.error();
    // The plinth keys stay inactive because nothing wrote them again. The two handle keys were
    // replaced by new rows, which start out active.
    EXPECT_EQ(sorted(*again),
              (Params{{"handle_code", "Handle_128"}, {"rule_handle_standard_spacing_enabled", "true"}}));

    // The update and the delete match no rows for an unknown user, and that counts as success.
    EXPECT_TRUE(store.reset_user_configuration("nobody").ok());
}

TEST(Reset, StopsAtTheFirstFailure) {
    BuiltCopy tree;
    KnowledgeBaseStore store(tree.executable());
    ASSERT_TRUE(store.submit_onboarding_answers("u", {{"handles", "handles_128"}}).ok());
    // The trigger makes the second statement of the reset fail, after the first has already
    // deactivated the entries.
    exec_sql(tree.database(),
             "CREATE TRIGGER keep BEFORE DELETE ON user_questionnaire_answers BEGIN SELECT RAISE(ABORT, 'kept'); END;");
    auto result = store.reset_user_configuration("u");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "kept");
    // The two statements are not joined in a transaction, so the deactivation stands although the
    // call reports an error. The answer is still there, and a repeated reset would deactivate
    // nothing new and try the deletion again.
    EXPECT_EQ(query_int(tree.database(), "SELECT max(is_active) FROM user_configurations WHERE user_id = 'u'"), 0);
    EXPECT_EQ(query_int(tree.database(), "SELECT count(*) FROM user_questionnaire_answers"), 1);
}

// ---- Configuration and the rule filter ---------------------------------------------------------

// Users and their rows, with rules 42, a and b; stored in a table without a unique key, so one
// user may hold a key twice.
constexpr const char* kSwitchRows = R"(
INSERT INTO global_rules VALUES ('a', 'c', NULL, 't', NULL, 10, '{}', '[]', NULL, 1);
INSERT INTO global_rules VALUES ('42', 'c', NULL, 't', NULL, 5, '{}', '[]', NULL, 1);
INSERT INTO global_rules VALUES ('b', 'c', NULL, 't', NULL, 1, '{}', '[]', NULL, 1);
INSERT INTO global_rules VALUES ('off', 'c', NULL, 't', NULL, 50, '{}', '[]', NULL, 0);
INSERT INTO global_rules VALUES ('two', 'c', NULL, 't', NULL, 50, '{}', '[]', NULL, 2);
INSERT INTO user_configurations VALUES ('on', 'rule_42_enabled', 'true', 'o', 1);
INSERT INTO user_configurations VALUES ('false', 'rule_42_enabled', 'false', 'o', 1);
INSERT INTO user_configurations VALUES ('True', 'rule_42_enabled', 'True', 'o', 1);
INSERT INTO user_configurations VALUES ('TRUE', 'rule_42_enabled', 'TRUE', 'o', 1);
INSERT INTO user_configurations VALUES ('1', 'rule_42_enabled', '1', 'o', 1);
INSERT INTO user_configurations VALUES ('blank', 'rule_42_enabled', '', 'o', 1);
INSERT INTO user_configurations VALUES ('spaced', 'rule_42_enabled', 'true ', 'o', 1);
INSERT INTO user_configurations VALUES ('case', 'Rule_42_enabled', 'false', 'o', 1);
INSERT INTO user_configurations VALUES ('case', 'rule_42_Enabled', 'false', 'o', 1);
INSERT INTO user_configurations VALUES ('short', 'rule_enabled', 'true', 'o', 1);
INSERT INTO user_configurations VALUES ('shorter', 'rule__enabled', 'false', 'o', 1);
INSERT INTO user_configurations VALUES ('suffix', 'rule_x_enabled_enabled', 'true', 'o', 1);
INSERT INTO user_configurations VALUES ('plain', 'edge_visible', 'PVC_2mm', 'o', 1);
INSERT INTO user_configurations VALUES ('inactive', 'rule_42_enabled', 'false', 'o', 0);
INSERT INTO user_configurations VALUES ('inactive', 'rule_a_enabled', 'false', 'o', 2);
INSERT INTO user_configurations VALUES ('inactive', 'rule_b_enabled', 'false', 'o', NULL);
INSERT INTO user_configurations VALUES ('twice', 'rule_42_enabled', 'true', 'o', 1);
INSERT INTO user_configurations VALUES ('twice', 'rule_42_enabled', 'false', 'o', 1);
INSERT INTO user_configurations VALUES ('', 'rule_42_enabled', 'false', 'o', 1);
INSERT INTO user_configurations VALUES ('ghost', 'rule_ghost_enabled', 'false', 'o', 1);
INSERT INTO user_configurations VALUES ('ghost', 'rule_off_enabled', 'true', 'o', 1);
)";

TEST(UserConfiguration, ReadsSwitchesOutOfTheRows) {
    // In this table each user id is named after the case it stands for. The value is thus told by
    // the name, and one fixture serves both the configuration test and the rule filter test.
    LaxFixture tree(kSwitchRows);
    KnowledgeBaseStore store(tree.executable());
    using List = std::vector<std::string>;
    struct Case {
        const char* user;
        Params parameters;
        List enabled;
        List disabled;
    };
    // Values other than "true" put the rule in the disabled list but are returned unchanged in
    // parameters. Keys in the wrong case stay ordinary parameters. User "inactive" has rows with
    // 0, 2 and NULL as is_active, and none of them counts. User "twice" has two rows for one key:
    // both lists get the rule, and the map keeps the later value. The empty user id is matched
    // like any other.
    const Case cases[] = {
        {"on", {{"rule_42_enabled", "true"}}, {"42"}, {}},
        {"false", {{"rule_42_enabled", "false"}}, {}, {"42"}},
        {"True", {{"rule_42_enabled", "True"}}, {}, {"42"}},
        {"TRUE", {{"rule_42_enabled", "TRUE"}}, {}, {"42"}},
        {"1", {{"rule_42_enabled", "1"}}, {}, {"42"}},
        {"blank", {{"rule_42_enabled", ""}}, {}, {"42"}},
        {"spaced", {{"rule_42_enabled", "true "}}, {}, {"42"}},
        {"case", {{"Rule_42_enabled", "false"}, {"rule_42_Enabled", "false"}}, {}, {}},
        {"short", {{"rule_enabled", "true"}}, {""}, {}},
        {"shorter", {{"rule__enabled", "false"}}, {}, {""}},
        {"suffix", {{"rule_x_enabled_enabled", "true"}}, {"x_enabled"}, {}},
        {"plain", {{"edge_visible", "PVC_2mm"}}, {}, {}},
        {"inactive", {}, {}, {}},
        {"never", {}, {}, {}},
        {"twice", {{"rule_42_enabled", "false"}}, {"42"}, {"42"}},
        {"", {{"rule_42_enabled", "false"}}, {}, {"42"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("user '") + c.user + "'");
        auto config = store.get_user_configuration(c.user);
        ASSERT_TRUE(config.ok()) << config.error();
        EXPECT_EQ(sorted(*config), c.parameters);
        // Lists are compared in full, so an id in the wrong list or listed once too often fails
        // the case.
        EXPECT_EQ(config->enabled_rules, c.enabled);
        EXPECT_EQ(config->disabled_rules, c.disabled);
    }
}

TEST(ActiveRules, HighestPriorityFirstLessWhatTheUserSwitchedOff) {
    LaxFixture tree(kSwitchRows);
    KnowledgeBaseStore store(tree.executable());
    using List = std::vector<std::string>;
    // The rules 'off' and 'two' have priority 50 and would lead the list if they were let in.
    // Their is_active values, 0 and 2, keep them out, because the query asks for exactly 1.
    const List all = {"a", "42", "b"};
    const List without_42 = {"a", "b"};
    struct Case {
        std::optional<std::string> user;
        List rules;
    };
    // User "case" keeps rule 42 because its keys are not the key that the filter looks up. User
    // "ghost" switches off a rule that does not exist and switches on one that is inactive, and
    // neither changes the list.
    const Case cases[] = {
        {std::nullopt, all},  {"never", all},         {"on", all},           {"case", all}, {"false", without_42},
        {"True", without_42}, {"spaced", without_42}, {"twice", without_42},  // the row read last decides
        {"", without_42},     {"inactive", all},      {"ghost", all},         // a switch never adds a rule
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user ? "user '" + *c.user + "'" : "no user");
        auto rules = store.get_active_global_rules(c.user);
        ASSERT_TRUE(rules.ok()) << rules.error();
        EXPECT_EQ(rule_ids(*rules), c.rules);
    }
}

TEST(ActiveRules, AUserFilterNeedsTheConfigurationEvenWithoutRules) {
    // Empties the rules and rebuilds the configuration table without is_active, so the rules
    // statement still works while the configuration statement cannot be prepared.
    LaxFixture tree(
        "DELETE FROM global_rules; DROP TABLE user_configurations;"
        "CREATE TABLE user_configurations (user_id, parameter_key, parameter_value);");
    KnowledgeBaseStore store(tree.executable());
    auto unfiltered = store.get_active_global_rules(std::nullopt);
    ASSERT_TRUE(unfiltered.ok()) << unfiltered.error();
    EXPECT_THAT(*unfiltered, IsEmpty());

    auto filtered = store.get_active_global_rules("u");
    ASSERT_FALSE(filtered.ok());
    // The offset counts characters from the start of the statement: 38 for the first line with its
    // line break, 34 for the second, and 31 in the third before is_active, together 103. Changing
    // the text or even the indentation of that statement changes this message.
    EXPECT_EQ(filtered.error(),
              "no such column: is_active in SELECT parameter_key, parameter_value\n"
              "         FROM user_configurations\n"
              "         WHERE user_id = ? AND is_active = 1 at offset 103");
}

TEST(UserConfiguration, KeyAndValueMustBeText) {
    struct Case {
        const char* row;
        const char* error;
    };
    // The index is the position in the SELECT, which leaves out the user id, so the key is column
    // 0 and the value column 1. A blob is refused even though its bytes might be read as text.
    const Case cases[] = {
        {"('u', 'k', NULL, 'o', 1)", "Invalid column type Null at index: 1, name: parameter_value"},
        {"('u', 5, 'v', 'o', 1)", "Invalid column type Integer at index: 0, name: parameter_key"},
        {"('u', 'k', X'00', 'o', 1)", "Invalid column type Blob at index: 1, name: parameter_value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        LaxFixture tree(std::string("INSERT INTO user_configurations VALUES ") + c.row + ";");
        KnowledgeBaseStore store(tree.executable());
        auto config = store.get_user_configuration("u");
        ASSERT_FALSE(config.ok());
        EXPECT_EQ(config.error(), c.error);
        // The filter reads the configuration through the same function, so it must fail with the
        // same text instead of falling back to the unfiltered rules.
        auto rules = store.get_active_global_rules("u");
        ASSERT_FALSE(rules.ok());
        EXPECT_EQ(rules.error(), c.error);
    }
}

TEST(ActiveRules, SuppliedCatalogueWithoutUser) {
    BuiltCopy tree;
    auto rules = KnowledgeBaseStore(tree.executable()).get_active_global_rules(std::nullopt);
    ASSERT_TRUE(rules.ok()) << rules.error();
    EXPECT_EQ(rules->size(), static_cast<std::size_t>(
                                 query_int(tree.database(), "SELECT count(*) FROM global_rules WHERE is_active = 1")));
    for (std::size_t i = 0; i < rules->size(); ++i) {
        const auto& r = (*rules)[i];
        if (i > 0) {
            // Equal priorities are allowed here, unlike the order indexes of the questions, so
            // rules that tie may come in either order.
            EXPECT_GE((*rules)[i - 1].priority, r.priority);
        }
        EXPECT_TRUE(r.is_active);
        // Logic that did not parse would arrive as null without an error, so requiring an object
        // catches a broken rule text that the listing itself lets through.
        EXPECT_TRUE(r.rule_logic.is_object()) << r.rule_id;
        EXPECT_FALSE(r.applies_to.empty()) << r.rule_id;
    }
}

// ---- Rule logic and applies_to -----------------------------------------------------------------

TEST(ActiveRules, LogicAndItemTypesThatAreNotTheExpectedJson) {
    // Seven rules with priorities from 9 down to 3, so the order of the result is fixed and
    // matches the order of the rows. Each row pairs one form of logic with one form of applies_to,
    // and none of them may fail the listing.
    LaxFixture tree(R"(
INSERT INTO global_rules VALUES ('sorted', 'c', 's', 't', 'd', 9, '{"b":1,"a":[1,2.50,1e2,-0.0]}', '["wardrobe","kitchen"]', 'src', 1);
INSERT INTO global_rules VALUES ('not_json', 'c', NULL, 't', NULL, 8, 'not json', '[1,"a"]', NULL, 1);
INSERT INTO global_rules VALUES ('empty', 'c', NULL, 't', NULL, 7, '', '"wardrobe"', NULL, 1);
INSERT INTO global_rules VALUES ('trailing', 'c', NULL, 't', NULL, 6, '{"a":1} x', 'null', NULL, 1);
INSERT INTO global_rules VALUES ('blanks', 'c', NULL, 't', NULL, 5, ' [true,null] ' || char(10, 9, 13), '["shelf"] ', NULL, 1);
INSERT INTO global_rules VALUES ('text', 'c', NULL, 't', NULL, 4, '"текст"', '{"a":"b"}', NULL, 1);
INSERT INTO global_rules VALUES ('two_values', 'c', NULL, 't', NULL, 3, '1 2', '["a"]["b"]', NULL, 1);
)");
    auto rules = KnowledgeBaseStore(tree.executable()).get_active_global_rules(std::nullopt);
    ASSERT_TRUE(rules.ok()) << rules.error();
    ASSERT_EQ(rules->size(), 7u);
    std::vector<std::string> logic;
    std::vector<std::vector<std::string>> applies;
    for (const auto& r : *rules) {
        logic.push_back(json::write(json::Reply(r.rule_logic)));
        applies.push_back(r.applies_to);
    }
    // In the first rule the keys are sorted, 2.50 is written as 2.5, 1e2 as 100.0, and the sign of
    // -0.0 survives. Blanks, tabs and line breaks around a value are accepted. Further text after
    // a complete value, as in '{"a":1} x' or '1 2', makes the whole logic null.
    EXPECT_EQ(logic, (std::vector<std::string>{R"({"a":[1,2.5,100.0,-0.0],"b":1})", "null", "null", "null",
                                               "[true,null]", R"("текст")", "null"}));
    // Only arrays made up of strings get through. '[1,"a"]' loses its "a" as well, a lone string
    // or an object is not taken as a list, and '["a"]["b"]' does not parse as one value.
    EXPECT_EQ(applies, (std::vector<std::vector<std::string>>{{"wardrobe", "kitchen"}, {}, {}, {}, {"shelf"}, {}, {}}));
    EXPECT_EQ(json::write(json::to_reply(rules->front())),
              R"({"rule_id":"sorted","category":"c","subcategory":"s","title":"t","description":"d","priority":9,)"
              R"("rule_logic":{"a":[1,2.5,100.0,-0.0],"b":1},"applies_to":["wardrobe","kitchen"],"source":"src",)"
              R"("is_active":true})");
}

TEST(ActiveRules, ColumnsThatFailTheListing) {
    struct Case {
        const char* row;
        const char* error;
    };
    // The reader takes the logic first, then applies_to, and only then the id and the rest. A row
    // with both its id and its logic NULL therefore reports index 6, and the id is reported at
    // index 0 only when both JSON columns hold text. Changing the order of the reads changes these
    // messages.
    const Case cases[] = {
        {"('r', 'c', NULL, 't', NULL, 1, NULL, '[]', NULL, 1)",
         "Invalid column type Null at index: 6, name: rule_logic"},
        {"('r', 'c', NULL, 't', NULL, 1, '{}', NULL, NULL, 1)",
         "Invalid column type Null at index: 7, name: applies_to"},
        {"(NULL, 'c', NULL, NULL, NULL, 1, NULL, '[]', NULL, 1)",  // the logic is read first
         "Invalid column type Null at index: 6, name: rule_logic"},
        {"(NULL, 'c', NULL, 't', NULL, 1, 5, NULL, NULL, 1)",
         "Invalid column type Integer at index: 6, name: rule_logic"},
        {"(NULL, 'c', NULL, 't', NULL, 1, '{}', '[]', NULL, 1)", "Invalid column type Null at index: 0, name: rule_id"},
        {"('r', 'c', NULL, NULL, NULL, 1, '{}', '[]', NULL, 1)", "Invalid column type Null at index: 3, name: title"},
        {"('r', 'c', NULL, 't', NULL, 2147483648, '{}', '[]', NULL, 1)", "Integer 2147483648 out of range at index 5"},
        {"('r', 'c', NULL, 't', NULL, 1, '{}', '[]', 7, 1)", "Invalid column type Integer at index: 8, name: source"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        // The good rule has priority 99 and is read first, so the failure comes after a rule was
        // already collected. The call must still return the error and not a partial list.
        LaxFixture tree(std::string("INSERT INTO global_rules VALUES ('fine', 'c', NULL, 't', NULL, 99, '{}', '[]', "
                                    "NULL, 1); INSERT INTO global_rules VALUES ") +
                        c.row + ";");
        auto rules = KnowledgeBaseStore(tree.executable()).get_active_global_rules(std::nullopt);
        ASSERT_FALSE(rules.ok());
        EXPECT_EQ(rules.error(), c.error);
    }
}

// ---- Finding and opening -----------------------------------------------------------------------

TEST(Open, FailureTextsOfTheKnowledgeBase) {
    TempTree folder;
    // A directory in place of the file is found by the search but cannot be opened as a database,
    // so the error comes from opening and names the path.
    std::filesystem::create_directory(folder.database());
    auto a = KnowledgeBaseStore(folder.executable()).load_onboarding_questions();
    ASSERT_FALSE(a.ok());
    EXPECT_EQ(a.error(), "Failed to open database at \"" + folder.database().string() + "\"");

    TempTree empty;
    { std::ofstream(empty.database().string()); }
    // SQLite treats a file of zero bytes as a valid empty database. Opening it succeeds, and the
    // failure appears when the rules statement finds no table.
    auto b = KnowledgeBaseStore(empty.executable()).get_active_global_rules(std::nullopt);
    ASSERT_FALSE(b.ok());
    EXPECT_EQ(b.error(), "no such table: global_rules");

    TempTree garbage;
    { std::ofstream(garbage.database().string()) << std::string(4096, 'x'); }
    auto c = KnowledgeBaseStore(garbage.executable()).get_user_configuration("u");
    ASSERT_FALSE(c.ok());
    EXPECT_EQ(c.error(), "file is not a database");
}

}  // namespace
}  // namespace morvex::knowledge_base
