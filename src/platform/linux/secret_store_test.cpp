#include "platform/secret_store.hpp"

#include <cstdlib>

#include <gtest/gtest.h>

namespace morvex::platform {
namespace {

// Where the tests run inside a session bus with a Secret Service (scripts/with-keyring),
// values go to the keyring; elsewhere only the fallback can be seen.
bool keyring_session() { return std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr; }

TEST(SecretStore, KeepsValuesInTheKeyring) {
    if (!keyring_session()) GTEST_SKIP() << "no session bus";
    const std::string key = "morvex-test-" + std::to_string(::getpid());
    SecretStore store("com.quorrinvel.zelk");
    ASSERT_TRUE(store.set(key, "s3cret value").ok());
    {
        SecretStore other("com.quorrinvel.zelk");  // nothing kept in memory: it comes from the keyring
        auto got = other.get(key);
        ASSERT_TRUE(got.ok());
        EXPECT_EQ(*got, std::optional<std::string>("s3cret value"));
        EXPECT_EQ(*SecretStore("com.quorrinvel.other").get(key), std::nullopt);  // another schema
    }
    ASSERT_TRUE(store.set(key, "second").ok());
    EXPECT_EQ(*store.get(key), std::optional<std::string>("second"));
    ASSERT_TRUE(store.remove(key).ok());
    EXPECT_EQ(*SecretStore("com.quorrinvel.zelk").get(key), std::nullopt);
}

// What another program (or another store object) does to the keyring is seen by the next read:
// a value changed behind this store's back, then one removed.
TEST(SecretStore, EveryReadGoesToTheKeyring) {
    if (!keyring_session()) GTEST_SKIP() << "no session bus";
    const std::string key = "morvex-test-reread-" + std::to_string(::getpid());
    SecretStore store("com.quorrinvel.zelk");
    SecretStore elsewhere("com.quorrinvel.zelk");
    EXPECT_EQ(*store.get(key), std::nullopt);
    ASSERT_TRUE(elsewhere.set(key, "first").ok());
    EXPECT_EQ(*store.get(key), std::optional<std::string>("first"));
    EXPECT_EQ(*store.get(key), std::optional<std::string>("first"));
    ASSERT_TRUE(elsewhere.set(key, "second").ok());
    EXPECT_EQ(*store.get(key), std::optional<std::string>("second"));
    ASSERT_TRUE(elsewhere.remove(key).ok());
    EXPECT_EQ(*store.get(key), std::nullopt);
    ASSERT_TRUE(elsewhere.set(key, "third").ok());
    EXPECT_EQ(*store.get(key), std::optional<std::string>("third"));
    ASSERT_TRUE(store.remove(key).ok());
    EXPECT_EQ(*elsewhere.get(key), std::nullopt);
}

// Runs in a fresh process (the library keeps its bus connection once made) with no bus to reach.
void fallback_checks() {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    ::unsetenv("DISPLAY");
    SecretStore store("com.quorrinvel.zelk");
    auto set = store.set("zelk_token", "abc");
    if (set.ok() || set.error() != kKeyringUnavailable) std::exit(1);
    auto got = store.get("zelk_token");
    if (!got.ok() || *got != std::optional<std::string>("abc")) std::exit(2);
    auto missing = store.get("other");
    if (!missing.ok() || missing->has_value()) std::exit(3);
    (void)store.remove("zelk_token");
    auto gone = store.get("zelk_token");
    if (!gone.ok() || gone->has_value()) std::exit(4);
    std::exit(0);
}

TEST(SecretStoreDeathTest, KeepsValuesInMemoryWithoutAKeyring) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(fallback_checks(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace morvex::platform
