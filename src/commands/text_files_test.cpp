/*
 * Checks the text file functions against real files in a temporary folder, comparing bytes on disk
 * and exact error texts. Files are prepared and inspected with put and slurp, which use binary
 * streams of their own, so a fault in the code under test cannot hide itself. The error prefix
 * matters in the failure tests: "mkdir" or "write" tells which step of write_text_file stopped.
 */
#include "commands/text_files.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "platform/linux/test_support.hpp"

namespace morvex::commands {
namespace {

namespace fs = std::filesystem;

class TextFiles : public testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("morvex-text-files-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override {
        // Gives the owner full access to the root folder again, without which its entries could
        // not be deleted. It does not reach into subfolders.
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(root_);
    }
    std::string at(const std::string& rel) const { return (root_ / rel).string(); }
    static void put(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        // The empty braces make a default iterator, which marks the end of the stream, so the
        // string takes everything from start to end.
        return {std::istreambuf_iterator<char>(in), {}};
    }
    fs::path root_;
};

TEST_F(TextFiles, ReadsBytesUnchanged) {
    // Cases a text-minded reader might alter: an empty file, a BOM, mixed line endings and
    // multi-byte characters.
    const std::string contents[] = {
        "",
        "\xEF\xBB\xBF"
        "starts with a BOM",
        "line one\r\nline two\n",
        "\xD0\xA8\xD0\xBA\xD0\xB0\xD1\x84",  // "Шкаф"
    };
    for (const auto& c : contents) {
        put(at("f.txt"), c);
        auto r = read_text_file(at("f.txt"));
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(*r, c);
    }
}

TEST_F(TextFiles, ReadFailuresNameThePathAsSent) {
    // Not valid UTF-8: D8 opens a two-byte sequence, but EA is not a continuation byte.
    put(at("cp1251.txt"), "\xD8\xEA\xE0\xF4");  // "Шкаф" in Windows-1251
    fs::create_directory(at("folder"));
    const std::string sent_dir = root_.string() + "//./";  // the path is echoed exactly as sent
    struct Case {
        std::string path;
        std::string cause;
    } cases[] = {
        {at("cp1251.txt"), "stream did not contain valid UTF-8"},
        {at("missing.txt"), "No such file or directory (os error 2)"},
        {sent_dir + "missing.txt", "No such file or directory (os error 2)"},
        {at("folder"), "Is a directory (os error 21)"},
    };
    for (const auto& c : cases) {
        auto r = read_text_file(c.path);
        ASSERT_FALSE(r.ok()) << c.path;
        EXPECT_EQ(r.error(), "read " + c.path + ": " + c.cause);
    }
}

TEST_F(TextFiles, WriteCreatesEveryMissingFolder) {
    const std::string path = at("exchange/input/zelk_17.js");
    ASSERT_TRUE(write_text_file(path, "script()").ok());
    EXPECT_EQ(slurp(path), "script()");
}

TEST_F(TextFiles, WriteReplacesTheWholeFile) {
    const std::string path = at("notes.txt");
    // Longer than what follows on purpose: overwriting without truncating would leave "shorth
    // longer earlier content".
    put(path, "a much longer earlier content");
    ASSERT_TRUE(write_text_file(path, "short").ok());
    EXPECT_EQ(slurp(path), "short");
    // Empty content must leave an empty file, neither the old text nor no file at all.
    ASSERT_TRUE(write_text_file(path, "").ok());
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(fs::file_size(path), 0u);
    const std::string exact =
        "\xEF\xBB\xBF"
        "crlf\r\nstays\r\n";
    ASSERT_TRUE(write_text_file(path, exact).ok());
    EXPECT_EQ(slurp(path), exact);
}

TEST_F(TextFiles, BareNameGoesToTheCurrentFolder) {
    const auto before = fs::current_path();
    // The current folder belongs to the whole process, so it is put back before the first
    // assertion that could leave the test. With a bare name the parent is "", and no folder is
    // created.
    fs::current_path(root_);
    auto s = write_text_file("bare.txt", "x");
    fs::current_path(before);
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_EQ(slurp(at("bare.txt")), "x");
}

TEST_F(TextFiles, FileInPlaceOfAFolderStopsBeforeWriting) {
    put(at("report"), "I am a file");
    auto s = write_text_file(at("report/a.txt"), "x");
    ASSERT_FALSE(s.ok());
    // The mkdir prefix shows that the call ended before the file was opened for writing.
    EXPECT_EQ(s.error(), "mkdir: File exists (os error 17)");
    EXPECT_EQ(slurp(at("report")), "I am a file");
}

TEST_F(TextFiles, WriteFailureNamesThePathAsSent) {
    fs::create_directory(at("folder"));
    // The trailing separator adds no component, so the parent is the root folder, which exists.
    // The mkdir step passes and the failure comes from the write.
    const std::string path = at("folder") + "/";
    auto s = write_text_file(path, "x");
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error(), "write " + path + ": Is a directory (os error 21)");
}

TEST_F(TextFiles, WriteIntoAFolderWithoutWritePermission) {
    if (::geteuid() == 0) GTEST_SKIP() << "root bypasses permission checks";
    fs::create_directory(at("locked"));
    // The folder exists, so the mkdir step has nothing to create; only creating the file inside it
    // needs the missing write permission.
    fs::permissions(at("locked"), fs::perms::owner_read | fs::perms::owner_exec);
    auto s = write_text_file(at("locked/a.txt"), "x");
    fs::permissions(at("locked"), fs::perms::owner_all);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error(), "write " + at("locked/a.txt") + ": Permission denied (os error 13)");
}

TEST_F(TextFiles, NulInThePathIsRefusedAndNothingIsWritten) {
    // The length is given because a string built from the bare literal would end at the NUL. A C
    // call given this path would see just a.txt, the name checked below.
    const std::string path = at("a.txt") + std::string("\0.js", 4);
    auto w = write_text_file(path, "x");
    ASSERT_FALSE(w.ok());
    EXPECT_EQ(w.error(), "write " + path + ": path contains a NUL character");
    EXPECT_FALSE(fs::exists(at("a.txt")));
    // Here the NUL lies in the parent part, so the mkdir step refuses the path before the write is
    // tried.
    const std::string in_folder = at("sub") + std::string("\0/../a.txt", 11);
    auto m = write_text_file(in_folder, "x");
    ASSERT_FALSE(m.ok());
    EXPECT_EQ(m.error(), "mkdir: path contains a NUL character");
    // Neither sub nor a.txt may have appeared.
    EXPECT_TRUE(fs::is_empty(root_));
    // With a real a.txt in place, a path cut at the NUL would read successfully, so the refusal
    // shows it is not cut.
    put(at("a.txt"), "real");
    auto r = read_text_file(path);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "read " + path + ": path contains a NUL character");
}

TEST_F(TextFiles, FifoIsRefusedAtOnce) {
    platform::FifoGuard guard(at("pipe.js"));
    auto r = read_text_file(at("pipe.js"));
    auto w = write_text_file(at("pipe.js"), "x");
    // Opening a FIFO normally waits for its other end, so both calls have to refuse it without
    // blocking.
    EXPECT_FALSE(guard.fired()) << "a command waited on the FIFO";
    ASSERT_FALSE(r.ok());
    ASSERT_FALSE(w.ok());
    EXPECT_EQ(r.error(), "read " + at("pipe.js") + ": not a regular file");
    EXPECT_EQ(w.error(), "write " + at("pipe.js") + ": not a regular file");
}

// An empty parent and none are different results: "" means a bare name in the current folder, none
// means there is no last component to remove. Repeated separators count as one, as in "a//b.txt",
// and a trailing one is ignored, so "a/b/" also gives "a".
TEST(ParentFolder, IsEverythingBeforeTheLastComponent) {
    struct Case {
        std::string path;
        std::optional<std::string> parent;
    } cases[] = {
        {"", std::nullopt},    {"/", std::nullopt}, {"notes.txt", ""},
        {"a/b.txt", "a"},      {"a//b.txt", "a"},   {"a/b/", "a"},
        {"/x.txt", "/"},       {"//x.txt", "/"},    {"/ex/input/zelk_1.js", "/ex/input"},
        {"dir\\file.txt", ""},  // a backslash is an ordinary character here
    };
    for (const auto& c : cases) EXPECT_EQ(parent_folder(c.path), c.parent) << c.path;
}

}  // namespace
}  // namespace morvex::commands
