// Fuzzes what the JSON target cannot reach: the command road's message envelope, as the page's
// script-message handler receives it (road_fuzz), and the argument reading of every command
// (args_fuzz, built from this file with MORVEX_FUZZ_ARGS). The road runs with the real capability
// set and extensions on a windowless host; the program's own commands only read their arguments,
// in the dispatcher's order, since their operations would touch files, databases and processes.
//
// Every request must be answered exactly once, at once, with a JSON value or a JSON string, or be
// dropped; a rejection for bad arguments must carry the key and command it names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/args.hpp"
#include "config/app_context.hpp"
#include "config/capabilities.hpp"
#include "framework/events.hpp"
#include "framework/extensions.hpp"
#include "framework/ipc_road.hpp"

namespace {

using namespace morvex;

void require(bool condition) {
    if (!condition) std::abort();
}

enum class Kind { Text, OptText, I64, U64, Number, OptNumber, Value, Panel, Hardware, Panels, HardwareList, Answers };

struct Arg {
    Kind kind;
    const char* key;
};

struct OwnCommand {
    const char* name;
    std::vector<Arg> args;
};

// The program's own commands and the arguments each reads, in order.
const std::vector<OwnCommand>& own_commands() {
    static const std::vector<OwnCommand> table = {
        {"bazis_status", {}},
        {"bazis_write_input", {{Kind::Text, "exchangeDir"}, {Kind::Value, "dsl"}}},
        {"bazis_poll_status", {{Kind::Text, "exchangeDir"}, {Kind::U64, "timeoutSecs"}}},
        {"bazis_cleanup", {{Kind::Text, "exchangeDir"}}},
        {"read_text_file", {{Kind::Text, "path"}}},
        {"write_text_file", {{Kind::Text, "path"}, {Kind::Text, "content"}}},
        {"commit_reference_model", {{Kind::Text, "modelJson"}, {Kind::Text, "category"}}},
        {"boq_create_project",
         {{Kind::Text, "userId"},
          {Kind::Text, "name"},
          {Kind::OptText, "description"},
          {Kind::Panels, "panels"},
          {Kind::HardwareList, "hardware"},
          {Kind::OptNumber, "laborPercent"}}},
        {"boq_list_projects", {{Kind::Text, "userId"}}},
        {"boq_load_project", {{Kind::I64, "projectId"}}},
        {"boq_delete_project", {{Kind::I64, "projectId"}}},
        {"boq_update_status", {{Kind::I64, "projectId"}, {Kind::Text, "status"}}},
        {"boq_link_to_model", {{Kind::I64, "projectId"}, {Kind::I64, "modelId"}, {Kind::OptText, "dslJson"}}},
        {"boq_update_settings",
         {{Kind::I64, "projectId"}, {Kind::Number, "laborPercent"}, {Kind::Number, "retailMultiplier"}}},
        {"boq_add_panel", {{Kind::I64, "projectId"}, {Kind::Panel, "panel"}}},
        {"boq_update_panel", {{Kind::I64, "panelId"}, {Kind::Panel, "panel"}}},
        {"boq_delete_panel", {{Kind::I64, "panelId"}}},
        {"boq_add_hardware", {{Kind::I64, "projectId"}, {Kind::Hardware, "hardware"}}},
        {"boq_update_hardware", {{Kind::I64, "hardwareId"}, {Kind::Hardware, "hardware"}}},
        {"boq_delete_hardware", {{Kind::I64, "hardwareId"}}},
        {"boq_list_materials", {}},
        {"boq_list_hardware", {}},
        {"load_onboarding_questions", {}},
        {"submit_onboarding_answers", {{Kind::Text, "userId"}, {Kind::Answers, "answers"}}},
        {"get_user_configuration", {{Kind::Text, "userId"}}},
        {"reset_user_configuration", {{Kind::Text, "userId"}}},
        {"get_active_global_rules", {{Kind::OptText, "userId"}}},
    };
    return table;
}

// The extensions' commands the pages may call, and one that nothing grants.
const std::vector<const char*>& extension_commands() {
    static const std::vector<const char*> list = {
        "plugin:event|listen",
        "plugin:event|unlisten",
        "plugin:event|emit",
        "plugin:event|emit_to",
        "plugin:dialog|open",
        "plugin:dialog|save",
        "plugin:dialog|message",
        "plugin:fs|write_file",
        "plugin:fs|read_text_file",
        "plugin:fs|read_file",
        "plugin:fs|exists",
        "plugin:fs|mkdir",
        "plugin:fs|read_dir",
        "plugin:opener|open_url",
        "plugin:opener|reveal_item_in_dir",
        "plugin:shell|open",
        "plugin:deep-link|get_current",
        "plugin:app|version",
        "plugin:window|internal_toggle_maximize",
        "plugin:fs|remove",
    };
    return list;
}

template <class R>
bool step(const R& r, framework::CommandRequest& req, const OwnCommand& c, const Arg& a) {
    if (r) return true;
    std::string head = std::string("invalid args `") + a.key + "` for command `" + c.name + "`: ";
    require(r.error().compare(0, head.size(), head) == 0);
    req.responder.reject(r.error());
    return false;
}

bool read_own(framework::CommandRequest&& req) {
    for (const auto& c : own_commands()) {
        if (req.name != c.name) continue;
        commands::ArgReader args(c.name, req.payload);
        for (const auto& a : c.args) {
            bool ok = true;
            switch (a.kind) {
                case Kind::Text: ok = step(args.text(a.key), req, c, a); break;
                case Kind::OptText: ok = step(args.optional_text(a.key), req, c, a); break;
                case Kind::I64: ok = step(args.i64(a.key), req, c, a); break;
                case Kind::U64: ok = step(args.u64(a.key), req, c, a); break;
                case Kind::Number: ok = step(args.number(a.key), req, c, a); break;
                case Kind::OptNumber: ok = step(args.optional_number(a.key), req, c, a); break;
                case Kind::Value: ok = step(args.value(a.key), req, c, a); break;
                case Kind::Panel: ok = step(args.panel(a.key), req, c, a); break;
                case Kind::Hardware: ok = step(args.hardware(a.key), req, c, a); break;
                case Kind::Panels: ok = step(args.panels(a.key), req, c, a); break;
                case Kind::HardwareList: ok = step(args.hardware_list(a.key), req, c, a); break;
                case Kind::Answers: ok = step(args.answers(a.key), req, c, a); break;
            }
            if (!ok) return true;
        }
        req.responder.resolve(json::Reply(nullptr));
        return true;
    }
    return false;
}

constexpr const char* kKey = "fuzz-key";

struct World {
    framework::PermissionAuthority authority{config::make_capability_set(), config::make_permission_manifests()};
    framework::WindowlessHost host;
    framework::EventBus events{host};
    framework::FsScope fs_scope;
    framework::IpcRoad road{config::road_settings(kKey), authority, &read_own};

    World() {
        framework::ExtensionEnv env{host, events, authority, fs_scope};
        road.add_extension(framework::make_event_extension(env));
        road.add_extension(framework::make_app_extension({"MORVEX", "0.1.0", "id", "1.0.0"}));
        road.add_extension(framework::make_window_extension(env));
        road.add_extension(std::make_shared<framework::DeepLinkExtension>(std::vector<std::string>{"zelk"},
                                                                          std::vector<std::string>{}));
        road.add_extension(framework::make_opener_extension(env));
        road.add_extension(framework::make_dialog_extension(env));
        road.add_extension(framework::make_fs_extension(env));
        road.add_extension(framework::make_shell_extension(env));
    }
};

World& world() {
    static World w;
    return w;
}

// One call's answer: exactly once, a JSON text, a rejection being one string.
struct Answer {
    int count = 0;
    framework::Responder responder() {
        return framework::Responder([this](bool ok, std::string text) {
            ++count;
            auto read = json::parse(text);
            require(read.ok());
            if (!ok) require(read->is_string());
        });
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    World& w = world();
    w.events.clear();
    Answer answer;
    std::string_view input(reinterpret_cast<const char*>(data), size);
#ifndef MORVEX_FUZZ_ARGS
    w.road.handle_message(input, std::string(config::kAppOrigin), answer.responder());
    require(answer.count <= 1);
#else
    // First byte: the command; second: raw bytes or JSON; the rest: the arguments.
    if (size < 2) return 0;
    const auto& own = own_commands();
    const auto& ext = extension_commands();
    std::size_t pick = data[0] % (own.size() + ext.size());
    framework::IncomingRequest in;
    in.request.name = pick < own.size() ? own[pick].name : ext[pick - own.size()];
    std::string_view rest = input.substr(2);
    if (data[1] & 1) {
        in.request.payload.data = std::vector<std::uint8_t>(rest.begin(), rest.end());
        in.request.headers["path"] = "%2Ftmp%2Fmorvex-fuzz-none";
    } else {
        auto args = json::parse(rest);
        if (!args) return 0;
        in.request.payload.data = std::move(*args);
    }
    in.request.responder = answer.responder();
    in.invoke_key = kKey;
    in.origin = std::string(config::kAppOrigin);
    w.road.handle(std::move(in));
    require(answer.count == 1);
#endif
    return 0;
}
