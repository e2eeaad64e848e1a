/*
 * Exercises the permission table and the steps built on it, using one small authority that the
 * tests build afresh. Case tables send requests through grant resolution, then single requests go
 * through the command check, which adds the routing and the refusal text. The remaining tests read
 * an extension's scope through the cache, compare page origins with the application's own, and
 * compare invoke keys.
 */
#include "framework/permissions.hpp"

#include <gtest/gtest.h>

namespace morvex::framework {
namespace {

CommandGrant local_grant(std::vector<std::string> windows, std::vector<std::string> webviews = {}) {
    return CommandGrant{ExecutionContext::local(), std::move(windows), std::move(webviews)};
}

// No own command is listed and checks_own_commands stays false; the routing test relies on both.
PermissionAuthority small_authority() {
    CapabilitySet set;
    set.allowed_commands["plugin:a|x"] = {local_grant({"main"})};
    set.allowed_commands["plugin:a|denied"] = {local_grant({"main"})};
    // The denial names the window other, yet the request from main is expected to fail as well:
    // its window pattern does not have to match for the denial to count.
    set.denied_commands["plugin:a|denied"] = {local_grant({"other"})};
    // Two separate grants, one by window and one by web view. Either is enough alone; win-2 with
    // view-1 satisfies both, so two grants come back.
    set.allowed_commands["plugin:a|wild"] = {local_grant({"win-*"}), local_grant({}, {"view-?"})};
    set.allowed_commands["plugin:a|remote"] = {
        CommandGrant{ExecutionContext::remote("https://*.example.org/*"), {"main"}, {}}};
    set.global_scopes["a"] = ScopeLists{{json::Value("g")}, {}};
    return PermissionAuthority(std::move(set), {});
}

TEST(Permissions, ResolutionWeighsDenialContextAndLabels) {
    const PermissionAuthority auth = small_authority();
    const RequestOrigin app = RequestOrigin::app();
    struct Case {
        const char* key;
        const char* window;
        const char* webview;
        RequestOrigin origin;
        std::size_t grants;  // 0: refused
    } cases[] = {
        {"plugin:a|x", "main", "main", app, 1},
        {"plugin:a|x", "other", "other", app, 0},
        {"plugin:a|x", "main", "main", RequestOrigin::remote("https://evil.test"), 0},
        {"plugin:a|y", "main", "main", app, 0},
        {"plugin:a|denied", "main", "main", app, 0},
        {"plugin:a|wild", "win-2", "none", app, 1},
        {"plugin:a|wild", "none", "view-1", app, 1},
        {"plugin:a|wild", "win-2", "view-1", app, 2},
        {"plugin:a|remote", "main", "main", app, 0},
        {"plugin:a|remote", "main", "main", RequestOrigin::remote("https://docs.example.org/x"), 1},
        {"plugin:a|remote", "main", "main", RequestOrigin::remote("https://example.com/x"), 0},
    };
    for (const Case& c : cases) {
        // A refusal (nullopt) counts as 0, so one column of the table can hold both refusals and
        // grant counts.
        auto grants = auth.resolve_grants(c.key, c.window, c.webview, c.origin);
        EXPECT_EQ(grants ? grants->size() : 0u, c.grants) << c.key << " " << c.window << " " << c.webview;
    }
}

TEST(Permissions, ExtensionScopesParseOnce) {
    const PermissionAuthority auth = small_authority();
    int parses = 0;
    const std::function<std::size_t(const ScopeLists&)> count = [&](const ScopeLists& l) {
        ++parses;
        return l.allow.size();
    };
    // The reads share one type because the cached std::any is cast back to shared_ptr<const T>; a
    // different T for the same extension would throw.
    auto g1 = auth.global_scope<std::size_t>("a", count);
    auto g2 = auth.global_scope<std::size_t>("a", count);
    auto none = auth.global_scope<std::size_t>("zz", count);
    EXPECT_EQ(*g1, 1u);
    // Compares the pointers, not the numbers: the second read must return the cached object
    // itself.
    EXPECT_EQ(g1, g2);
    EXPECT_EQ(*none, 0u);
    // One parse for a and one for zz, since an extension without a scope is still parsed once,
    // from empty lists.
    EXPECT_EQ(parses, 2);
}

TEST(Permissions, CheckOrderRoutesOwnAndExtensionCommands) {
    const PermissionAuthority auth = small_authority();
    const RequestOrigin app = RequestOrigin::app();
    const RequestOrigin remote = RequestOrigin::remote("https://evil.test");

    auto ext = authorize_command(auth, "plugin:a|x", "main", "main", app);
    ASSERT_TRUE(ext.ok());
    EXPECT_EQ(ext->route, AuthorizedCommand::Route::Extension);
    EXPECT_EQ(ext->module, "a");
    EXPECT_EQ(ext->command, "x");

    EXPECT_EQ(authorize_command(auth, "plugin:a|y", "main", "main", app).error(),
              "Command plugin:a|y not allowed by ACL");
    EXPECT_EQ(authorize_command(auth, "plugin:a|x", "other", "other", app).error(),
              "Command plugin:a|x not allowed by ACL");

    // The channel fetch passes unchecked, whatever the table says.
    auto fetch = authorize_command(auth, std::string(kChannelFetchCommand), "main", "main", app);
    ASSERT_TRUE(fetch.ok());
    EXPECT_EQ(fetch->route, AuthorizedCommand::Route::Extension);

    // With checks_own_commands false, an own command that the table does not list passes from the
    // application's pages. The same name from a remote origin is refused below.
    auto own = authorize_command(auth, "boq_list_projects", "main", "main", app);
    ASSERT_TRUE(own.ok());
    EXPECT_EQ(own->route, AuthorizedCommand::Route::Own);
    EXPECT_EQ(own->command, "boq_list_projects");
    EXPECT_EQ(authorize_command(auth, "boq_list_projects", "main", "main", remote).error(),
              "Command boq_list_projects not allowed by ACL");
}

TEST(Permissions, LocalOriginIsTheAppSchemeAndHost) {
    const std::vector<std::string> schemes = {"morvex"};
    struct Case {
        const char* origin;
        bool local;
    } cases[] = {
        {"morvex://localhost", true},
        {"morvex://localhost/index.html", true},
        {"MORVEX://LOCALHOST/estimates", true},
        {"morvex://localhost:8080", true},
        {"morvex://morvex.localhost", true},
        {"morvex://other.localhost", false},
        {"http://localhost", false},
        {"https://localhost/index.html", false},
        {"morvex://evil.com", false},
        {"morvex://localhost.evil.com", false},
        {"morvex://user@evil.com", false},
        {"null", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_local_origin(c.origin, "morvex://localhost", schemes), c.local) << c.origin;
}

// The unequal keys differ in the last character, stop one character early, or are empty; a
// matching prefix is not enough.
TEST(Permissions, InvokeKeyMustMatchExactly) {
    EXPECT_TRUE(invoke_key_matches("k3y-abc", "k3y-abc"));
    EXPECT_FALSE(invoke_key_matches("k3y-abc", "k3y-abd"));
    EXPECT_FALSE(invoke_key_matches("k3y-abc", "k3y-ab"));
    EXPECT_FALSE(invoke_key_matches("k3y-abc", ""));
}

}  // namespace
}  // namespace morvex::framework
