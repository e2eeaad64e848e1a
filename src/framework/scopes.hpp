#pragma once
// Scope checks of the opener, the shell and the file system.
#include <filesystem>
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

// The file-system extension's run-time allowed list. Starts empty; the dialog extension and
// drops onto the window add to it; nothing removes from it. Safe to use from any thread.
class FsScope {
public:
    // A file chosen in an open or save dialog: that exact path.
    void allow_file(const std::filesystem::path& path);
    // A folder picked in an open dialog: itself and its direct entries, or everything below it.
    void allow_directory(const std::filesystem::path& path, bool recursive);
    // A file or folder dropped onto the window: a file as such, a folder with everything below it.
    void allow_dropped(const std::filesystem::path& path);

    bool is_allowed(const std::filesystem::path& path) const;
    // Fails with "forbidden path: {}" and the path as given.
    Status check(std::string_view path) const;

private:
    void add_pattern(std::string pattern);

    mutable std::mutex lock_;
    std::vector<GlobPattern> allowed_;
};

// The form in which paths are compared: the symbolic links of the existing leading part
// followed, "." and ".." resolved, relative paths taken against the current folder.
std::string fs_scope_form(const std::filesystem::path& path);

}  // namespace morvex::framework
