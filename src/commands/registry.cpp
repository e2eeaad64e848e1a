#include "commands/registry.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "bazis/detect.hpp"
#include "bazis/exchange.hpp"
#include "commands/args.hpp"
#include "commands/dispatch_rows.hpp"
#include "commands/reference_model.hpp"
#include "commands/text_files.hpp"

namespace morvex::commands {

namespace {

using framework::CommandRequest;

// The store and knowledge-base commands, answered by their own rows.
constexpr std::array<std::string_view, 20> kRowCommands = {
    "boq_create_project",        "boq_list_projects",      "boq_load_project",         "boq_delete_project",
    "boq_update_status",         "boq_link_to_model",      "boq_update_settings",      "boq_add_panel",
    "boq_update_panel",          "boq_delete_panel",       "boq_add_hardware",         "boq_update_hardware",
    "boq_delete_hardware",       "boq_list_materials",     "boq_list_hardware",        "load_onboarding_questions",
    "submit_onboarding_answers", "get_user_configuration", "reset_user_configuration", "get_active_global_rules",
};

// Answers the call with a text value or with the failure text.
void answer_text(CommandRequest& req, const Result<std::string>& r) {
    if (r)
        req.responder.resolve(json::Reply(*r));
    else
        req.responder.reject(r.error());
}

void answer_null(CommandRequest& req, const Status& s) {
    if (s)
        req.responder.resolve(json::Reply(nullptr));
    else
        req.responder.reject(s.error());
}

void bazis_write_input_row(CommandRequest& req) {
    ArgReader args("bazis_write_input", req.payload);
    auto dir = args.text("exchangeDir");
    if (!dir) return req.responder.reject(dir.error());
    auto dsl = args.value("dsl");
    if (!dsl) return req.responder.reject(dsl.error());
    answer_text(req, bazis::bazis_write_input(*dir, *dsl));
}

void bazis_cleanup_row(CommandRequest& req) {
    ArgReader args("bazis_cleanup", req.payload);
    auto dir = args.text("exchangeDir");
    if (!dir) return req.responder.reject(dir.error());
    bazis::bazis_cleanup(*dir);
    req.responder.resolve(json::Reply(nullptr));
}

// Runs inside the poll's own task: argument errors are answered from there too.
void bazis_poll_status_task(TaskPool& pool, CommandRequest& req) {
    ArgReader args("bazis_poll_status", req.payload);
    auto dir = args.text("exchangeDir");
    if (!dir) return req.responder.reject(dir.error());
    auto timeout = args.u64("timeoutSecs");
    if (!timeout) return req.responder.reject(timeout.error());
    bazis::bazis_poll_status(pool, std::move(*dir), *timeout,
                             [responder = req.responder](Result<bazis::BazisResult> r) mutable {
                                 if (r)
                                     responder.resolve(bazis::to_reply(*r));
                                 else
                                     responder.reject(r.error());
                             });
}

void read_text_file_row(CommandRequest& req) {
    ArgReader args("read_text_file", req.payload);
    auto path = args.text("path");
    if (!path) return req.responder.reject(path.error());
    answer_text(req, read_text_file(*path));
}

void write_text_file_row(CommandRequest& req) {
    ArgReader args("write_text_file", req.payload);
    auto path = args.text("path");
    if (!path) return req.responder.reject(path.error());
    auto content = args.text("content");
    if (!content) return req.responder.reject(content.error());
    answer_null(req, write_text_file(*path, *content));
}

void commit_reference_model_row(CommandRequest& req) {
    ArgReader args("commit_reference_model", req.payload);
    auto model = args.text("modelJson");
    if (!model) return req.responder.reject(model.error());
    auto category = args.text("category");
    if (!category) return req.responder.reject(category.error());
    answer_text(req, commit_reference_model(*model, *category));
}

void bazis_status_row(CommandRequest& req) { req.responder.resolve(bazis::to_reply(bazis::bazis_status())); }

using Row = void (*)(CommandRequest&);

// The synchronous commands whose bodies live in this layer.
constexpr std::array<std::pair<std::string_view, Row>, 6> kOwnRows = {{
    {"bazis_status", bazis_status_row},
    {"bazis_write_input", bazis_write_input_row},
    {"bazis_cleanup", bazis_cleanup_row},
    {"read_text_file", read_text_file_row},
    {"write_text_file", write_text_file_row},
    {"commit_reference_model", commit_reference_model_row},
}};

}  // namespace

bool CommandDispatcher::dispatch_command(framework::CommandRequest&& request) const {
    // Owned from here on: released when this call, or the poll's task, is done with it.
    CommandRequest req = std::move(request);

    if (req.name == "bazis_poll_status") {
        TaskPool& pool = *pool_;
        pool.spawn([&pool, req = std::move(req)]() mutable { bazis_poll_status_task(pool, req); });
        return true;
    }
    for (const auto& [name, row] : kOwnRows) {
        if (req.name == name) {
            row(req);
            return true;
        }
    }
    if (std::find(kRowCommands.begin(), kRowCommands.end(), req.name) == kRowCommands.end()) return false;
    return dispatch_boq_command(req) || dispatch_kb_command(req);
}

}  // namespace morvex::commands
