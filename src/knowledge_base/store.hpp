#pragma once
// The knowledge base over knowledge_base.db: the bodies of its five commands. Every call finds
// and opens the database afresh and closes it before returning; failures are the texts the page
// receives.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite.hpp"
#include "knowledge_base/records.hpp"
#include "util/result.hpp"

namespace morvex::knowledge_base {

class KnowledgeBaseStore {
  public:
    // `executable` stands in for the running program's path in the database search.
    explicit KnowledgeBaseStore(std::optional<std::filesystem::path> executable = std::nullopt)
        : executable_(std::move(executable)) {}

    // Every question in ascending order, each with its options in ascending order.
    Result<std::vector<OnboardingQuestion>> load_onboarding_questions() const;

    // Records the answers and applies each answered option's mappings, highest priority first.
    // The reply holds only what this submission applied. One submission is one transaction:
    // a failure leaves nothing of it behind, so sending the same answers again is safe.
    Result<UserConfiguration> submit_onboarding_answers(const std::string& user_id,
                                                        const OnboardingAnswers& answers) const;

    // The user's active configuration entries, with the rule switches among them listed.
    Result<UserConfiguration> get_user_configuration(const std::string& user_id) const;

    // Deactivates the user's configuration entries, then deletes the user's answers.
    Status reset_user_configuration(const std::string& user_id) const;

    // The active rules, highest priority first; with a user, less the rules the user switched off.
    Result<std::vector<GlobalRule>> get_active_global_rules(const std::optional<std::string>& user_id) const;

  private:
    Result<db::Connection> open() const;

    std::optional<std::filesystem::path> executable_;
};

}  // namespace morvex::knowledge_base
