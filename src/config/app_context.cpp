/*
 * Assembles the start-up context from the configuration, package details, permissions and page
 * assets, and fills two smaller records for the command road and the app extension.
 */
#include "config/app_context.hpp"

#include "config/capabilities.hpp"

namespace morvex::config {

Result<AppContext> build_app_context(framework::PageAssetSet assets) {
    MORVEX_TRY(config, make_app_configuration());
    MORVEX_TRY(package, make_package_details());
    // The values follow the field order of AppContext: nullopt is app_icon and the final braces
    // are the empty extension_page_scripts.
    return AppContext{std::move(config),
                      std::move(package),
                      std::nullopt,
                      default_window_icon(),
                      framework::PermissionAuthority(make_capability_set(), make_permission_manifests()),
                      framework::PageAssetProvider(std::move(assets)),
                      {}};
}

framework::RoadSettings road_settings(std::string invoke_key) {
    return {std::move(invoke_key), std::string(kAppOrigin), {std::string(kAppScheme)}};
}

// Only the product name is read from `config`; the version and identifier come straight from the
// constants.
framework::AppIdentity app_identity(const AppConfiguration& config) {
    return {config.product_name, std::string(kVersionText), std::string(kIdentifier),
            std::string(framework::kFrameworkVersion)};
}

}  // namespace morvex::config
