#pragma once
// The application context: built once on the start-up thread, read-only afterwards.
#include <optional>
#include <string>
#include <vector>

#include "config/app_config.hpp"
#include "config/window_icon.hpp"
#include "framework/assets.hpp"
#include "framework/extensions.hpp"
#include "framework/ipc_road.hpp"
#include "framework/permissions.hpp"

namespace morvex::config {

struct AppContext {
    AppConfiguration config;
    PackageDetails package;              // nothing reads it: the app extension reports the configuration's identity
    std::optional<WindowIcon> app_icon;  // none, so nothing reads it
    WindowIcon default_window_icon;
    framework::PermissionAuthority authority;
    framework::PageAssetProvider assets;
    std::vector<std::string> extension_page_scripts;  // none: the global page interface is off
};

// Builds the context from the embedded page assets. Reads no file and no environment
// variable; fails only if a fixed text of the configuration does not parse.
Result<AppContext> build_app_context(framework::PageAssetSet assets);

// The command road's settings for this run: its invoke key, the pages' origin and scheme.
framework::RoadSettings road_settings(std::string invoke_key);
// The identity that the app extension's commands report.
framework::AppIdentity app_identity(const AppConfiguration& config);

}  // namespace morvex::config
