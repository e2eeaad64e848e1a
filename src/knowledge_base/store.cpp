/*
 * Serves the onboarding questions, turns a user's chosen options into stored configuration
 * entries, and lists the active rules less those the user switched off. Each public call opens its
 * own connection, runs the statements below and copies the rows into records; a failing step ends
 * the call with its error. Submission writes switch entries under keys from rule_switch_key,
 * reading the configuration takes such keys apart again, and the rule filter looks the same keys
 * up, so these steps must agree on the key format.
 */
#include "knowledge_base/store.hpp"

#include <string_view>

#include "db/store_search.hpp"
#include "json/json.hpp"

namespace morvex::knowledge_base {

namespace {

// Statement texts are part of the failure texts (a failed prepare quotes them), so keep them exact.
constexpr std::string_view kQuestionsSql =
    "SELECT question_id, category, order_index, question_text_ru, question_text_en, \n"
    "                help_text, is_required\n"
    "         FROM onboarding_questions\n"
    "         ORDER BY order_index";

constexpr std::string_view kOptionsSql =
    "SELECT option_id, option_text_ru, option_text_en, order_index, is_default, icon_emoji\n"
    "         FROM question_options\n"
    "         WHERE question_id = ?\n"
    "         ORDER BY order_index";

// A plain INSERT, unlike the configuration statement below: nothing here replaces an earlier
// answer.
constexpr std::string_view kAnswerSql =
    "INSERT INTO user_questionnaire_answers (user_id, question_id, option_id)\n"
    "             VALUES (?1, ?2, ?3)";

// read_mapping fetches these columns by position, so the order of the list must match its indexes.
// Mappings of equal priority come in no promised order.
constexpr std::string_view kMappingsSql =
    "SELECT action_type, target_global_rule_id, parameter_name, parameter_value, \n"
    "                    custom_rule_logic, priority\n"
    "             FROM option_rule_mappings\n"
    "             WHERE option_id = ?\n"
    "             ORDER BY priority DESC";

// is_active is not listed, so a written row takes the column's default. That is how a key
// deactivated by a reset becomes active again once a later submission writes it.
constexpr std::string_view kConfigurationSql =
    "INSERT OR REPLACE INTO user_configurations \n"
    "                             (user_id, parameter_key, parameter_value, source_option_id)\n"
    "                             VALUES (?1, ?2, ?3, ?4)";

constexpr std::string_view kDeactivateSql = "UPDATE user_configurations SET is_active = 0 WHERE user_id = ?";

constexpr std::string_view kRemoveAnswersSql = "DELETE FROM user_questionnaire_answers WHERE user_id = ?";

// Only the exact value 1 counts as active; rows holding 0, 2 or NULL are left out. There is no
// ORDER BY, so the order of the rows is not promised.
constexpr std::string_view kUserConfigurationSql =
    "SELECT parameter_key, parameter_value\n"
    "         FROM user_configurations\n"
    "         WHERE user_id = ? AND is_active = 1";

constexpr std::string_view kGlobalRulesSql =
    "SELECT rule_id, category, subcategory, title, description, priority, \n"
    "                rule_logic, applies_to, source, is_active\n"
    "         FROM global_rules\n"
    "         WHERE is_active = 1\n"
    "         ORDER BY priority DESC";

// Which of the optional members must be present depends on the action: the target for enable_rule
// and disable_rule, the name and the value for set_parameter.
struct OptionRuleMapping {
    std::string action_type;
    std::optional<std::string> target_global_rule_id;
    std::optional<std::string> parameter_name;
    std::optional<std::string> parameter_value;
    std::optional<std::string> custom_rule_logic;  // read for its validity only; it changes nothing
    std::int32_t priority = 0;
};

Result<OptionRuleMapping> read_mapping(const db::Statement& row) {
    OptionRuleMapping m;
    // Column 4 is read ahead of the others, so when several columns are bad its error is the one
    // returned.
    MORVEX_TRY(custom_rule_logic, row.get<std::optional<std::string>>(4));
    MORVEX_TRY(action_type, row.get<std::string>(0));
    MORVEX_TRY(target, row.get<std::optional<std::string>>(1));
    MORVEX_TRY(name, row.get<std::optional<std::string>>(2));
    MORVEX_TRY(value, row.get<std::optional<std::string>>(3));
    MORVEX_TRY(priority, row.get<std::int32_t>(5));
    m.custom_rule_logic = std::move(custom_rule_logic);
    m.action_type = std::move(action_type);
    m.target_global_rule_id = std::move(target);
    m.parameter_name = std::move(name);
    m.parameter_value = std::move(value);
    m.priority = priority;
    return m;
}

// One JSON value, else null: a rule's logic that does not parse is no failure of the listing.
json::Value parse_rule_logic(const std::string& text) {
    auto parsed = json::parse(text);
    return parsed.ok() ? std::move(parsed).value() : json::Value(nullptr);
}

// A JSON array of strings, else the empty list.
std::vector<std::string> parse_applies_to(const std::string& text) {
    auto parsed = json::parse(text);
    if (!parsed.ok() || !parsed->is_array()) return {};
    std::vector<std::string> out;
    out.reserve(parsed->size());
    for (const auto& item : *parsed) {
        // One item that is not a string drops the whole list, including strings already collected:
        // ["a",1] gives an empty list, not "a" alone.
        if (!item.is_string()) return {};
        out.push_back(item.get<std::string>());
    }
    return out;
}

// A NULL in either JSON column fails the listing, because those reads ask for text. Text that is
// not the expected JSON does not fail it: the logic becomes null and the item types become an
// empty list.
Result<GlobalRule> read_rule(const db::Statement& row) {
    GlobalRule r;
    // The two JSON columns come first: of several bad columns, theirs is the one reported.
    MORVEX_TRY(rule_logic, row.get<std::string>(6));
    r.rule_logic = parse_rule_logic(rule_logic);
    MORVEX_TRY(applies_to, row.get<std::string>(7));
    r.applies_to = parse_applies_to(applies_to);
    MORVEX_TRY(rule_id, row.get<std::string>(0));
    MORVEX_TRY(category, row.get<std::string>(1));
    MORVEX_TRY(subcategory, row.get<std::optional<std::string>>(2));
    MORVEX_TRY(title, row.get<std::string>(3));
    MORVEX_TRY(description, row.get<std::optional<std::string>>(4));
    MORVEX_TRY(priority, row.get<std::int32_t>(5));
    MORVEX_TRY(source, row.get<std::optional<std::string>>(8));
    MORVEX_TRY(is_active, row.get<bool>(9));
    r.rule_id = std::move(rule_id);
    r.category = std::move(category);
    r.subcategory = std::move(subcategory);
    r.title = std::move(title);
    r.description = std::move(description);
    r.priority = priority;
    r.source = std::move(source);
    r.is_active = is_active;
    return r;
}

// Applies one option's mappings to `config`, storing each applied entry for the user.
Status apply_option_mappings(db::Connection& conn, const std::string& user_id, const std::string& option_id,
                             UserConfiguration& config) {
    // Works on the caller's connection, so the writes below belong to the caller's transaction.
    // The loop steps through option_rule_mappings while writing to user_configurations, so it does
    // not change the rows it is walking.
    MORVEX_TRY(query, conn.prepare(kMappingsSql));
    MORVEX_CHECK(query.bind_text(1, option_id));
    for (;;) {
        MORVEX_TRY(has_row, query.step());
        if (!has_row) break;
        MORVEX_TRY(mapping, read_mapping(query));

        std::string key;
        std::string value;
        if ((mapping.action_type == "enable_rule" || mapping.action_type == "disable_rule") &&
            mapping.target_global_rule_id) {
            // The lists record each mapping applied, not the final state. Enabling a rule at
            // priority 10 and disabling it at 5 puts it in both lists, while its parameter ends as
            // "false".
            const bool enable = mapping.action_type == "enable_rule";
            (enable ? config.enabled_rules : config.disabled_rules).push_back(*mapping.target_global_rule_id);
            key = rule_switch_key(*mapping.target_global_rule_id);
            value = enable ? "true" : "false";
        } else if (mapping.action_type == "set_parameter" && mapping.parameter_name && mapping.parameter_value) {
            // An empty value is accepted; only NULL rules the mapping out. A name that has the
            // form of a switch key adds to neither list here, but read_user_configuration will
            // list it as a switch.
            key = *mapping.parameter_name;
            value = *mapping.parameter_value;
        } else {
            continue;  // another action, or one without what it needs
        }
        // Later mappings overwrite earlier ones, in the map and in the table alike. As rows come
        // highest priority first, the lowest priority decides: values at 30, 10 and 1 leave the
        // one from 1.
        config.parameters[key] = value;
        MORVEX_CHECK(conn.execute_with(kConfigurationSql, user_id, key, value, option_id));
    }
    return ok_status();
}

// Reads the user's active configuration over a connection of its own.
Result<UserConfiguration> read_user_configuration(db::Connection conn, const std::string& user_id) {
    MORVEX_TRY(query, conn.prepare(kUserConfigurationSql));
    MORVEX_CHECK(query.bind_text(1, user_id));
    UserConfiguration config;
    for (;;) {
        MORVEX_TRY(has_row, query.step());
        if (!has_row) break;
        MORVEX_TRY(key, query.get<std::string>(0));
        MORVEX_TRY(value, query.get<std::string>(1));
        // Must run before the key is moved into the map below. If a key occurs in two rows, the
        // lists get an entry for each row while the map keeps the value read last.
        if (auto rule_id = rule_id_of_switch_key(key))
            (switch_is_on(value) ? config.enabled_rules : config.disabled_rules).push_back(std::move(*rule_id));
        config.parameters[std::move(key)] = std::move(value);
    }
    return config;
}

// A rule stays unless the user's entry for its switch says anything but "true".
bool passes_switch(const GlobalRule& rule, const UserConfiguration& config) {
    // Looks in parameters rather than in disabled_rules, because a rule may stand in both lists
    // but has a single value here. No entry means the rule stays.
    const auto entry = config.parameters.find(rule_switch_key(rule.rule_id));
    return entry == config.parameters.end() || switch_is_on(entry->second);
}

}  // namespace

Result<db::Connection> KnowledgeBaseStore::open() const {
    // SQLite keeps foreign key enforcement per connection and ignores a change to it inside a
    // transaction, so it is set here at each open, before a caller can begin one.
    MORVEX_TRY(conn, db::open_store_database(db::kKnowledgeBaseStore, executable_));
    // The library's default leaves enforcement off. The pragma reads no page of the file, so it
    // cannot fail for a damaged file; that failure is left to the command's first statement.
    (void)conn.execute("PRAGMA foreign_keys = ON");
    return conn;
}

Result<std::vector<OnboardingQuestion>> KnowledgeBaseStore::load_onboarding_questions() const {
    MORVEX_TRY(conn, open());
    MORVEX_TRY(questions_query, conn.prepare(kQuestionsSql));
    std::vector<OnboardingQuestion> questions;
    MORVEX_CHECK(db::read_records(questions_query, questions));
    MORVEX_CHECK(questions_query.reset());

    // Prepared once and reused for each question. It is prepared even when there are no questions,
    // so a missing options table fails the call regardless.
    MORVEX_TRY(options_query, conn.prepare(kOptionsSql));
    for (auto& question : questions) {
        MORVEX_CHECK(options_query.bind_text(1, question.question_id));
        MORVEX_CHECK(db::read_records(options_query, question.options));
        // SQLite refuses new bindings on a statement that has been stepped but not reset, so the
        // next question's id could not be bound without this.
        MORVEX_CHECK(options_query.reset());
    }
    return questions;
}

Result<UserConfiguration> KnowledgeBaseStore::submit_onboarding_answers(const std::string& user_id,
                                                                        const OnboardingAnswers& answers) const {
    MORVEX_TRY(conn, open());
    UserConfiguration config;
    // Comes after the open, so an empty submission still reports a missing database.
    if (answers.empty()) return config;

    // Without the transaction a failure part-way would leave the earlier answers and entries
    // stored, and the page's retry would store them a second time.
    MORVEX_TRY(transaction, conn.begin(db::TransactionKind::Immediate));
    for (const auto& [question_id, option_id] : answers) {
        // The answer goes in before its mappings are applied, so an option id the schema does not
        // know fails here on the foreign key.
        MORVEX_CHECK(conn.execute_with(kAnswerSql, user_id, question_id, option_id));
        MORVEX_CHECK(apply_option_mappings(conn, user_id, option_id, config));
    }
    MORVEX_CHECK(transaction.commit());
    return config;
}

Result<UserConfiguration> KnowledgeBaseStore::get_user_configuration(const std::string& user_id) const {
    MORVEX_TRY(conn, open());
    return read_user_configuration(std::move(conn), user_id);
}

Status KnowledgeBaseStore::reset_user_configuration(const std::string& user_id) const {
    MORVEX_TRY(conn, open());
    MORVEX_CHECK(conn.execute_with(kDeactivateSql, user_id));
    MORVEX_CHECK(conn.execute_with(kRemoveAnswersSql, user_id));
    return ok_status();
}

Result<std::vector<GlobalRule>> KnowledgeBaseStore::get_active_global_rules(
    const std::optional<std::string>& user_id) const {
    MORVEX_TRY(conn, open());
    MORVEX_TRY(query, conn.prepare(kGlobalRulesSql));
    std::vector<GlobalRule> rules;
    for (;;) {
        MORVEX_TRY(has_row, query.step());
        if (!has_row) break;
        MORVEX_TRY(rule, read_rule(query));
        rules.push_back(std::move(rule));
    }
    MORVEX_CHECK(query.reset());
    if (!user_id) return rules;

    // The listing's connection stays open while the configuration is read over a second one.
    MORVEX_TRY(config_conn, open());
    // Runs even when no rule was listed, so an unreadable configuration fails the call whatever
    // the rules are.
    MORVEX_TRY(config, read_user_configuration(std::move(config_conn), *user_id));
    std::vector<GlobalRule> kept;
    kept.reserve(rules.size());
    for (auto& rule : rules)
        if (passes_switch(rule, config)) kept.push_back(std::move(rule));
    return kept;
}

}  // namespace morvex::knowledge_base
