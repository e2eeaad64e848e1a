#include "app/run_application.hpp"

#include <malloc.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>

#include "app/link_callbacks.hpp"
#include "commands/registry.hpp"
#include "framework/bridge_script.hpp"
#include "framework/events.hpp"
#include "framework/extensions.hpp"
#include "framework/gtk/gtk_host.hpp"
#include "framework/ipc_road.hpp"
#include "platform/file_io.hpp"
#include "platform/os_error.hpp"
#include "platform/secret_store.hpp"
#include "platform/single_instance.hpp"
#include "util/settings.hpp"
#include "util/task_pool.hpp"

namespace morvex::app {

namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;

[[noreturn]] void fatal(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    std::_Exit(101);
}

struct ContextJob {
    framework::PageAssetSet assets;
    const TestHooks* hooks;
    std::optional<config::AppContext> context;
};

void* build_context_thread(void* arg) {
    auto* job = static_cast<ContextJob*>(arg);
    auto built = job->hooks->build_context ? job->hooks->build_context(std::move(job->assets))
                                           : config::build_app_context(std::move(job->assets));
    if (built) job->context.emplace(std::move(built).value());
    return nullptr;
}

// The context is built on a thread of its own with a large stack; the caller waits for it.
config::AppContext make_context(framework::PageAssetSet assets, const TestHooks& hooks) {
    ContextJob job{std::move(assets), &hooks, std::nullopt};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kContextStack);
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, &build_context_thread, &job);
    pthread_attr_destroy(&attr);
    if (rc != 0) fatal("unable to create thread with 8MiB stack: " + platform::os_error_text(rc));
    pthread_setname_np(thread, "gen-app-context");
    pthread_join(thread, nullptr);
    if (!job.context) fatal("the generated application context failed during its creation");
    return std::move(*job.context);
}

std::string executable_path() {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

framework::gtk::SchemeAnswer to_scheme_answer(framework::AssetResponse r) {
    framework::gtk::SchemeAnswer a;
    a.status = r.status;
    a.headers = std::move(r.headers);
    a.body.assign(r.body.begin(), r.body.end());
    return a;
}

}  // namespace

void run_application(int argc, char** argv, const TestHooks& hooks) {
    // Page files of half a megabyte and more are unpacked for every load (a worker loads its
    // scripts and fonts anew each time it starts) on the pool's threads. A fixed threshold keeps
    // such buffers mapped on their own and handed back when freed; glibc would otherwise raise
    // it after the first one and keep their memory in the threads' arenas, which then only grow.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    // WebKit's objects in this process live on the C library's allocator too (see main), and
    // the free space a working day's churn leaves between live blocks would stay with the
    // process: it is handed back twice a minute.
    std::thread([] {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::seconds(30));
            malloc_trim(0);
        }
    }).detach();
    std::vector<std::string> args(argv, argv + argc);
    bool automation = false;
    std::erase_if(args, [&](const std::string& a) {
        if (a != "--automation") return false;
        automation = true;
        return true;
    });

    // The builder: this run's invoke key comes first.
    const std::string invoke_key = framework::make_invoke_key();

    config::AppContext ctx = make_context(hooks.assets ? hooks.assets() : framework::embedded_page_assets(), hooks);
    const config::AppConfiguration& cfg = ctx.config;
    const config::WindowSettings& win = cfg.windows.front();

    // 1: single instance. A later launch hands its command line over and ends here, before the
    // display is opened, so that it needs none.
    std::unique_ptr<platform::InstanceListener> listener;
    {
        platform::HandOver launch{platform::current_dir_for_hand_over(), args};
        auto claim = platform::claim_instance(config::kIdentifier, launch);
        if (!claim.note.empty()) std::fprintf(stderr, "%s\n", claim.note.c_str());
        if (claim.outcome == platform::InstanceClaim::Outcome::HandedOver) std::_Exit(0);
        listener = std::move(claim.listener);
    }

    // Building: the event loop on this thread, then the other extensions in order.
    if (!framework::gtk::GtkHost::init(argc, argv))
        fatal("error while running the application: cannot open the display");

    ThreadTaskPool pool;
    framework::gtk::HostOptions host_options;
    host_options.app_id = std::string(config::kIdentifier);
    host_options.scheme = std::string(config::kAppScheme);
    host_options.origin = std::string(config::kAppOrigin);
    host_options.start_path = win.url;
    host_options.automation = automation;
    host_options.init_script =
        framework::bridge_script(invoke_key, settings::service_url(), settings::default_exchange_dir());
    auto& w = host_options.window;
    w.title = win.title;
    w.width = static_cast<int>(win.width);
    w.height = static_cast<int>(win.height);
    w.min_width = static_cast<int>(win.min_width.value_or(0));
    w.min_height = static_cast<int>(win.min_height.value_or(0));
    w.resizable = win.resizable;
    w.closable = win.closable;
    w.decorations = win.decorations;
    w.visible = win.visible;
    w.focus = win.focus;
    w.zoom_hotkeys = win.zoom_hotkeys_enabled;
    w.drag_drop = win.drag_drop_enabled;
    w.icon_width = ctx.default_window_icon.width;
    w.icon_height = ctx.default_window_icon.height;
    w.icon_rgba = ctx.default_window_icon.rgba.data();
    const framework::PageAssetProvider& assets = ctx.assets;
    host_options.serve = [&assets](const std::string& url) {
        return to_scheme_answer(framework::serve_asset(assets, url, config::kAppOrigin));
    };
    host_options.fatal = [](const std::string& message) { fatal(message); };
    framework::FsScope fs_scope;
    framework::EventBus* drop_events = nullptr;
    // Dropped files become readable, and the pages learn their paths: the web view hands the page
    // no file for a drop from another program.
    host_options.on_drop = [&fs_scope, &drop_events](const std::vector<std::string>& paths) {
        json::Value shown = json::Value::array();
        for (const auto& p : paths) {
            fs_scope.allow_dropped(p);
            if (platform::is_valid_utf8(p)) shown.push_back(p);
        }
        if (drop_events) drop_events->emit(framework::kDragDropEvent, json::Value{{"paths", std::move(shown)}});
    };
    framework::gtk::GtkHost host(std::move(host_options), pool);
    framework::EventBus events(host);
    drop_events = &events;
    host.set_page_load_listener([&events] { events.clear(); });
    framework::ExtensionEnv env{host, events, ctx.authority, fs_scope};

    auto deep_link = std::make_shared<framework::DeepLinkExtension>(config::link_schemes(cfg), args);
    LinkEnv link_env{host, events, *deep_link, std::string(config::kIdentifier), cfg.product_name, executable_path()};

    platform::SecretStore secrets{std::string(config::kIdentifier)};
    commands::CommandDispatcher dispatcher(pool);
    framework::IpcRoad road(
        config::road_settings(invoke_key), ctx.authority,
        [&dispatcher](framework::CommandRequest&& req) { return dispatcher.dispatch_command(std::move(req)); });
    auto added = framework::add_standard_extensions(road, env, deep_link, secrets, pool, config::app_identity(cfg));
    if (!added) fatal("error while running the application: " + added.error());
    host.set_road(&road);

    if (listener) {
        listener->start([&host, &link_env](platform::HandOver launch, platform::HandOverDone done) {
            host.run_on_main([&link_env, launch = std::move(launch), done = std::move(done)] {
                on_second_instance(link_env, launch.args, launch.cwd);
                done();
            });
        });
    }

    // Ready: the window "main", then the setup hook.
    host.run([&] {
        std::string failure = hooks.window_failure ? hooks.window_failure() : std::string();
        if (failure.empty()) failure = host.create_main_window();
        if (!failure.empty()) fatal("Failed to setup app: " + failure);
        if (auto s = setup_hook(link_env); !s) fatal("Failed to setup app: " + s.error());
    });
    std::fflush(stdout);
    std::_Exit(0);
}

}  // namespace morvex::app
