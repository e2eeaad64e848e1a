// Fuzzes what the JSON target cannot reach: the command road's request envelope, as the pages'
// command address receives it (road_fuzz), and the argument reading of every command
// (args_fuzz, built from this file with MORVEX_FUZZ_ARGS). The road runs with the real capability
// set and extensions on a windowless host; the program's own commands only read their arguments,
// through the registry's own reading, since their bodies would touch files, databases and processes.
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

#include "commands/registry.hpp"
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

// Reads the arguments of an own command; a rejection must name one of its keys and the command.
bool read_own(framework::CommandRequest&& req) {
    const commands::Command* command = commands::find_command(req.name);
    if (!command) return false;
    framework::Responder page = req.responder;
    req.responder = framework::Responder([command, page](bool ok, std::string text) mutable {
        if (ok) return page.resolve(json::Reply(nullptr));
        auto message = json::parse(text);
        require(message.ok() && message->is_string());
        const std::string m = message->get<std::string>();
        bool named = false;
        for (std::string_view key : command->keys)
            named = named || m.starts_with("invalid args `" + std::string(key) + "` for command `" +
                                           std::string(command->name) + "`: ");
        require(named);
        page.reject(m);
    });
    command->read(req, *command);
    return true;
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
    const auto own = commands::command_table();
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
