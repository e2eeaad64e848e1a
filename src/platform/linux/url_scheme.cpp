/*
 * Registers the executable as the user's handler of URL schemes, by writing a desktop entry under
 * the data folder and naming it as the default in mimeapps.list under the config folder.
 * xdg_dirs_from_env finds the two folders, updated_mimeapps edits the list purely as text, and
 * register_url_schemes checks its input before it does the writing. The entry is written first, so
 * the list is not pointed at an entry whose write failed. A failure ends the registration with a
 * text and leaves the earlier steps in place.
 */
#include "platform/url_scheme.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>

#include "platform/file_io.hpp"
#include "platform/os_error.hpp"
#include "platform/text.hpp"

namespace morvex::platform {
namespace {

// Creates the folder and its missing parents from the top down: /a/b gives /a, then /a/b. The
// search starts at 1 to skip the leading slash, and the round with npos takes the whole path.
// EEXIST passes for a plain file too; a mkdir below that file then fails with ENOTDIR.
Status make_folders(const std::string& path) {
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return err(part + ": " + last_os_error());
        if (slash == std::string::npos) break;
    }
    return ok_status();
}

Result<std::string> read_file_if_any(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A missing file reads as empty, so a first registration starts from an empty list. Any
        // other failure is an error; taken as empty, it would let the caller replace a list it
        // could not read.
        if (errno == ENOENT) return std::string();
        return err(path + ": " + last_os_error());
    }
    std::string out;
    char buf[16384];
    while (true) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            // close may change errno, so the code of the failed read is kept first.
            const int code = errno;
            ::close(fd);
            return err(path + ": " + os_error_text(code));
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

// One argument of an Exec value, quoted as the desktop-entry format says: in double quotes, with
// ", `, $ and \ escaped by a backslash and a literal % doubled.
std::string exec_argument(std::string_view text) {
    std::string quoted = "\"";
    for (char c : text) {
        // This is the inner of two escaping layers. exec_value doubles each backslash again, so
        // one backslash in the path becomes two here and four in the file.
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    return quoted + "\"";
}

// The Exec value of the desktop entry: the executable as one argument, then the link (%u); the
// whole escaped as a desktop-entry string. GIO looks for an Exec line's program before it turns
// "%%" into "%", so it would refuse an entry whose executable's path holds a "%": such a path is
// handed to /bin/sh, which GIO finds, and which runs it with the link unchanged.
std::string exec_value(const std::string& executable) {
    std::string value = exec_argument(executable) + " %u";
    // sh -c takes the first argument after its script as $0, here the executable, and the link as
    // "$@". The quotes in the script keep blanks in either from splitting them, and exec puts the
    // program in the shell's place.
    if (executable.find('%') != std::string::npos)
        value = "/bin/sh -c " + exec_argument("exec \"$0\" \"$@\"") + " " + value;
    // The outer layer has to run over the finished value, because a reader undoes the string
    // escapes before it splits the arguments. It also keeps a line break in the path from ending
    // the Exec line.
    std::string out;
    for (char c : value) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// A letter first, then letters, digits, "+", "-" or ".". This also keeps ";", "=" and line breaks
// out of the MimeType list and the mimeapps.list keys built from the scheme.
bool valid_scheme(const std::string& s) {
    if (s.empty() || !((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z'))) return false;
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
              c == '.'))
            return false;
    return true;
}

}  // namespace

Result<XdgDirs> xdg_dirs_from_env() {
    auto absolute = [](const char* name) -> std::string {
        const char* v = std::getenv(name);
        // An unset, empty or relative value gives the same empty string, so the caller has one
        // case to handle.
        return (v && v[0] == '/') ? std::string(v) : std::string();
    };
    XdgDirs dirs{absolute("XDG_DATA_HOME"), absolute("XDG_CONFIG_HOME")};
    // HOME is needed only when one of the two folders is not given; with both set, a missing HOME
    // is no error.
    if (dirs.data_home.empty() || dirs.config_home.empty()) {
        const std::string home = absolute("HOME");
        if (home.empty()) return err("HOME is not set");
        if (dirs.data_home.empty()) dirs.data_home = home + "/.local/share";
        if (dirs.config_home.empty()) dirs.config_home = home + "/.config";
    }
    return dirs;
}

std::string updated_mimeapps(const std::string& current, const std::vector<std::string>& mime_types,
                             const std::string& desktop_file) {
    // Split into lines, keeping each line's text exactly.
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Text after the last line break counts as a line only when it is not empty, so "a\nb" and
    // "a\nb\n" both give two lines and both come out ending in a line break.
    while (start < current.size()) {
        const auto nl = current.find('\n', start);
        lines.push_back(current.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    auto key_of = [](std::string_view line) -> std::string_view {
        const auto eq = line.find('=');
        // A line without "=" gives an empty key, so blank lines and plain comments match no real
        // type.
        return eq == std::string_view::npos ? std::string_view() : trim(line.substr(0, eq));
    };

    // The first [Default Applications] group: where it starts and ends.
    std::size_t group = lines.size(), group_end = lines.size();
    // group == lines.size() means that no header has been found yet. group_end keeps that value
    // when the group runs to the end of the text.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view t = trim(lines[i]);
        if (group == lines.size()) {
            if (t == "[Default Applications]") group = i;
        } else if (!t.empty() && t.front() == '[') {
            group_end = i;
            break;
        }
    }
    if (group == lines.size()) {
        // A blank line sets the new group off from what precedes it; an empty list, or one that
        // already ends in a blank line, gets none.
        if (!lines.empty() && !trim(lines.back()).empty()) lines.emplace_back();
        lines.emplace_back("[Default Applications]");
        group = lines.size() - 1;
        group_end = lines.size();
    }

    for (const std::string& type : mime_types) {
        const std::string entry = type + "=" + desktop_file;
        bool found = false;
        // The group's entries are the lines from group + 1 up to but not including group_end. Each
        // erase and insert below adjusts group_end, since the next type searches the same range.
        for (std::size_t i = group + 1; i < group_end;) {
            if (key_of(lines[i]) != type) {
                ++i;
                continue;
            }
            if (!found) {
                lines[i] = entry;
                found = true;
                ++i;
            } else {  // a repeated key would be ambiguous; the first one now speaks
                // i stays where it is, because the following line has moved into its place.
                lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
                --group_end;
            }
        }
        if (!found) {
            // After the group's last non-blank line, so blank separators stay in place.
            std::size_t at = group_end;
            while (at > group + 1 && trim(lines[at - 1]).empty()) --at;
            // With the header at 0, an entry at 1, a blank line at 2 and the next group at 3, at
            // goes from 3 to 2 and the new entry lands before the blank line. In an empty group it
            // lands right below the header.
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), entry);
            ++group_end;
        }
    }

    std::string out;
    for (const std::string& line : lines) {
        out += line;
        out += '\n';
    }
    return out;
}

Status register_url_schemes(const SchemeRegistration& reg, const XdgDirs& dirs) {
    if (reg.executable_path.empty()) return err("the executable path is unknown");
    // utf8_lossy leaves valid UTF-8 unchanged and alters anything else, so comparing its result
    // with the input tests validity.
    if (utf8_lossy(reg.executable_path) != reg.executable_path) return err("the executable path is not valid UTF-8");
    std::vector<std::string> mime_types;
    // Every scheme is checked before the first folder is made, so a bad one leaves the disk
    // untouched.
    for (const std::string& scheme : reg.schemes) {
        if (!valid_scheme(scheme)) return err("not a URL scheme: " + scheme);
        mime_types.push_back("x-scheme-handler/" + scheme);
    }
    const std::string desktop_file = reg.identifier + ".desktop";

    std::string entry = "[Desktop Entry]\nType=Application\nName=" + reg.app_name +
                        "\nExec=" + exec_value(reg.executable_path) + "\nTerminal=false\nNoDisplay=true\nMimeType=";
    for (const std::string& type : mime_types) entry += type + ";";
    entry += "\n";

    const std::string apps = dirs.data_home + "/applications";
    MORVEX_CHECK(make_folders(apps));
    const std::string entry_path = apps + "/" + desktop_file;
    if (auto written = write_file(entry_path, entry, 0644); !written) return err(entry_path + ": " + written.error());

    MORVEX_CHECK(make_folders(dirs.config_home));
    const std::string list = dirs.config_home + "/mimeapps.list";
    MORVEX_TRY(current, read_file_if_any(list));
    if (auto written = write_file(list, updated_mimeapps(current, mime_types, desktop_file), 0644); !written)
        return err(list + ": " + written.error());
    return ok_status();
}

}  // namespace morvex::platform
