#include "knowledge_base/records.hpp"

namespace morvex::knowledge_base {

namespace {

constexpr std::string_view kSwitchPrefix = "rule_";
constexpr std::string_view kSwitchSuffix = "_enabled";

json::Reply text_list(const std::vector<std::string>& items) {
    json::Reply out = json::Reply::array();
    for (const auto& item : items) out.push_back(item);
    return out;
}

template <class T>
json::Reply record_list(const std::vector<T>& items) {
    json::Reply out = json::Reply::array();
    for (const auto& item : items) out.push_back(to_reply(item));
    return out;
}

}  // namespace

std::string rule_switch_key(std::string_view rule_id) {
    std::string key(kSwitchPrefix);
    key += rule_id;
    key += kSwitchSuffix;
    return key;
}

std::optional<std::string> rule_id_of_switch_key(std::string_view key) {
    if (!key.starts_with(kSwitchPrefix) || !key.ends_with(kSwitchSuffix)) return std::nullopt;
    const std::size_t frame = kSwitchPrefix.size() + kSwitchSuffix.size();
    if (key.size() <= frame) return std::string();
    return std::string(key.substr(kSwitchPrefix.size(), key.size() - frame));
}

json::Reply to_reply(const QuestionOption& option) {
    json::Reply out = json::Reply::object();
    out["option_id"] = option.option_id;
    out["option_text_ru"] = option.option_text_ru;
    out["option_text_en"] = json::or_null(option.option_text_en);
    out["order_index"] = option.order_index;
    out["is_default"] = option.is_default;
    out["icon_emoji"] = json::or_null(option.icon_emoji);
    return out;
}

json::Reply to_reply(const OnboardingQuestion& question) {
    json::Reply out = json::Reply::object();
    out["question_id"] = question.question_id;
    out["category"] = question.category;
    out["order_index"] = question.order_index;
    out["question_text_ru"] = question.question_text_ru;
    out["question_text_en"] = json::or_null(question.question_text_en);
    out["help_text"] = json::or_null(question.help_text);
    out["is_required"] = question.is_required;
    out["options"] = record_list(question.options);
    return out;
}

json::Reply to_reply(const GlobalRule& rule) {
    json::Reply out = json::Reply::object();
    out["rule_id"] = rule.rule_id;
    out["category"] = rule.category;
    out["subcategory"] = json::or_null(rule.subcategory);
    out["title"] = rule.title;
    out["description"] = json::or_null(rule.description);
    out["priority"] = rule.priority;
    out["rule_logic"] = json::Reply(rule.rule_logic);
    out["applies_to"] = text_list(rule.applies_to);
    out["source"] = json::or_null(rule.source);
    out["is_active"] = rule.is_active;
    return out;
}

json::Reply to_reply(const UserConfiguration& config) {
    json::Reply parameters = json::Reply::object();
    for (const auto& [key, value] : config.parameters) parameters[key] = value;
    json::Reply out = json::Reply::object();
    out["parameters"] = std::move(parameters);
    out["enabled_rules"] = text_list(config.enabled_rules);
    out["disabled_rules"] = text_list(config.disabled_rules);
    return out;
}

json::Reply to_reply(const std::vector<OnboardingQuestion>& questions) { return record_list(questions); }
json::Reply to_reply(const std::vector<GlobalRule>& rules) { return record_list(rules); }

}  // namespace morvex::knowledge_base
