/*
 * Tests the registration in layers: the list editing as pure text, the files written into
 * temporary folders, and a real gio run that starts a script through the written entry. Failure
 * answers and the fallback to HOME follow. Each registration gets folders under a TempDir, so the
 * user's own desktop settings are not changed. The gio test is skipped where that program is not
 * on the PATH.
 */
#include "platform/url_scheme.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/child_process.hpp"
#include "platform/linux/test_support.hpp"

namespace morvex::platform {
namespace {

namespace fs = std::filesystem;

// The line expected in the default group; its two halves must match the type and desktop file the
// tests pass in.
constexpr char kEntry[] = "x-scheme-handler/zelk=com.quorrinvel.zelk.desktop";

TEST(UpdatedMimeapps, SetsTheDefaultAndKeepsEverythingElse) {
    // after is compared whole, so comments, order and blank lines are pinned as well. The row with
    // blanks around "=" shows that keys are compared trimmed, while the line is rewritten without
    // them. The same key under Added Associations must survive, as only the default group is
    // edited.
    struct Case {
        const char* what;
        std::string before, after;
    } cases[] = {
        {"no file", "", std::string("[Default Applications]\n") + kEntry + "\n"},
        {"other groups only", "[Added Associations]\ntext/plain=gedit.desktop;\n",
         std::string("[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default Applications]\n") + kEntry + "\n"},
        {"older handler replaced in place",
         "# mine\n[Default Applications]\ntext/html=firefox.desktop\nx-scheme-handler/zelk = old.desktop\n"
         "image/png=eog.desktop\n",
         std::string("# mine\n[Default Applications]\ntext/html=firefox.desktop\n") + kEntry +
             "\nimage/png=eog.desktop\n"},
        {"added at the end of its group, before the blank line and the next group",
         "[Default Applications]\ntext/html=firefox.desktop\n\n[Added "
         "Associations]\nx-scheme-handler/zelk=a.desktop;\n",
         std::string("[Default Applications]\ntext/html=firefox.desktop\n") + kEntry +
             "\n\n[Added Associations]\nx-scheme-handler/zelk=a.desktop;\n"},
        {"repeated keys collapse to one",
         "[Default Applications]\nx-scheme-handler/zelk=a.desktop\nx-scheme-handler/zelk=b.desktop\n",
         std::string("[Default Applications]\n") + kEntry + "\n"},
        {"no final line break", "[Default Applications]\ntext/html=firefox.desktop",
         std::string("[Default Applications]\ntext/html=firefox.desktop\n") + kEntry + "\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(updated_mimeapps(c.before, {"x-scheme-handler/zelk"}, "com.quorrinvel.zelk.desktop"), c.after)
            << c.what;
}

TEST(RegisterUrlSchemes, WritesTheEntryAndTheDefault) {
    TempDir t;
    const XdgDirs dirs{(t.path() / "data").string(), (t.path() / "config").string()};
    // Only the config folder is made here, for the list written next; the data folder is left for
    // the registration to create.
    fs::create_directories(dirs.config_home);
    std::ofstream(fs::path(dirs.config_home) / "mimeapps.list")
        << "[Default Applications]\ntext/html=firefox.desktop\n";
    // The path needs both escaping layers: the dollar sign and the quotes each end up behind two
    // backslashes in the file, and the single backslash becomes four.
    SchemeRegistration reg{"com.quorrinvel.zelk", "MORVEX", "/opt/my apps/$morvex \"1\\2\"/morvex", {"zelk"}};
    auto done = register_url_schemes(reg, dirs);
    ASSERT_TRUE(done.ok()) << done.error();
    EXPECT_EQ(slurp(fs::path(dirs.data_home) / "applications" / "com.quorrinvel.zelk.desktop"),
              "[Desktop Entry]\nType=Application\nName=MORVEX\n"
              "Exec=\"/opt/my apps/\\\\$morvex \\\\\"1\\\\\\\\2\\\\\"/morvex\" %u\n"
              "Terminal=false\nNoDisplay=true\nMimeType=x-scheme-handler/zelk;\n");
    EXPECT_EQ(slurp(fs::path(dirs.config_home) / "mimeapps.list"),
              std::string("[Default Applications]\ntext/html=firefox.desktop\n") + kEntry + "\n");
    // A second start rewrites the same files.
    reg.executable_path = "/usr/bin/morvex";
    // The identifier is unchanged, so the same two files are written: the entry takes the new
    // path, and the list still holds one line for the scheme because the existing key is replaced
    // in place.
    ASSERT_TRUE(register_url_schemes(reg, dirs).ok());
    EXPECT_NE(slurp(fs::path(dirs.data_home) / "applications" / "com.quorrinvel.zelk.desktop")
                  .find("Exec=\"/usr/bin/morvex\" %u\n"),
              std::string::npos);
    EXPECT_EQ(slurp(fs::path(dirs.config_home) / "mimeapps.list"),
              std::string("[Default Applications]\ntext/html=firefox.desktop\n") + kEntry + "\n");
}

// A link opened on the desktop reaches the executable through the written entry whatever its
// folder is called: GIO reads the entry, finds the program and starts it with the link.
TEST(RegisterUrlSchemes, TheDesktopStartsTheExecutableWithTheLink) {
    const std::vector<std::string> on_path = path_folders(std::getenv("PATH") ? std::getenv("PATH") : "");
    if (!find_program("gio", on_path)) GTEST_SKIP() << "no gio";
    // The "?", "&" and "%2F" would show if a shell or the expansion of field codes altered the
    // link on its way.
    const std::string link = "zelk://auth?token=abc&next=%2Fchat";
    // The two names with "%" take the way through /bin/sh, and "%%u and %f" also looks like field
    // codes. The last name needs both escaping layers, including the one for a tab.
    for (const std::string folder : {"plain", "My Apps 100%", "100%%u and %f", "a \"b\" $c `d` \\e\tf"}) {
        TempDir t;
        const fs::path exe = t.path() / folder / "morvex";
        const fs::path log = t.path() / "log";
        // The script writes each argument on a line of its own, so a split or additional argument
        // would show up as another line in the log.
        write_script(exe, "printf '%s\\n' \"$@\" > '" + log.string() + "'\n");
        const XdgDirs dirs{(t.path() / "data").string(), (t.path() / "config").string()};
        ASSERT_TRUE(register_url_schemes({"com.quorrinvel.zelk", "MORVEX", exe.string(), {"zelk"}}, dirs).ok());
        auto opened =
            run_captured("/usr/bin/env", {"XDG_DATA_HOME=" + dirs.data_home, "XDG_CONFIG_HOME=" + dirs.config_home,
                                          "XDG_DATA_DIRS=" + (t.path() / "none").string(), "gio", "open", link});
        ASSERT_TRUE(opened.ok()) << opened.error();
        EXPECT_TRUE(opened->success) << folder << ": " << opened->err;
        // gio may return before the started program has written its log, so the test polls for up
        // to 500 times 20 ms, about ten seconds.
        for (int i = 0; i < 500 && slurp(log).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(slurp(log), link + "\n") << folder;
    }
}

TEST(RegisterUrlSchemes, AnswersFailures) {
    TempDir t;
    // A plain file stands where a folder is needed: mkdir on the file itself gives EEXIST and is
    // passed over, then mkdir on "file/data" fails with ENOTDIR, which is 20 on Linux.
    std::ofstream(t.path() / "file") << "x";
    const SchemeRegistration reg{"com.quorrinvel.zelk", "MORVEX", "/usr/bin/morvex", {"zelk"}};
    auto blocked = register_url_schemes(reg, {(t.path() / "file" / "data").string(), (t.path() / "c").string()});
    ASSERT_FALSE(blocked.ok());
    // The number is compared and not the message, whose wording can depend on the locale.
    EXPECT_NE(blocked.error().find("(os error 20)"), std::string::npos) << blocked.error();
    auto no_exe = register_url_schemes({"com.quorrinvel.zelk", "MORVEX", "", {"zelk"}},
                                       {(t.path() / "d").string(), (t.path() / "c").string()});
    EXPECT_FALSE(no_exe.ok());
}

TEST(XdgDirsFromEnv, FallsBackToHome) {
    // The relative XDG_DATA_HOME must count as unset and give way to HOME, while the absolute
    // XDG_CONFIG_HOME is taken as it is.
    EnvVar home("HOME", "/home/u"), data("XDG_DATA_HOME", "relative/ignored"), config("XDG_CONFIG_HOME", "/cfg");
    auto dirs = xdg_dirs_from_env();
    ASSERT_TRUE(dirs.ok());
    EXPECT_EQ(dirs->data_home, "/home/u/.local/share");
    EXPECT_EQ(dirs->config_home, "/cfg");
}

}  // namespace
}  // namespace morvex::platform
