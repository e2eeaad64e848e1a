/*
 * Checks documents_dir against settings files of several forms, and home_dir against the password
 * database. The first test points HOME and XDG_CONFIG_HOME into a temporary folder, so the
 * settings of the user running it play no part.
 */
#include "platform/user_dirs.hpp"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "platform/linux/test_support.hpp"

namespace morvex::platform {
namespace {

TEST(UserDirs, DocumentsFolderComesFromTheUsersDesktopSettingsAtRunTime) {
    TempDir dir;
    const std::string home = dir.str() + "/home";
    const std::string config = dir.str() + "/config";
    // Only the config folder is made; the home folder can stay missing because just the path texts
    // are compared.
    std::filesystem::create_directories(config);
    struct Case {
        const char* what;
        std::optional<std::string> user_dirs;  // none: no such file
        std::string documents;
    } cases[] = {
        {"no settings file", std::nullopt, home + "/Documents"},
        {"a localised folder",
         "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Рабочий стол\"\n"
         "XDG_DOCUMENTS_DIR=\"$HOME/Документы\"\n",
         home + "/Документы"},
        {"an absolute folder with blanks around", "  XDG_DOCUMENTS_DIR = \"/srv/docs/\"\n", "/srv/docs"},
        {"the later line wins", "XDG_DOCUMENTS_DIR=\"$HOME/a\"\nXDG_DOCUMENTS_DIR=\"$HOME/b\"", home + "/b"},
        {"forms the desktop does not read",
         "XDG_DOCUMENTS_DIR=relative\nXDG_DOCUMENTS_DIR=\"docs\"\n"
         "XDG_DOCUMENTS_DIR=\"$HOMEX/d\"\nXDG_DOCUMENTS_DIRS=\"/x\"\n",
         home + "/Documents"},
    };
    EnvVar h("HOME", home);
    EnvVar c("XDG_CONFIG_HOME", config);
    for (const Case& k : cases) {
        // Without this, a row that has no settings file could read the one left by an earlier row.
        std::filesystem::remove(config + "/user-dirs.dirs");
        if (k.user_dirs) std::ofstream(config + "/user-dirs.dirs") << *k.user_dirs;
        EXPECT_EQ(documents_dir(), k.documents) << k.what;
    }
}

TEST(UserDirs, WithoutAUsableHomeThePasswordDatabaseNamesIt) {
    // getpwuid answers a pointer to shared static storage; it stays good across the loop because
    // home_dir uses getpwuid_r with its own buffer.
    const passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    // An unset HOME and a relative one must both lead to the password database.
    for (const std::optional<std::string>& value : {std::optional<std::string>(), std::optional<std::string>("rel")}) {
        EnvVar h("HOME", value);
        EnvVar c("XDG_CONFIG_HOME", std::nullopt);
        EXPECT_EQ(home_dir(), entry->pw_dir);
    }
}

}  // namespace
}  // namespace morvex::platform
