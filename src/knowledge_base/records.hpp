#pragma once
// The knowledge base's records as they cross the command boundary, and their JSON writers.
// Writers put the members in declaration order and write an empty optional as null.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "json/json.hpp"

namespace morvex::knowledge_base {

struct QuestionOption {
    std::string option_id;
    std::string option_text_ru;
    std::optional<std::string> option_text_en;
    std::int32_t order_index = 0;
    bool is_default = false;
    std::optional<std::string> icon_emoji;
};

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

// Entries of `parameters` have no defined order.
struct UserConfiguration {
    std::unordered_map<std::string, std::string> parameters;
    std::vector<std::string> enabled_rules;
    std::vector<std::string> disabled_rules;
};

// Question id to the chosen option id.
using OnboardingAnswers = std::unordered_map<std::string, std::string>;

// "rule_{id}_enabled": a user's switch for one global rule.
std::string rule_switch_key(std::string_view rule_id);
// The rule id inside a switch key, or nothing when `key` is not one. The prefix and suffix may
// share the underscore, so "rule_enabled" and "rule__enabled" both name the empty rule id.
std::optional<std::string> rule_id_of_switch_key(std::string_view key);
// A switch is on only when its value is exactly "true".
inline bool switch_is_on(std::string_view value) { return value == "true"; }

json::Reply to_reply(const QuestionOption& option);
json::Reply to_reply(const OnboardingQuestion& question);
json::Reply to_reply(const GlobalRule& rule);
json::Reply to_reply(const UserConfiguration& config);
json::Reply to_reply(const std::vector<OnboardingQuestion>& questions);
json::Reply to_reply(const std::vector<GlobalRule>& rules);

}  // namespace morvex::knowledge_base
