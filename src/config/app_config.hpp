#pragma once
// The configuration compiled into the program. Nothing is read from a file.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/permissions.hpp"
#include "json/json.hpp"
#include "util/result.hpp"

namespace morvex::config {

// The application's own origin: the pages load from it.
inline constexpr std::string_view kAppScheme = "morvex";
inline constexpr std::string_view kAppOrigin = "morvex://localhost";

inline constexpr std::string_view kProductName = "MORVEX";
inline constexpr std::string_view kVersionText = "0.1.0";
inline constexpr std::string_view kIdentifier = "com.quorrinvel.zelk";
inline constexpr std::string_view kMainWindowLabel = "main";
// The URL scheme of the links that reach the running program.
inline constexpr std::string_view kLinkScheme = "zelk";
inline constexpr std::string_view kDevUrl = "http://localhost:1420";
inline constexpr std::string_view kFrontendDist = "../dist";

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    bool operator==(const SemVer&) const = default;
};

// Reads "MAJOR.MINOR.PATCH" (decimal, no leading zeros).
Result<SemVer> parse_semver(std::string_view text);

struct PackageDetails {
    std::string name;
    SemVer version;
    std::string authors;
    std::string description;
    std::string short_name;
};

struct LogicalPosition {
    double x = 0, y = 0;
};
struct LogicalSize {
    double width = 0, height = 0;
};
struct Color {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
};
enum class Theme { Light, Dark };
enum class BackgroundThrottling { Disabled, Suspend, Throttle };
enum class ScrollBarStyle { Default, FluentOverlay };
enum class TitleBarStyle { Visible, Transparent, Overlay };

// One window of the configuration. Options marked "set" are the program's own; the others
// hold the value the framework uses when an option is not given. Start-up reads the options the
// window host has; the rest stay at those values, which need nothing done.
struct WindowSettings {
    std::string label = "main";
    std::string url = "index.html";
    std::string title = "MORVEX";  // set
    bool create = true;
    double width = 1280;                     // set
    double height = 800;                     // set
    std::optional<double> min_width = 900;   // set
    std::optional<double> min_height = 600;  // set
    std::optional<double> max_width;
    std::optional<double> max_height;
    std::optional<double> x;
    std::optional<double> y;
    bool center = false;
    std::optional<LogicalSize> prevent_overflow;  // margin kept inside the work area
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool fullscreen = false;
    bool maximized = false;
    bool focus = true;
    bool focusable = true;
    bool visible = true;
    bool decorations = true;
    bool shadow = true;
    bool transparent = false;
    bool always_on_top = false;
    bool always_on_bottom = false;
    bool skip_taskbar = false;
    bool content_protected = false;
    std::optional<Theme> theme;
    std::optional<Color> background_color;
    std::optional<json::Value> window_effects;
    std::optional<std::string> parent;
    std::optional<std::string> window_classname;
    bool drag_drop_enabled = true;
    bool zoom_hotkeys_enabled = false;
    bool browser_extensions_enabled = false;
    bool use_https_scheme = false;
    bool incognito = false;
    bool javascript_disabled = false;
    bool general_autofill_enabled = true;
    std::optional<bool> devtools;
    std::optional<BackgroundThrottling> background_throttling;
    ScrollBarStyle scroll_bar_style = ScrollBarStyle::Default;
    std::optional<std::string> user_agent;
    std::optional<std::string> additional_browser_args;
    std::optional<std::string> proxy_url;
    std::optional<std::string> data_directory;
    std::optional<std::string> data_store_identifier;
    // Read only on other platforms.
    bool visible_on_all_workspaces = false;
    TitleBarStyle title_bar_style = TitleBarStyle::Visible;
    std::optional<LogicalPosition> traffic_light_position;
    bool hidden_title = false;
    bool accept_first_mouse = false;
    std::optional<std::string> tabbing_identifier;
    bool allow_link_preview = true;
    bool disable_input_accessory_view = false;
    std::optional<std::string> activity_name;
    std::optional<std::string> created_by_activity_name;
    std::optional<std::string> requested_by_scene_identifier;
};

// Nothing reads these: no policy, no extra headers, no isolation, so there is nothing to apply.
struct SecuritySettings {
    std::optional<std::string> csp;              // none: no policy header, pages not rewritten
    std::optional<std::string> dev_csp;          // none
    std::map<std::string, std::string> headers;  // extra response headers: none
    bool freeze_prototype = false;
    bool asset_protocol_enabled = false;
    std::vector<std::string> asset_protocol_scope;
    bool isolation = false;
    std::vector<std::string> capabilities;  // the window's grants are the capability set
};

// Nothing reads these: every switch is off.
struct AppSwitches {
    bool with_global_api = false;
    // Both off.
    bool macos_private_api = false;
    bool gtk_application_id = false;
};

struct DevServerUrl {
    std::string text;
    framework::UrlOrigin origin;
};

// Settings of the build that made the pages; nothing reads them at run time.
struct BuildSettings {
    DevServerUrl dev_url;
    std::string frontend_dist;
    std::optional<std::string> before_dev_command;
    std::optional<std::string> before_build_command;
    std::optional<std::string> before_bundle_command;
    std::vector<std::string> features;
};

enum class WebviewInstallMode { DownloadBootstrapper, EmbedBootstrapper, OfflineInstaller, FixedRuntime, Skip };

// Settings of packaging, which this program does not do; nothing reads them.
struct BundleSettings {
    std::vector<std::string> icons;
    WebviewInstallMode webview_install_mode = WebviewInstallMode::DownloadBootstrapper;
    bool webview_install_silent = true;
    std::optional<std::string> webview_fixed_runtime_path;  // none, so no runtime folder variable is set
};

struct AppConfiguration {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::optional<std::string> main_binary_name;
    std::optional<std::string> schema;
    std::vector<WindowSettings> windows;
    SecuritySettings security;
    AppSwitches switches;
    bool tray_icon = false;
    // Extension module name to its settings.
    std::map<std::string, json::Value> extension_settings;
    BuildSettings build;
    BundleSettings bundle;
};

// The configuration with its compiled-in values; fails only if a fixed text does not parse.
Result<AppConfiguration> make_app_configuration();
Result<PackageDetails> make_package_details();

// The URL schemes the URL-scheme extension registers (from its settings entry "deep-link").
std::vector<std::string> link_schemes(const AppConfiguration& config);

}  // namespace morvex::config
