/*
 * Checks how process names are chosen and how a /proc tree is read. process_name gets plain
 * strings, list_processes gets a made-up tree in a temporary folder, and the last test looks for a
 * real child process in the system's own /proc.
 */
#include "platform/process_list.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/linux/test_support.hpp"

// Passed to posix_spawn so that the child gets this process's environment.
extern char** environ;

namespace morvex::platform {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& p, const std::string& content) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
}

// Only a comm of exactly 15 bytes may have been cut, so only then are argv0 and the executable
// consulted. A candidate is taken if it is longer and begins with comm: "oldbazisserver." is
// continued by "oldbazisserver.exe", while "sh" does not continue "a-long-process-".
TEST(ProcessName, LongNamesAreTakenFromArgvOrTheExecutable) {
    struct Case {
        const char* what;
        std::string comm, argv0, exe, name;
    } cases[] = {
        {"short comm stands", "bazis.exe", "/other/name", "/usr/bin/x", "bazis.exe"},
        {"Wine: comm and argv0 carry the Windows name", "bazis.exe", "C:\\Bazis\\bazis.exe",
         "/usr/lib/wine/wine64-preloader", "bazis.exe"},
        {"fifteen bytes exactly", "bazisserver.exe", "C:\\Bazis\\bazisserver.exe", "/usr/lib/wine/wine64-preloader",
         "bazisserver.exe"},
        {"cut comm continued by argv0", "BazisServer.exe", "C:\\Program Files\\BazisServer.exe.bak", "",
         "BazisServer.exe.bak"},
        {"cut comm continued by the executable", "oldbazisserver.", "", "/opt/oldbazisserver.exe",
         "oldbazisserver.exe"},
        {"deleted executable", "oldbazisserver.", "", "/opt/oldbazisserver.exe (deleted)", "oldbazisserver.exe"},
        {"unrelated argv0 is not taken", "a-long-process-", "/bin/sh", "/bin/dash", "a-long-process-"},
        {"details unreadable", "a-long-process-", "", "", "a-long-process-"},
        {"kernel threads show longer names, never cut", "kworker/u32:3-events_unbound",
         "kworker/u32:3-events_unbound-x", "", "kworker/u32:3-events_unbound"},
    };
    for (const auto& c : cases) EXPECT_EQ(process_name(c.comm, c.argv0, c.exe), c.name) << c.what;
}

TEST(ListProcesses, ReadsAProcTree) {
    TempDir root;
    write(root.path() / "12" / "comm", "bazis.exe\n");
    // At 14 bytes this name cannot have been cut, so it stands without a cmdline.
    write(root.path() / "345" / "comm", "bazisserver.ex\n");
    write(root.path() / "678" / "comm", "longer-than-fif\n");
    // The arguments are separated by NUL bytes, so the length is given: 24 for the path, 6 for the
    // flag and one NUL after each make 32.
    write(root.path() / "678" / "cmdline", std::string("/opt/longer-than-fifteen\0--flag\0", 32));
    write(root.path() / "999" / "cmdline", "no comm: ended meanwhile");
    write(root.path() / "self" / "comm", "not a pid\n");
    // A numeric folder without comm looks like a process that has just ended and is left out, as
    // 999 is.
    fs::create_directories(root.path() / "1000");
    auto list = list_processes(root.path().string());
    // readdir promises no order, so the entries are sorted before they are checked by index.
    std::sort(list.begin(), list.end(), [](auto& a, auto& b) { return a.pid < b.pid; });
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].pid, 12u);
    EXPECT_EQ(list[0].name, "bazis.exe");
    EXPECT_EQ(list[1].name, "bazisserver.ex");
    EXPECT_EQ(list[2].pid, 678u);
    EXPECT_EQ(list[2].name, "longer-than-fifteen");
}

TEST(ListProcesses, FindsAStartedProcessByItsFileName) {
    TempDir dir;
    // The kernel cuts this name to "Sleeper-With-A-", so finding it in full shows that the longer
    // name was recovered from argv or the executable.
    const fs::path copy = dir.path() / "Sleeper-With-A-Long-Name.exe";
    fs::copy_file("/bin/sleep", copy);
    // The sleep of 1000 seconds far outlasts the scan; the child is killed as soon as the list has
    // been read.
    std::string prog = copy.string(), arg = "1000";
    char* argv[] = {prog.data(), arg.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, prog.c_str(), nullptr, nullptr, argv, environ), 0);
    bool found = false;
    for (const auto& p : list_processes())
        if (p.pid == static_cast<std::uint32_t>(pid)) found = p.name == "Sleeper-With-A-Long-Name.exe";
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace morvex::platform
