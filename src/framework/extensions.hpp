#pragma once
// The framework's extensions as the pages use them: events, dialogs, the file system, the
// opener, shell open, URL-scheme links, the window, the app's identity and the token store.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/events.hpp"
#include "framework/extension.hpp"
#include "framework/host.hpp"
#include "framework/permissions.hpp"
#include "framework/scopes.hpp"
#include "framework/url.hpp"
#include "json/json.hpp"
#include "platform/secret_store.hpp"
#include "util/task_pool.hpp"

namespace morvex::framework {

// What the extensions share: the running host, events, the permission authority and the
// file system's run-time allowed list.
struct ExtensionEnv {
    Host& host;
    EventBus& events;
    const PermissionAuthority& authority;
    FsScope& fs_scope;
};

// The version of this framework layer, as "plugin:app|framework_version" reports it.
inline constexpr std::string_view kFrameworkVersion = "1.0.0";

struct AppIdentity {
    std::string name;
    std::string version;
    std::string identifier;
    std::string framework_version;
};

std::shared_ptr<Extension> make_event_extension(ExtensionEnv env);
std::shared_ptr<Extension> make_app_extension(AppIdentity identity);
std::shared_ptr<Extension> make_window_extension(ExtensionEnv env);
std::shared_ptr<Extension> make_dialog_extension(ExtensionEnv env);
std::shared_ptr<Extension> make_fs_extension(ExtensionEnv env);
std::shared_ptr<Extension> make_opener_extension(ExtensionEnv env);
std::shared_ptr<Extension> make_shell_extension(ExtensionEnv env);
// Commands "plugin:secret-store|get/set/remove" {key[, value]}; the value is never logged.
std::shared_ptr<Extension> make_secret_store_extension(platform::SecretStore& store, TaskPool& pool);

// The URL-scheme extension: the configured schemes, the current link and the new-link
// notification (a JSON array of URL texts) that listeners subscribe to.
class DeepLinkExtension final : public Extension {
  public:
    using Listener = std::function<void(const std::string& payload)>;

    DeepLinkExtension(std::vector<std::string> schemes, std::vector<std::string> launch_args);

    std::string_view module() const override { return "deep-link"; }
    // Records a link of a configured scheme that started the program, without announcing it.
    Status initialize() override;
    bool handle(const std::string& command, CommandRequest& request) override;

    const std::vector<std::string>& schemes() const { return schemes_; }
    std::vector<std::string> current() const;
    void subscribe(Listener listener);
    // A later launch's command line: with exactly one argument that is a link of a configured
    // scheme, records it and raises the notification. True when a link was recorded.
    bool handle_cli_arguments(const std::vector<std::string>& args);

  private:
    void record(const Url& url, bool announce);

    std::vector<std::string> schemes_;
    std::vector<std::string> launch_args_;
    mutable std::mutex lock_;
    std::vector<std::string> current_;
    std::vector<Listener> listeners_;
};

class IpcRoad;
// Registers every extension on the road in order and initialises them.
Status add_standard_extensions(IpcRoad& road, ExtensionEnv env, std::shared_ptr<DeepLinkExtension> deep_link,
                               platform::SecretStore& secrets, TaskPool& pool, AppIdentity identity);

}  // namespace morvex::framework
