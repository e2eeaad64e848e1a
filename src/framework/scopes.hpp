#pragma once
// Scope checks of the opener, the shell and the file system.
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/glob.hpp"
#include "framework/permissions.hpp"
#include "util/result.hpp"

namespace morvex::framework {

// --- Opener -------------------------------------------------------------------------------

struct OpenerUrlEntry {
    GlobPattern url;                 // over the whole URL, case-sensitive, "*" crosses "/"
    std::optional<std::string> app;  // the application the entry is for; none: only calls without `with`
};

struct OpenerScope {
    std::vector<OpenerUrlEntry> allow;
    std::vector<OpenerUrlEntry> deny;
};

// Reads the opener's scope values: objects with a text member `url` and an optional text
// member `app`; other entries (paths) do not concern URLs and are skipped.
OpenerScope parse_opener_scope(const ScopeLists& lists);

// Whether `open_url` may open `url` (with the application `with`): denied entries of every
// scope first, then the allowed ones. Fails with "Not allowed to open url {}{}".
Status check_open_url(const std::vector<const OpenerScope*>& scopes, std::string_view url,
                      const std::optional<std::string>& with);

// --- Shell --------------------------------------------------------------------------------

// The shell's built-in pattern for the targets of `open`.
inline constexpr std::string_view kShellOpenPattern = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

// Fails with "Scoped command argument at position 0 was found, but failed regex validation
// <pattern>" when `target` does not match the pattern.
Status check_shell_open(std::string_view target);

// --- File system --------------------------------------------------------------------------

// A path the allowed list admits: the folder of the grant that admits it, open (O_PATH), and
// the path below that folder ("." for the folder itself). Closes the folder on destruction.
struct ScopedPath {
    ScopedPath(int fd, std::string below) : root_fd(fd), rel(std::move(below)) {}
    ~ScopedPath();
    ScopedPath(ScopedPath&& other) noexcept : root_fd(other.root_fd), rel(std::move(other.rel)) { other.root_fd = -1; }
    ScopedPath(const ScopedPath&) = delete;
    ScopedPath& operator=(const ScopedPath&) = delete;
    ScopedPath& operator=(ScopedPath&&) = delete;

    int root_fd;
    std::string rel;
};

// The file-system extension's run-time allowed list. Starts empty; the dialog extension and
// drops onto the window add to it; nothing removes from it. Safe to use from any thread.
// Paths are compared exactly, letter case included. A grant keeps its folder open from the
// moment it is made, and files are opened beneath that folder (platform::open_beneath), so a
// link inside it, or one swapped in after the check, cannot lead out of it.
class FsScope {
  public:
    FsScope() = default;
    FsScope(const FsScope&) = delete;
    FsScope& operator=(const FsScope&) = delete;

    // A file chosen in an open or save dialog: that exact path.
    void allow_file(const std::filesystem::path& path);
    // A folder picked in an open dialog: itself and its direct entries, or everything below it.
    void allow_directory(const std::filesystem::path& path, bool recursive);
    // A file or folder dropped onto the window: a file as such, a folder with everything below it.
    void allow_dropped(const std::filesystem::path& path);

    // The grant that admits `path`. Fails with "forbidden path: {}" and the path as given, or
    // with the NUL text for a path that holds one.
    Result<ScopedPath> resolve(std::string_view path) const;
    Status check(std::string_view path) const;

  private:
    enum class Kind { File, Direct, Recursive };
    // A granted folder held open; grants of the same folder (many files picked in it) share one.
    struct Folder {
        explicit Folder(int f) : fd(f) {}
        ~Folder();
        Folder(const Folder&) = delete;
        Folder& operator=(const Folder&) = delete;
        int fd;  // -1 when it could not be opened
    };
    struct Grant {
        std::string root;  // the folder, in scope form
        std::string name;  // File: the file's name in it
        Kind kind;
        std::shared_ptr<Folder> folder;
    };
    void add(std::string root, std::string name, Kind kind);

    mutable std::mutex lock_;
    std::vector<Grant> grants_;
};

// The form in which paths are compared: the symbolic links of the existing leading part
// followed, "." and ".." resolved, relative paths taken against the current folder; empty for
// an empty path or one with a NUL.
std::string fs_scope_form(const std::filesystem::path& path);

}  // namespace morvex::framework
