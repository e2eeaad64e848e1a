// Files that Bazis or the user will read are whole or absent: a full disk or a kill during the
// write never leaves a part of one under its name, and an earlier good file survives both.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bazis/exchange.hpp"
#include "commands/text_files.hpp"
#include "framework/extensions.hpp"
#include "json/json.hpp"
#include "platform/linux/test_support.hpp"

namespace morvex::commands {
namespace {

namespace fs = std::filesystem;
using platform::slurp;
using platform::TempDir;

// One way such a file is written: the chat's script into the exchange folder, the exchange's
// input.json, an export through the file-system extension.
struct Writer {
    const char* what;
    std::string rel;  // the file, below the folder the test gives
    // Writes `text` (letters only) to `file`: "" on success, else the failure the page receives.
    std::string (*write)(const fs::path& file, const std::string& text);
    // The file's bytes after `text` was written whole.
    std::string (*whole)(const std::string& text);
    // The failure text for a write that failed with `cause`.
    std::string (*failure)(const fs::path& file, const std::string& cause);
};

std::string as_is(const std::string& text) { return text; }

std::string export_through_fs(const fs::path& file, const std::string& text) {
    framework::WindowlessHost host;
    framework::EventBus events(host);
    framework::PermissionAuthority authority(framework::CapabilitySet{}, {});
    framework::FsScope scope;
    scope.allow_file(file);  // as the save dialog does for the file the user chose
    auto ext = framework::make_fs_extension(framework::ExtensionEnv{host, events, authority, scope});
    framework::CommandRequest req;
    req.name = "plugin:fs|write_file";
    req.headers["path"] = file.string();
    req.payload.data = std::vector<std::uint8_t>(text.begin(), text.end());
    std::optional<std::string> failure;
    req.responder = framework::Responder(
        [&](bool ok, std::string reply) { failure = ok ? "" : json::parse(reply)->get<std::string>(); });
    EXPECT_TRUE(ext->handle("write_file", req));
    return failure.value_or("unanswered");
}

const Writer kWriters[] = {
    {"script", "exchange/input/zelk_17.js",
     [](const fs::path& file, const std::string& text) {
         auto s = write_text_file(file.string(), text);
         return s ? std::string() : s.error();
     },
     &as_is, [](const fs::path& file, const std::string& cause) { return "write " + file.string() + ": " + cause; }},
    {"input.json", "exchange/input.json",
     [](const fs::path& file, const std::string& text) {
         auto r = bazis::bazis_write_input(file.parent_path().string(), json::Value(text));
         return r ? std::string() : r.error();
     },
     [](const std::string& text) { return "\"" + text + "\""; },
     [](const fs::path&, const std::string& cause) { return "write: " + cause; }},
    {"export", "exports/smeta.csv", &export_through_fs, &as_is,
     [](const fs::path&, const std::string& cause) { return cause; }},
};

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

// A folder whose file system holds only `bytes`: a tmpfs of that size in a mount namespace of
// this process's own, where the system allows it; otherwise the process may not write files past
// that size. `cause` is the failure a write beyond it gets.
class SmallDisk {
  public:
    SmallDisk(const fs::path& at, std::size_t bytes) : at_(at) {
        fs::create_directories(at_);
        const std::string size = "size=" + std::to_string(bytes);
        if (::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
            ::mount("tmpfs", at_.c_str(), "tmpfs", 0, size.c_str()) == 0) {
            mounted_ = true;
            cause = "No space left on device (os error 28)";
            return;
        }
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit small = saved_;
        small.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &small);
        ::signal(SIGXFSZ, SIG_IGN);
        cause = "File too large (os error 27)";
    }
    ~SmallDisk() {
        if (mounted_)
            ::umount2(at_.c_str(), MNT_DETACH);
        else
            ::setrlimit(RLIMIT_FSIZE, &saved_);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    std::string cause;

  private:
    fs::path at_;
    bool mounted_ = false;
    rlimit saved_{};
};

TEST(WholeFiles, AFullDiskLeavesNothingUnderTheNameAndTheEarlierFileWhole) {
    TempDir dir;
    SmallDisk disk(dir.path() / "disk", 256 * 1024);
    const std::string big(1024 * 1024, 'x');
    for (const Writer& w : kWriters) {
        const fs::path file = dir.path() / "disk" / w.what / w.rel;
        fs::create_directories(file.parent_path());

        EXPECT_EQ(w.write(file, big), w.failure(file, disk.cause)) << w.what;
        EXPECT_FALSE(fs::exists(file)) << w.what;
        EXPECT_EQ(names_in(file.parent_path()), std::set<std::string>{}) << w.what << ": nothing left behind";

        ASSERT_EQ(w.write(file, "good"), "") << w.what;
        EXPECT_EQ(w.write(file, big), w.failure(file, disk.cause)) << w.what;
        const std::string kept = slurp(file);
        EXPECT_TRUE(kept == w.whole("good")) << w.what << ": the name holds " << kept.size() << " bytes";
        EXPECT_EQ(names_in(file.parent_path()), std::set<std::string>{file.filename().string()}) << w.what;
        fs::remove(file);
    }
}

// Whether the write of `file` is under way: its name holds 4 KiB or more but less than `full`
// bytes, or another file of 4 KiB or more is beside it.
bool write_under_way(const fs::path& file, std::uintmax_t full) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(file.parent_path(), ec)) {
        const auto size = fs::file_size(e.path(), ec);
        if (ec || size < 4096) continue;
        if (e.path().filename() != file.filename() || size < full) return true;
    }
    return false;
}

// Kills a child writing `big` with `w` as soon as the write is seen under way, and answers
// whether it was (a child may also finish first); the name must then be absent or whole.
bool kill_during_write(const Writer& w, const fs::path& file, const std::string& big, bool earlier,
                       const std::string& what) {
    const pid_t child = ::fork();
    if (child < 0) {
        ADD_FAILURE() << "fork failed";
        return false;
    }
    if (child == 0) {
        w.write(file, big);
        ::_exit(0);
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool caught = false, ended = false;
    while (!(caught = write_under_way(file, w.whole(big).size())) && std::chrono::steady_clock::now() < end) {
        if (::waitpid(child, nullptr, WNOHANG) == child) {
            ended = true;
            break;
        }
        std::this_thread::yield();
    }
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    if (earlier || fs::exists(file)) {
        const std::string now = slurp(file);
        EXPECT_TRUE(now == w.whole(big) || (earlier && now == w.whole("good")))
            << what << ": the name holds " << now.size() << " bytes";
    }
    return caught;
}

TEST(WholeFiles, AKillDuringALargeWriteLeavesTheNameAbsentOrWhole) {
    TempDir dir;
    const std::string big(96 * 1024 * 1024, 'y');
    std::string unseen;
    for (const Writer& w : kWriters) {
        for (bool earlier : {false, true}) {
            const std::string what = std::string(w.what) + (earlier ? " over an earlier file" : "");
            const fs::path file = dir.path() / what / w.rel;
            // A write that ends before it is seen proves nothing about a kill: it is tried again.
            bool caught = false;
            for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
                fs::remove_all(dir.path() / what);
                fs::create_directories(file.parent_path());
                if (earlier) ASSERT_EQ(w.write(file, "good"), "") << what;
                caught = kill_during_write(w, file, big, earlier, what);
            }
            if (!caught) unseen += " " + what + ";";
        }
    }
    // A write that always ended before it was seen was never killed: nothing was shown either way.
    if (!unseen.empty()) GTEST_SKIP() << "never seen under way, so never killed:" << unseen;
}

}  // namespace
}  // namespace morvex::commands
