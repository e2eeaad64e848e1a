/*
 * Exercises the instance lock, the hand-over socket and the choice of folder with real files in
 * temporary folders. One process plays both sides: a claim on the test's thread becomes the first
 * instance, while a second thread claims the same folder and hands over. The inbox stands between
 * them, keeping what the listener delivers and the callbacks that release the waiting launch. Some
 * tests take the lock or bind the socket by hand to hold a moment that a real start passes through
 * quickly.
 */
#include "platform/single_instance.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "platform/linux/test_support.hpp"

namespace morvex::platform {
namespace {

namespace fs = std::filesystem;
using Outcome = InstanceClaim::Outcome;

constexpr char kId[] = "com.quorrinvel.zelk";

// A literal's bytes, NULs included.
template <std::size_t N>
std::string bytes(const char (&s)[N]) {
    // N counts the literal's own terminator, which is dropped; a NUL written out in the text
    // stays, so bytes("\0") is one byte long.
    return std::string(s, N - 1);
}

// A runtime folder of its own, and where the listener's socket goes in it.
struct RuntimeDir : TempDir {
    // Must match the name claim_instance builds from the folder and the identifier.
    std::string socket() const { return str() + "/" + kId + "-sim"; }
};

// Collects the hand-overs the listener passes on, with their completion callbacks.
struct Inbox {
    std::mutex m;
    std::condition_variable cv;
    std::vector<HandOver> received;
    std::vector<HandOverDone> pending;

    // Runs on the listener's thread, hence the lock. The callbacks are kept uncalled, so the
    // sending launch stays blocked until the test calls or drops them.
    HandOverHandler handler() {
        return [this](HandOver h, HandOverDone done) {
            std::lock_guard lock(m);
            received.push_back(std::move(h));
            pending.push_back(std::move(done));
            cv.notify_all();
        };
    }
    // Counts all hand-overs so far, so one that arrived before the call is not missed. There is no
    // time limit.
    void wait_for(std::size_t count) {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return received.size() >= count; });
    }
};

TEST(HandOverText, IsSplitAtEveryBar) {
    EXPECT_EQ(hand_over_text({"/home/u", {"/usr/bin/morvex", "zelk://auth?token=a"}}),
              bytes("/home/u|/usr/bin/morvex|zelk://auth?token=a\0"));
    // An invalid byte such as FF comes out as the three bytes of U+FFFD. A lone NUL leaves empty
    // text, whose single piece is the folder, so there are no arguments.
    struct Case {
        std::string data;
        std::string cwd;
        std::vector<std::string> args;
    } cases[] = {
        {bytes("/w|prog|zelk://x\0"), "/w", {"prog", "zelk://x"}},
        {"/w|prog", "/w", {"prog"}},                                // no NUL: all of it
        {bytes("/w|prog\0|ignored"), "/w", {"prog"}},               // up to the first NUL
        {bytes("|prog|\0"), "", {"prog", ""}},                      // empty folder, empty argument
        {bytes("/w|prog|a|b|c\0"), "/w", {"prog", "a", "b", "c"}},  // "a|b|c" arrives as three
        {bytes("/w|\xFF\0"), "/w", {"\xEF\xBF\xBD"}},
        {bytes("\0"), "", {}},
    };
    for (const auto& c : cases) {
        HandOver h = read_hand_over(c.data);
        EXPECT_EQ(h.cwd, c.cwd) << c.data;
        EXPECT_EQ(h.args, c.args) << c.data;
    }
}

TEST(HandOverText, CarriesTheWorkingFolderOnlyAsUtf8) {
    TempDir dir;
    const fs::path plain = fs::path(dir.str()) / "\xD0\xBF\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0";  // папка
    const fs::path legacy = fs::path(dir.str()) / "\xEF\xE0\xEF";                             // cp1251 bytes
    fs::create_directories(plain);
    fs::create_directories(legacy);
    // The working folder belongs to the whole process, so it is put back before the temporary
    // folder is removed.
    const fs::path saved = fs::current_path();
    fs::current_path(plain);
    const std::string in_plain = current_dir_for_hand_over();
    fs::current_path(legacy);
    // EF opens a three-byte UTF-8 sequence that E0 cannot continue, so the clean-up changes the
    // path and the result is empty.
    const std::string in_legacy = current_dir_for_hand_over();
    fs::current_path(saved);
    EXPECT_EQ(in_plain, plain.string());
    EXPECT_EQ(in_legacy, "");
}

// The launch thread notes whether handling was done at the moment its claim returned. An answer
// sent too early would let it read false.
TEST(SingleInstance, LaterLaunchWaitsUntilItsHandOverIsHandled) {
    RuntimeDir dir;
    InstanceClaim first = claim_instance(kId, {"/a", {"prog"}}, dir.str());
    ASSERT_EQ(first.outcome, Outcome::First) << first.reason;
    EXPECT_EQ(first.listener->socket_path(), dir.socket());
    Inbox inbox;
    first.listener->start(inbox.handler());

    std::atomic<bool> handled{false};
    // Plain variables are enough here and for the outcome, since they are read after the join.
    bool handled_when_returned = false;
    Outcome later = Outcome::Alone;
    std::thread launch([&] {
        later = claim_instance(kId, {"/home/u", {"/usr/bin/morvex", "zelk://auth?token=abc"}}, dir.str()).outcome;
        handled_when_returned = handled.load();
    });
    // The inbox stores the hand-over and its callback under one lock, so pending[0] exists as soon
    // as this returns.
    inbox.wait_for(1);
    EXPECT_EQ(inbox.received[0].cwd, "/home/u");
    EXPECT_EQ(inbox.received[0].args, (std::vector<std::string>{"/usr/bin/morvex", "zelk://auth?token=abc"}));
    // Set before the callback is called; the other way round, the launch could return and still
    // read false.
    handled = true;
    inbox.pending[0]();
    inbox.pending[0]();  // a second call does nothing
    launch.join();
    EXPECT_EQ(later, Outcome::HandedOver);
    EXPECT_TRUE(handled_when_returned);
}

TEST(SingleInstance, OtherKindsAreAnsweredAndNotPassedOn) {
    RuntimeDir dir;
    // What a first instance passes as its own launch is not sent anywhere, so an empty one will
    // do.
    InstanceClaim first = claim_instance(kId, {}, dir.str());
    ASSERT_EQ(first.outcome, Outcome::First);
    Inbox inbox;
    first.listener->start(inbox.handler());
    // The payload would parse as a hand-over, so it is the kind alone that keeps it from the
    // handler. The answer comes at once, without a callback.
    auto other = send_to_instance(dir.socket(), 7, bytes("/x|y\0"));
    ASSERT_TRUE(other.ok()) << other.error();
    EXPECT_TRUE(*other);
    // Dropping the completion uncalled still ends the later launch's wait.
    std::thread launch([&] {
        auto r = send_to_instance(dir.socket(), kHandOverKind, hand_over_text({"/w", {"p"}}));
        EXPECT_TRUE(r.ok());
        EXPECT_FALSE(*r);
    });
    inbox.wait_for(1);
    {
        std::lock_guard lock(inbox.m);
        // One and not two: the message of the other kind never reached the inbox.
        EXPECT_EQ(inbox.received.size(), 1u);
        // Drops the inbox's hold on the reply; the listener's own ends with its pass through the
        // loop. The connection then closes without a byte, which the sender sees as a result of
        // false, not an error.
        inbox.pending.clear();
    }
    launch.join();
}

TEST(SingleInstance, StaleSocketOfAnEndedInstanceDoesNotBlockTheNextStart) {
    RuntimeDir dir;
    {
        // A socket file left behind, with nobody listening and no lock held.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, dir.socket().c_str());
        // bind creates the file and close leaves it there. If the claim did not remove it, its own
        // bind would fail because the address is in use.
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ::close(fd);
    }
    InstanceClaim first = claim_instance(kId, {"/", {"prog"}}, dir.str());
    ASSERT_EQ(first.outcome, Outcome::First) << first.reason;
    Inbox inbox;
    first.listener->start(inbox.handler());
    // Shows that the new socket is really served, not just that the claim succeeded.
    std::thread launch([&] {
        EXPECT_EQ(claim_instance(kId, {"/", {"p", "x"}}, dir.str()).outcome, Outcome::HandedOver);
    });
    inbox.wait_for(1);
    inbox.pending[0]();
    launch.join();
}

TEST(SingleInstance, LaunchThatFindsTheLockButNoSocketWaitsForItAndHandsOver) {
    RuntimeDir dir;
    // An instance that has taken the lock and binds its socket a moment later.
    const int lock = ::open((dir.socket() + ".lock").c_str(), O_RDWR | O_CREAT, 0600);
    // flock locks belong to the open file, not the process, so the claim's own open of the same
    // file conflicts with this one although both are in one process.
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    std::string received;
    std::thread instance([&] {
        // Until then connecting fails with ENOENT and the claim retries about every 20 ms. The
        // delay has to stay below the default wait of claim_instance.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, dir.socket().c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ASSERT_EQ(::listen(fd, 4), 0);
        const int conn = ::accept(fd, nullptr, nullptr);
        char buf[256];
        ssize_t n;
        // Reads the header, then as many bytes as it announces. The low byte of the length is
        // enough for this short message: 17 bytes of payload, 25 in all.
        while (received.size() < 8 || received.size() < 8 + static_cast<unsigned char>(received[4])) {
            if ((n = ::read(conn, buf, sizeof buf)) <= 0) break;
            received.append(buf, static_cast<std::size_t>(n));
        }
        // The claim is blocked reading this byte; sending it stands for the end of the handling.
        const char done = 1;
        (void)!::write(conn, &done, 1);
        ::close(conn);
        ::close(fd);
    });
    InstanceClaim claim = claim_instance(kId, {"/w", {"prog", "zelk://x"}}, dir.str());
    // Joined before the received bytes are checked, since the other thread writes them.
    instance.join();
    EXPECT_EQ(claim.outcome, Outcome::HandedOver) << claim.reason;
    EXPECT_EQ(received.substr(8), bytes("/w|prog|zelk://x\0"));
    ::close(lock);
}

TEST(SingleInstance, WaitForTheSocketIsBounded) {
    RuntimeDir dir;
    const int lock = ::open((dir.socket() + ".lock").c_str(), O_RDWR | O_CREAT, 0600);
    // Held with no socket ever bound, so the claim can neither lock nor connect.
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    // Never any socket: after the wait the launch starts on its own.
    InstanceClaim claim = claim_instance(kId, {"/", {"prog"}}, dir.str(), std::chrono::milliseconds(100));
    EXPECT_EQ(claim.outcome, Outcome::Alone);
    EXPECT_EQ(claim.listener, nullptr);
    // The reason carries the error of the last connect attempt, here ENOENT for the absent socket
    // file.
    EXPECT_EQ(claim.reason, dir.socket() + ": No such file or directory (os error 2)");
    // A holder that ends while the launch waits leaves the instance to it.
    std::thread holder([&] {
        // Closing the only descriptor of that open file releases the lock, and the next round of
        // the waiting claim takes it.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ::close(lock);
    });
    InstanceClaim next = claim_instance(kId, {"/", {"prog"}}, dir.str());
    holder.join();
    EXPECT_EQ(next.outcome, Outcome::First) << next.reason;
}

TEST(SingleInstance, EndingTheListenerFreesTheInstance) {
    RuntimeDir dir;
    {
        InstanceClaim first = claim_instance(kId, {}, dir.str());
        ASSERT_EQ(first.outcome, Outcome::First);
        // The thread has to be running for this test: the end of the block then goes through
        // waking and joining it.
        first.listener->start([](HandOver, HandOverDone done) { done(); });
    }
    // The socket file goes with the listener. The lock file stays, and the next claim locks that
    // same file.
    EXPECT_FALSE(fs::exists(dir.socket()));
    InstanceClaim next = claim_instance(kId, {}, dir.str());
    EXPECT_EQ(next.outcome, Outcome::First) << next.reason;
}

// The same runtime folder is offered first with mode 0700 and then with 0755, whose group and
// other bits rule it out. A null runtime leads to the same shared folder.
TEST(InstanceDir, UsesAPrivateRuntimeFolderOnly) {
    TempDir runtime, tmp, home;
    ::chmod(runtime.str().c_str(), 0700);
    auto private_dir = instance_dir(kId, runtime.str().c_str(), tmp.str(), home.str());
    ::chmod(runtime.str().c_str(), 0755);
    auto open_dir = instance_dir(kId, runtime.str().c_str(), tmp.str(), home.str());
    // The shared folder exists by now, so mkdir fails with EEXIST and the folder is used again
    // after the check.
    auto none = instance_dir(kId, nullptr, tmp.str(), home.str());
    ASSERT_TRUE(private_dir.ok());
    EXPECT_EQ(private_dir->path, runtime.str());
    EXPECT_EQ(private_dir->note, "");
    const std::string shared = tmp.str() + "/" + kId + "-" + std::to_string(::geteuid());
    ASSERT_TRUE(open_dir.ok()) << open_dir.error();
    EXPECT_EQ(open_dir->path, shared);
    EXPECT_EQ(open_dir->note, "");
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(none->path, shared);
    struct stat st {};
    ASSERT_EQ(::stat(shared.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(InstanceDir, SharedFolderThatIsNotOursIsPassedOverForAPrivateOne) {
    // The name instance_dir will try under the temporary root; it is planted beforehand so that
    // its mkdir finds the name taken.
    const std::string shared_name = std::string(kId) + "-" + std::to_string(::geteuid());
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> plant;
    } cases[] = {
        {"made by another user",
         [](const fs::path& p) {
             fs::create_directory(p);
             ::chmod(p.c_str(), 0700);
             if (::chown(p.c_str(), 65534, 65534) != 0) GTEST_SKIP() << "cannot hand a folder to another user";
         }},
        {"open to others",
         [](const fs::path& p) {
             fs::create_directory(p);
             ::chmod(p.c_str(), 0777);
         }},
        {"a link to a folder", [](const fs::path& p) { fs::create_directory_symlink("/", p); }},
    };
    // New folders for each case, so that nothing planted earlier carries over. Mode 0777 fails on
    // its open bits, and the link fails because lstat sees a link and not the folder behind it.
    for (const Case& c : cases) {
        TempDir tmp, home;
        c.plant(tmp.path() / shared_name);
        // The .cache folder does not exist yet, so this also covers creating the private root.
        auto dir = instance_dir(kId, nullptr, tmp.str(), (home.path() / ".cache").string());
        ASSERT_TRUE(dir.ok()) << c.what << ": " << dir.error();
        const std::string own = (home.path() / ".cache" / kId).string();
        EXPECT_EQ(dir->path, own) << c.what;
        EXPECT_EQ(dir->note, (tmp.path() / shared_name).string() +
                                 " is not a private folder of this user; the instance socket is in " + own)
            << c.what;
        struct stat st {};
        ASSERT_EQ(::lstat(own.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << c.what;
        // Launches meet there: the first claims it, the next hands over.
        InstanceClaim first = claim_instance(kId, {}, dir->path);
        // Declared after the temporary folders, the claim is destroyed first, so the listener
        // removes its socket while its folder still exists.
        EXPECT_EQ(first.outcome, Outcome::First) << c.what << ": " << first.reason;
    }
}

}  // namespace
}  // namespace morvex::platform
