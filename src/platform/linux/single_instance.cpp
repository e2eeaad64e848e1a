/*
 * Makes one process per user the first instance and passes the command line of later launches to
 * it over a Unix socket. Claiming picks a folder private to the user and then tries a file lock
 * there: the lock, not the socket, decides who is first. The winner binds the socket and gets a
 * listener, whose thread polls for messages and calls the handler; a loser connects, sends its
 * folder and arguments, and waits for the answer. Each message is an eight-byte header plus
 * payload, answered by one byte or by a plain close. The listener holds the lock until it is
 * destroyed.
 */
#include "platform/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/file_io.hpp"
#include "platform/os_error.hpp"
#include "platform/text.hpp"

namespace morvex::platform {
namespace {

// A hand-over is a command line; anything far larger is not one.
constexpr std::uint32_t kMaxMessage = 16u << 20;
// Two little-endian 32-bit numbers, the kind and then the payload length; the payload starts right
// behind them.
constexpr std::size_t kHeader = 8;

void put_u32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The step through unsigned char keeps bytes from 0x80 up from being sign-extended over the higher
// ones. Bytes 2C 01 00 00 give 44 + 256 = 300.
std::uint32_t get_u32(const char* p) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(p[i])) << (8 * i);
    return v;
}

// A path as long as sun_path is refused too, because the terminating NUL needs a place; the memset
// above the copy is what supplies that NUL.
bool make_address(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.data(), path.size());
    return true;
}

// lstat judges the name itself, so a link to a private folder does not pass. A mode of 0755 leaves
// 055 after the mask and is refused; 0700 leaves 0.
bool is_private_folder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

// The answer to a launch: one byte, then the connection is closed.
class PendingReply {
  public:
    // Takes over the descriptor. If the object dies unanswered, the destructor closes it without a
    // byte and the waiting launch reads end of stream.
    explicit PendingReply(int fd) : fd_(fd) {}
    ~PendingReply() {
        if (fd_ >= 0) ::close(fd_);
    }
    // May be called more than once and from different threads. Setting fd_ to -1 under the lock
    // makes a later call return, so a descriptor number that has since been reused is not written
    // to or closed.
    void answer() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (fd_ < 0) return;
        const char done = 1;
        (void)::send(fd_, &done, 1, MSG_NOSIGNAL);
        ::close(fd_);
        fd_ = -1;
    }

  private:
    std::mutex mutex_;
    int fd_;
};

// Has no destructor, so copying or dropping one leaves the descriptor open: run() must close it,
// keep it in the list or give it to a PendingReply.
struct Connection {
    int fd;
    std::string data;
};

}  // namespace

// Folder "/w" with arguments "p" and "x" becomes "/w|p|x" and a NUL. Bars are not escaped, so an
// argument that holds one arrives as several.
std::string hand_over_text(const HandOver& launch) {
    std::string text = launch.cwd;
    for (const std::string& a : launch.args) {
        text += '|';
        text += a;
    }
    text.push_back('\0');
    return text;
}

HandOver read_hand_over(std::string_view data) {
    // Without a NUL, find gives npos and substr takes all the data.
    const std::string text = utf8_lossy(data.substr(0, data.find('\0')));
    HandOver out;
    std::size_t start = 0;
    bool first = true;
    while (true) {
        // The piece after the last bar is taken even when empty: "/w|p|" gives the folder "/w" and
        // the arguments "p" and "".
        const auto bar = text.find('|', start);
        std::string piece = text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        if (first) {
            out.cwd = std::move(piece);
            first = false;
        } else {
            out.args.push_back(std::move(piece));
        }
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return out;
}

std::string current_dir_for_hand_over() {
    std::string buf(4096, '\0');
    // ERANGE means the buffer is too small, so it doubles from 4096 bytes; other failures give an
    // empty string.
    while (::getcwd(buf.data(), buf.size()) == nullptr) {
        if (errno != ERANGE) return {};
        buf.resize(buf.size() * 2);
    }
    buf.resize(std::strlen(buf.c_str()));
    // A path that the UTF-8 clean-up would change is sent as empty, since the changed text would
    // name a different folder.
    return utf8_lossy(buf) == buf ? buf : std::string();
}

// Tries the runtime folder, then a per-user folder under tmp_root, then one under private_root.
// Just the last choice carries a note, which says why the shared folder was passed over.
Result<InstanceDir> instance_dir(std::string_view identifier, const char* runtime, const std::string& tmp_root,
                                 const std::string& private_root) {
    if (runtime && runtime[0] == '/' && is_private_folder(runtime)) return InstanceDir{runtime, {}};
    const std::string shared = tmp_root + "/" + std::string(identifier) + "-" + std::to_string(::geteuid());
    // An existing name is accepted here because mkdir does not tell whose it is; the check that
    // follows decides.
    if (::mkdir(shared.c_str(), 0700) != 0 && errno != EEXIST) return err(shared + ": " + last_os_error());
    if (is_private_folder(shared)) return InstanceDir{shared, {}};
    // Someone else made the folder of that name (or opened it): a socket there could be theirs.
    if (private_root.empty() || private_root[0] != '/')
        return err(shared + " is not a private folder of this user, and there is no home folder to use instead");
    const std::string own = private_root + "/" + std::string(identifier);
    if (auto made = create_dir_all(private_root); !made) return err(private_root + ": " + made.error());
    if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) return err(own + ": " + last_os_error());
    // chmod follows links, so lstat first establishes that the name itself is a folder of this
    // user.
    struct stat st {};
    // Under the user's own folder a folder of ours only needs closing to others.
    if (::lstat(own.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0)
        ::chmod(own.c_str(), 0700);
    // Checked again because the result of chmod is ignored, and because the name may be a link or
    // belong to someone else.
    if (!is_private_folder(own)) return err(own + " is not a private folder of this user");
    return InstanceDir{own, shared + " is not a private folder of this user; the instance socket is in " + own};
}

Result<InstanceDir> instance_dir(std::string_view identifier) {
    std::string private_root;
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    // A relative XDG_CACHE_HOME is passed over in favour of HOME. With neither absolute,
    // private_root stays empty and the shared folder is the last choice.
    if (cache && cache[0] == '/')
        private_root = cache;
    else if (home && home[0] == '/')
        private_root = std::string(home) + "/.cache";
    return instance_dir(identifier, std::getenv("XDG_RUNTIME_DIR"), "/tmp", private_root);
}

// Takes over the three descriptors and the socket file; the destructor closes and removes them.
InstanceListener::InstanceListener(int lock_fd, int listen_fd, int wake_fd, std::string socket_path)
    : lock_fd_(lock_fd), listen_fd_(listen_fd), wake_fd_(wake_fd), socket_path_(std::move(socket_path)) {}

// The thread is woken and joined before the descriptors it polls are closed. It must not run
// inside the handler, as the thread would then join itself. Unanswered replies own their
// connections and can still be answered afterwards.
InstanceListener::~InstanceListener() {
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        (void)!::write(wake_fd_, &one, sizeof one);
        thread_.join();
    }
    ::close(listen_fd_);
    // Removed while the lock is still held, so a new first instance's socket is never hit.
    ::unlink(socket_path_.c_str());
    ::close(wake_fd_);
    ::close(lock_fd_);
}

// While a thread exists, another call is ignored and its handler dropped.
void InstanceListener::start(HandOverHandler handler) {
    if (thread_.joinable()) return;
    thread_ = std::thread([this, h = std::move(handler)]() mutable { run(std::move(h)); });
}

// The handler runs on this thread, so a slow one holds up the other connections; its completion
// callback may be called later instead.
void InstanceListener::run(HandOverHandler handler) {
    std::vector<Connection> conns;
    std::vector<pollfd> fds;
    char buf[65536];
    while (true) {
        fds.clear();
        fds.push_back({wake_fd_, POLLIN, 0});
        fds.push_back({listen_fd_, POLLIN, 0});
        // Slots 0 and 1 are fixed, which is why the search for a connection starts at 2.
        for (const Connection& c : conns) fds.push_back({c.fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents) break;
        if (fds[1].revents) {
            // The listening socket is non-blocking, so this ends once the queue is empty. New
            // connections have no slot in fds yet and are read in the next round.
            while (true) {
                const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (fd < 0) break;  // drained (EAGAIN) or a connection that went away
                conns.push_back({fd, {}});
            }
        }
        // Read what arrived; a connection whose message is complete leaves the list.
        std::vector<Connection> still;
        for (std::size_t i = 0; i < conns.size(); ++i) {
            Connection& c = conns[i];
            const pollfd* p = nullptr;
            for (std::size_t k = 2; k < fds.size(); ++k)
                if (fds[k].fd == c.fd) p = &fds[k];
            if (!p || p->revents == 0) {
                still.push_back(std::move(c));
                continue;
            }
            // One read per connection and round; poll reports it again if more than the buffer
            // holds is waiting.
            const ssize_t n = ::read(c.fd, buf, sizeof buf);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
                still.push_back(std::move(c));
                continue;
            }
            // The sender closed before its message was complete, or the read failed.
            if (n <= 0) {
                ::close(c.fd);
                continue;
            }
            c.data.append(buf, static_cast<std::size_t>(n));
            if (c.data.size() < kHeader) {
                still.push_back(std::move(c));
                continue;
            }
            const std::uint32_t kind = get_u32(c.data.data());
            const std::uint32_t length = get_u32(c.data.data() + 4);
            // Checked as soon as the header is there, before more is buffered for it.
            if (length > kMaxMessage) {
                ::close(c.fd);
                continue;
            }
            // A length of 17 needs 25 bytes in all; a shorter buffer waits for the next round.
            if (c.data.size() < kHeader + length) {
                still.push_back(std::move(c));
                continue;
            }
            // From here the reply owns the descriptor, and the connection is not put back in the
            // list. Sharing lets the callback outlive this round; when its last copy goes
            // uncalled, the connection closes.
            auto reply = std::make_shared<PendingReply>(c.fd);
            if (kind == kHandOverKind) {
                handler(read_hand_over(std::string_view(c.data).substr(kHeader, length)), [reply] { reply->answer(); });
            } else {
                reply->answer();
            }
        }
        conns = std::move(still);
    }
    for (const Connection& c : conns) ::close(c.fd);
}

namespace {

// A connected socket, or -1 with the connect's errno in `code`.
int connect_to(const sockaddr_un& addr, int& code) {
    // Left blocking, unlike the listener's sockets, so that the sender can simply wait in read.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        code = errno;
        return -1;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        // Saved before close, which may change errno.
        code = errno;
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends one message on `fd` and waits for the answer; closes `fd`.
Result<bool> exchange_message(int fd, std::uint32_t kind, std::string_view data) {
    std::string message;
    put_u32(message, kind);
    put_u32(message, static_cast<std::uint32_t>(data.size()));
    message.append(data);
    std::size_t sent = 0;
    // send may take just part of the message. MSG_NOSIGNAL turns a vanished peer into an error
    // instead of a SIGPIPE that would end the process.
    while (sent < message.size()) {
        const ssize_t n = ::send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int code = errno;
            ::close(fd);
            return err(os_error_text(code));
        }
        sent += static_cast<std::size_t>(n);
    }
    // No time limit: the running instance answers when its handling has finished.
    char answer = 0;
    ssize_t n;
    do {
        n = ::read(fd, &answer, 1);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    // False when the connection ended or failed before the answer byte; that is not reported as an
    // error.
    return n == 1;
}

}  // namespace

// An error means the message could not be sent, false that it was sent but not answered. A payload
// above kMaxMessage makes the listener close the connection.
Result<bool> send_to_instance(const std::string& socket_path, std::uint32_t kind, std::string_view data) {
    sockaddr_un addr;
    if (!make_address(socket_path, addr)) return err("socket path too long");
    int code = 0;
    const int fd = connect_to(addr, code);
    if (fd < 0) return err(os_error_text(code));
    return exchange_message(fd, kind, data);
}

InstanceClaim claim_instance(std::string_view identifier, const HandOver& launch, const std::string& dir,
                             std::chrono::milliseconds socket_wait) {
    InstanceClaim claim;
    const std::string base = dir + "/" + std::string(identifier) + "-sim";
    const std::string lock_path = base + ".lock";
    sockaddr_un addr;
    if (!make_address(base, addr)) {
        claim.reason = base + ": socket path too long";
        return claim;
    }
    // The lock file stays after use: were it unlinked, a later launch could lock a new file of
    // that name while the old one is still held.
    const int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock_fd < 0) {
        claim.reason = lock_path + ": " + last_os_error();
        return claim;
    }
    // The holder of the lock binds its socket just after taking it: a launch that comes in
    // between finds no socket yet and waits a little for it, so that it still hands over.
    const auto give_up = std::chrono::steady_clock::now() + socket_wait;
    // Each round tries the lock before the socket, so a launch whose predecessor ends during the
    // wait becomes the first instance itself.
    for (;;) {
        int rc;
        do {
            rc = ::flock(lock_fd, LOCK_EX | LOCK_NB);
        } while (rc != 0 && errno == EINTR);
        if (rc == 0) break;  // ours (the holder may have ended meanwhile)
        const int code = errno;
        if (code != EWOULDBLOCK) {
            ::close(lock_fd);
            claim.reason = lock_path + ": " + os_error_text(code);
            return claim;
        }
        int connect_code = 0;
        const int fd = connect_to(addr, connect_code);
        if (fd >= 0) {
            ::close(lock_fd);
            auto sent = exchange_message(fd, kHandOverKind, hand_over_text(launch));
            // Just a failed send counts against the hand-over; a connection closed without an
            // answer byte still gives HandedOver.
            if (!sent) {
                claim.reason = base + ": " + sent.error();
                return claim;
            }
            claim.outcome = InstanceClaim::Outcome::HandedOver;
            return claim;
        }
        // No socket file yet, or one on which nobody listens. Other connect errors end the attempt
        // at once.
        const bool not_yet = connect_code == ENOENT || connect_code == ECONNREFUSED;
        if (!not_yet || std::chrono::steady_clock::now() >= give_up) {
            ::close(lock_fd);
            claim.reason = base + ": " + os_error_text(connect_code);
            return claim;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The lock is ours, so any socket here is left over from an instance that ended.
    ::unlink(base.c_str());
    const int listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int wake_fd = ::eventfd(0, EFD_CLOEXEC);
    if (listen_fd < 0 || wake_fd < 0 || ::bind(listen_fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_fd, 64) != 0) {
        // Composed before the clean-up calls, which may change errno.
        claim.reason = base + ": " + last_os_error();
        if (listen_fd >= 0) ::close(listen_fd);
        ::unlink(base.c_str());
        if (wake_fd >= 0) ::close(wake_fd);
        ::close(lock_fd);
        return claim;
    }
    claim.outcome = InstanceClaim::Outcome::First;
    // The socket already listens, so launches that connect before start() queue up and are served
    // once the thread runs.
    claim.listener.reset(new InstanceListener(lock_fd, listen_fd, wake_fd, base));
    return claim;
}

InstanceClaim claim_instance(std::string_view identifier, const HandOver& launch) {
    auto dir = instance_dir(identifier);
    if (!dir) {
        InstanceClaim claim;
        claim.reason = dir.error();
        return claim;
    }
    InstanceClaim claim = claim_instance(identifier, launch, dir->path);
    claim.note = dir->note;
    return claim;
}

}  // namespace morvex::platform
