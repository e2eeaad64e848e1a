/*
 * Finds the user's home and documents folders at run time. home_dir prefers HOME and falls back to
 * the password database; documents_dir uses it to locate user-dirs.dirs and to expand $HOME in it,
 * and otherwise answers Documents under the home folder. An empty string means that no folder is
 * known, so callers must test for it before joining a path. Neither checks that the folder exists.
 */
#include "platform/user_dirs.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/file_io.hpp"

namespace morvex::platform {

namespace {

std::string absolute_env(const char* name) {
    const char* v = std::getenv(name);
    return v && v[0] == '/' ? std::string(v) : std::string();
}

std::string without_trailing_slashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The folder one line of user-dirs.dirs gives for `key`: `KEY="$HOME/…"` or `KEY="/…"`, with
// blanks allowed around the name and the "="; none for any other line.
std::string folder_of_line(std::string_view line, std::string_view key, const std::string& home) {
    const auto skip_blanks = [&] {
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    };
    skip_blanks();
    // A prefix match is enough, because "=" must be the next non-blank: XDG_DOCUMENTS_DIRS leaves
    // an "S" there and is refused.
    if (line.substr(0, key.size()) != key) return {};
    line.remove_prefix(key.size());
    skip_blanks();
    if (line.empty() || line.front() != '=') return {};
    line.remove_prefix(1);
    skip_blanks();
    if (line.empty() || line.front() != '"') return {};
    line.remove_prefix(1);
    const auto close = line.rfind('"');
    if (close == std::string_view::npos) return {};
    const std::string_view value = line.substr(0, close);
    // The character after $HOME must be a slash or nothing, so "$HOMEX/d" is not taken for a
    // folder below home.
    if (value.substr(0, 5) == "$HOME" && (value.size() == 5 || value[5] == '/'))
        return home.empty() ? std::string() : without_trailing_slashes(home + std::string(value.substr(5)));
    if (!value.empty() && value.front() == '/') return without_trailing_slashes(std::string(value));
    return {};
}

}  // namespace

std::string home_dir() {
    if (std::string home = absolute_env("HOME"); !home.empty()) return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when it has no limit to give, hence the fixed size.
    std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r also returns 0 when the user has no entry, leaving found null. pw_dir points into
    // buf, so the returned string has to be a copy.
    if (::getpwuid_r(::getuid(), &entry, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
}

std::string documents_dir() {
    const std::string home = home_dir();
    std::string config = absolute_env("XDG_CONFIG_HOME");
    if (config.empty() && !home.empty()) config = home + "/.config";
    std::string found;
    if (!config.empty()) {
        if (auto text = read_file(config + "/user-dirs.dirs")) {
            std::string_view rest = *text;
            while (!rest.empty()) {
                const auto nl = rest.find('\n');
                const std::string_view line = rest.substr(0, nl);
                // A last line without a line break uses up the rest, which ends the loop.
                rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
                // A later line for the same folder wins, as the desktop reads it.
                if (std::string folder = folder_of_line(line, "XDG_DOCUMENTS_DIR", home); !folder.empty())
                    found = std::move(folder);
            }
        }
    }
    if (!found.empty()) return found;
    return home.empty() ? std::string() : home + "/Documents";
}

}  // namespace morvex::platform
