#include "platform/single_instance.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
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
    return std::string(s, N - 1);
}

// A runtime folder of its own, and where the listener's socket goes in it.
struct RuntimeDir : TempDir {
    std::string socket() const { return str() + "/" + kId + "-sim"; }
};

// Collects the hand-overs the listener passes on, with their completion callbacks.
struct Inbox {
    std::mutex m;
    std::condition_variable cv;
    std::vector<HandOver> received;
    std::vector<HandOverDone> pending;

    HandOverHandler handler() {
        return [this](HandOver h, HandOverDone done) {
            std::lock_guard lock(m);
            received.push_back(std::move(h));
            pending.push_back(std::move(done));
            cv.notify_all();
        };
    }
    void wait_for(std::size_t count) {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return received.size() >= count; });
    }
};

TEST(HandOverText, IsSplitAtEveryBar) {
    EXPECT_EQ(hand_over_text({"/home/u", {"/usr/bin/morvex", "zelk://auth?token=a"}}),
              bytes("/home/u|/usr/bin/morvex|zelk://auth?token=a\0"));
    struct Case {
        std::string data;
        std::string cwd;
        std::vector<std::string> args;
    } cases[] = {
        {bytes("/w|prog|zelk://x\0"), "/w", {"prog", "zelk://x"}},
        {"/w|prog", "/w", {"prog"}},                                           // no NUL: all of it
        {bytes("/w|prog\0|ignored"), "/w", {"prog"}},                // up to the first NUL
        {bytes("|prog|\0"), "", {"prog", ""}},                        // empty folder, empty argument
        {bytes("/w|prog|a|b|c\0"), "/w", {"prog", "a", "b", "c"}},   // "a|b|c" arrives as three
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
    const fs::path legacy = fs::path(dir.str()) / "\xEF\xE0\xEF";                                   // cp1251 bytes
    fs::create_directories(plain);
    fs::create_directories(legacy);
    const fs::path saved = fs::current_path();
    fs::current_path(plain);
    const std::string in_plain = current_dir_for_hand_over();
    fs::current_path(legacy);
    const std::string in_legacy = current_dir_for_hand_over();
    fs::current_path(saved);
    EXPECT_EQ(in_plain, plain.string());
    EXPECT_EQ(in_legacy, "");
}

TEST(SingleInstance, LaterLaunchWaitsUntilItsHandOverIsHandled) {
    RuntimeDir dir;
    InstanceClaim first = claim_instance(kId, {"/a", {"prog"}}, dir.str());
    ASSERT_EQ(first.outcome, Outcome::First) << first.reason;
    EXPECT_EQ(first.listener->socket_path(), dir.socket());
    Inbox inbox;
    first.listener->start(inbox.handler());

    std::atomic<bool> handled{false};
    bool handled_when_returned = false;
    Outcome later = Outcome::Alone;
    std::thread launch([&] {
        later = claim_instance(kId, {"/home/u", {"/usr/bin/morvex", "zelk://auth?token=abc"}}, dir.str()).outcome;
        handled_when_returned = handled.load();
    });
    inbox.wait_for(1);
    EXPECT_EQ(inbox.received[0].cwd, "/home/u");
    EXPECT_EQ(inbox.received[0].args, (std::vector<std::string>{"/usr/bin/morvex", "zelk://auth?token=abc"}));
    handled = true;
    inbox.pending[0]();
    inbox.pending[0]();  // a second call does nothing
    launch.join();
    EXPECT_EQ(later, Outcome::HandedOver);
    EXPECT_TRUE(handled_when_returned);
}

TEST(SingleInstance, OtherKindsAreAnsweredAndNotPassedOn) {
    RuntimeDir dir;
    InstanceClaim first = claim_instance(kId, {}, dir.str());
    ASSERT_EQ(first.outcome, Outcome::First);
    Inbox inbox;
    first.listener->start(inbox.handler());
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
        EXPECT_EQ(inbox.received.size(), 1u);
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
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ::close(fd);
    }
    InstanceClaim first = claim_instance(kId, {"/", {"prog"}}, dir.str());
    ASSERT_EQ(first.outcome, Outcome::First) << first.reason;
    Inbox inbox;
    first.listener->start(inbox.handler());
    std::thread launch([&] { EXPECT_EQ(claim_instance(kId, {"/", {"p", "x"}}, dir.str()).outcome, Outcome::HandedOver); });
    inbox.wait_for(1);
    inbox.pending[0]();
    launch.join();
}

TEST(SingleInstance, InstanceNotYetListeningLeavesTheLaunchAlone) {
    RuntimeDir dir;
    // Someone holds the lock but has no socket yet.
    const int lock = ::open((dir.socket() + ".lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    InstanceClaim claim = claim_instance(kId, {"/", {"prog"}}, dir.str());
    EXPECT_EQ(claim.outcome, Outcome::Alone);
    EXPECT_EQ(claim.listener, nullptr);
    EXPECT_FALSE(claim.reason.empty());
    ::close(lock);
}

TEST(SingleInstance, EndingTheListenerFreesTheInstance) {
    RuntimeDir dir;
    {
        InstanceClaim first = claim_instance(kId, {}, dir.str());
        ASSERT_EQ(first.outcome, Outcome::First);
        first.listener->start([](HandOver, HandOverDone done) { done(); });
    }
    EXPECT_FALSE(fs::exists(dir.socket()));
    InstanceClaim next = claim_instance(kId, {}, dir.str());
    EXPECT_EQ(next.outcome, Outcome::First) << next.reason;
}

TEST(InstanceDir, UsesAPrivateRuntimeFolderOnly) {
    TempDir runtime;
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    const std::string saved = old ? old : "";
    ::chmod(runtime.str().c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime.str().c_str(), 1);
    auto private_dir = instance_dir(kId);
    ::chmod(runtime.str().c_str(), 0755);
    auto open_dir = instance_dir(kId);
    if (old) {
        ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_RUNTIME_DIR");
    }
    ASSERT_TRUE(private_dir.ok());
    EXPECT_EQ(*private_dir, runtime.str());
    ASSERT_TRUE(open_dir.ok()) << open_dir.error();
    EXPECT_EQ(*open_dir, "/tmp/" + std::string(kId) + "-" + std::to_string(::geteuid()));
    struct stat st {};
    ASSERT_EQ(::stat(open_dir->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace
}  // namespace morvex::platform
