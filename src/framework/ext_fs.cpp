// The file-system extension: only paths on the run-time allowed list (chosen in a dialog or
// dropped onto the window) are reached, and each is opened beneath the folder of its grant.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "framework/assets.hpp"
#include "framework/base64.hpp"
#include "framework/command_args.hpp"
#include "framework/extensions.hpp"
#include "platform/file_io.hpp"
#include "platform/os_error.hpp"

namespace morvex::framework {

namespace {

// Owns one descriptor.
struct Fd {
    explicit Fd(int v) : fd(v) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int release() {
        const int v = fd;
        fd = -1;
        return v;
    }
    int fd;
};

std::string join(const std::string& rel, const std::string& name) { return rel == "." ? name : rel + "/" + name; }

// The folder part and the last name of a path below a grant ("." when there is no folder part).
std::pair<std::string, std::string> split_last(const std::string& rel) {
    const std::size_t slash = rel.rfind('/');
    if (slash == std::string::npos) return {".", rel};
    return {rel.substr(0, slash), rel.substr(slash + 1)};
}

class FsExtension final : public Extension {
  public:
    explicit FsExtension(ExtensionEnv env) : env_(env) {}
    std::string_view module() const override { return "fs"; }

    bool handle(const std::string& command, CommandRequest& req) override {
        if (command == "write_file") return write_file(req);
        if (command != "exists" && command != "mkdir" && command != "read_dir" && command != "read_file" &&
            command != "read_text_file")
            return false;

        CommandArgs args(command, req.payload);
        auto path = args.get<std::string>("path");
        if (!path) return reject(req, path.error());
        auto scoped = env_.fs_scope.resolve(*path);
        if (!scoped) return reject(req, scoped.error());
        const int root = scoped->root_fd;
        const std::string& rel = scoped->rel;
        // A link on the way that leads out of the grant refuses the path as a whole.
        auto failure = [&](int code, const std::string& prefix) {
            return code == EXDEV ? "forbidden path: " + *path : prefix + platform::os_error_text(code);
        };

        if (command == "exists") {
            Fd fd(platform::open_beneath(root, rel, O_PATH));
            if (fd.fd < 0 && errno == EXDEV) return reject(req, failure(EXDEV, ""));
            req.responder.resolve(json::Reply(fd.fd >= 0));
        } else if (command == "mkdir") {
            const bool recursive = option_is(args, "recursive", json::Value(true));
            const int code = recursive ? make_dirs(root, rel) : make_dir(root, rel);
            if (code != 0)
                return reject(req, failure(code, recursive ? "" : "failed to create directory " + *path + ": "));
            req.responder.resolve(json::Reply());
        } else if (command == "read_dir") {
            Fd fd(platform::open_beneath(root, rel, O_RDONLY | O_DIRECTORY));
            DIR* dir = fd.fd >= 0 ? ::fdopendir(fd.fd) : nullptr;
            if (!dir) return reject(req, failure(errno, "failed to read directory " + *path + ": "));
            fd.release();
            json::Reply entries = json::Reply::array();
            while (dirent* e = ::readdir(dir)) {
                std::string name = e->d_name;
                if (name == "." || name == "..") continue;
                struct stat st {};
                bool is_link =
                    ::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
                bool have = !is_link;
                if (is_link) {
                    // What a link stands for counts only where it stays inside the grant.
                    Fd target(platform::open_beneath(root, join(rel, name), O_PATH));
                    have = target.fd >= 0 && ::fstat(target.fd, &st) == 0;
                }
                json::Reply entry = json::Reply::object();
                entry["name"] = name;
                entry["isDirectory"] = have && S_ISDIR(st.st_mode);
                entry["isFile"] = have && S_ISREG(st.st_mode);
                entry["isSymlink"] = is_link;
                entries.push_back(std::move(entry));
            }
            ::closedir(dir);
            req.responder.resolve(entries);
        } else {
            Fd fd(platform::open_beneath(root, rel, O_RDONLY | O_NONBLOCK));
            if (fd.fd < 0) return reject(req, failure(errno, ""));
            auto bytes = platform::read_open_file(fd.fd);
            if (!bytes) return reject(req, bytes.error());
            if (command == "read_file" && wants_base64(args)) {
                // One string for the page in place of an array of a number per byte, which takes
                // a page seconds to read for a file of megabytes.
                req.responder.resolve(json::Reply(base64_encode(*bytes)));
            } else if (command == "read_file") {
                json::Reply list = json::Reply::array();
                for (unsigned char c : *bytes) list.push_back(c);
                req.responder.resolve(list);
            } else {
                if (!platform::is_valid_utf8(*bytes)) return reject(req, "stream did not contain valid UTF-8");
                req.responder.resolve(json::Reply(*bytes));
            }
        }
        return true;
    }

  private:
    // `options.encoding` "base64": the bytes as standard base64 text.
    static bool wants_base64(const CommandArgs& args) { return option_is(args, "encoding", json::Value("base64")); }

    // Whether `options.<key>` is exactly `expected`: a member of another type counts as absent
    // rather than throwing.
    static bool option_is(const CommandArgs& args, const char* key, const json::Value& expected) {
        auto options = args.raw("options");
        if (!options || !options->is_object()) return false;
        auto it = options->find(key);
        return it != options->end() && *it == expected;
    }

    // One folder; 0 or the errno.
    static int make_dir(int root, const std::string& rel) {
        if (rel == ".") return EEXIST;
        auto [folder, name] = split_last(rel);
        Fd parent(platform::open_beneath(root, folder, O_PATH | O_DIRECTORY));
        if (parent.fd < 0) return errno;
        return ::mkdirat(parent.fd, name.c_str(), 0777) == 0 ? 0 : errno;
    }

    // Every missing folder down to `rel`; one that exists counts as made, anything else in the
    // way gives the already-exists error.
    static int make_dirs(int root, const std::string& rel) {
        std::size_t at = 0;
        while (at != std::string::npos) {
            at = rel.find('/', at + 1);
            const std::string prefix = rel.substr(0, at);
            const int code = make_dir(root, prefix);
            if (code == 0) continue;
            if (code != EEXIST) return code;
            Fd existing(platform::open_beneath(root, prefix, O_PATH | O_DIRECTORY));
            if (existing.fd < 0) return errno == ENOTDIR ? EEXIST : errno;
        }
        return 0;
    }

    // The file's bytes come as the request body and its path, percent-encoded, in a header.
    bool write_file(CommandRequest& req) {
        auto header = req.headers.find("path");
        if (header == req.headers.end()) return reject(req, "missing file path");
        std::string path = percent_decode_lossy(header->second);
        if (!req.payload.is_bytes()) return reject(req, "unexpected invoke body");
        auto scoped = env_.fs_scope.resolve(path);
        if (!scoped) return reject(req, scoped.error());
        const int root = scoped->root_fd;
        const std::string& rel = scoped->rel;
        // The folder is opened beneath the grant; the temporary file and the rename stay in it.
        auto [folder, name] = split_last(rel);
        Fd dir(platform::open_beneath(root, folder, O_RDONLY | O_DIRECTORY));
        if (dir.fd < 0 && errno == EACCES) dir.fd = platform::open_beneath(root, folder, O_PATH | O_DIRECTORY);
        if (dir.fd < 0) {
            const int code = errno;
            return reject(req, code == EXDEV ? "forbidden path: " + path : platform::os_error_text(code));
        }
        // A link at the name is not followed out of the grant, nor replaced.
        struct stat st {};
        if (::fstatat(dir.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            return reject(req, "forbidden path: " + path);
        const auto& bytes = req.payload.bytes();
        auto written = platform::write_file_at(
            dir.fd, name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        if (!written) return reject(req, written.error());
        req.responder.resolve(json::Reply());
        return true;
    }

    ExtensionEnv env_;
};

}  // namespace

std::shared_ptr<Extension> make_fs_extension(ExtensionEnv env) { return std::make_shared<FsExtension>(env); }

}  // namespace morvex::framework
