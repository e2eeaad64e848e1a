/*
 * Assembles the application context around the given page assets, obtaining the configuration and
 * package details first because either can fail.
 */
#include "config/app_context.hpp"

#include "config/capabilities.hpp"

namespace morvex::config {

Result<AppContext> build_app_context(framework::PageAssetSet assets) {
    MORVEX_TRY(config, make_app_configuration());
    MORVEX_TRY(package, make_package_details());
    // Values are matched by position, so their order must follow AppContext's own.
    return AppContext{std::move(config),
                      std::move(package),
                      std::nullopt,
                      default_window_icon(),
                      framework::PermissionAuthority(make_capability_set(), make_permission_manifests()),
                      framework::PageAssetProvider(std::move(assets)),
                      {}};
}

}  // namespace morvex::config
