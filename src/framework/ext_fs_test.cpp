// The file-system extension against links, NULs and FIFOs in and around a granted folder.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "framework/extensions.hpp"
#include "json/json.hpp"
#include "platform/linux/test_support.hpp"

namespace morvex::framework {
namespace {

namespace fs = std::filesystem;
using platform::slurp;

// The defaults stand for a refusal with no text, so a call that was never answered cannot pass for
// a success.
struct Answer {
    bool ok = false;
    std::string json;  // the reply, or the rejection as a JSON string
};

// A granted folder "granted" (everything below it) beside a folder "outside".
class FsExtensionTest : public testing::Test {
  protected:
    // Both folders share one temporary parent, so "../outside" leads from one to the other. Only
    // the first is granted, which makes every file in the second a test of the boundary.
    void SetUp() override {
        fs::create_directories(granted());
        fs::create_directories(outside());
        std::ofstream(granted() / "in.txt") << "in";
        std::ofstream(outside() / "secret.txt") << "secret";
        scope_.allow_directory(granted(), true);
    }
    fs::path granted() const { return dir_.path() / "granted"; }
    fs::path outside() const { return dir_.path() / "outside"; }

    Answer call(const std::string& command, const std::string& path) {
        CommandRequest req;
        req.name = "plugin:fs|" + command;
        req.payload.data = json::Value{{"path", path}};
        return run(command, req);
    }
    // The extension percent-decodes this header, so a test can place a NUL in the path by writing
    // %00.
    Answer write(const std::string& header, const std::string& bytes) {
        CommandRequest req;
        req.name = "plugin:fs|write_file";
        req.headers["path"] = header;
        req.payload.data = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
        return run("write_file", req);
    }
    // The responder writes into a local variable, so this works only because the file-system
    // commands answer before handle returns. The EXPECT_TRUE also catches a command name that the
    // extension does not recognise.
    Answer run(const std::string& command, CommandRequest& req) {
        Answer a;
        req.responder = Responder([&a](bool ok, std::string text) {
            a.ok = ok;
            a.json = std::move(text);
        });
        EXPECT_TRUE(ext_->handle(command, req));
        return a;
    }
    // Uses the program's own JSON writer, so expected texts are escaped just as the replies are.
    static std::string quoted(const std::string& s) { return json::write(json::Reply(s)); }

    // Members are destroyed in reverse order: the extension goes first, then the scope, authority,
    // events and host it was given, and the temporary folder last.
    platform::TempDir dir_;
    WindowlessHost host_{"no window", "no"};
    EventBus events_{host_};
    PermissionAuthority authority_{CapabilitySet{}, {}};
    FsScope scope_;
    std::shared_ptr<Extension> ext_ = make_fs_extension(ExtensionEnv{host_, events_, authority_, scope_});
};

TEST_F(FsExtensionTest, LinkInsideTheGrantCannotLeadAWriteOrReadOut) {
    // The target does not exist yet, so a write that followed the link would create it outside,
    // and the later exists check would find it.
    fs::create_symlink(outside() / "new.txt", granted() / "dangling");
    fs::create_symlink("../outside/secret.txt", granted() / "rel-out");
    const std::string dangling = (granted() / "dangling").string();
    Answer w = write(dangling, "planted");
    EXPECT_FALSE(w.ok);
    EXPECT_EQ(w.json, quoted("forbidden path: " + dangling));
    EXPECT_FALSE(fs::exists(outside() / "new.txt"));

    // For a link leading out, exists must refuse rather than answer false or true, since either
    // answer would tell the page something about the outside.
    for (const char* command : {"read_text_file", "read_file", "exists"}) {
        Answer r = call(command, (granted() / "rel-out").string());
        EXPECT_FALSE(r.ok) << command;
        EXPECT_EQ(r.json, quoted("forbidden path: " + (granted() / "rel-out").string())) << command;
    }
    // Reading an ordinary file shows that the refusals above come from the links and not from a
    // grant that fails for everything.
    Answer inside = call("read_text_file", (granted() / "in.txt").string());
    EXPECT_TRUE(inside.ok);
    EXPECT_EQ(inside.json, quoted("in"));
}

TEST_F(FsExtensionTest, NulInTheWrittenPathIsRefused) {
    // Cut at the NUL this names a file outside; read whole it lies inside the grant.
    const std::string header = (outside() / "evil.txt").string() + "%00/../../granted/y";
    Answer w = write(header, "planted");
    EXPECT_FALSE(w.ok);
    EXPECT_EQ(w.json, quoted("path contains a NUL character"));
    EXPECT_FALSE(fs::exists(outside() / "evil.txt"));
    EXPECT_FALSE(fs::exists(granted() / "y"));
    // The explicit length of 4 keeps the leading NUL. Built from the literal alone the suffix
    // would be empty, and the plain in.txt would be read successfully.
    Answer r = call("read_text_file", (granted() / "in.txt").string() + std::string("\0.js", 4));
    EXPECT_EQ(r.json, quoted("path contains a NUL character"));
}

TEST_F(FsExtensionTest, FifoInTheGrantIsRefusedWithoutWaiting) {
    // Opening a FIFO for reading normally blocks until a writer appears. The extension opens files
    // with O_NONBLOCK and then refuses what is not a regular file, so neither command may hang
    // here.
    platform::FifoGuard guard(granted() / "status.json");
    Answer r = call("read_text_file", (granted() / "status.json").string());
    Answer w = write((granted() / "status.json").string(), "x");
    EXPECT_FALSE(guard.fired()) << "a command waited on the FIFO";
    EXPECT_EQ(r.json, quoted("not a regular file"));
    EXPECT_EQ(w.json, quoted("not a regular file"));
}

TEST_F(FsExtensionTest, FoldersAreMadeAndListedInsideTheGrantOnly) {
    fs::create_directory_symlink(outside(), granted() / "out");
    Answer made = call("mkdir", (granted() / "a").string());
    EXPECT_TRUE(made.ok) << made.json;
    EXPECT_TRUE(fs::is_directory(granted() / "a"));
    // An option of another type is no option, not a fault.
    CommandRequest odd;
    odd.name = "plugin:fs|mkdir";
    // The text "yes" is not equal to true, so only a single folder is attempted; its parent "c" is
    // missing and the command fails. Had the text counted as true, both "c" and "d" would have
    // been made.
    odd.payload.data = json::Value{{"path", (granted() / "c" / "d").string()}, {"options", {{"recursive", "yes"}}}};
    EXPECT_FALSE(run("mkdir", odd).ok);
    // The parent "out" is opened beneath the grant before anything is made, so the link is refused
    // there. The disk is checked too, as the answer alone would not prove that nothing was
    // created.
    Answer escaped = call("mkdir", (granted() / "out" / "b").string());
    EXPECT_FALSE(escaped.ok);
    EXPECT_FALSE(fs::exists(outside() / "b"));

    Answer list = call("read_dir", granted().string());
    ASSERT_TRUE(list.ok) << list.json;
    auto entries = json::parse(list.json);
    ASSERT_TRUE(entries.ok());
    // Without this flag a listing that left the link out would pass, because the checks in the
    // loop would never run.
    bool saw_link = false;
    for (const auto& e : *entries)
        if (e["name"] == "out") {
            saw_link = true;
            EXPECT_EQ(e["isSymlink"], true);
            EXPECT_EQ(e["isDirectory"], false);  // what lies outside is not described
        }
    EXPECT_TRUE(saw_link);
}

// A link and a folder swapped while the page reads: the read gets what lies inside the
// grant or a refusal, never the file outside.
TEST_F(FsExtensionTest, LinksSwappedDuringReadsNeverLeakWhatLiesOutside) {
    // The two f.txt files differ only in content, so the text read from "/d/f.txt" tells which
    // side of the grant was reached. The links "sw" and "sw-out" set up the same test for the last
    // part of a path.
    fs::create_directories(granted() / "d");
    std::ofstream(granted() / "d" / "f.txt") << "in";
    fs::create_directories(outside() / "d");
    std::ofstream(outside() / "d" / "f.txt") << "secret";
    fs::create_directory_symlink(outside() / "d", granted() / "d-out");
    fs::create_symlink("in.txt", granted() / "sw");
    fs::create_symlink(outside() / "secret.txt", granted() / "sw-out");
    const std::string g = granted().string();

    std::atomic<bool> stop{false};
    // RENAME_EXCHANGE swaps two names in one step, so neither is ever missing and each read meets
    // either the inner item or the link out.
    std::thread swapper([&] {
        while (!stop) {
            ::renameat2(AT_FDCWD, (g + "/d").c_str(), AT_FDCWD, (g + "/d-out").c_str(), RENAME_EXCHANGE);
            ::renameat2(AT_FDCWD, (g + "/sw").c_str(), AT_FDCWD, (g + "/sw-out").c_str(), RENAME_EXCHANGE);
        }
    });
    // The loop makes 20000 x 2 = 40000 reads. Refusals are expected and not counted; requiring
    // some successes keeps the test from passing when every read is refused.
    int leaks = 0, reads = 0;
    for (int i = 0; i < 20000; ++i) {
        for (const char* rel : {"/d/f.txt", "/sw"}) {
            Answer r = call("read_text_file", g + rel);
            if (r.ok) ++reads;
            if (r.json == quoted("secret")) ++leaks;
        }
    }
    // The flag must be set before join, or the thread would loop forever, and the join must come
    // before the fixture removes the folders being swapped.
    stop = true;
    swapper.join();
    EXPECT_EQ(leaks, 0);
    EXPECT_GT(reads, 0);
}

TEST_F(FsExtensionTest, ReadFileGivesTheBytesAsNumbersOrInBase64) {
    struct Case {
        std::string bytes;
        std::string numbers;
        std::string base64;
    };
    // The cases cover each padding length: one byte ends in "==", two in "=", three in none. They
    // also tell the standard alphabet from the URL one: 0xff splits into 111111 and 110000, which
    // is 63 and 48, or "/w". The explicit length 3 keeps the leading NUL.
    const std::vector<Case> cases = {
        {"", "[]", ""},
        {"\xff", "[255]", "/w=="},
        {"\xfb\xef", "[251,239]", "++8="},
        {std::string("\0\x10\x83", 3), "[0,16,131]", "ABCD"},
        {"Панель", "[208,159,208,176,208,189,208,181,208,187,209,140]", "0J/QsNC90LXQu9GM"},
    };
    for (const auto& c : cases) {
        const fs::path file = granted() / "bytes.bin";
        // One file serves every case, so it is truncated each time to keep bytes of an earlier
        // case out of the next.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
        EXPECT_EQ(call("read_file", file.string()).json, c.numbers);
        CommandRequest req;
        req.name = "plugin:fs|read_file";
        req.payload.data = json::Value{{"path", file.string()}, {"options", json::Value{{"encoding", "base64"}}}};
        Answer a = run("read_file", req);
        EXPECT_TRUE(a.ok);
        EXPECT_EQ(a.json, quoted(c.base64)) << c.numbers;
    }
    // Another encoding, or one that is not text, leaves the numbers.
    for (const json::Value& encoding : {json::Value("utf8"), json::Value(64)}) {
        CommandRequest req;
        req.name = "plugin:fs|read_file";
        req.payload.data =
            json::Value{{"path", (granted() / "in.txt").string()}, {"options", json::Value{{"encoding", encoding}}}};
        // The letters "in" are bytes 105 and 110. An unknown encoding is not an error: the reply
        // falls back to the array.
        EXPECT_EQ(run("read_file", req).json, "[105,110]");
    }
}

}  // namespace
}  // namespace morvex::framework
