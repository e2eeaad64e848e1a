/*
 * Pins the compiled-in command grants and tests how permission checks built on them answer. The
 * capability set and the manifests feed a PermissionAuthority, which authorize_command() consults
 * for a command key, a window and an origin. The first test reads the capability set directly, the
 * next two go through the authority, and the last reads the manifests alone. A change to the
 * granted table has to be matched by the counts and key lists here.
 */
#include "config/capabilities.hpp"

#include <gtest/gtest.h>

#include "config/app_config.hpp"
#include "framework/scopes.hpp"

namespace morvex::config {
namespace {

using framework::authorize_command;
using framework::AuthorizedCommand;
using framework::PermissionAuthority;
using framework::RequestOrigin;

PermissionAuthority authority() { return PermissionAuthority(make_capability_set(), make_permission_manifests()); }

TEST(Capabilities, TheGrantedTable) {
    const framework::CapabilitySet set = make_capability_set();
    std::size_t framework_keys = 0, secret_keys = 0;
    for (const auto& [key, grants] : set.allowed_commands) {
        (key.rfind("plugin:secret-store|", 0) == 0 ? secret_keys : framework_keys)++;
        // ASSERT ends the test on an empty list, before front() below would read from it.
        ASSERT_EQ(grants.size(), 1u) << key;
        const framework::CommandGrant& g = grants.front();
        EXPECT_EQ(g.context.kind, framework::ExecutionContext::Kind::Local) << key;
        EXPECT_EQ(g.windows, std::vector<std::string>{"main"}) << key;
        EXPECT_TRUE(g.webviews.empty()) << key;
    }
    EXPECT_EQ(framework_keys, 109u);
    EXPECT_EQ(secret_keys, 3u);
    // The flag is off and boq_list_projects has no key below, yet RequestsOfThePages expects that
    // command to pass for a page of the app.
    EXPECT_FALSE(set.checks_own_commands);
    EXPECT_TRUE(set.denied_commands.empty());

    for (const char* key : {"plugin:fs|write_file", "plugin:fs|scope-app-index", "plugin:dialog|message",
                            "plugin:event|listen", "plugin:window|internal_toggle_maximize", "plugin:shell|open",
                            "plugin:opener|open_url", "plugin:deep-link|get_current", "plugin:secret-store|remove",
                            "plugin:menu|set_as_windows_menu_for_nsapp", "plugin:app|supports_multiple_windows"})
        EXPECT_EQ(set.allowed_commands.count(key), 1u) << key;
    for (const char* key : {"plugin:fs|write_text_file", "plugin:fs|remove", "plugin:fs|stat", "plugin:shell|execute",
                            "plugin:shell|spawn", "plugin:opener|open_path", "plugin:deep-link|register",
                            "plugin:app|default_window_icon", "plugin:window|start_dragging", "plugin:window|close",
                            "plugin:webview|create_webview", "boq_list_projects"})
        EXPECT_EQ(set.allowed_commands.count(key), 0u) << key;

    // fs has an entry although both its lists are empty; at() throws on a missing key, so the
    // entry itself is required.
    ASSERT_EQ(set.global_scopes.size(), 2u);
    EXPECT_TRUE(set.global_scopes.at("fs").allow.empty());
    EXPECT_TRUE(set.global_scopes.at("fs").deny.empty());
    // Compared as JSON arrays, so the order of the four patterns counts as well as their text.
    EXPECT_EQ(json::Value(set.global_scopes.at("opener").allow),
              json::Value::parse(R"([{"url":"mailto:*"},{"url":"tel:*"},{"url":"http://*"},{"url":"https://*"}])"));
    EXPECT_TRUE(set.global_scopes.at("opener").deny.empty());
}

TEST(Capabilities, RequestsOfThePages) {
    const PermissionAuthority auth = authority();
    const RequestOrigin app = RequestOrigin::app();
    const RequestOrigin remote = RequestOrigin::remote("https://evil.test");
    // One request and its expected answer. With an error text the last three fields are not looked
    // at; otherwise they give the route, the module (empty for an own command) and the command
    // without its "plugin:fs|" style prefix.
    struct Case {
        const char* key;
        const char* window;
        RequestOrigin origin;
        const char* error;  // nullptr: passes the check
        AuthorizedCommand::Route route;
        const char* module;
        const char* command;
    } cases[] = {
        {"plugin:fs|write_file", "main", app, nullptr, AuthorizedCommand::Route::Extension, "fs", "write_file"},
        {"plugin:fs|scope-app-index", "main", app, nullptr, AuthorizedCommand::Route::Extension, "fs",
         "scope-app-index"},
        {"plugin:dialog|save", "main", app, nullptr, AuthorizedCommand::Route::Extension, "dialog", "save"},
        {"plugin:secret-store|get", "main", app, nullptr, AuthorizedCommand::Route::Extension, "secret-store", "get"},
        {"plugin:fs|write_text_file", "main", app, "Command plugin:fs|write_text_file not allowed by ACL", {}, "", ""},
        {"plugin:fs|remove", "main", app, "Command plugin:fs|remove not allowed by ACL", {}, "", ""},
        {"plugin:shell|execute", "main", app, "Command plugin:shell|execute not allowed by ACL", {}, "", ""},
        {"plugin:dialog|save", "settings", app, "Command plugin:dialog|save not allowed by ACL", {}, "", ""},
        {"plugin:dialog|save", "main", remote, "Command plugin:dialog|save not allowed by ACL", {}, "", ""},
        {"plugin:secret-store|get", "main", remote, "Command plugin:secret-store|get not allowed by ACL", {}, "", ""},
        {"boq_list_projects", "main", app, nullptr, AuthorizedCommand::Route::Own, "", "boq_list_projects"},
        {"no_such_command", "main", app, nullptr, AuthorizedCommand::Route::Own, "", "no_such_command"},
        {"boq_list_projects", "main", remote, "Command boq_list_projects not allowed by ACL", {}, "", ""},
    };
    // The check does not ask whether an own command exists: no_such_command passes for the app,
    // while a remote origin is refused even boq_list_projects.
    for (const Case& c : cases) {
        auto r = authorize_command(auth, c.key, c.window, c.window, c.origin);
        if (c.error) {
            // A request that passes by mistake yields "", which shows up as a mismatch without
            // asking a successful result for its error.
            EXPECT_EQ(r.ok() ? "" : r.error(), c.error) << c.key;
            continue;
        }
        ASSERT_TRUE(r.ok()) << c.key << ": " << r.error();
        EXPECT_EQ(r->route, c.route) << c.key;
        EXPECT_EQ(r->module, c.module) << c.key;
        EXPECT_EQ(r->command, c.command) << c.key;
    }
}

TEST(Capabilities, OpenerReadsItsGlobalScopeOnce) {
    const PermissionAuthority auth = authority();
    const std::function<framework::OpenerScope(const framework::ScopeLists&)> parse = framework::parse_opener_scope;
    auto scope = auth.global_scope<framework::OpenerScope>("opener", parse);
    // Asks for the same scope again: equal pointers mean that the object parsed first was handed
    // out, not a second copy.
    EXPECT_EQ(scope, auth.global_scope<framework::OpenerScope>("opener", parse));
    // The star in mailto:* also matches nothing, so a bare "mailto:" passes.
    EXPECT_TRUE(framework::check_open_url({scope.get()}, "mailto:", std::nullopt).ok());
    EXPECT_EQ(framework::check_open_url({scope.get()}, "https://x.org", std::string("firefox")).error(),
              "Not allowed to open url https://x.org with firefox");
}

TEST(Capabilities, ManifestsNameTheDefaultSets) {
    const auto manifests = make_permission_manifests();
    ASSERT_FALSE(manifests.empty());
    EXPECT_EQ(manifests.front().name, "core");
    // The count is fixed: adding or dropping an entry of core's default set fails here.
    EXPECT_EQ(manifests.front().sets.at("default").size(), 9u);
}

}  // namespace
}  // namespace morvex::config
