#pragma once
// The program's callbacks around links of its URL scheme and later launches: the setup hook,
// the relay of new links to the pages, and the handling of a second launch.
#include <string>
#include <vector>

#include "framework/events.hpp"
#include "framework/extensions.hpp"
#include "framework/host.hpp"

namespace morvex::app {

inline constexpr const char* kDeepLinkEvent = "deep-link";

struct LinkEnv {
    framework::Host& host;
    framework::EventBus& events;
    framework::DeepLinkExtension& deep_link;
    std::string identifier;
    std::string app_name;
    std::string executable_path;
};

// Registers the scheme for the current user (failures ignored) and subscribes the relay.
Status setup_hook(LinkEnv& env);

// Emits "deep-link" once per URL of a new-link notification (a JSON array of URL texts).
void relay_links(framework::EventBus& events, const std::string& payload);

// A later launch: link step, window step, argument step.
void on_second_instance(LinkEnv& env, const std::vector<std::string>& args, const std::string& cwd);

}  // namespace morvex::app
