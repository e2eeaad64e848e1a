/*
 * Checks that secrets are stored, read, replaced and removed through the Secret Service, and what
 * happens when it is absent, locked or gone. The first tests use the session's own keyring if
 * there is one. The death tests each run in a fresh process, most of them with a private bus and
 * keyring daemon that they can lock, unlock or stop. Inside such a process the checks return a
 * complaint as text, and in_child turns it into the exit code that the parent expects. Fresh store
 * objects play the part of a restarted program, sharing just the keyring and the file of given-up
 * keys.
 */
#include "platform/secret_store.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file_io.hpp"
#include "platform/linux/test_support.hpp"

namespace morvex::platform {
namespace {

using namespace std::string_literals;

// The store uses the identifier as its schema name, so a store with another identifier does not
// find these items.
constexpr char kId[] = "com.quorrinvel.zelk";

// Where the tests run inside a session bus with a Secret Service (scripts/with-keyring),
// values go to the keyring; elsewhere only the fallback can be seen.
bool keyring_session() { return std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr; }

TEST(SecretStore, KeepsValuesInTheKeyring) {
    if (!keyring_session()) GTEST_SKIP() << "no session bus";
    TempDir dir;
    const std::string given_up = dir.str() + "/given-up-secrets";
    // The process id keeps runs that share one keyring from touching each other's entry.
    const std::string key = "morvex-test-" + std::to_string(::getpid());
    SecretStore store(kId, given_up);
    ASSERT_TRUE(store.set(key, "s3cret value").ok());
    {
        SecretStore other(kId, given_up);  // nothing kept in memory: it comes from the keyring
        auto got = other.get(key);
        ASSERT_TRUE(got.ok());
        EXPECT_EQ(*got, std::optional<std::string>("s3cret value"));
        EXPECT_EQ(*SecretStore("com.quorrinvel.other", given_up).get(key), std::nullopt);  // another schema
    }
    ASSERT_TRUE(store.set(key, "second").ok());
    // The first set left one item under the key; the second has to replace it, not add another
    // beside it.
    EXPECT_EQ(*store.get(key), std::optional<std::string>("second"));
    ASSERT_TRUE(store.remove(key).ok());
    EXPECT_EQ(*SecretStore(kId, given_up).get(key), std::nullopt);
    // After the clear, a search that finds no item counts as cleared, so removing twice gives
    // success twice.
    EXPECT_TRUE(store.remove(key).ok()) << "nothing left to remove is no failure";
    // A key is written to this file only when a removal could not be confirmed, which did not
    // happen here.
    EXPECT_FALSE(path_exists(given_up));
}

// What another program (or another store object) does to the keyring is seen by the next read:
// a value changed behind this store's back, then one removed.
TEST(SecretStore, EveryReadGoesToTheKeyring) {
    if (!keyring_session()) GTEST_SKIP() << "no session bus";
    TempDir dir;
    const std::string key = "morvex-test-reread-" + std::to_string(::getpid());
    // Separate given-up files leave the keyring as the one thing the two stores share.
    SecretStore store(kId, dir.str() + "/given-up-a");
    SecretStore elsewhere(kId, dir.str() + "/given-up-b");
    // A miss is not remembered: the item created next must be found by a new search.
    EXPECT_EQ(*store.get(key), std::nullopt);
    ASSERT_TRUE(elsewhere.set(key, "first").ok());
    EXPECT_EQ(*store.get(key), std::optional<std::string>("first"));
    // The first read searched and kept the item; this one takes the other path, loading the secret
    // again from the kept item.
    EXPECT_EQ(*store.get(key), std::optional<std::string>("first"));
    ASSERT_TRUE(elsewhere.set(key, "second").ok());
    // The kept item must not answer with "first". Either its secret is loaded anew, or the load
    // fails and a new search finds the replacement.
    EXPECT_EQ(*store.get(key), std::optional<std::string>("second"));
    ASSERT_TRUE(elsewhere.remove(key).ok());
    // Loading the removed item fails, so the store forgets it, searches again and finds nothing.
    EXPECT_EQ(*store.get(key), std::nullopt);
    ASSERT_TRUE(elsewhere.set(key, "third").ok());
    // The new value is found because the stale item was dropped on the previous read.
    EXPECT_EQ(*store.get(key), std::optional<std::string>("third"));
    ASSERT_TRUE(store.remove(key).ok());
    EXPECT_EQ(*elsewhere.get(key), std::nullopt);
}

// The keyring takes C strings: a NUL would cut the key or the value and act on another entry.
TEST(SecretStore, RefusesANulInAKeyOrAValue) {
    TempDir dir;
    SecretStore store(kId, dir.str() + "/given-up-secrets");
    const std::string key = "morvex-nul-" + std::to_string(::getpid());
    // A set that cannot reach the keyring reports an error yet keeps the value in memory, so the
    // reads below work in both surroundings.
    ASSERT_EQ(store.set(key, "kept").ok(), keyring_session());  // without a keyring: kept in memory
    // The three calls run while the array is being filled, before any result is checked. The s
    // suffix keeps the NUL inside the string; cut at it, the two keys would name the real entry,
    // which would then be overwritten or removed.
    struct Case {
        const char* what;
        Status status;
    } cases[] = {
        {"set with a NUL in the key", store.set(key + "\0x"s, "other")},
        {"set with a NUL in the value", store.set(key, "ab\0cd"s)},
        {"remove with a NUL in the key", store.remove(key + "\0junk"s)},
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(c.status.ok()) << c.what;
        EXPECT_EQ(c.status.error(), kNulInArgument) << c.what;
    }
    auto read = store.get(key + "\0"s);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(), kNulInArgument);
    // Still "kept" after the refused calls, so none of them acted on the shortened key or stored
    // "ab".
    EXPECT_EQ(*store.get(key), std::optional<std::string>("kept"));
    if (keyring_session()) {
        // A store with empty memory reads the keyring itself, where the value must be intact too.
        EXPECT_EQ(*SecretStore(kId, dir.str() + "/g").get(key), std::optional<std::string>("kept"));
    }
    // Succeeds without a keyring as well: the clear has no answer, but this store never saw the
    // keyring hold the key.
    EXPECT_TRUE(store.remove(key).ok());
}

// Runs `checks` (given a fresh folder) in this process, then ends it: with 0 when they pass,
// else with their complaint on stderr. Used in death tests, so that each runs in a fresh
// process: the library keeps its bus connection once made.
template <class Checks>
void in_child(Checks checks) {
    // Declared outside the block so that the folder, and whatever the checks built, is destroyed
    // before _Exit, which runs no destructors.
    std::string failure;
    {
        TempDir dir;
        failure = checks(dir.str());
    }
    if (!failure.empty()) {
        std::fprintf(stderr, "%s\n", failure.c_str());
        std::_Exit(1);
    }
    std::_Exit(0);
}

std::string describe(const Status& s) { return s.ok() ? "success" : s.error(); }

// Tells an error, an absent value and a present one apart; the two stars go through the result and
// then the optional.
std::string describe(const Result<std::optional<std::string>>& r) {
    if (!r.ok()) return "failure " + r.error();
    return r->has_value() ? "value " + **r : "nothing";
}

TEST(SecretStoreDeathTest, KeepsValuesInMemoryWithoutAKeyring) {
    // The threadsafe style starts the test binary again for the child instead of just forking, so
    // no bus connection or library thread of the parent is carried over.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The address names a socket that does not exist, so libsecret gets no service in this
    // process. Exit code 0 means that the checks returned no complaint.
    EXPECT_EXIT(in_child([](const std::string& dir) -> std::string {
                    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
                    ::unsetenv("DISPLAY");
                    const std::string given_up = dir + "/given-up-secrets";
                    SecretStore store(kId, given_up);
                    // The error tells the caller that the value will not outlive the process,
                    // though it is kept for now.
                    if (auto s = store.set("zelk_token", "abc"); s.ok() || s.error() != kKeyringUnavailable)
                        return "set: " + describe(s);
                    if (auto got = store.get("zelk_token"); !got || *got != std::optional<std::string>("abc"))
                        return "get: " + describe(got);
                    // An unreachable keyring reads as no value, not as a failure.
                    if (auto got = store.get("other"); !got || got->has_value()) return "get other: " + describe(got);
                    // Nothing of this run reached a keyring: nothing failed. A value an earlier run
                    // may have left there is given up all the same.
                    if (auto s = store.remove("zelk_token"); !s) return "remove: " + describe(s);
                    // The removal erased the copy in memory and gave the key up, so neither source
                    // may answer.
                    if (auto got = store.get("zelk_token"); !got || got->has_value())
                        return "get after remove: " + describe(got);
                    // A separate reader of the same path shows that the key was written to disk
                    // and will survive a restart.
                    if (!GivenUpKeys(given_up).contains("zelk_token")) return "the key is not given up";
                    return "";
                }),
                ::testing::ExitedWithCode(0), "");
}

// ---- a keyring of the test's own --------------------------------------------------------------

// A session bus of the test's own with a gnome-keyring daemon on it, both ended with the object;
// this process's libsecret talks to it. No service starts on demand on this bus, so a prompt the
// keyring raises fails at once, as when the user cancels it; with `prompter`, the system's
// prompter comes up on the display instead and waits for an answer no one gives.
class PrivateKeyring {
  public:
    // Unlocked gets the password at start and waits for a default collection; WithoutKeyrings gets
    // neither.
    enum class Start { Unlocked, WithoutKeyrings };
    static constexpr char kPassword[] = "private-keyring";

    // The steps depend on each other: the bus must print its address before the environment can
    // name it, and the environment must be set before the daemon is forked and before libsecret
    // first connects. Each early return leaves ready_ false, and the destructor still ends
    // whatever was started.
    PrivateKeyring(const std::string& dir, Start start, bool prompter = false) : dir_(dir) {
        // What the bus starts on demand is left to this process when the bus ends, to be waited for.
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        std::filesystem::create_directories(dir_ + "/data");
        std::filesystem::create_directories(dir_ + "/run");
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before the bus reads it. A service folder is named only with a prompter; otherwise the
        // bus has nothing to start on demand.
        std::ofstream(dir_ + "/bus.conf")
            << "<busconfig><type>session</type><listen>unix:dir=" << dir_ << "</listen><auth>EXTERNAL</auth>"
            << (prompter ? "<servicedir>" + dir_ + "/services</servicedir>" : "")
            << "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
               "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>";
        if (prompter) {
            std::filesystem::create_directories(dir_ + "/services");
            // Both names lead to the same program, so whichever the keyring asks for brings up the
            // prompter.
            for (const char* name : {"org.gnome.keyring.SystemPrompter", "org.gnome.keyring.PrivatePrompter"})
                std::ofstream(dir_ + "/services/" + name + ".service")
                    << "[D-BUS Service]\nName=" << name << "\nExec=/usr/libexec/gcr-prompter\n";
        }
        int out[2];
        // Close-on-exec keeps stray pipe ends out of the programs started; the copies that dup2
        // makes on 0 and 1 stay open. With the parent's write end closed too, a bus that dies
        // gives end of file rather than a read that hangs.
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        // The prompter is a program of the desktop: no accessibility bus for it here.
        bus_ = spawn({"dbus-daemon", "--config-file=" + dir_ + "/bus.conf", "--nofork", "--print-address=1"},
                     {"NO_AT_BRIDGE=1"}, -1, out[1]);
        ::close(out[1]);
        // Reads byte by byte up to the newline, which leaves just the address.
        char c;
        while (::read(out[0], &c, 1) == 1 && c != '\n') address_ += c;
        ::close(out[0]);
        // Empty when the bus could not be started or ended before printing.
        if (address_.empty()) return;
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);

        int in[2];
        // The daemon takes the password from standard input until end of file. Close-on-exec
        // matters here: if the daemon kept its own copy of the write end, that end would never
        // come.
        if (::pipe2(in, O_CLOEXEC) != 0) return;
        std::vector<std::string> argv{"gnome-keyring-daemon", "--foreground", "--components=secrets"};
        if (start == Start::Unlocked) argv.push_back("--unlock");
        daemon_ = spawn(argv, {"XDG_DATA_HOME=" + dir_ + "/data", "XDG_RUNTIME_DIR=" + dir_ + "/run"}, in[0], -1);
        ::close(in[0]);
        // sizeof counts the closing NUL, so 16 - 1 sends the 15 characters alone.
        if (start == Start::Unlocked) (void)!::write(in[1], kPassword, sizeof kPassword - 1);
        ::close(in[1]);

        // A connection of the helper's own, so that locking and polling do not go through the
        // library under test.
        conn_ =
            g_dbus_connection_new_for_address_sync(address_.c_str(),
                                                   GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                                   nullptr, nullptr, nullptr);
        // Up to 200 pauses of 50 ms, about 10 seconds besides the calls themselves. Owning the
        // name is not enough for Unlocked, since the default collection may appear later, and a
        // test storing before that would fall back to memory.
        for (int i = 0; conn_ && i < 200 && !ready_; ++i) {
            ready_ = owned() && (start != Start::Unlocked || default_collection() != "/");
            if (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    ~PrivateKeyring() {
        // The daemon is stopped while its bus still runs, then the bus. The loop then reaps
        // processes handed to this one as subreaper: waitpid gives 0 while some still run and -1
        // when none are left, for at most 100 rounds of 20 ms.
        if (conn_) g_object_unref(conn_);
        stop_daemon();
        end(bus_);
        // A prompter ends when its bus goes.
        for (int i = 0; i < 100 && ::waitpid(-1, nullptr, WNOHANG) >= 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    bool ready() const { return ready_; }

    // The Secret Service's own Lock, as a screen lock does it.
    bool lock() {
        // Lock takes a list of object paths, here just the default collection. True means that the
        // service answered the call.
        GVariantBuilder paths;
        g_variant_builder_init(&paths, G_VARIANT_TYPE("ao"));
        g_variant_builder_add(&paths, "o", default_collection().c_str());
        return call("org.freedesktop.Secret.Service", "Lock", g_variant_new("(ao)", &paths), nullptr);
    }

    // gnome-keyring's unlock with the password, as the desktop's sign-in does it.
    bool unlock() {
        // The secret has to name an open session. "plain" means that it travels unencrypted, so
        // the password bytes are sent as they are.
        GVariant* opened = nullptr;
        if (!call("org.freedesktop.Secret.Service", "OpenSession",
                  g_variant_new("(sv)", "plain", g_variant_new_string("")), &opened))
            return false;
        GVariant* output = nullptr;
        const gchar* session = nullptr;
        // output is a reference of its own, but session points into opened, so opened must stay
        // until the last call has been made.
        g_variant_get(opened, "(v&o)", &output, &session);
        // The Secret Service's structure: session, cipher parameters (none for a plain session),
        // value and content type. The password again goes without its NUL.
        GVariant* secret = g_variant_new(
            "(o@ay@ays)", session, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
            g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, kPassword, sizeof kPassword - 1, 1), "text/plain");
        const bool done = call("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", "UnlockWithMasterPassword",
                               g_variant_new("(o@(oayays))", default_collection().c_str(), secret), nullptr);
        g_variant_unref(output);
        g_variant_unref(opened);
        return done;
    }

    // The keyring goes away; the bus stays.
    void stop_daemon() { end(daemon_); }

  private:
    // A descriptor of -1 means /dev/null, and stderr always goes there. The environment entries
    // are added after the fork, so they do not reach the test process.
    static pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int in, int out) {
        const pid_t pid = ::fork();
        if (pid != 0) return pid;
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(in >= 0 ? in : null, 0);
        ::dup2(out >= 0 ? out : null, 1);
        ::dup2(null, 2);
        // putenv keeps the pointer instead of copying; the strings live until exec replaces the
        // process.
        for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        // execvp needs the closing null. If it fails, _exit ends the child at once, so that it
        // does not go on running the test.
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }

    // Takes the pid by reference and resets it, so stopping the daemon in a test and again in the
    // destructor is harmless. The guard also matters for kill, where -1 would signal every process
    // it may reach and 0 the whole process group.
    static void end(pid_t& pid) {
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }

    // Returns false on an error or after 5 seconds. With reply given, the caller owns the result
    // and must unref it; otherwise it is released here.
    bool call(const char* interface, const char* method, GVariant* args, GVariant** reply) {
        GVariant* r =
            g_dbus_connection_call_sync(conn_, "org.freedesktop.secrets", "/org/freedesktop/secrets", interface, method,
                                        args, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        if (!r) return false;
        if (reply)
            *reply = r;
        else
            g_variant_unref(r);
        return true;
    }

    // Asks the bus rather than the keyring, so it gets an answer even before the daemon is there.
    bool owned() {
        GVariant* r = g_dbus_connection_call_sync(
            conn_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
            g_variant_new("(s)", "org.freedesktop.secrets"), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        if (!r) return false;
        gboolean has = FALSE;
        g_variant_get(r, "(b)", &has);
        g_variant_unref(r);
        return has;
    }

    // "/" is the service's answer for an alias without a collection; a failed call gives the same,
    // so the start-up loop keeps waiting in both cases.
    std::string default_collection() {
        GVariant* r = nullptr;
        if (!call("org.freedesktop.Secret.Service", "ReadAlias", g_variant_new("(s)", "default"), &r)) return "/";
        const gchar* path = nullptr;
        g_variant_get(r, "(&o)", &path);
        // Copied before the reply that holds the path is released.
        std::string out = path;
        g_variant_unref(r);
        return out;
    }

    std::string dir_;
    std::string address_;
    // -1 stands for not running, which end() skips.
    pid_t bus_ = -1, daemon_ = -1;
    GDBusConnection* conn_ = nullptr;
    bool ready_ = false;
};

// The same, against a keyring of the test's own.
template <class Checks>
void with_private_keyring(PrivateKeyring::Start start, bool prompter, Checks checks) {
    in_child([&](const std::string& dir) -> std::string {
        // The keyring lives in a subfolder, leaving the rest of the folder to the checks. It is
        // destroyed when the lambda returns, before in_child removes the folder.
        PrivateKeyring keyring(dir + "/keyring", start, prompter);
        return keyring.ready() ? checks(keyring, dir) : "the test's keyring did not come up";
    });
}

TEST(SecretStoreDeathTest, ARemovalTheLockedKeyringRefusesIsReportedAndTheValueNeverAnsweredAgain) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        with_private_keyring(PrivateKeyring::Start::Unlocked, false,
                             [](PrivateKeyring& keyring, const std::string& dir) -> std::string {
                                 // The state folder does not exist yet, so remembering the key has
                                 // to create it as well.
                                 const std::string given_up = dir + "/state/given-up-secrets";
                                 SecretStore store(kId, given_up);
                                 if (auto s = store.set("zelk_token", "ses_given_up"); !s) return "set: " + describe(s);
                                 if (!keyring.lock()) return "could not lock the keyring";
                                 // Signing out while the keyring is locked and its unlock prompt is cancelled.
                                 auto removed = store.remove("zelk_token");
                                 // Clearing skips the locked item without an error, but the search
                                 // afterwards still finds it. That is a definite "not removed", so
                                 // the key is given up and the error returned.
                                 if (removed.ok() || removed.error() != kKeyringKeptValue)
                                     return "the refused removal answered " + describe(removed);
                                 // The file may hold the key but not the secret itself.
                                 const std::string remembered = slurp(given_up);
                                 if (remembered.empty() || remembered.find("ses_given_up") != std::string::npos)
                                     return "what is remembered: '" + remembered + "'";
                                 // A reload, then a restart, while still locked.
                                 if (auto got = store.get("zelk_token"); !got || got->has_value())
                                     return "get: " + describe(got);
                                 // The new store has nothing in memory, so only the file can tell
                                 // it to withhold the value.
                                 if (auto got = SecretStore(kId, given_up).get("zelk_token"); !got || got->has_value())
                                     return "get after a restart: " + describe(got);
                                 // Once the keyring is unlocked again, the next start lets the value go.
                                 if (!keyring.unlock()) return "could not unlock the keyring";
                                 // This read also finishes the removal: the clear now works and
                                 // the key is dropped from the file, but the caller still gets
                                 // nothing.
                                 if (auto got = SecretStore(kId, given_up).get("zelk_token"); !got || got->has_value())
                                     return "get after unlocking: " + describe(got);
                                 // This store has another given-up file, so its answer comes from
                                 // the keyring and not from a remembered refusal.
                                 if (auto left = SecretStore(kId, dir + "/elsewhere").get("zelk_token");
                                     !left || left->has_value())
                                     return "the keyring still holds: " + describe(left);
                                 if (path_exists(given_up)) return "the given-up key is still remembered";
                                 return "";
                             }),
        ::testing::ExitedWithCode(0), "");
}

TEST(SecretStoreDeathTest, AGivenUpValueGivesWayToTheNextSignIn) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(with_private_keyring(PrivateKeyring::Start::Unlocked, false,
                                     [](PrivateKeyring& keyring, const std::string& dir) -> std::string {
                                         const std::string given_up = dir + "/given-up-secrets";
                                         SecretStore store(kId, given_up);
                                         if (!store.set("zelk_token", "ses_old").ok()) return "first set failed";
                                         if (!keyring.lock()) return "could not lock the keyring";
                                         if (store.remove("zelk_token").ok()) return "the refused removal succeeded";
                                         if (!keyring.unlock()) return "could not unlock the keyring";
                                         // Starts with empty memory and learns of the given-up key
                                         // from the file alone, like the program after a restart.
                                         SecretStore next_run(kId, given_up);
                                         if (auto s = next_run.set("zelk_token", "ses_new"); !s)
                                             return "set: " + describe(s);
                                         // Had the key stayed in the file, the next read would
                                         // withhold the new value and clear it from the keyring.
                                         if (path_exists(given_up)) return "the given-up key is still remembered";
                                         auto got = SecretStore(kId, given_up).get("zelk_token");
                                         if (!got || *got != std::optional<std::string>("ses_new"))
                                             return "get: " + describe(got);
                                         return "";
                                     }),
                ::testing::ExitedWithCode(0), "");
}

TEST(SecretStoreDeathTest, AKeyringThatWentAwayAfterHoldingTheValueCannotHaveRemovedIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(with_private_keyring(PrivateKeyring::Start::Unlocked, false,
                                     [](PrivateKeyring& keyring, const std::string& dir) -> std::string {
                                         const std::string given_up = dir + "/given-up-secrets";
                                         SecretStore store(kId, given_up);
                                         // A successful set marks the key as held by the keyring,
                                         // and the result of the removal below depends on that
                                         // mark.
                                         if (!store.set("zelk_token", "ses_held").ok()) return "set failed";
                                         keyring.stop_daemon();
                                         auto removed = store.remove("zelk_token");
                                         // With the daemon gone the clear can neither confirm nor
                                         // deny. In the test without a keyring the same
                                         // uncertainty gives success; here the value is known to
                                         // have been stored, so it must be an error.
                                         if (removed.ok() || removed.error() != kKeyringKeptValue)
                                             return "the removal answered " + describe(removed);
                                         if (!GivenUpKeys(given_up).contains("zelk_token"))
                                             return "the key is not given up";
                                         return "";
                                     }),
                ::testing::ExitedWithCode(0), "");
}

// Without a default collection, storing would make the system ask for a new keyring's password
// behind the window while the sign-in waits: the value stays in memory instead, at once.
TEST(SecretStoreDeathTest, DoesNotWaitForAKeyringToBeCreated) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "the system's prompter needs a display";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(with_private_keyring(PrivateKeyring::Start::WithoutKeyrings, true,
                                     [](PrivateKeyring&, const std::string& dir) -> std::string {
                                         // Store and promise are shared with the detached thread
                                         // because a set that hangs would outlive this function.
                                         // Joining the thread would hang with it; this way the
                                         // timeout is reported and _Exit ends the process, thread
                                         // included.
                                         auto store = std::make_shared<SecretStore>(kId, dir + "/given-up-secrets");
                                         auto answer = std::make_shared<std::promise<Status>>();
                                         auto future = answer->get_future();
                                         std::thread([store, answer] {
                                             answer->set_value(store->set("zelk_token", "ses_memory"));
                                         }).detach();
                                         // The prompter can really come up here and wait for an
                                         // answer, so a store that asked for a new keyring would
                                         // still be blocked after 15 seconds.
                                         if (future.wait_for(std::chrono::seconds(15)) != std::future_status::ready)
                                             return "set still waits after 15 s";
                                         auto set = future.get();
                                         if (set.ok() || set.error() != kKeyringUnavailable)
                                             return "set answered " + describe(set);
                                         auto got = store->get("zelk_token");
                                         // The failed set must still have left the value in memory
                                         // for this run.
                                         if (!got || *got != std::optional<std::string>("ses_memory"))
                                             return "get: " + describe(got);
                                         return "";
                                     }),
                ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace morvex::platform
