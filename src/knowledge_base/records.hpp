#pragma once
// The knowledge base's records as they cross the command boundary, each with its field table
// (the members in declaration order, as replies name them).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "json/json.hpp"
#include "util/fields.hpp"

namespace morvex::knowledge_base {

struct QuestionOption {
    std::string option_id;
    std::string option_text_ru;
    std::optional<std::string> option_text_en;
    std::int32_t order_index = 0;
    bool is_default = false;
    std::optional<std::string> icon_emoji;
};

constexpr auto record_fields(RecordTag<QuestionOption>) {
    using R = QuestionOption;
    return field_table("QuestionOption", std::tuple{
                                             field<&R::option_id>("option_id"),
                                             field<&R::option_text_ru>("option_text_ru"),
                                             field<&R::option_text_en>("option_text_en"),
                                             field<&R::order_index>("order_index"),
                                             field<&R::is_default>("is_default"),
                                             field<&R::icon_emoji>("icon_emoji"),
                                         });
}

struct OnboardingQuestion {
    std::string question_id;
    std::string category;
    std::int32_t order_index = 0;
    std::string question_text_ru;
    std::optional<std::string> question_text_en;
    std::optional<std::string> help_text;
    bool is_required = false;
    std::vector<QuestionOption> options;
};

constexpr auto record_fields(RecordTag<OnboardingQuestion>) {
    using R = OnboardingQuestion;
    return field_table("OnboardingQuestion", std::tuple{
                                                 field<&R::question_id>("question_id"),
                                                 field<&R::category>("category"),
                                                 field<&R::order_index>("order_index"),
                                                 field<&R::question_text_ru>("question_text_ru"),
                                                 field<&R::question_text_en>("question_text_en"),
                                                 field<&R::help_text>("help_text"),
                                                 field<&R::is_required>("is_required"),
                                                 field<&R::options>("options"),
                                             });
}

struct GlobalRule {
    std::string rule_id;
    std::string category;
    std::optional<std::string> subcategory;
    std::string title;
    std::optional<std::string> description;
    std::int32_t priority = 0;
    json::Value rule_logic;  // any JSON value; objects keep their members sorted by name
    std::vector<std::string> applies_to;
    std::optional<std::string> source;
    bool is_active = false;
};

constexpr auto record_fields(RecordTag<GlobalRule>) {
    using R = GlobalRule;
    return field_table("GlobalRule", std::tuple{
                                         field<&R::rule_id>("rule_id"),
                                         field<&R::category>("category"),
                                         field<&R::subcategory>("subcategory"),
                                         field<&R::title>("title"),
                                         field<&R::description>("description"),
                                         field<&R::priority>("priority"),
                                         field<&R::rule_logic>("rule_logic"),
                                         field<&R::applies_to>("applies_to"),
                                         field<&R::source>("source"),
                                         field<&R::is_active>("is_active"),
                                     });
}

// Entries of `parameters` have no defined order.
struct UserConfiguration {
    std::unordered_map<std::string, std::string> parameters;
    std::vector<std::string> enabled_rules;
    std::vector<std::string> disabled_rules;
};

constexpr auto record_fields(RecordTag<UserConfiguration>) {
    using R = UserConfiguration;
    return field_table("UserConfiguration", std::tuple{
                                                field<&R::parameters>("parameters"),
                                                field<&R::enabled_rules>("enabled_rules"),
                                                field<&R::disabled_rules>("disabled_rules"),
                                            });
}

// Question id to the chosen option id.
using OnboardingAnswers = std::unordered_map<std::string, std::string>;

// "rule_{id}_enabled": a user's switch for one global rule.
std::string rule_switch_key(std::string_view rule_id);
// The rule id inside a switch key, or nothing when `key` is not one. The prefix and suffix may
// share the underscore, so "rule_enabled" and "rule__enabled" both name the empty rule id.
std::optional<std::string> rule_id_of_switch_key(std::string_view key);
// A switch is on only when its value is exactly "true".
inline bool switch_is_on(std::string_view value) { return value == "true"; }

}  // namespace morvex::knowledge_base
