// morvex-invoke [--origin URL] NAME 'JSON-ARGS'
// Sends one request down the same road as a page would (origin check, permission check,
// extension or dispatcher) without a window, and prints the reply as the page receives it:
// the JSON value, or the failure text. Exits 0 on success, 1 on a failure, 2 on bad usage.
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>

#include "commands/registry.hpp"
#include "config/app_context.hpp"
#include "framework/events.hpp"
#include "framework/extensions.hpp"
#include "framework/ipc_road.hpp"
#include "platform/secret_store.hpp"
#include "util/task_pool.hpp"

namespace {

using namespace morvex;

int usage() {
    std::cerr << "usage: morvex-invoke [--origin URL] NAME 'JSON-ARGS'\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string origin(config::kAppOrigin);
    int i = 1;
    if (i + 1 < argc && std::string(argv[i]) == "--origin") {
        origin = argv[i + 1];
        i += 2;
    }
    if (argc - i < 1 || argc - i > 2) return usage();
    std::string name = argv[i];
    std::string args_text = argc - i == 2 ? argv[i + 1] : "{}";
    auto args = json::parse(args_text);
    if (!args) {
        std::cerr << "morvex-invoke: the arguments are not JSON: " << args.error() << "\n";
        return 2;
    }

    auto ctx = config::build_app_context(framework::embedded_page_assets());
    if (!ctx) {
        std::cerr << "morvex-invoke: " << ctx.error() << "\n";
        return 2;
    }

    ThreadTaskPool pool;
    // The harness has no window: dialogs and the system's handlers are unavailable.
    framework::WindowlessHost host("no window to show a dialog in", "no system handler in the command harness");
    framework::EventBus events(host);
    framework::FsScope fs_scope;
    framework::ExtensionEnv env{host, events, ctx->authority, fs_scope};
    platform::SecretStore secrets{std::string(config::kIdentifier)};
    commands::CommandDispatcher dispatcher(pool);
    const std::string key = framework::make_invoke_key();
    framework::IpcRoad road(config::road_settings(key), ctx->authority, [&dispatcher](framework::CommandRequest&& req) {
        return dispatcher.dispatch_command(std::move(req));
    });
    auto deep_link =
        std::make_shared<framework::DeepLinkExtension>(config::link_schemes(ctx->config), std::vector<std::string>{});
    auto added =
        framework::add_standard_extensions(road, env, deep_link, secrets, pool, config::app_identity(ctx->config));
    if (!added) {
        std::cerr << "morvex-invoke: " << added.error() << "\n";
        return 2;
    }

    std::mutex m;
    std::condition_variable cv;
    std::optional<std::pair<bool, std::string>> reply;
    framework::IncomingRequest in;
    in.request.name = name;
    in.request.payload.data = std::move(*args);
    in.request.responder = framework::Responder([&](bool ok, std::string text) {
        std::lock_guard lock(m);
        reply.emplace(ok, std::move(text));
        cv.notify_all();
    });
    in.invoke_key = key;
    in.origin = origin;
    road.handle(std::move(in));

    std::unique_lock lock(m);
    cv.wait(lock, [&] { return reply.has_value(); });
    if (reply->first) {
        std::cout << reply->second << "\n";
        return 0;
    }
    // A failure travels as one JSON string; the page sees the bare text.
    auto text = json::parse(reply->second);
    std::cout << (text && text->is_string() ? text->get<std::string>() : reply->second) << "\n";
    return 1;
}
