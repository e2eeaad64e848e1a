/*
 * Tests the opener, shell and file-system scopes mostly through tables that pair an input with the
 * expected verdict or error text. The file-system tests work on a real folder tree, built before
 * each test and removed after it, because path comparison follows links and depends on what
 * exists. They go from single grants to links, NUL characters, the resolved folder and remainder,
 * the number of open descriptors, and use from several threads.
 */
#include "framework/scopes.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace morvex::framework {
namespace {

namespace fs = std::filesystem;

// None of the entries names an application, so they serve only calls without one.
OpenerScope default_urls() {
    return parse_opener_scope(ScopeLists{{json::Value{{"url", "mailto:*"}}, json::Value{{"url", "tel:*"}},
                                          json::Value{{"url", "http://*"}}, json::Value{{"url", "https://*"}}},
                                         {}});
}

TEST(OpenerScope, OpensTheFourSchemesWithoutAnApplication) {
    const OpenerScope scope = default_urls();
    struct Case {
        const char* url;
        std::optional<std::string> with;
        const char* error;  // nullptr: opened
    } cases[] = {
        {"https://example.com/a?b", std::nullopt, nullptr},
        {"http://example.com", std::nullopt, nullptr},
        {"tel:+7000", std::nullopt, nullptr},
        {"mailto:", std::nullopt, nullptr},
        {"https://example.com", "firefox", "Not allowed to open url https://example.com with firefox"},
        {"HTTPS://example.com", std::nullopt, "Not allowed to open url HTTPS://example.com"},
        {"file:///etc/passwd", std::nullopt, "Not allowed to open url file:///etc/passwd"},
        {"ftp://example.com", std::nullopt, "Not allowed to open url ftp://example.com"},
    };
    for (const Case& c : cases) {
        const Status s = check_open_url({&scope}, c.url, c.with);
        // An opened URL yields an empty text here, so a case that expects a refusal fails on the
        // comparison instead of reading the error of a successful status.
        if (c.error)
            EXPECT_EQ(s.ok() ? "" : s.error(), c.error) << c.url;
        else
            EXPECT_TRUE(s.ok()) << c.url;
    }
}

TEST(OpenerScope, DenialWinsAndNamedApplicationMustMatch) {
    const OpenerScope global = default_urls();
    const OpenerScope command = parse_opener_scope(ScopeLists{{json::Value{{"url", "ftp://*"}, {"app", "filezilla"}}},
                                                              {json::Value{{"url", "https://bad.example/*"}}}});
    EXPECT_FALSE(check_open_url({&command, &global}, "https://bad.example/x", std::nullopt).ok());
    EXPECT_TRUE(check_open_url({&command, &global}, "https://good.example/x", std::nullopt).ok());
    EXPECT_TRUE(check_open_url({&command, &global}, "ftp://h", std::string("filezilla")).ok());
    EXPECT_FALSE(check_open_url({&command, &global}, "ftp://h", std::nullopt).ok());
}

// "tel:12" has one digit for \w+ and one for the final .+, while "tel:1" has only the first. The
// target of a million characters checks that long input is decided without deep recursion in the
// matcher.
TEST(ShellScope, OpenNeedsAWordCharacterAndOneMoreCharacter) {
    const std::string refusal =
        R"(Scoped command argument at position 0 was found, but failed regex validation ^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";
    struct Case {
        std::string target;
        bool ok;
    } cases[] = {
        {"https://a", false},
        {"https://ab", true},
        {"http://example.com/page", true},
        {"mailto:someone@example.com", true},
        {"tel:12", true},
        {"tel:1", false},
        {"HTTPS://ab", false},
        {"https://-x", false},
        {"https://a\n", false},
        {"https://a\nb", false},
        {"file:///etc/passwd", false},
        {"https://a" + std::string(1'000'000, 'b'), true},
    };
    for (const Case& c : cases) {
        const Status s = check_shell_open(c.target);
        // Prints a short prefix only, as one target is a million characters long.
        EXPECT_EQ(s.ok(), c.ok) << c.target.substr(0, 40);
        if (!s.ok()) {
            EXPECT_EQ(s.error(), refusal);
        }
    }
}

class FsScopeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name keep test processes that run at the same time out of
        // each other's folders.
        root_ = fs::temp_directory_path() / ("morvex-fs-scope-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run with the same process id may have left.
        fs::remove_all(root_);
        fs::create_directories(root_ / "Exchange" / "input");
        fs::create_directories(root_ / "other");
        std::ofstream(root_ / "Exchange" / "status.json") << "{}";
        std::ofstream(root_ / "Exchange" / "input" / "zelk_1.js") << "";
        std::ofstream(root_ / "other" / "secret.txt") << "";
    }
    void TearDown() override { fs::remove_all(root_); }
    // Joins the text without normalizing it, so "..", "./" and a trailing slash reach the scope as
    // written in the tables.
    std::string p(const std::string& rel) const { return (root_ / rel).string(); }
    fs::path root_;
};

TEST_F(FsScopeTest, StartsEmptyAndAdmitsAChosenFile) {
    FsScope scope;
    EXPECT_EQ(scope.check(p("estimate.pdf")).error(), "forbidden path: " + p("estimate.pdf"));
    scope.allow_file(p("estimate.pdf"));  // a save dialog's choice need not exist yet
    EXPECT_TRUE(scope.check(p("estimate.pdf")).ok());
    EXPECT_FALSE(scope.check(p("ESTIMATE.PDF")).ok());  // another file on this system
    // The detour through other is folded away before the comparison, leaving the granted path.
    EXPECT_TRUE(scope.check(p("./other/../estimate.pdf")).ok());
    EXPECT_EQ(scope.check(p("other/secret.txt")).error(), "forbidden path: " + p("other/secret.txt"));
    // The bare name equals the granted file's name but is still refused: the folder has to match
    // as well.
    EXPECT_FALSE(scope.check("estimate.pdf").ok());
}

// Read as a glob, est*[1].pdf would also admit estimate1.pdf. File grants compare names as plain
// text, so only the file with those very characters passes.
TEST_F(FsScopeTest, ChosenFileWithPatternCharactersIsLiteral) {
    FsScope scope;
    scope.allow_file(p("est*[1].pdf"));
    EXPECT_TRUE(scope.check(p("est*[1].pdf")).ok());
    EXPECT_FALSE(scope.check(p("estimate1.pdf")).ok());
}

// Entries need not exist, as new-file.json shows. Paths that climb out with ".." are judged by
// where they end, even through a missing folder: Exchange/missing/../../other/secret.txt becomes
// other/secret.txt.
TEST_F(FsScopeTest, PickedFolderAdmitsDirectEntriesOrEverythingBelow) {
    struct Case {
        const char* path;
        bool direct;
        bool recursive;
    } cases[] = {
        {"Exchange", true, true},
        {"Exchange/status.json", true, true},
        {"Exchange/input", true, true},
        {"Exchange/new-file.json", true, true},
        {"exchange/STATUS.json", false, false},
        {"EXCHANGE/input/zelk_1.js", false, false},
        {"Exchange/", true, true},
        {"Exchange/input/zelk_1.js", false, true},
        {"Exchange/../other/secret.txt", false, false},
        {"Exchange/input/../../other/secret.txt", false, false},
        {"Exchange/missing/../../other/secret.txt", false, false},
        {"other/secret.txt", false, false},
    };
    // Separate scopes, since a recursive grant in the same list would admit the deeper paths that
    // the direct one must refuse.
    FsScope direct, recursive;
    direct.allow_directory(p("Exchange"), false);
    recursive.allow_directory(p("Exchange"), true);
    for (const Case& c : cases) {
        EXPECT_EQ(direct.check(p(c.path)).ok(), c.direct) << c.path;
        EXPECT_EQ(recursive.check(p(c.path)).ok(), c.recursive) << c.path;
    }
}

TEST_F(FsScopeTest, SymbolicLinksAreFollowed) {
    fs::create_directory_symlink(root_ / "other", root_ / "Exchange" / "link");
    FsScope scope;
    scope.allow_directory(p("Exchange"), true);
    // The link is replaced by its target before the comparison, so this path reads
    // other/secret.txt and lies outside Exchange.
    EXPECT_FALSE(scope.check(p("Exchange/link/secret.txt")).ok());

    FsScope via_link;
    // The grant goes through the same step: it is stored for the real folder, other, and therefore
    // admits a path that never mentions the link.
    via_link.allow_directory(p("Exchange/link"), false);
    EXPECT_TRUE(via_link.check(p("other/secret.txt")).ok());
}

TEST_F(FsScopeTest, LetterCaseCountsAndANulIsRefused) {
    fs::create_directories(root_ / "pick");
    FsScope scope;
    scope.allow_directory(p("pick"), true);
    // The explicit lengths keep the embedded NUL in the text; built from the literal alone, the
    // string would end at it. Such paths get their own error, not "forbidden path", whether the
    // granted folder stands before or after the NUL.
    struct Case {
        std::string path;
        std::string error;  // "" when admitted
    } cases[] = {
        {p("pick/a.txt"), ""},
        {p("PICK/a.txt"), "forbidden path: " + p("PICK/a.txt")},
        {p("Pick"), "forbidden path: " + p("Pick")},
        {p("pick") + std::string("\0/../../etc/x", 14), "path contains a NUL character"},
        {std::string("/etc/x\0/", 8) + p("pick/a"), "path contains a NUL character"},
    };
    for (const Case& c : cases) {
        const Status s = scope.check(c.path);
        EXPECT_EQ(s.ok() ? "" : s.error(), c.error) << c.path;
    }
}

// The remainder comes from the canonical path: Exchange/input/../status.json gives status.json,
// and the granted folder itself gives ".".
TEST_F(FsScopeTest, ResolvesToTheGrantedFolderAndThePathBelowIt) {
    FsScope scope;
    scope.allow_directory(p("Exchange"), true);
    scope.allow_file(p("other/secret.txt"));
    struct Case {
        const char* path;
        const char* rel;
    } cases[] = {
        {"Exchange", "."},
        {"Exchange/input/zelk_1.js", "input/zelk_1.js"},
        {"Exchange/input/../status.json", "status.json"},
        {"other/secret.txt", "secret.txt"},
    };
    for (const Case& c : cases) {
        auto r = scope.resolve(p(c.path));
        // Stops before the value is read, as a refused path has none.
        ASSERT_TRUE(r.ok()) << c.path;
        EXPECT_EQ(r->rel, c.rel) << c.path;
        struct stat st {};
        // For the single-file grant too, the descriptor must be the folder that holds the file,
        // not the file. It stays valid as long as r lives.
        ASSERT_EQ(::fstat(r->root_fd, &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
    }
}

// The dropped file brings no rights to its neighbours in other, while the dropped folder admits
// files two levels down.
TEST_F(FsScopeTest, DropsAdmitFilesAndWholeFolders) {
    FsScope scope;
    scope.allow_dropped(p("other/secret.txt"));
    scope.allow_dropped(p("Exchange"));
    EXPECT_TRUE(scope.check(p("other/secret.txt")).ok());
    EXPECT_FALSE(scope.check(p("other/else.txt")).ok());
    EXPECT_TRUE(scope.check(p("Exchange/input/zelk_1.js")).ok());
}

TEST_F(FsScopeTest, ManyFilesPickedInOneFolderHoldItOpenOnce) {
    // Listing the folder itself opens a descriptor. Both counts include it, so it cancels out in
    // the difference.
    auto open_fds = [] { return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()); };
    const auto before = open_fds();
    {
        // The inner block destroys the scope before the last count, which then shows that the
        // shared folder was closed.
        FsScope scope;
        for (int i = 0; i < 2000; ++i) scope.allow_file(p("Exchange/f" + std::to_string(i)));
        // 2000 grants may add at most one descriptor, because they share the open Exchange folder.
        EXPECT_LE(open_fds() - before, 1);
        EXPECT_TRUE(scope.check(p("Exchange/f1999")).ok());
    }
    EXPECT_EQ(open_fds(), before);
}

TEST_F(FsScopeTest, AddingAndCheckingFromManyThreads) {
    FsScope scope;
    std::vector<std::thread> threads;
    // The thread number is captured by value, as the loop variable changes while the threads run;
    // the scope is shared by reference.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                const std::string file = p("f" + std::to_string(t) + "-" + std::to_string(i));
                scope.allow_file(file);
                // A thread must see its own grant at once, while the others are still adding
                // theirs to the same list.
                EXPECT_TRUE(scope.check(file).ok());
            }
        });
    // All threads must finish before the scope they share is destroyed.
    for (auto& th : threads) th.join();
    EXPECT_TRUE(scope.check(p("f3-49")).ok());
}

}  // namespace
}  // namespace morvex::framework
