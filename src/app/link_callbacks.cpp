/*
 * Carries links of the program's URL scheme to the pages as events: setup_hook subscribes
 * relay_links to new-link notifications, and on_second_instance passes a later launch's arguments
 * to the same extension.
 */
#include "app/link_callbacks.hpp"

#include "framework/url.hpp"
#include "platform/url_scheme.hpp"

namespace morvex::app {

Status setup_hook(LinkEnv& env) {
    if (auto dirs = platform::xdg_dirs_from_env()) {
        platform::SchemeRegistration reg{env.identifier, env.app_name, env.executable_path, env.deep_link.schemes()};
        (void)platform::register_url_schemes(reg, *dirs);  // links just won't reach us from outside
    }
    framework::EventBus& events = env.events;
    // Captures the bus by reference, so it must outlive the subscription.
    env.deep_link.subscribe([&events](const std::string& payload) { relay_links(events, payload); });
    return ok_status();
}

void relay_links(framework::EventBus& events, const std::string& payload) {
    auto parsed = json::parse(payload);
    if (!parsed || !parsed->is_array()) return;
    // Links are collected before any is emitted, so one non-string or unparsable item drops the
    // whole list: a valid URL followed by 5 emits nothing.
    std::vector<std::string> links;
    for (const auto& item : *parsed) {
        if (!item.is_string()) return;
        auto url = framework::parse_url(item.get<std::string>());
        if (!url) return;
        links.push_back(url->serialize());
    }
    for (const auto& link : links) events.emit(kDeepLinkEvent, json::Value(link));
}

void on_second_instance(LinkEnv& env, const std::vector<std::string>& args, const std::string&) {
    env.deep_link.handle_cli_arguments(args);
    if (env.host.has_main_window()) {
        env.host.focus_main_window();
        env.host.unminimize_main_window();
    }
    // A one-entry list holds no argument to emit.
    if (args.size() >= 2) env.events.emit(kDeepLinkEvent, json::Value(args[1]));
}

}  // namespace morvex::app
