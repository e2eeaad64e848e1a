/*
 * Converts between a rule id and the switch key that wraps it in a fixed prefix and suffix.
 */
#include "knowledge_base/records.hpp"

namespace morvex::knowledge_base {

namespace {

constexpr std::string_view kSwitchPrefix = "rule_";
constexpr std::string_view kSwitchSuffix = "_enabled";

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
    // "rule_enabled" has 12 bytes against a frame of 13, so the subtraction below would wrap
    // around.
    if (key.size() <= frame) return std::string();
    return std::string(key.substr(kSwitchPrefix.size(), key.size() - frame));
}

}  // namespace morvex::knowledge_base
