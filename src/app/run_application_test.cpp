// Start-up failures end the process with status 101 and their texts, before any window.
#include "app/run_application.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

namespace {

using morvex::app::TestHooks;
namespace fs = std::filesystem;

// A private home, so the start touches no real user's folders.
fs::path private_home() {
    // The process id in the name keeps test processes that run at the same time apart.
    fs::path home = fs::temp_directory_path() / ("morvex-start-" + std::to_string(::getpid()));
    for (const char* sub : {"data", "config", "cache", "run"}) fs::create_directories(home / sub);
    // Sets the mode outright, whatever the umask left, so that the runtime folder is open to its
    // owner alone.
    fs::permissions(home / "run", fs::perms::owner_all, fs::perm_options::replace);
    // The last argument 1 overwrites a value inherited from the user's session; with 0 the real
    // folders would stay in use.
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);
    return home;
}

char arg0[] = "morvex";
// Ends in a null pointer like the array main receives, while the tests pass the count 1.
char* argv_[] = {arg0, nullptr};

TEST(StartUp, ContextFailureEndsWith101AndOneLine) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    private_home();
    TestHooks hooks;
    // Fails in place of the real context. The pattern below is anchored at both ends, so "boom"
    // must not show up in the output.
    hooks.build_context = [](morvex::framework::PageAssetSet) -> morvex::Result<morvex::config::AppContext> {
        return morvex::err("boom");
    };
    EXPECT_EXIT(morvex::app::run_application(1, argv_, hooks), testing::ExitedWithCode(101),
                "^the generated application context failed during its creation\n$");
}

TEST(StartUp, WindowFailureEndsWith101WithoutRegisteringTheScheme) {
    // Skipped before any folder is made or variable set.
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    fs::path home = private_home();
    TestHooks hooks;
    hooks.window_failure = [] { return std::string("no web view here"); };
    EXPECT_EXIT(morvex::app::run_application(1, argv_, hooks), testing::ExitedWithCode(101),
                "Failed to setup app: no web view here");
    EXPECT_FALSE(fs::exists(home / "data" / "applications" / "com.quorrinvel.zelk.desktop"));
}

}  // namespace
