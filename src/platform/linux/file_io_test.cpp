/*
 * Checks the file helpers against a real Linux filesystem: UTF-8 validation, folder creation,
 * whole-file reads and writes, and opening paths beneath a folder held as a descriptor. Tests that
 * write do so in a temporary folder. Several compare error texts exactly, so the wording of an
 * error is part of what they pin down. The Beneath fixture sends one table through both
 * open_beneath and open_beneath_walk, which must agree on everything except a link that stays
 * inside the folder.
 */
#include "platform/file_io.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux/test_support.hpp"

namespace morvex::platform {
namespace {

namespace fs = std::filesystem;

// The rows sit on the edges of the encoding: F4 8F BF BF is the last code point and F4 90 80 80
// the one after it, while ED A0 80 would decode to U+D800. A hex escape runs on for as long as hex
// digits follow, so the text after the BOM must not begin with a letter from a to f.
TEST(Utf8, AcceptsOnlyWellFormedScalarValues) {
    struct Case {
        std::string bytes;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain ascii", true},
        {"\xEF\xBB\xBFwith bom", true},
        {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", true},  // "Привет"
        {"\xF0\x9F\x98\x80", true},                                  // U+1F600
        {"\xF4\x8F\xBF\xBF", true},                                  // U+10FFFF
        {"\xCF\xF0\xE8\xE2\xE5\xF2", false},                         // "Привет" in Windows-1251
        {"\xC0\xAF", false},                                         // overlong "/"
        {"\xE0\x80\xAF", false},                                     // overlong, three bytes
        {"\xED\xA0\x80", false},                                     // a surrogate
        {"\xF4\x90\x80\x80", false},                                 // above U+10FFFF
        {"\xE2\x82", false},                                         // cut short at the end
        {"\x80", false},                                             // lone continuation byte
        {"\xFF", false},
    };
    // PrintToString escapes the raw bytes, so a failing row with broken UTF-8 still prints
    // readably.
    for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
}

// The folder name carries the process id, which keeps test processes running at the same time out
// of each other's tree.
class CreateDirAll : public testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("morvex-file-io-" + std::to_string(::getpid()));
        // A run that died may have left a folder under a reused process id; an old "a" or "file"
        // in it would change what the tests see.
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }
    // Joins without normalising, so the doubled and trailing slashes of "a/b//c/" reach
    // create_dir_all as written.
    std::string at(const std::string& rel) const { return (root_ / rel).string(); }
    fs::path root_;
};

TEST_F(CreateDirAll, MakesTheWholeChainAndAcceptsExistingFolders) {
    ASSERT_TRUE(create_dir_all(at("a/b//c/")).ok());
    EXPECT_TRUE(fs::is_directory(at("a/b/c")));
    EXPECT_TRUE(create_dir_all(at("a/b/c")).ok());
    // Neither the empty path nor "/" leaves anything to make, and both must count as success.
    EXPECT_TRUE(create_dir_all("").ok());
    EXPECT_TRUE(create_dir_all("/").ok());
}

TEST_F(CreateDirAll, AFileInTheWayGivesTheAlreadyExistsError) {
    std::ofstream(at("file")) << "x";
    // The file stands as the last component, then one level and two levels above it. A plain mkdir
    // below a file fails with ENOTDIR, yet every depth must report EEXIST, which is 17.
    for (const char* rel : {"file", "file/sub", "file/sub/deeper"}) {
        auto s = create_dir_all(at(rel));
        ASSERT_FALSE(s.ok()) << rel;
        EXPECT_EQ(s.error(), "File exists (os error 17)") << rel;
    }
}

TEST(WriteFile, CreatesWithTheModeAskedForAndTruncates) {
    TempDir dir;
    const std::string path = (dir.path() / "entry").string();
    // The mask belongs to the whole process. With 022 the mode 0640 loses no bits, whereas a
    // stricter mask inherited from the shell, such as 077, would turn it into 0600.
    const mode_t saved_mask = ::umask(022);
    const Status first = write_file(path, "the longer text", 0640);
    const Status second = write_file(path, "short");  // an existing file keeps its mode
    ::umask(saved_mask);
    // Checked only after the mask is restored, because a failed ASSERT returns at once and would
    // leave 022 set for later tests.
    ASSERT_TRUE(first.ok()) << first.error();
    ASSERT_TRUE(second.ok()) << second.error();
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // st_mode also holds the file type, so only the permission bits are compared.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // Without truncation the five new bytes would lie over the old ones and give "shortonger
    // text".
    EXPECT_EQ(*read_file(path), "short");
}

TEST(WriteFile, ReplacesTheFileALinkLeadsToAndLeavesNothingBeside) {
    TempDir dir;
    const fs::path d = dir.path();
    std::ofstream(d / "target.js") << "old";
    // A relative target is resolved from the link's own folder, not from the working directory;
    // the next link is absolute and its target does not exist yet.
    fs::create_symlink("target.js", d / "link.js");
    fs::create_symlink(d / "made.js", d / "dangling.js");
    const std::string longest(255, 'n');  // the system's longest name: the temporary one is shorter
    for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
             {"link.js", "through the link"}, {"dangling.js", "made"}, {longest, "long"}}) {
        const Status s = write_file((d / name).string(), text);
        ASSERT_TRUE(s.ok()) << name << ": " << s.error();
        EXPECT_EQ(slurp(d / name), text) << name;
    }
    // Renaming a new file onto the link's own name would give the right text but destroy the link.
    // These checks require that the link survives and that its target received the text.
    EXPECT_TRUE(fs::is_symlink(d / "link.js"));
    EXPECT_EQ(slurp(d / "target.js"), "through the link");
    EXPECT_EQ(slurp(d / "made.js"), "made");
    // The listing must match exactly, so a temporary file left behind would show up as a sixth
    // name.
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(d)) names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"target.js", "link.js", "dangling.js", "made.js", longest}));
}

TEST(NulInPath, IsRefusedBeforeTheSystemSeesACutName) {
    TempDir dir;
    const std::string cut = (dir.path() / "a.txt").string();
    // The length 4 is needed: built from the bare literal, the string would end at the NUL and
    // path would equal cut. A C string call given this path would see only a.txt.
    const std::string path = cut + std::string("\0.js", 4);
    struct Case {
        const char* what;
        // The lambdas hold path by reference, so they are valid only inside this test.
        std::function<std::string()> run;  // the error text, "" on success
    } cases[] = {
        {"write",
         [&] {
             auto s = write_file(path, "x");
             return s ? std::string() : s.error();
         }},
        {"read",
         [&] {
             auto r = read_file(path);
             return r ? std::string() : r.error();
         }},
        {"mkdir",
         [&] {
             auto s = create_dir_all(path);
             return s ? std::string() : s.error();
         }},
        {"remove",
         [&] {
             auto s = remove_file(path);
             return s ? std::string() : s.error();
         }},
    };
    // The file under the cut name exists beforehand, so a read or remove that got through would
    // succeed, and a write would replace "kept".
    std::ofstream(cut) << "kept";
    for (const Case& c : cases) EXPECT_EQ(c.run(), kNulInPath) << c.what;
    // The answer must be no even though a.txt, the name up to the NUL, does exist.
    EXPECT_FALSE(path_exists(path));
    EXPECT_EQ(slurp(cut), "kept");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(NotARegularFile, FifoIsRefusedWithoutWaitingForItsOtherEnd) {
    TempDir dir;
    const fs::path fifo = dir.path() / "status.json";
    {
        FifoGuard guard(fifo);
        auto r = read_file(fifo.string());
        EXPECT_FALSE(guard.fired()) << "the read waited on the FIFO";
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), kNotRegularFile);
    }
    // Takes the first FIFO away so that the second guard starts with the path free.
    fs::remove(fifo);
    {
        FifoGuard guard(fifo);
        auto w = write_file(fifo.string(), "x");
        EXPECT_FALSE(guard.fired()) << "the write waited on the FIFO";
        ASSERT_FALSE(w.ok());
        EXPECT_EQ(w.error(), kNotRegularFile);
    }
    // A FIFO that has a reader is refused all the same, and nothing is written into it.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    // With O_NONBLOCK, opening the read end returns at once even though no writer exists.
    ASSERT_GE(reader, 0);
    // Without a reader, a non-blocking open for writing fails by itself with ENXIO. With one it
    // would succeed, so here the refusal has to come from the file type.
    auto w = write_file(fifo.string(), "x");
    ASSERT_FALSE(w.ok());
    EXPECT_EQ(w.error(), kNotRegularFile);
    char c;
    // Zero means no writer is connected and -1 that nothing is waiting; 1 would mean that the "x"
    // got into the FIFO.
    EXPECT_LE(::read(reader, &c, 1), 0);
    ::close(reader);
    // This device never reaches an end of file, so a read that went on until the end would not
    // return.
    auto dev = read_file("/dev/zero");
    ASSERT_FALSE(dev.ok());
    EXPECT_EQ(dev.error(), kNotRegularFile);
    // A folder is not a regular file either, but it keeps the system's own error text instead of
    // kNotRegularFile.
    EXPECT_EQ(read_file(dir.str()).error(), "Is a directory (os error 21)");
}

// A granted folder with a file, a subfolder and links that lead in and out of it.
class Beneath : public testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(root() / "sub");
        fs::create_directories(outside());
        std::ofstream(root() / "in.txt") << "in";
        std::ofstream(root() / "sub" / "deep.txt") << "deep";
        std::ofstream(outside() / "secret.txt") << "secret";
        fs::create_symlink(outside() / "secret.txt", root() / "abs-out");
        fs::create_symlink("../outside/secret.txt", root() / "rel-out");
        fs::create_directory_symlink(outside(), root() / "dir-out");
        fs::create_symlink(outside() / "new.txt", root() / "dangling-out");
        fs::create_symlink("in.txt", root() / "rel-in");
        // An O_PATH descriptor serves only as the starting point for lookups and cannot itself be
        // read or listed.
        root_fd_ = ::open(root().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(root_fd_, 0);
    }
    void TearDown() override { ::close(root_fd_); }
    fs::path root() const { return dir_.path() / "granted"; }
    fs::path outside() const { return dir_.path() / "outside"; }

    // What opening `rel` gives: the file's text, or the errno name of the failure.
    std::string open_read(bool walk, const std::string& rel, int flags = O_RDONLY) {
        const int fd = walk ? open_beneath_walk(root_fd_, rel, flags, 0644) : open_beneath(root_fd_, rel, flags, 0644);
        // EXDEV gets its short name because strerror would describe it as a cross-device link,
        // which is not what it means here.
        if (fd < 0) return errno == EXDEV ? "EXDEV" : strerror(errno);
        // A descriptor from O_PATH, or from the write-only creating rows, cannot be read, so for
        // these only the fact that it opened is reported.
        if (flags & (O_CREAT | O_PATH)) {
            ::close(fd);
            return flags & O_CREAT ? "created" : "opened";
        }
        auto r = read_open_file(fd);
        ::close(fd);
        return r ? *r : r.error();
    }

    TempDir dir_;
    int root_fd_ = -1;
};

TEST_F(Beneath, LinksAndDotDotDoNotLeadOut) {
    struct Case {
        std::string rel;
        int flags;
        const char* with_openat2;
        const char* with_walk;  // the fallback refuses every link
    } cases[] = {
        {"in.txt", O_RDONLY, "in", "in"},
        {"sub/deep.txt", O_RDONLY, "deep", "deep"},
        {"./sub//deep.txt", O_RDONLY, "deep", "deep"},
        {"rel-in", O_RDONLY, "in", "EXDEV"},
        {"abs-out", O_RDONLY, "EXDEV", "EXDEV"},
        {"rel-out", O_RDONLY, "EXDEV", "EXDEV"},
        {"dir-out/secret.txt", O_RDONLY, "EXDEV", "EXDEV"},
        {"../outside/secret.txt", O_RDONLY, "EXDEV", "EXDEV"},
        {"sub/../../outside/secret.txt", O_RDONLY, "EXDEV", "EXDEV"},
        {"dangling-out", O_WRONLY | O_CREAT, "EXDEV", "EXDEV"},
        {"dir-out/new.txt", O_WRONLY | O_CREAT, "EXDEV", "EXDEV"},
        {"sub/new.txt", O_WRONLY | O_CREAT, "created", "created"},
        {"missing.txt", O_RDONLY, "No such file or directory", "No such file or directory"},
        {"abs-out", O_PATH, "EXDEV", "EXDEV"},
        {"sub", O_PATH, "opened", "opened"},
    };
    // Both passes share one tree. The first creates sub/new.txt and the second opens the existing
    // file, which still reports "created" because O_CREAT without O_EXCL accepts it.
    for (bool walk : {false, true})
        for (const Case& c : cases)
            EXPECT_EQ(open_read(walk, c.rel, c.flags), walk ? c.with_walk : c.with_openat2)
                << c.rel << (walk ? " (walk)" : "");
    // Both the dangling link and dir-out/new.txt lead to this one file, so a single check covers
    // both creating rows.
    EXPECT_FALSE(fs::exists(outside() / "new.txt"));
}

}  // namespace
}  // namespace morvex::platform
