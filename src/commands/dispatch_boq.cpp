/*
 * Maps command names to store operations and turns the outcome into a reply. A request is matched
 * by name in a table; the chosen function reads its arguments one by one, calls the store and
 * passes the result to an answer overload. Any argument or store failure becomes a rejection
 * carrying its text, and a function stops at the first one. The return value of the dispatcher
 * says only whether the name was known, not whether the command succeeded.
 */
#include "commands/dispatch_boq.hpp"

#include <string_view>

#include "boq/reply.hpp"
#include "boq/store.hpp"
#include "commands/args.hpp"
#include "commands/dispatch_rows.hpp"

namespace morvex::commands {

namespace {

using framework::CommandRequest;

// Ends the row with the argument's failure text when it cannot be read.
#define MORVEX_ARG(var, expr)                                                  \
    auto var##_arg_ = (expr);                                                  \
    if (!var##_arg_.ok()) return request.responder.reject(var##_arg_.error()); \
    auto var = std::move(var##_arg_).value()

// For store calls that yield a value. The failure check has to come first, as value() is
// meaningful only on success.
template <class T>
void answer(CommandRequest& request, Result<T>&& result) {
    if (!result.ok()) return request.responder.reject(result.error());
    // Decided at compile time: plain numbers, such as a new id, go into the reply directly, while
    // records and lists go through boq::to_reply, so that overload need not exist for numbers.
    if constexpr (std::is_arithmetic_v<T>)
        request.responder.resolve(json::Reply(result.value()));
    else
        request.responder.resolve(boq::to_reply(result.value()));
}

// For store calls with nothing to return; success is sent as JSON null so that the page still gets
// an answer.
void answer(CommandRequest& request, Status&& status) {
    if (!status.ok()) return request.responder.reject(status.error());
    request.responder.resolve(json::Reply(nullptr));
}

// Each MORVEX_ARG line may return from the function, so the store is reached only when all the
// arguments were read. Their order decides which error the page sees when several are wrong;
// reordering the lines changes that text.
void create_project(CommandRequest& request, const boq::BoqStore& store) {
    ArgReader args("boq_create_project", request.payload);
    MORVEX_ARG(user_id, args.text("userId"));
    MORVEX_ARG(name, args.text("name"));
    MORVEX_ARG(description, args.optional_text("description"));
    MORVEX_ARG(panels, args.panels("panels"));
    MORVEX_ARG(hardware, args.hardware_list("hardware"));
    // A missing or null percentage is not an error here; it reaches the store as an empty
    // optional, unlike in the settings command, which requires a number.
    MORVEX_ARG(labor, args.optional_number("laborPercent"));
    answer(request, store.create_project(user_id, name, description, panels, hardware, labor));
}

void list_projects(CommandRequest& request, const boq::BoqStore& store) {
    ArgReader args("boq_list_projects", request.payload);
    MORVEX_ARG(user_id, args.text("userId"));
    answer(request, store.list_projects(user_id));
}

void load_project(CommandRequest& request, const boq::BoqStore& store) {
    ArgReader args("boq_load_project", request.payload);
    MORVEX_ARG(project_id, args.i64("projectId"));
    answer(request, store.load_project(project_id));
}

void delete_project(CommandRequest& request, const boq::BoqStore& store) {
    ArgReader args("boq_delete_project", request.payload);
    MORVEX_ARG(project_id, args.i64("projectId"));
    answer(request, store.delete_project(project_id));
}

void update_status(CommandRequest& request, const boq::BoqStore& store) {
    ArgReader args("boq_update_status", request.payload);
    MORVEX_ARG(project_id, args.i64("projectId"));
    MORVEX_ARG(status, args.text("status"));
    answer(request, store.update_status(project_id, status));
}

void link_to_model(CommandRequest& request, const boq::BoqStore& store) {
    ArgReader args("boq_link_to_model", request.payload);
    MORVEX_ARG(project_id, args.i64("projectId"));
    MORVEX_ARG(model_id, args.i64("modelId"));
    // Optional, so a project can be linked by model id alone.
    MORVEX_ARG(dsl_json, args.optional_text("dslJson"));
    answer(request, store.link_to_model(project_id, model_id, dsl_json));
}

void update_settings(CommandRequest& request, const boq::BoqStore& store) {
    ArgReader args("boq_update_settings", request.payload);
    MORVEX_ARG(project_id, args.i64("projectId"));
    MORVEX_ARG(labor, args.number("laborPercent"));
    MORVEX_ARG(retail, args.number("retailMultiplier"));
    answer(request, store.update_settings(project_id, labor, retail));
}

void add_panel(CommandRequest& request, const boq::BoqStore& store) {
    ArgReader args("boq_add_panel", request.payload);
    // Read before the panel, so {"panel":5} is rejected for the absent projectId and not for the
    // wrong panel.
    MORVEX_ARG(project_id, args.i64("projectId"));
    MORVEX_ARG(panel, args.panel("panel"));
    answer(request, store.add_panel(project_id, std::move(panel)));
}

void update_panel(CommandRequest& request, const boq::BoqStore& store) {
    ArgReader args("boq_update_panel", request.payload);
    // This key picks the row to change; an id inside the panel object is not used for that here.
    MORVEX_ARG(panel_id, args.i64("panelId"));
    MORVEX_ARG(panel, args.panel("panel"));
    answer(request, store.update_panel(panel_id, std::move(panel)));
}

void delete_panel(CommandRequest& request, const boq::BoqStore& store) {
    ArgReader args("boq_delete_panel", request.payload);
    MORVEX_ARG(panel_id, args.i64("panelId"));
    answer(request, store.delete_panel(panel_id));
}

void add_hardware(CommandRequest& request, const boq::BoqStore& store) {
    ArgReader args("boq_add_hardware", request.payload);
    MORVEX_ARG(project_id, args.i64("projectId"));
    // The local name differs from the JSON key: the key is "hardware", and one line is read, not a
    // list.
    MORVEX_ARG(line, args.hardware("hardware"));
    answer(request, store.add_hardware(project_id, std::move(line)));
}

void update_hardware(CommandRequest& request, const boq::BoqStore& store) {
    ArgReader args("boq_update_hardware", request.payload);
    MORVEX_ARG(hardware_id, args.i64("hardwareId"));
    MORVEX_ARG(line, args.hardware("hardware"));
    answer(request, store.update_hardware(hardware_id, std::move(line)));
}

void delete_hardware(CommandRequest& request, const boq::BoqStore& store) {
    ArgReader args("boq_delete_hardware", request.payload);
    MORVEX_ARG(hardware_id, args.i64("hardwareId"));
    answer(request, store.delete_hardware(hardware_id));
}

// The payload is not looked at in this command or the next, so arguments of any shape are
// accepted.
void list_materials(CommandRequest& request, const boq::BoqStore& store) { answer(request, store.list_materials()); }

void list_hardware(CommandRequest& request, const boq::BoqStore& store) { answer(request, store.list_hardware()); }

#undef MORVEX_ARG

// Functions with this one signature can sit in a constant table; the names are views of string
// literals, which outlive it.
struct Row {
    std::string_view name;
    void (*run)(CommandRequest&, const boq::BoqStore&);
};

// A name here and the one given to ArgReader inside the function must be the same text: the first
// selects the command, the second appears in its error messages. A new command needs both.
constexpr Row kRows[] = {
    {"boq_create_project", create_project},   {"boq_list_projects", list_projects},
    {"boq_load_project", load_project},       {"boq_delete_project", delete_project},
    {"boq_update_status", update_status},     {"boq_link_to_model", link_to_model},
    {"boq_update_settings", update_settings}, {"boq_add_panel", add_panel},
    {"boq_update_panel", update_panel},       {"boq_delete_panel", delete_panel},
    {"boq_add_hardware", add_hardware},       {"boq_update_hardware", update_hardware},
    {"boq_delete_hardware", delete_hardware}, {"boq_list_materials", list_materials},
    {"boq_list_hardware", list_hardware},
};

}  // namespace

// On false the request has been neither resolved nor rejected, so the caller is still free to
// answer it. On true the matched function has already run.
bool dispatch_boq_command(CommandRequest& request, const std::optional<std::filesystem::path>& executable) {
    for (const Row& row : kRows) {
        if (row.name == request.name) {
            // The store is built only after a match, so an unknown name costs no more than the
            // comparisons. It is a temporary that lives until run returns, so a command must not
            // keep the reference for later work.
            row.run(request, boq::BoqStore(executable));
            return true;
        }
    }
    return false;
}

// Passes no executable path, leaving the store to locate its data without one; the overload above
// lets a test name the path instead.
bool dispatch_boq_command(CommandRequest& request) { return dispatch_boq_command(request, std::nullopt); }

}  // namespace morvex::commands
