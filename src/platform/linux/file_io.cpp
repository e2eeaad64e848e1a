#include "platform/file_io.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <vector>

#include "platform/os_error.hpp"

namespace morvex::platform {

namespace {

// Closes on every road out of a function.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Closes now, with the system's answer (0 or -1 and errno).
    int close() {
        const int r = ::close(fd_);
        fd_ = -1;
        return r;
    }

  private:
    int fd_;
};

bool is_dir(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Status make_one_dir(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) == 0) return ok_status();
    const int code = errno;
    // An existing folder is success; an existing file keeps its already-exists error.
    if (is_dir(path)) return ok_status();
    return err(os_error_text(code));
}

}  // namespace

Result<std::string> read_open_file(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return err(last_os_error());
    if (S_ISDIR(st.st_mode)) return err(os_error_text(EISDIR));
    if (!S_ISREG(st.st_mode)) return err(kNotRegularFile);
    std::string data;
    if (st.st_size > 0) data.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return err(last_os_error());
        }
        data.append(buf, static_cast<std::size_t>(n));
    }
    return data;
}

Result<std::string> read_file(const std::string& path) {
    if (has_nul(path)) return err(kNulInPath);
    // Non-blocking, so that opening a FIFO does not wait for a writer.
    Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) return err(last_os_error());
    return read_open_file(fd.get());
}

Result<std::string> read_utf8_file(const std::string& path) {
    MORVEX_TRY(data, read_file(path));
    if (!is_valid_utf8(data)) return err("stream did not contain valid UTF-8");
    return data;
}

namespace {

constexpr std::size_t kNameMax = 255;

// Creates a new hidden file beside `name` in the folder: ".name.XXXXXX", the name shortened
// (at a character's start) where the whole would pass the system's limit. Its fd, or -1 and errno.
int create_temp_beside(int dir_fd, const std::string& name, unsigned mode, std::string& temp) {
    std::string stem = name.substr(0, std::min(name.size(), kNameMax - 8));
    if (stem.size() < name.size()) {
        while (!stem.empty() && (static_cast<unsigned char>(stem.back()) & 0xC0) == 0x80) stem.pop_back();
        if (!stem.empty() && static_cast<unsigned char>(stem.back()) >= 0xC0) stem.pop_back();
    }
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        unsigned char raw[6];
        if (::getrandom(raw, sizeof raw, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof raw)) {
            const auto seed = static_cast<std::uint64_t>(::getpid()) * 1000003u + attempt * 7919u +
                              static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
            for (std::size_t i = 0; i < sizeof raw; ++i) raw[i] = static_cast<unsigned char>(seed >> (i * 8));
        }
        temp = "." + stem + ".";
        for (unsigned char c : raw) temp += kLetters[c % (sizeof kLetters - 1)];
        const int fd = ::openat(dir_fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                static_cast<mode_t>(mode));
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

Status write_file_at(int dir_fd, const std::string& name, std::string_view bytes, unsigned mode) {
    if (has_nul(name)) return err(kNulInPath);
    struct stat st {};
    const bool existed = ::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!existed && errno != ENOENT) return err(last_os_error());
    if (existed) {
        if (S_ISDIR(st.st_mode)) return err(os_error_text(EISDIR));
        if (!S_ISREG(st.st_mode)) return err(kNotRegularFile);
        // A file that may not be opened for writing may not be replaced either.
        if (::faccessat(dir_fd, name.c_str(), W_OK, AT_EACCESS) != 0) return err(last_os_error());
    }

    std::string temp;
    Fd fd(create_temp_beside(dir_fd, name, existed ? 0600 : mode, temp));
    if (fd.get() < 0) return err(last_os_error());
    const auto fail = [&](int code) {
        if (fd.get() >= 0) fd.close();
        ::unlinkat(dir_fd, temp.c_str(), 0);
        return err(os_error_text(code));
    };
    if (existed) {
        // The owner first: changing it clears set-id bits that the mode then puts back.
        if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) (void)::fchown(fd.get(), st.st_uid, st.st_gid);
        if (::fchmod(fd.get(), st.st_mode & 07777) != 0) return fail(errno);
    }
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd.get(), bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    // On the disk before it takes the name; a failure to close can be the first news of a write
    // that did not get there.
    if (::fsync(fd.get()) != 0) return fail(errno);
    if (fd.close() != 0) return fail(errno);
    if (::renameat(dir_fd, temp.c_str(), dir_fd, name.c_str()) != 0) return fail(errno);
    // The new name on the disk too; a folder held only as a path (O_PATH) cannot be, and needs not.
    (void)::fsync(dir_fd);
    return ok_status();
}

Status write_file(const std::string& path, std::string_view bytes, unsigned mode) {
    if (has_nul(path)) return err(kNulInPath);
    // Links at the name are followed, as opening the path would.
    std::string target = path;
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        if (hops == 40) return err(os_error_text(ELOOP));
        std::string link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
        if (n < 0) return err(last_os_error());
        if (static_cast<std::size_t>(n) >= link.size()) return err(os_error_text(ENAMETOOLONG));
        link.resize(static_cast<std::size_t>(n));
        const std::size_t slash = target.rfind('/');
        target = link.front() == '/' || slash == std::string::npos ? link : target.substr(0, slash + 1) + link;
    }
    if (target.empty()) return err(os_error_text(ENOENT));
    if (target.back() == '/') return err(os_error_text(EISDIR));
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 && errno == EACCES) dir = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return err(last_os_error());
    Fd folder_fd(dir);
    return write_file_at(folder_fd.get(), target.substr(slash + 1), bytes, mode);
}

int open_beneath_walk(int dir_fd, const std::string& rel, int flags, unsigned mode) {
    std::vector<std::string> names;
    for (std::size_t start = 0; start <= rel.size();) {
        std::size_t end = rel.find('/', start);
        if (end == std::string::npos) end = rel.size();
        std::string name = rel.substr(start, end - start);
        if (name == "..") {
            errno = EXDEV;
            return -1;
        }
        if (!name.empty() && name != ".") names.push_back(std::move(name));
        start = end + 1;
    }
    if (names.empty()) return ::openat(dir_fd, ".", flags | O_CLOEXEC, static_cast<mode_t>(mode));
    int cur = dir_fd;
    auto release = [&] {
        if (cur != dir_fd) ::close(cur);
    };
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        const int next = ::openat(cur, names[i].c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            const int code = errno;
            release();
            errno = code;
            return -1;
        }
        struct stat st;
        const int code = ::fstat(next, &st) != 0 ? errno
                         : S_ISLNK(st.st_mode)   ? EXDEV
                         : !S_ISDIR(st.st_mode)  ? ENOTDIR
                                                 : 0;
        release();
        cur = next;
        if (code != 0) {
            release();
            errno = code;
            return -1;
        }
    }
    int fd = ::openat(cur, names.back().c_str(), flags | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
    int code = errno;
    release();
    // With O_PATH, O_NOFOLLOW opens a link itself instead of failing.
    struct stat st;
    if (fd >= 0 && (flags & O_PATH) && ::fstat(fd, &st) == 0 && S_ISLNK(st.st_mode)) {
        ::close(fd);
        fd = -1;
        code = EXDEV;
    }
    // O_NOFOLLOW answers ELOOP for a link at the end: that is a way out as well.
    errno = fd < 0 && code == ELOOP ? EXDEV : code;
    return fd;
}

int open_beneath(int dir_fd, const std::string& rel, int flags, unsigned mode) {
    if (has_nul(rel)) {
        errno = EINVAL;
        return -1;
    }
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
    how.mode = (flags & O_CREAT) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const char* name = rel.empty() ? "." : rel.c_str();
    long fd = ::syscall(SYS_openat2, dir_fd, name, &how, sizeof how);
    // The kernel answers EAGAIN when a rename anywhere on the system raced the check of a ".."; it
    // asks for a retry. Under a steady stream of renames the walk, which needs no such check, serves.
    for (int tries = 0; fd < 0 && errno == EAGAIN && tries < 32; ++tries)
        fd = ::syscall(SYS_openat2, dir_fd, name, &how, sizeof how);
    // Older kernels and some sandboxes refuse the call itself.
    if (fd < 0 && (errno == ENOSYS || errno == EPERM || errno == EAGAIN))
        return open_beneath_walk(dir_fd, rel, flags, mode);
    return static_cast<int>(fd);
}

Status create_dir_all(const std::string& path) {
    if (path.empty()) return ok_status();
    if (has_nul(path)) return err(kNulInPath);
    // Every prefix that ends before a run of separators, then the whole path.
    for (std::size_t i = 1; i < path.size(); ++i) {
        if (path[i] == kPathSeparator && path[i - 1] != kPathSeparator) {
            MORVEX_CHECK(make_one_dir(path.substr(0, i)));
        }
    }
    if (path.back() != kPathSeparator) MORVEX_CHECK(make_one_dir(path));
    return ok_status();
}

bool path_exists(const std::string& path) {
    if (has_nul(path)) return false;
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

Status remove_file(const std::string& path) {
    if (has_nul(path)) return err(kNulInPath);
    if (::unlink(path.c_str()) != 0) return err(last_os_error());
    return ok_status();
}

bool is_valid_utf8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int len;
        unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0)
                lo = 0xA0;  // no overlong forms
            else if (c == 0xED)
                hi = 0x9F;  // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F;  // nothing above U+10FFFF
        } else {
            return false;
        }
        if (end - p < len) return false;
        if (p[1] < lo || p[1] > hi) return false;
        for (int i = 2; i < len; ++i)
            if ((p[i] & 0xC0) != 0x80) return false;
        p += len;
    }
    return true;
}

}  // namespace morvex::platform
