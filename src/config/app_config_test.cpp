/*
 * Pins the compiled-in configuration, package details, window icon and context to literal values,
 * so a changed constant needs a matching change here. The tests that build a configuration or
 * context assert that the result is ok before reading through it, because ASSERT ends the test
 * while EXPECT goes on.
 */
#include "config/app_config.hpp"

#include <gtest/gtest.h>

#include "config/app_context.hpp"

namespace morvex::config {
namespace {

TEST(AppConfig, IdentityPackageAndExtensionSettings) {
    auto c = make_app_configuration();
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(c->product_name, "MORVEX");
    EXPECT_EQ(c->version, "0.1.0");
    EXPECT_EQ(c->identifier, "com.quorrinvel.zelk");
    EXPECT_FALSE(c->main_binary_name);
    EXPECT_FALSE(c->security.csp);
    EXPECT_FALSE(c->security.dev_csp);
    EXPECT_TRUE(c->security.headers.empty());
    EXPECT_FALSE(c->switches.with_global_api);
    EXPECT_EQ(c->extension_settings.size(), 1u);
    EXPECT_EQ(c->extension_settings.at("deep-link"), json::Value::parse(R"({"desktop":{"schemes":["zelk"]}})"));
    EXPECT_EQ(link_schemes(*c), std::vector<std::string>{"zelk"});
    EXPECT_EQ(c->build.dev_url.origin.scheme, "http");
    EXPECT_EQ(c->build.dev_url.origin.port, 1420);
    EXPECT_EQ(c->build.frontend_dist, "../dist");
    EXPECT_EQ(c->bundle.icons.front(), "icons/32x32.png");
    EXPECT_FALSE(c->bundle.webview_fixed_runtime_path);

    auto p = make_package_details();
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(p->name, "MORVEX");
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(p->version, (SemVer{0, 1, 0}));
    EXPECT_EQ(p->authors, "you");
    EXPECT_EQ(p->description, "MORVEX");
    EXPECT_EQ(p->short_name, "zelk");
}

TEST(AppConfig, TheOneWindow) {
    auto c = make_app_configuration();
    ASSERT_TRUE(c.ok());
    ASSERT_EQ(c->windows.size(), 1u);
    const WindowSettings& w = c->windows.front();
    EXPECT_EQ(w.label, "main");
    EXPECT_EQ(w.url, "index.html");
    EXPECT_EQ(w.title, "MORVEX");
    EXPECT_TRUE(w.create);
    EXPECT_EQ(w.width, 1280);
    EXPECT_EQ(w.height, 800);
    // An empty optional never equals a number, so this checks both that the limit is set and its
    // value.
    EXPECT_EQ(w.min_width, 900);
    EXPECT_EQ(w.min_height, 600);
    // Optionals count as true when set, so even a position of 0 would fail here.
    EXPECT_FALSE(w.max_width || w.max_height || w.x || w.y);
    EXPECT_TRUE(w.resizable && w.maximizable && w.minimizable && w.closable && w.visible && w.decorations);
    EXPECT_FALSE(w.skip_taskbar || w.fullscreen || w.maximized || w.center || w.always_on_top);
    EXPECT_TRUE(w.drag_drop_enabled);
    EXPECT_FALSE(w.zoom_hotkeys_enabled);
    EXPECT_FALSE(w.use_https_scheme);
    EXPECT_FALSE(w.incognito);
    EXPECT_TRUE(w.general_autofill_enabled);
}

TEST(AppConfig, SemverReadsOnlyThreePlainNumbers) {
    EXPECT_EQ(parse_semver("12.0.345").value(), (SemVer{12, 0, 345}));
    for (const char* bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1..3", "1.2.3-", "99999999999999999999.0.0"})
        EXPECT_FALSE(parse_semver(bad).ok()) << bad;
}

TEST(AppConfig, WindowIconIsOpaqueInsideAndClearInTheCorners) {
    const WindowIcon icon = default_window_icon();
    EXPECT_EQ(icon.width, 32u);
    EXPECT_EQ(icon.height, 32u);
    // Pixels are four bytes in rows of 32 with alpha last: (16, 16) reads byte (16 * 32 + 16) * 4
    // + 3 = 2115.
    auto alpha = [&](int x, int y) { return icon.rgba[(y * 32 + x) * 4 + 3]; };
    EXPECT_EQ(alpha(0, 0), 0);
    EXPECT_EQ(alpha(31, 31), 0);
    EXPECT_EQ(alpha(16, 16), 255);
    EXPECT_EQ(alpha(0, 16), 255);
}

TEST(AppContext, BuiltFromThePageAssets) {
    framework::PageAssetSet set;
    auto ctx = build_app_context(std::move(set));
    ASSERT_TRUE(ctx.ok());
    EXPECT_EQ(ctx->config.identifier, "com.quorrinvel.zelk");
    EXPECT_EQ(ctx->package.version, (SemVer{0, 1, 0}));
    EXPECT_FALSE(ctx->app_icon);
    EXPECT_TRUE(ctx->extension_page_scripts.empty());
    EXPECT_TRUE(ctx->assets.list().empty());
    EXPECT_FALSE(ctx->authority.checks_own_commands());
    // Granted by make_capability_set through the dialog module's "save" entry for the window
    // "main"; the empty asset set plays no part.
    EXPECT_TRUE(ctx->authority.resolve_grants("plugin:dialog|save", "main", "main", framework::RequestOrigin::app()));
}

}  // namespace
}  // namespace morvex::config
