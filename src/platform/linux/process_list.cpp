#include "platform/process_list.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace morvex::platform {
namespace {

constexpr std::size_t kCommMax = 15;  // TASK_COMM_LEN less its terminating NUL

// Reads a small file of /proc relative to `dir_fd`; false when it cannot be opened or read.
bool read_small(int dir_fd, const std::string& rel, std::string& out, std::size_t limit) {
    const int fd = ::openat(dir_fd, rel.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    out.clear();
    char buf[4096];
    bool ok = true;
    while (out.size() < limit) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return ok;
}

// comm is at most 16 bytes with its line break and comes in one read; a second read to see
// the end would cost one more system call per process.
bool read_comm(int dir_fd, const std::string& rel, std::string& out) {
    const int fd = ::openat(dir_fd, rel.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[64];
    ssize_t n;
    do {
        n = ::read(fd, buf, sizeof buf);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n < 0) return false;
    out.assign(buf, static_cast<std::size_t>(n));
    return true;
}

std::string base_name(std::string_view path) {
    const auto slash = path.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool parse_pid(const char* s, std::uint32_t& pid) {
    if (!*s) return false;
    std::uint64_t v = 0;
    for (; *s; ++s) {
        if (*s < '0' || *s > '9') return false;
        v = v * 10 + static_cast<unsigned>(*s - '0');
        if (v > UINT32_MAX) return false;
    }
    pid = static_cast<std::uint32_t>(v);
    return true;
}

}  // namespace

std::string process_name(const std::string& comm, const std::string& argv0, const std::string& exe_target) {
    if (comm.size() != kCommMax) return comm;  // kernel threads may show longer names, never cut
    std::string_view exe = exe_target;
    constexpr std::string_view kDeleted = " (deleted)";
    if (exe.size() > kDeleted.size() && exe.substr(exe.size() - kDeleted.size()) == kDeleted)
        exe.remove_suffix(kDeleted.size());
    for (const std::string& candidate : {base_name(argv0), base_name(exe)}) {
        if (candidate.size() > comm.size() && candidate.compare(0, comm.size(), comm) == 0) return candidate;
    }
    return comm;
}

std::vector<ProcessEntry> list_processes(const std::string& proc_root) {
    std::vector<ProcessEntry> out;
    DIR* dir = ::opendir(proc_root.c_str());
    if (!dir) return out;
    const int root_fd = ::dirfd(dir);
    std::string comm, cmdline;
    while (const dirent* e = ::readdir(dir)) {
        std::uint32_t pid = 0;
        if (!parse_pid(e->d_name, pid)) continue;
        const std::string pid_dir = e->d_name;
        // comm is readable for every process; without it the process has ended.
        if (!read_comm(root_fd, pid_dir + "/comm", comm)) continue;
        if (!comm.empty() && comm.back() == '\n') comm.pop_back();
        std::string argv0, exe;
        if (comm.size() == kCommMax) {
            // Either may be unreadable (another user's process); the name then stays as comm.
            if (read_small(root_fd, pid_dir + "/cmdline", cmdline, 64 * 1024))
                argv0 = cmdline.substr(0, cmdline.find('\0'));
            char target[4096];
            const ssize_t n = ::readlinkat(root_fd, (pid_dir + "/exe").c_str(), target, sizeof target);
            if (n > 0) exe.assign(target, static_cast<std::size_t>(n));
        }
        out.push_back({pid, process_name(comm, argv0, exe)});
    }
    ::closedir(dir);
    return out;
}

}  // namespace morvex::platform
