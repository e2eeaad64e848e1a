#include "framework/extensions.hpp"
#include "framework/ipc_road.hpp"

namespace morvex::framework {

Status add_standard_extensions(IpcRoad& road, ExtensionEnv env, std::shared_ptr<DeepLinkExtension> deep_link,
                               platform::SecretStore& secrets, TaskPool& pool, AppIdentity identity) {
    // After single instance: links, opener, dialog, file system, shell; then the core's own
    // modules and the token store.
    road.add_extension(std::move(deep_link));
    road.add_extension(make_opener_extension(env));
    road.add_extension(make_dialog_extension(env));
    road.add_extension(make_fs_extension(env));
    road.add_extension(make_shell_extension(env));
    road.add_extension(make_event_extension(env));
    road.add_extension(make_app_extension(std::move(identity)));
    road.add_extension(make_window_extension(env));
    road.add_extension(make_secret_store_extension(secrets, pool));
    for (const auto& ext : road.extensions()) MORVEX_CHECK(ext->initialize());
    return ok_status();
}

}  // namespace morvex::framework
