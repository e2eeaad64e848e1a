#include "commands/registry.hpp"

#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "bazis/detect.hpp"
#include "bazis/exchange.hpp"
#include "boq/store.hpp"
#include "commands/reference_model.hpp"
#include "commands/text_files.hpp"
#include "framework/command_args.hpp"
#include "json/convert.hpp"
#include "knowledge_base/store.hpp"

namespace morvex::commands {

namespace {

using framework::CommandRequest;
using framework::Responder;

// ---- How a body is called ----
//
// A body is a const member function of a store, which is opened for the call from the Env's
// executable, or a free function, which may take the Env first and then the call's Responder
// (it answers by itself then). The other parameters are the arguments, read by their types.

template <class F>
struct Body;
template <class R, class... P>
struct Body<R (*)(P...)> {
    using Owner = void;
    using Out = R;
    using Params = std::tuple<P...>;
};
template <class C, class R, class... P>
struct Body<R (C::*)(P...) const> {
    using Owner = C;
    using Out = R;
    using Params = std::tuple<P...>;
};

template <class Params>
struct Leading;
template <class... P>
struct Leading<std::tuple<P...>> {
    static constexpr bool env = false;
    static constexpr bool responder = false;
    using Args = std::tuple<std::remove_cvref_t<P>...>;
};
template <class... P>
struct Leading<std::tuple<const Env&, P...>> {
    static constexpr bool env = true;
    static constexpr bool responder = false;
    using Args = std::tuple<std::remove_cvref_t<P>...>;
};
template <class... P>
struct Leading<std::tuple<const Env&, Responder, P...>> {
    static constexpr bool env = true;
    static constexpr bool responder = true;
    using Args = std::tuple<std::remove_cvref_t<P>...>;
};

template <auto F>
using ArgsOf = typename Leading<typename Body<decltype(F)>::Params>::Args;

template <class T>
struct IsResult : std::false_type {};
template <class T>
struct IsResult<Result<T>> : std::true_type {};

// The arguments in key order; the first that cannot be read ends the reading with its text.
template <class Args>
Result<Args> read_args(const CommandRequest& req, const Command& self) {
    const framework::CommandArgs args(self.name, req.payload);
    Args values;
    std::optional<std::string> failure;
    std::size_t i = 0;
    const auto read = [&](auto& slot) {
        if (failure) return;
        auto r = args.get<std::remove_cvref_t<decltype(slot)>>(self.keys[i++]);
        if (r)
            slot = std::move(r).value();
        else
            failure = r.error();
    };
    std::apply([&](auto&... slot) { (read(slot), ...); }, values);
    if (failure) return err(std::move(*failure));
    return values;
}

// A body's outcome as the page receives it: nothing and Status as null, a value as its reply.
template <class T>
void answer(Responder& responder, T&& outcome) {
    using V = std::remove_cvref_t<T>;
    if constexpr (IsResult<V>::value) {
        if (!outcome.ok()) return responder.reject(outcome.error());
        if constexpr (std::is_same_v<V, Status>)
            responder.resolve(json::Reply(nullptr));
        else
            responder.resolve(json::to_reply(outcome.value()));
    } else {
        responder.resolve(json::to_reply(outcome));
    }
}

template <auto F>
void run_body(CommandRequest& req, const Command& self, const Env& env) {
    using B = Body<decltype(F)>;
    using L = Leading<typename B::Params>;
    auto values = read_args<typename L::Args>(req, self);
    if (!values) return req.responder.reject(values.error());
    const auto call = [&](auto&&... a) -> typename B::Out {
        if constexpr (!std::is_void_v<typename B::Owner>) {
            const typename B::Owner store(env.executable);
            return (store.*F)(std::move(a)...);
        } else if constexpr (L::responder) {
            return F(env, req.responder, std::move(a)...);
        } else if constexpr (L::env) {
            return F(env, std::move(a)...);
        } else {
            return F(std::move(a)...);
        }
    };
    if constexpr (L::responder) {
        std::apply(call, std::move(values).value());
    } else if constexpr (std::is_void_v<typename B::Out>) {
        std::apply(call, std::move(values).value());
        req.responder.resolve(json::Reply(nullptr));
    } else {
        answer(req.responder, std::apply(call, std::move(values).value()));
    }
}

template <auto F>
void read_only(CommandRequest& req, const Command& self) {
    auto values = read_args<ArgsOf<F>>(req, self);
    if (!values) return req.responder.reject(values.error());
    req.responder.resolve(json::Reply(nullptr));
}

// One entry: the body's arguments are read from these keys, in order.
template <auto F, class... Keys>
Command command(std::string_view name, Keys... keys) {
    static_assert(sizeof...(Keys) == std::tuple_size_v<ArgsOf<F>>, "one key per argument");
    return Command{name, {std::string_view(keys)...}, &run_body<F>, &read_only<F>, false};
}

Command on_task(Command c) {
    c.on_task = true;
    return c;
}

// ---- Bodies that need the call itself ----

// Answers from the poll's own task when the status is final or the time is up.
void poll_status(const Env& env, Responder responder, std::string exchange_dir, std::uint64_t timeout_secs) {
    bazis::bazis_poll_status(
        env.pool, std::move(exchange_dir), timeout_secs,
        [responder = std::move(responder)](Result<bazis::BazisResult> r) mutable { answer(responder, std::move(r)); });
}

// The commit with this process's setup, off the UI thread: the script may run for long, and the
// window answers meanwhile. Commits wait for one another.
void commit_model(const Env& env, Responder responder, std::string model_json, std::string category) {
    env.commits->post([responder = std::move(responder), model_json = std::move(model_json),
                       category = std::move(category)]() mutable {
        answer(responder, commit_reference_model(model_json, category));
    });
}

using boq::BoqStore;
using knowledge_base::KnowledgeBaseStore;

}  // namespace

std::span<const Command> command_table() {
    static const std::vector<Command> table = {
        command<&bazis::bazis_status>("bazis_status"),
        command<&bazis::bazis_write_input>("bazis_write_input", "exchangeDir", "dsl"),
        on_task(command<&poll_status>("bazis_poll_status", "exchangeDir", "timeoutSecs")),
        command<&bazis::bazis_cleanup>("bazis_cleanup", "exchangeDir"),
        command<&read_text_file>("read_text_file", "path"),
        command<&write_text_file>("write_text_file", "path", "content"),
        command<&commit_model>("commit_reference_model", "modelJson", "category"),
        command<&BoqStore::create_project>("boq_create_project", "userId", "name", "description", "panels", "hardware",
                                           "laborPercent"),
        command<&BoqStore::list_projects>("boq_list_projects", "userId"),
        command<&BoqStore::load_project>("boq_load_project", "projectId"),
        command<&BoqStore::delete_project>("boq_delete_project", "projectId"),
        command<&BoqStore::update_status>("boq_update_status", "projectId", "status"),
        command<&BoqStore::link_to_model>("boq_link_to_model", "projectId", "modelId", "dslJson"),
        command<&BoqStore::update_settings>("boq_update_settings", "projectId", "laborPercent", "retailMultiplier"),
        command<&BoqStore::add_panel>("boq_add_panel", "projectId", "panel"),
        command<&BoqStore::update_panel>("boq_update_panel", "panelId", "panel"),
        command<&BoqStore::delete_panel>("boq_delete_panel", "panelId"),
        command<&BoqStore::add_hardware>("boq_add_hardware", "projectId", "hardware"),
        command<&BoqStore::update_hardware>("boq_update_hardware", "hardwareId", "hardware"),
        command<&BoqStore::delete_hardware>("boq_delete_hardware", "hardwareId"),
        command<&BoqStore::list_materials>("boq_list_materials"),
        command<&BoqStore::list_hardware>("boq_list_hardware"),
        command<&KnowledgeBaseStore::load_onboarding_questions>("load_onboarding_questions"),
        command<&KnowledgeBaseStore::submit_onboarding_answers>("submit_onboarding_answers", "userId", "answers"),
        command<&KnowledgeBaseStore::get_user_configuration>("get_user_configuration", "userId"),
        command<&KnowledgeBaseStore::reset_user_configuration>("reset_user_configuration", "userId"),
        command<&KnowledgeBaseStore::get_active_global_rules>("get_active_global_rules", "userId"),
    };
    return table;
}

const Command* find_command(std::string_view name) {
    for (const Command& c : command_table())
        if (c.name == name) return &c;
    return nullptr;
}

bool CommandDispatcher::dispatch_command(CommandRequest&& request) const {
    const Command* command = find_command(request.name);
    if (!command) return false;
    if (command->on_task) {
        env_.pool.spawn(
            [command, env = env_, req = std::move(request)]() mutable { command->run(req, *command, env); });
    } else {
        // Owned here, so it is released when the command is done with it.
        CommandRequest req = std::move(request);
        command->run(req, *command, env_);
    }
    return true;
}

}  // namespace morvex::commands
