#include "platform/file_io.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

Result<std::string> read_file(const std::string& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return err(last_os_error());
    std::string data;
    struct stat st;
    if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        data.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return err(last_os_error());
        }
        data.append(buf, static_cast<std::size_t>(n));
    }
    return data;
}

Result<std::string> read_utf8_file(const std::string& path) {
    MORVEX_TRY(data, read_file(path));
    if (!is_valid_utf8(data)) return err("stream did not contain valid UTF-8");
    return data;
}

Status write_file(const std::string& path, std::string_view bytes, unsigned mode) {
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode)));
    if (fd.get() < 0) return err(last_os_error());
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd.get(), bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return err(last_os_error());
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    if (fd.close() != 0) return err(last_os_error());
    return ok_status();
}

Status create_dir_all(const std::string& path) {
    if (path.empty()) return ok_status();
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
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

Status remove_file(const std::string& path) {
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
            if (c == 0xE0) lo = 0xA0;       // no overlong forms
            else if (c == 0xED) hi = 0x9F;  // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;
            else if (c == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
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
