/*
 * Checks the folder search and the captured run against real files and processes. Each test that
 * needs files builds them in its own TempDir, with small scripts as the programs, so nothing
 * depends on what the machine has in its PATH.
 */
#include "platform/child_process.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/linux/test_support.hpp"

namespace morvex::platform {
namespace {

namespace fs = std::filesystem;

TEST(PathFolders, KeepsOnlyAbsoluteEntries) {
    // Dropped are the empty entry, "." and "bin"; "/d/" keeps its trailing slash, which
    // find_program copes with.
    EXPECT_EQ(path_folders("/a:/b/c::.:bin:/d/"), (std::vector<std::string>{"/a", "/b/c", "/d/"}));
    EXPECT_TRUE(path_folders("").empty());
}

TEST(FindProgram, TakesTheFirstFolderWithAnExecutableFile) {
    TempDir t;
    write_script(t.path() / "plain" / "tool", "", 0644);  // not executable
    fs::create_directories(t.path() / "dir" / "tool");    // a folder of that name
    write_script(t.path() / "one" / "tool", "");
    write_script(t.path() / "two" / "tool", "");
    const std::string plain = (t.path() / "plain").string(), dir = (t.path() / "dir").string(),
                      one = (t.path() / "one").string(), two = (t.path() / "two").string();
    // The first two folders hold the name but fail, one on the execute bit and one on the file
    // type, so the search must go on past them.
    EXPECT_EQ(find_program("tool", {plain, dir, one, two}), one + "/tool");
    // Order decides, not the name, and the trailing slash is not doubled.
    EXPECT_EQ(find_program("tool", {two + "/", one}), two + "/tool");
    EXPECT_EQ(find_program("tool", {plain, dir}), std::nullopt);
    EXPECT_EQ(find_program("tool", {}), std::nullopt);
}

TEST(RunCaptured, CollectsBothOutputsAndTheExitCode) {
    TempDir t;
    const fs::path prog = t.path() / "prog";
    // A megabyte on standard error before anything on standard output: reading one stream to
    // its end before the other would leave the child stuck on a full pipe.
    write_script(prog,
                 "head -c 1048576 /dev/zero | tr '\\0' e >&2\n"
                 "printf '%s|' \"$@\"\n"
                 "cat\n"  // standard input reads as empty
                 "exit 3\n");
    // Spaces, a dollar sign and quotes would all change if a shell read these arguments; printf
    // repeats its format for each one, ending it with a bar.
    auto r = run_captured(prog.string(), {"a b", "$HOME", "'q'"});
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_FALSE(r->success);
    EXPECT_EQ(r->exit_code, 3);
    EXPECT_EQ(r->out, "a b|$HOME|'q'|");
    EXPECT_EQ(r->err, std::string(1048576, 'e'));
}

TEST(RunCaptured, ReportsAProgramThatCannotStart) {
    TempDir t;
    const fs::path prog = t.path() / "not-a-program";
    // The literal is split because "\x7fE" would be read as one longer hex escape.
    std::ofstream(prog) << "\x7f"
                           "ELF garbage";
    ::chmod(prog.c_str(), 0755);
    auto r = run_captured(prog.string(), {});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Exec format error (os error 8)");
}

TEST(ExecutablePath, NamesThisTestProgram) {
    auto exe = executable_path();
    ASSERT_TRUE(exe.has_value());
    // Tied to the test binary's name: renaming that target breaks this line.
    EXPECT_EQ(fs::path(*exe).filename(), "morvex_platform_tests");
    EXPECT_EQ(parent_folder("/a/b/c"), "/a/b");
    EXPECT_EQ(parent_folder("/c"), "/");
    EXPECT_EQ(parent_folder("c"), "");
}

}  // namespace
}  // namespace morvex::platform
