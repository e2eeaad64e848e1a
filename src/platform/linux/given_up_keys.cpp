/*
 * Keeps a lasting set of keys as SHA-256 digests, one per line, so the file does not contain the
 * keys' text. Each operation takes the mutex and loads the file afresh; a change is made in memory
 * and the whole set is then written to a temporary file that is renamed into place. A file that
 * exists but cannot be read counts as naming every key, while an absent one is an empty set.
 */
#include "platform/given_up_keys.hpp"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>
#include <cerrno>
#include <set>

#include "platform/file_io.hpp"
#include "platform/os_error.hpp"
#include "platform/url_scheme.hpp"

namespace morvex::platform {

namespace {

constexpr char kFileName[] = "given-up-secrets";

// Hex digits contain no line break, so a key that has one still takes exactly one line.
std::string digest(const std::string& key) {
    gchar* hex =
        g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(key.data()), key.size());
    std::string out(hex);
    g_free(hex);
    return out;
}

struct Digests {
    // When set, lines is empty and says nothing about which keys were stored.
    bool unreadable = false;
    std::set<std::string> lines;
};

Digests load(const std::string& path) {
    Digests d;
    auto text = read_file(path);
    if (!text) {
        // A failed read alone is not enough: a missing file is the normal empty state.
        d.unreadable = path_exists(path);
        return d;
    }
    std::size_t start = 0;
    while (start < text->size()) {
        std::size_t nl = text->find('\n', start);
        // A last line without a line break still counts, and blank lines are skipped: "ab\n\ncd"
        // gives "ab" and "cd".
        if (nl == std::string::npos) nl = text->size();
        if (nl > start) d.lines.insert(text->substr(start, nl - start));
        start = nl + 1;
    }
    return d;
}

std::string folder_of(const std::string& path) {
    const auto slash = path.rfind('/');
    // "/a/b" gives "/a", "/x" gives "/" and a bare "x" gives ".".
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

// Whole or absent under `path`, also across a crash or a power cut.
Status replace_whole(const std::string& path, const std::string& content) {
    // The temporary file lies in the same folder because rename cannot cross filesystems. mkostemp
    // writes the chosen name over the X's, so temp afterwards holds the real one.
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return err(os_error_text(errno));
    std::size_t done = 0;
    int code = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            code = errno;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // The data must reach the disk before the rename, or a power cut could leave the final name on
    // an incomplete file.
    if (code == 0 && ::fsync(fd) != 0) code = errno;
    if (::close(fd) != 0 && code == 0) code = errno;
    if (code == 0 && ::rename(temp.c_str(), path.c_str()) != 0) code = errno;
    if (code != 0) {
        ::unlink(temp.c_str());
        return err(os_error_text(code));
    }
    // The rename itself reaches the disk with the folder.
    const int dir = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return ok_status();
}

Status save(const std::string& path, const std::set<std::string>& lines) {
    // An empty set is stored as no file at all, which load reads back as empty; a file already
    // gone is therefore a success.
    if (lines.empty()) {
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) return err(os_error_text(errno));
        return ok_status();
    }
    std::string content;
    for (const auto& line : lines) content += line + "\n";
    return replace_whole(path, content);
}

}  // namespace

bool GivenUpKeys::contains(const std::string& key) const {
    std::lock_guard lock(mutex_);
    const Digests d = load(path_);
    return d.unreadable || d.lines.count(digest(key)) > 0;
}

Status GivenUpKeys::add(const std::string& key) {
    std::lock_guard lock(mutex_);
    if (path_.empty()) return err("no folder for the given-up keys");
    Digests d = load(path_);
    if (d.unreadable) return ok_status();  // it names every key already
    if (!d.lines.insert(digest(key)).second) return ok_status();
    if (auto made = create_dir_all(folder_of(path_)); !made) return made;
    return save(path_, d.lines);
}

Status GivenUpKeys::drop(const std::string& key) {
    std::lock_guard lock(mutex_);
    Digests d = load(path_);
    // Single digests cannot be taken out of an unreadable file, so the whole file is removed and
    // every other key is forgotten with it.
    if (d.unreadable) return save(path_, {});
    if (d.lines.erase(digest(key)) == 0) return ok_status();
    return save(path_, d.lines);
}

// Returns an empty path when the folders cannot be determined; add then reports an error instead
// of storing anything.
std::string given_up_keys_path(std::string_view app_identifier) {
    auto dirs = xdg_dirs_from_env();
    if (!dirs) return {};
    return dirs->data_home + "/" + std::string(app_identifier) + "/" + kFileName;
}

}  // namespace morvex::platform
