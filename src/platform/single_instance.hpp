#pragma once
// One running instance per user: a later launch hands its working directory and arguments
// to the running one over a Unix-domain socket and waits until they have been handled.
//
// Names: the folder is $XDG_RUNTIME_DIR (or a private folder under /tmp); in it the
// identifier + "-sim" is the socket and identifier + "-sim.lock" the lock file whose
// flock marks the first instance. The lock goes with the process, so a socket left by a
// crashed instance is removed by the next first instance.
//
// Message of a later launch: kind and byte count (32-bit little-endian each), then the
// bytes; for a hand-over, kind 1542 and the UTF-8 text "cwd|arg0|arg1…" with a closing NUL.
// The running instance answers one byte once it has handled the message.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "util/result.hpp"

namespace morvex::platform {

inline constexpr std::uint32_t kHandOverKind = 1542;

struct HandOver {
    std::string cwd;
    std::vector<std::string> args;  // the program first
};

// The hand-over text: cwd, "|", the arguments joined with "|", then one NUL byte.
std::string hand_over_text(const HandOver& launch);
// The running instance's reading: the bytes up to the first NUL as UTF-8 (invalid
// sequences replaced by U+FFFD), split at every "|"; the first piece is the folder.
HandOver read_hand_over(std::string_view data);

// This process's working directory for the hand-over; empty when unreadable or not UTF-8.
std::string current_dir_for_hand_over();

// The folder of the socket and lock: $XDG_RUNTIME_DIR when it is a folder of ours closed to
// others, else /tmp/<identifier>-<uid>, made here with mode 0700. When that one exists and is
// not ours and closed to others (another user made it first), the folder <identifier> in the
// user's cache folder ($XDG_CACHE_HOME, else ~/.cache) is used instead, and `note` says so.
struct InstanceDir {
    std::string path;
    std::string note;  // why the usual folder was passed over; empty when it was not
};
Result<InstanceDir> instance_dir(std::string_view identifier);
// The same with the places given: the runtime folder (or null), the folder standing for /tmp
// and the one standing for the cache folder.
Result<InstanceDir> instance_dir(std::string_view identifier, const char* runtime, const std::string& tmp_root,
                                 const std::string& private_root);

// Tells the later launch that its hand-over has been handled. Callable from any thread;
// calls after the first do nothing. Dropping it uncalled ends the launch's wait as well.
using HandOverDone = std::function<void()>;
using HandOverHandler = std::function<void(HandOver, HandOverDone)>;

struct InstanceClaim;

// The first instance's side.
class InstanceListener {
  public:
    ~InstanceListener();  // stops accepting, removes the socket, releases the lock
    InstanceListener(const InstanceListener&) = delete;
    InstanceListener& operator=(const InstanceListener&) = delete;

    // Starts handling later launches on a background thread, which calls `handler` once per
    // hand-over (messages of other kinds are answered at once and not passed on). Launches
    // that came before wait in the socket's queue. Call once.
    void start(HandOverHandler handler);

    const std::string& socket_path() const { return socket_path_; }

  private:
    friend InstanceClaim claim_instance(std::string_view, const HandOver&, const std::string&,
                                        std::chrono::milliseconds);
    InstanceListener(int lock_fd, int listen_fd, int wake_fd, std::string socket_path);
    void run(HandOverHandler handler);

    int lock_fd_;
    int listen_fd_;
    int wake_fd_;
    std::string socket_path_;
    std::thread thread_;
};

struct InstanceClaim {
    enum class Outcome {
        First,       // this process is the running instance; `listener` is set
        HandedOver,  // a running instance took the launch; end this process with status 0
        Alone,       // an instance exists but could not be reached, or no socket could be
                     // made: start as an ordinary instance without a listener
    };
    Outcome outcome = Outcome::Alone;
    std::unique_ptr<InstanceListener> listener;
    std::string reason;  // why Alone
    std::string note;    // instance_dir's note, for standard error
};

// How long a later launch waits for the socket of an instance that holds the lock but has not
// bound its socket yet.
inline constexpr std::chrono::milliseconds kSocketWait{3000};

// Claims the instance for `identifier` in `dir`; a later launch sends `launch` and blocks
// until the running instance has answered.
InstanceClaim claim_instance(std::string_view identifier, const HandOver& launch, const std::string& dir,
                             std::chrono::milliseconds socket_wait = kSocketWait);
// The same in instance_dir(identifier).
InstanceClaim claim_instance(std::string_view identifier, const HandOver& launch);

// Sends one message of any kind to the instance at `socket_path` and waits for its answer:
// true when answered, false when the instance closed the connection without one; an error
// when it could not be reached or the message not sent. The transport of a later launch.
Result<bool> send_to_instance(const std::string& socket_path, std::uint32_t kind, std::string_view data);

}  // namespace morvex::platform
