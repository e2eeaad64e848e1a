/*
 * Answers five knowledge base commands by finding the request's name in a fixed table and running
 * the matching row. A row reads its arguments one after another, rejects with the first error, and
 * only then calls the store. The store is built for the one request from the optional executable
 * path, so rows share no state. A name that matches no row leaves the request unanswered and gives
 * false, so the caller can try elsewhere.
 */
#include <string_view>

#include "commands/args.hpp"
#include "commands/dispatch_kb.hpp"
#include "commands/dispatch_rows.hpp"
#include "knowledge_base/store.hpp"

namespace morvex::commands {

namespace {

using framework::CommandRequest;
using knowledge_base::KnowledgeBaseStore;

template <class T>
void answer(CommandRequest& req, const Result<T>& r) {
    if (r)
        req.responder.resolve(knowledge_base::to_reply(*r));
    else
        req.responder.reject(r.error());
}

void load_onboarding_questions_row(CommandRequest& req, const KnowledgeBaseStore& store) {
    answer(req, store.load_onboarding_questions());
}

void submit_onboarding_answers_row(CommandRequest& req, const KnowledgeBaseStore& store) {
    ArgReader args("submit_onboarding_answers", req.payload);
    auto user_id = args.text("userId");
    if (!user_id) return req.responder.reject(user_id.error());
    // Read after `userId`, so when both are missing the error names `userId`.
    auto answers = args.answers("answers");
    if (!answers) return req.responder.reject(answers.error());
    answer(req, store.submit_onboarding_answers(*user_id, *answers));
}

void get_user_configuration_row(CommandRequest& req, const KnowledgeBaseStore& store) {
    ArgReader args("get_user_configuration", req.payload);
    auto user_id = args.text("userId");
    if (!user_id) return req.responder.reject(user_id.error());
    answer(req, store.get_user_configuration(*user_id));
}

void reset_user_configuration_row(CommandRequest& req, const KnowledgeBaseStore& store) {
    ArgReader args("reset_user_configuration", req.payload);
    auto user_id = args.text("userId");
    if (!user_id) return req.responder.reject(user_id.error());
    auto done = store.reset_user_configuration(*user_id);
    if (done)
        req.responder.resolve(json::Reply(nullptr));
    else
        req.responder.reject(done.error());
}

void get_active_global_rules_row(CommandRequest& req, const KnowledgeBaseStore& store) {
    ArgReader args("get_active_global_rules", req.payload);
    // The check below catches only a failed read. An absent user id is not an error here and goes
    // on to the store as such.
    auto user_id = args.optional_text("userId");
    if (!user_id) return req.responder.reject(user_id.error());
    answer(req, store.get_active_global_rules(*user_id));
}

struct Row {
    std::string_view name;
    void (*run)(CommandRequest&, const KnowledgeBaseStore&);
};

// Names are compared exactly, so letter case and trailing spaces count. A new command needs its
// row function and an entry here.
constexpr Row kRows[] = {
    {"load_onboarding_questions", load_onboarding_questions_row},
    {"submit_onboarding_answers", submit_onboarding_answers_row},
    {"get_user_configuration", get_user_configuration_row},
    {"reset_user_configuration", reset_user_configuration_row},
    {"get_active_global_rules", get_active_global_rules_row},
};

}  // namespace

bool dispatch_kb_command(CommandRequest& request, const std::optional<std::filesystem::path>& executable) {
    for (const auto& row : kRows) {
        if (row.name != request.name) continue;
        // The store is a temporary that lives until the row returns, so a row must not keep a
        // reference to it.
        row.run(request, KnowledgeBaseStore(executable));
        // True means the name was matched, even when the row rejected the request.
        return true;
    }
    return false;
}

bool dispatch_kb_command(CommandRequest& request) { return dispatch_kb_command(request, std::nullopt); }

}  // namespace morvex::commands
