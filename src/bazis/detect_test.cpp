/*
 * Checks the Bazis name match on made-up process lists, the JSON form of its answer, and the look
 * at the real system. For the last one NamedSleeper runs a copy of sleep under a chosen file name,
 * so a process with a Bazis-like name exists while the object lives. The made-up lists pin down
 * case, odd bytes and order, which real processes could not show reliably.
 */
#include "bazis/detect.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include "json/convert.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "json/json.hpp"

extern char** environ;

namespace morvex::bazis {
namespace {

namespace fs = std::filesystem;
using platform::ProcessEntry;

TEST(BazisStatusOf, MatchesLowerCasedNamesContainingABazisName) {
    // A name matches when a Bazis name appears anywhere in it after lower-casing. The byte FF
    // turns into a replacement character: inside "BAZIS?.EXE" it splits the name and prevents a
    // match, in front of it the match stands and the character stays in the answer.
    struct Case {
        std::string name;
        std::optional<std::string> found;  // the answer's process_name
    } cases[] = {
        {"bazis.exe", "bazis.exe"},
        {"BAZIS.EXE", "bazis.exe"},
        {"bazisserver.exe", "bazisserver.exe"},  // only through the third name
        {"PS64Ldr.EXE", "ps64ldr.exe"},
        {"oldbazis.exe", "oldbazis.exe"},
        {"bazis.exe.bak", "bazis.exe.bak"},
        {"bazis", std::nullopt},
        {"bazis_exe", std::nullopt},
        {"\xD0\x91\xD0\x90\xD0\x97\xD0\x98\xD0\xA1.EXE", std::nullopt},  // БАЗИС.EXE
        {"BAZ\xC4\xB0S.EXE", std::nullopt},                              // İ lower-cases to i and a combining dot
        {"BAZIS\xFF.EXE", std::nullopt},
        {"\xFF"
         "BAZIS.EXE",
         "\xEF\xBF\xBD"
         "bazis.exe"},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        // The case sits between two entries that do not match, so the pid shows which one was
        // taken. 4000000000 is above 2147483647 and would not survive a signed 32-bit pid.
        const BazisProcessStatus s = bazis_status_of({{1, "init"}, {4000000000u, c.name}, {7, "bash"}});
        EXPECT_EQ(s.running, c.found.has_value()) << c.name;
        EXPECT_EQ(s.process_name, c.found) << c.name;
        EXPECT_EQ(s.pid, c.found ? std::optional<std::uint32_t>(4000000000u) : std::nullopt) << c.name;
    }
}

TEST(BazisStatusOf, TheFirstMatchInListOrderWins) {
    // Entry 12 matches a name that stands earlier in the name table than the one entry 11 matches,
    // yet 11 wins: list order outranks table order.
    const std::vector<ProcessEntry> list = {{10, "x"}, {11, "BazisServer.exe"}, {12, "bazis.exe"}};
    EXPECT_EQ(bazis_status_of(list).pid, std::optional<std::uint32_t>(11));
    EXPECT_FALSE(bazis_status_of({}).running);
}

TEST(BazisStatusReply, WritesAllThreeMembersInOrder) {
    EXPECT_EQ(json::write(json::to_reply(BazisProcessStatus{})), R"({"running":false,"pid":null,"process_name":null})");
    // 4294967295 is the largest pid the field holds and must be written unsigned.
    EXPECT_EQ(json::write(json::to_reply(BazisProcessStatus{true, 4294967295u, "bazis.exe"})),
              R"({"running":true,"pid":4294967295,"process_name":"bazis.exe"})");
}

// A copy of `sleep` under another file name, running until the end of the test.
class NamedSleeper {
  public:
    explicit NamedSleeper(const std::string& name) {
        std::string pattern = (fs::temp_directory_path() / "morvex-bazis-XXXXXX").string();
        // mkdtemp writes the final name over the six X characters, hence the mutable string.
        dir_ = ::mkdtemp(pattern.data());
        const fs::path copy = dir_ / name;
        fs::copy_file("/bin/sleep", copy);
        std::string prog = copy.string(), arg = "1000";
        char* argv[] = {prog.data(), arg.data(), nullptr};
        // On failure the pid is set back to -1, so the destructor signals nothing and the test's
        // check on pid() fails.
        if (::posix_spawn(&pid_, prog.c_str(), nullptr, nullptr, argv, environ) != 0) pid_ = -1;
    }
    ~NamedSleeper() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        // The child has been killed and reaped by now, so its program file is no longer in use.
        fs::remove_all(dir_);
    }
    pid_t pid() const { return pid_; }

  private:
    fs::path dir_;
    pid_t pid_ = -1;
};

TEST(BazisStatus, FindsARunningProcessByItsFileName) {
    // Cut to 15 bytes, the last name would be "OldBazisServer.", which contains no Bazis name; the
    // match depends on the list giving the full file name.
    struct Case {
        std::string file, reported;
    } cases[] = {
        {"bazis.exe", "bazis.exe"},
        {"BAZIS.EXE", "bazis.exe"},
        {"bazisserver.exe", "bazisserver.exe"},
        {"oldbazis.exe", "oldbazis.exe"},
        {"OldBazisServer.exe.bak", "oldbazisserver.exe.bak"},  // longer than the kernel's 15-byte name
    };
    for (const auto& c : cases) {
        NamedSleeper sleeper(c.file);
        ASSERT_GT(sleeper.pid(), 0);
        // Other tests may run Bazis-named processes at the same time, so only this one's
        // entry is checked, and the whole-system answer only for being found at all.
        std::vector<ProcessEntry> mine;
        for (auto& p : platform::list_processes())
            if (p.pid == static_cast<std::uint32_t>(sleeper.pid())) mine.push_back(p);
        const BazisProcessStatus s = bazis_status_of(mine);
        EXPECT_TRUE(s.running) << c.file;
        EXPECT_EQ(s.pid, std::optional<std::uint32_t>(sleeper.pid())) << c.file;
        EXPECT_EQ(s.process_name, c.reported) << c.file;
        EXPECT_TRUE(bazis_status().running) << c.file;
    }
}

}  // namespace
}  // namespace morvex::bazis
