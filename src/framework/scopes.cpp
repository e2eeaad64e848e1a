/*
 * Decides whether a URL, a shell target or a file path may be used. Opener entries are compiled to
 * globs once and then tested, denials before permissions; shell targets are tested against one
 * fixed pattern. File grants and requested paths are both reduced to the same canonical text, so
 * matching is plain string comparison. A successful file lookup yields an open folder and a path
 * relative to it, which the caller needs to open the file beneath that folder.
 */
#include "framework/scopes.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <regex>
#include <system_error>

#include "platform/file_io.hpp"
#include "platform/os_error.hpp"

namespace morvex::framework {

// --- Opener -------------------------------------------------------------------------------

namespace {

std::vector<OpenerUrlEntry> parse_opener_entries(const std::vector<json::Value>& values) {
    std::vector<OpenerUrlEntry> out;
    for (const json::Value& v : values) {
        if (!v.is_object()) continue;
        auto url = v.find("url");
        if (url == v.end() || !url->is_string()) continue;
        auto pattern = GlobPattern::compile(url->get<std::string>());
        if (!pattern) continue;
        OpenerUrlEntry entry{std::move(pattern).value(), std::nullopt};
        if (auto app = v.find("app"); app != v.end() && app->is_string()) entry.app = app->get<std::string>();
        out.push_back(std::move(entry));
    }
    return out;
}

// The application has to agree in both directions. An entry for filezilla needs a call with
// exactly that name, and an entry without an application does not match a call that names one.
bool entry_matches(const OpenerUrlEntry& e, std::string_view url, const std::optional<std::string>& with) {
    if (!e.url.matches(url)) return false;
    return e.app ? (with && *with == *e.app) : !with;
}

}  // namespace

OpenerScope parse_opener_scope(const ScopeLists& lists) {
    return OpenerScope{parse_opener_entries(lists.allow), parse_opener_entries(lists.deny)};
}

Status check_open_url(const std::vector<const OpenerScope*>& scopes, std::string_view url,
                      const std::optional<std::string>& with) {
    auto refuse = [&] {
        return err("Not allowed to open url " + std::string(url) + (with ? " with " + *with : std::string()));
    };
    // Denials of all scopes are tried before any permission. In a single merged loop, an allowed
    // entry of an earlier scope would return before a later scope's denial was seen.
    for (const OpenerScope* s : scopes)
        for (const OpenerUrlEntry& e : s->deny)
            if (entry_matches(e, url, with)) return refuse();
    for (const OpenerScope* s : scopes)
        for (const OpenerUrlEntry& e : s->allow)
            if (entry_matches(e, url, with)) return ok_status();
    // No match means refusal, so an empty list of scopes opens nothing.
    return refuse();
}

// --- Shell --------------------------------------------------------------------------------

Status check_shell_open(std::string_view target) {
    // Compiled on the first call and reused; the initialization of a local static is thread-safe.
    static const std::regex pattern(std::string(kShellOpenPattern), std::regex::ECMAScript);
    // The pattern is anchored at the start and decided by its first ten characters; testing a
    // bounded prefix keeps the backtracking matcher from recursing once per character of a
    // very long target.
    const std::string_view head = target.substr(0, 256);
    if (std::regex_search(head.begin(), head.end(), pattern)) return ok_status();
    return err("Scoped command argument at position 0 was found, but failed regex validation " +
               std::string(kShellOpenPattern));
}

// --- File system --------------------------------------------------------------------------

std::string fs_scope_form(const std::filesystem::path& path) {
    // Callers take the empty result as "no path": nothing is granted for it and nothing matches
    // it.
    if (path.empty() || platform::has_nul(path.native())) return {};
    std::error_code ec;
    // The weak form accepts a path whose last parts do not exist yet, as with a file about to be
    // saved.
    std::filesystem::path form = std::filesystem::weakly_canonical(path, ec);
    // When the links cannot be resolved, the form comes from the text alone: absolute if possible,
    // with "." and ".." folded but links not followed.
    if (ec) {
        form = std::filesystem::absolute(path, ec);
        if (ec) form = path;
        form = form.lexically_normal();
    }
    std::string text = form.string();
    // "/a/b/" names the same as "/a/b".
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// A moved-from object holds -1, so the descriptor is closed once, by its last owner.
ScopedPath::~ScopedPath() {
    if (root_fd >= 0) ::close(root_fd);
}

// Runs when the last grant sharing the folder goes. Descriptors given out by resolve are separate
// and stay open.
FsScope::Folder::~Folder() {
    if (fd >= 0) ::close(fd);
}

void FsScope::add(std::string root, std::string name, Kind kind) {
    std::lock_guard<std::mutex> guard(lock_);
    std::shared_ptr<Folder> folder;
    for (const Grant& g : grants_) {
        if (g.kind == kind && g.root == root && g.name == name) return;
        // The scan goes on after finding a folder to share, because an identical grant may still
        // follow. A folder that failed to open is not shared, so a new grant tries to open it
        // again.
        if (g.root == root && g.folder->fd >= 0) folder = g.folder;
    }
    // O_PATH yields a handle that only marks the place, without needing read permission on the
    // folder. On failure the grant is still kept, with -1.
    if (!folder) folder = std::make_shared<Folder>(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    grants_.push_back(Grant{std::move(root), std::move(name), kind, std::move(folder)});
}

void FsScope::allow_file(const std::filesystem::path& path) {
    const std::string form = fs_scope_form(path);
    if (form.empty() || form == "/") return;
    const std::size_t slash = form.rfind('/');
    if (slash == std::string::npos) return;
    // "/d/a.txt" splits into "/d" and "a.txt". For "/a.txt" the part before the slash is empty, so
    // the root is written out.
    add(slash == 0 ? "/" : form.substr(0, slash), form.substr(slash + 1), Kind::File);
}

void FsScope::allow_directory(const std::filesystem::path& path, bool recursive) {
    const std::string form = fs_scope_form(path);
    if (form.empty()) return;
    add(form, {}, recursive ? Kind::Recursive : Kind::Direct);
}

void FsScope::allow_dropped(const std::filesystem::path& path) {
    std::error_code ec;
    // A link to a folder counts as a folder. A path that is missing or cannot be examined gives
    // false and is granted as a file.
    if (std::filesystem::is_directory(path, ec))
        allow_directory(path, true);
    else
        allow_file(path);
}

Result<ScopedPath> FsScope::resolve(std::string_view path) const {
    const std::string given(path);
    if (platform::has_nul(given)) return err(platform::kNulInPath);
    const std::string form = fs_scope_form(std::filesystem::path(given));
    if (!form.empty()) {
        std::lock_guard<std::mutex> guard(lock_);
        for (const Grant& g : grants_) {
            // The closing slash keeps "/a/bc" from passing as a path below "/a/b". The root
            // already ends in one and would otherwise become "//".
            const std::string prefix = g.root == "/" ? "/" : g.root + "/";
            std::string rel;
            if (form == g.root) {
                if (g.kind == Kind::File) continue;
                rel = ".";
            } else if (form.compare(0, prefix.size(), prefix) == 0) {
                rel = form.substr(prefix.size());
                if (g.kind == Kind::File && rel != g.name) continue;
                // A slash in the remainder means a deeper level: below "/d", "x" is a direct entry
                // and "x/y" is not.
                if (g.kind == Kind::Direct && rel.find('/') != std::string::npos) continue;
            } else {
                continue;
            }
            // The caller gets a duplicate, since ScopedPath closes its descriptor while the grant
            // must keep its own. A folder that could not be opened when granted is opened by name
            // here.
            const int fd = g.folder->fd >= 0 ? ::fcntl(g.folder->fd, F_DUPFD_CLOEXEC, 0)
                                             : ::open(g.root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0) return err(platform::last_os_error());
            return ScopedPath(fd, std::move(rel));
        }
    }
    return err("forbidden path: " + given);
}

// The descriptor that resolve opened is closed again when the result goes out of scope.
Status FsScope::check(std::string_view path) const {
    auto resolved = resolve(path);
    if (!resolved) return err(resolved.error());
    return ok_status();
}

}  // namespace morvex::framework
