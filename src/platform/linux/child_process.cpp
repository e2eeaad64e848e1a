/*
 * Finds programs by absolute folder and runs one with its outputs captured. A PATH-style list goes
 * through path_folders, whose result find_program searches in order; the path found can be handed
 * to run_captured. That call makes two pipes, spawns the child on their write ends, drains both
 * read ends in one poll loop and only then waits for the exit status. No state is shared between
 * calls.
 */
#include "platform/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_io.hpp"
#include "platform/os_error.hpp"

extern char** environ;

namespace morvex::platform {

std::optional<std::string> executable_path() {
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
    // readlink adds no NUL and cuts a long path without saying so, so a full buffer counts as
    // failure: 4095 bytes is the longest path answered.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf) return std::nullopt;
    return std::string(buf, static_cast<std::size_t>(n));
}

std::string parent_folder(std::string_view path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string_view::npos) return {};
    // A slash at the start is itself the folder: "/c" gives "/", where the substr below would give
    // "".
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

std::vector<std::string> path_folders(std::string_view list) {
    std::vector<std::string> out;
    while (true) {
        const auto colon = list.find(':');
        // With no colon left, substr runs to the end, so the last entry is handled before the loop
        // breaks. "/a::bin" yields "/a", "" and "bin", of which only "/a" is kept.
        const std::string_view item = list.substr(0, colon);
        if (!item.empty() && item.front() == '/') out.emplace_back(item);
        if (colon == std::string_view::npos) break;
        list.remove_prefix(colon + 1);
    }
    return out;
}

std::optional<std::string> find_program(std::string_view name, const std::vector<std::string>& folders) {
    for (const std::string& folder : folders) {
        if (folder.empty()) continue;
        std::string candidate = folder;
        if (candidate.back() != '/') candidate += '/';
        candidate += name;
        struct stat st {};
        // Folders commonly pass the X_OK test too, hence the regular-file check. stat follows
        // links, so a link to a program counts.
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

namespace {

struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    void reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attr);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
};

// Retries when a signal interrupts the wait; otherwise the child could be left unreaped and its
// status lost.
pid_t wait_child(pid_t pid, int& status) {
    pid_t r;
    do {
        r = ::waitpid(pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    return r;
}

}  // namespace

Result<ChildOutput> run_captured(const std::string& program, const std::vector<std::string>& args) {
    // The system would take each text only up to a NUL.
    if (has_nul(program)) return err(kNulInPath);
    for (const std::string& a : args)
        if (has_nul(a)) return err(kNulInArgument);
    int out_pipe[2], err_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) return err(last_os_error());
    // Each pair is owned as soon as it exists, so a failure of the second pipe2 still closes the
    // first.
    Fd out_r(out_pipe[0]), out_w(out_pipe[1]);
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) return err(last_os_error());
    Fd err_r(err_pipe[0]), err_w(err_pipe[1]);

    SpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    // The copies on 1 and 2 do not inherit close-on-exec, while the original pipe ends vanish when
    // the program starts.
    posix_spawn_file_actions_adddup2(&setup.actions, out_w.fd, 1);
    posix_spawn_file_actions_adddup2(&setup.actions, err_w.fd, 2);
    // The child starts with no blocked signals and the default broken-pipe action,
    // whatever the program around us set for itself.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&setup.attr, &none);
    posix_spawnattr_setsigdefault(&setup.attr, &defaults);
    posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // These pointers borrow from `program` and `args`, which must stay unchanged until the spawn
    // returns.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attr, argv.data(), environ);
    // posix_spawn returns its error number rather than setting errno.
    if (rc != 0) return err(os_error_text(rc));
    // The parent's write ends must go before reading: while one is open here, read never reports
    // the end and the loop below would not finish.
    out_w.reset();
    err_w.reset();

    ChildOutput result;
    std::string read_error;
    pollfd fds[2] = {{out_r.fd, POLLIN, 0}, {err_r.fd, POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_count = 2;
    char buf[65536];
    // A stream ends only when the last holder of its write end closes it, so a grandchild that
    // inherited it keeps this loop going.
    while (open_count > 0 && read_error.empty()) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            read_error = last_os_error();
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // Any event leads to a read, not just POLLIN: a hang-up without data must reach the
            // read that returns 0.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<std::size_t>(n));
            } else if (n == 0) {
                fds[i].fd = -1;  // ended; poll skips negative descriptors
                --open_count;
            } else if (errno != EINTR && errno != EAGAIN) {
                read_error = last_os_error();
                break;
            }
        }
    }
    // Closed before the wait: after a read error, a child still writing would otherwise block on a
    // full pipe and never exit.
    out_r.reset();
    err_r.reset();

    int status = 0;
    if (wait_child(pid, status) < 0) return err(last_os_error());
    // Reported only after the wait, so that a failed read leaves no zombie behind.
    if (!read_error.empty()) return err(read_error);
    // A child ended by a signal skips this and keeps the defaults, -1 and false.
    if (WIFEXITED(status)) {
        result.exit_code = WEXITSTATUS(status);
        result.success = result.exit_code == 0;
    }
    return result;
}

}  // namespace morvex::platform
