/*
 * Walks upward from the executable's folder to find a database file, then opens it.
 * open_store_database drives the rest: find_store_file settles on one path, utf8_fault checks its
 * bytes, and Connection::open receives it; a path that fails either of the last two steps is
 * reported through fill and quoted_path. The first hit is final, so a file that exists but will
 * not open ends in an error, not in a further search. No state is kept between calls, so each one
 * looks at the disk anew.
 */
#include "db/store_search.hpp"

#include "db/utf8.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace morvex::db {

namespace {

// The folder that holds `p`: none for the root or an empty path; "" for a bare name.
std::optional<std::filesystem::path> parent_of(const std::filesystem::path& p) {
    // path::parent_path would turn "/a/b/" into "/a/b"; dropping trailing slashes first makes the
    // answer "/a".
    std::string s = p.native();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    if (s.empty() || s == "/") return std::nullopt;
    const auto slash = s.rfind('/');
    if (slash == std::string::npos) return std::filesystem::path();
    // Repeated slashes count as one separator: in "/a//b" the last slash is at 3 and end falls
    // back to 2, giving "/a". If end reaches 0, the parent is the root.
    std::size_t end = slash;
    while (end > 0 && s[end - 1] == '/') --end;
    if (end == 0) return std::filesystem::path("/");
    return std::filesystem::path(s.substr(0, end));
}

bool anything_at(const std::filesystem::path& p) {
    // stat follows symbolic links, so a dangling link counts as absent, as does a path that cannot
    // be reached for lack of permission. A directory of that name counts as a hit.
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}

std::string hex_escape(std::uint32_t cp) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "\\u{%x}", cp);
    return buf;
}

// Characters shown escaped besides the named ones: controls, invisible format characters and
// the common combining marks (which would otherwise attach to the quote or backslash before them).
bool shown_escaped(std::uint32_t cp) {
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp == 0xAD) return true;
    if ((cp >= 0x300 && cp <= 0x36F) || (cp >= 0x483 && cp <= 0x489) || (cp >= 0x591 && cp <= 0x5BD) ||
        (cp >= 0x1AB0 && cp <= 0x1AFF) || (cp >= 0x1DC0 && cp <= 0x1DFF) || (cp >= 0x200B && cp <= 0x200F) ||
        (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x2064) || (cp >= 0x20D0 && cp <= 0x20FF) ||
        (cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0xFE20 && cp <= 0xFE2F) || cp == 0xFEFF ||
        (cp >= 0xFFF9 && cp <= 0xFFFB) || (cp >= 0xE0000 && cp <= 0xE0FFF))
        return true;
    return false;
}

// Decodes one well-formed UTF-8 sequence at `i`; 0 when the bytes there are not one.
std::size_t decode(const std::string& s, std::size_t i, std::uint32_t& cp) {
    const auto b = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    const auto cont = [&](std::size_t k) { return k < s.size() && (b(k) & 0xC0) == 0x80; };
    // Needs i < s.size(). The later bytes are bounds-checked by cont, so a sequence cut off by the
    // end of the string yields 0.
    const std::uint8_t c = b(i);
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    if (c >= 0xC2 && c <= 0xDF && cont(i + 1)) {
        cp = ((c & 0x1Fu) << 6) | (b(i + 1) & 0x3Fu);
        return 2;
    }
    if (c >= 0xE0 && c <= 0xEF && cont(i + 1) && cont(i + 2)) {
        cp = ((c & 0x0Fu) << 12) | ((b(i + 1) & 0x3Fu) << 6) | (b(i + 2) & 0x3Fu);
        // Overlong forms and surrogates pass the bit tests and are caught by value: E0 80 80
        // computes to 0, below 0x800. cp is already written by then, so callers must check the
        // returned length before using it.
        if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
        cp = ((c & 0x07u) << 18) | ((b(i + 1) & 0x3Fu) << 12) | ((b(i + 2) & 0x3Fu) << 6) | (b(i + 3) & 0x3Fu);
        if (cp < 0x10000 || cp > 0x10FFFF) return 0;
        return 4;
    }
    return 0;
}

std::string fill(std::string_view pattern, const std::string& value) {
    std::string out(pattern);
    // Only the first {} is replaced and the inserted value is not scanned again, so a path that
    // itself contains {} comes through intact.
    const auto at = out.find("{}");
    if (at != std::string::npos) out.replace(at, 2, value);
    return out;
}

}  // namespace

Result<std::filesystem::path> current_executable_path() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || p.empty()) return err("Failed to get executable path");
    return p;
}

std::string quoted_path(const std::filesystem::path& path) {
    const std::string& s = path.native();
    std::string out = "\"";
    std::size_t i = 0;
    while (i < s.size()) {
        std::uint32_t cp = 0;
        const std::size_t len = decode(s, i, cp);
        // Just one byte is consumed on a fault, so decoding resumes right after it: E2 28 comes
        // out as \xE2 followed by an opening parenthesis.
        if (len == 0) {
            char buf[8];
            // Going through uint8_t first stops a negative char from being sign-extended and
            // printed as FFFFFFE2.
            std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned>(static_cast<std::uint8_t>(s[i])));
            out += buf;
            ++i;
            continue;
        }
        switch (cp) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case 0: out += "\\0"; break;
            default:
                if (shown_escaped(cp))
                    out += hex_escape(cp);
                else
                    out.append(s, i, len);
        }
        i += len;
    }
    out += '"';
    return out;
}

Result<std::filesystem::path> find_store_file(const StoreNames& names,
                                              const std::optional<std::filesystem::path>& executable) {
    std::filesystem::path exe;
    if (executable) {
        exe = *executable;
    } else {
        MORVEX_TRY(found, current_executable_path());
        exe = std::move(found);
    }
    const auto base = parent_of(exe);
    if (!base) return err("Failed to get parent directory");

    const std::filesystem::path file(names.file_name);
    // Checked ahead of the loop so that resources/ wins beside the executable; inside the loop
    // folder_name is tried first.
    if (auto p = *base / "resources" / file; anything_at(p)) return p;

    std::filesystem::path folder = *base;
    // The depth decides which error appears. From /a/b/c/d the fifth folder tried is the root,
    // which has no parent, so the "Failed to find" text is returned; from /a/b/c/d/e the fifth is
    // /a, and the loop runs out into the "not found" text below.
    for (int level = 0; level < 5; ++level) {
        if (auto p = folder / names.folder_name / file; anything_at(p)) return p;
        if (auto p = folder / "resources" / file; anything_at(p)) return p;
        auto up = parent_of(folder);
        if (!up) return err("Failed to find " + std::string(names.folder_name) + " directory");
        folder = std::move(*up);
    }
    return err(std::string(names.file_name) + " not found. Searched in resources/ and " +
               std::string(names.folder_name) + "/ up 5 levels from " + quoted_path(*base));
}

Result<Connection> open_store_database(const StoreNames& names,
                                       const std::optional<std::filesystem::path>& executable) {
    MORVEX_TRY(path, find_store_file(names, executable));
    // A path that is not UTF-8 text cannot be handed to SQLite as a file name.
    if (utf8_fault(path.native())) return err(fill(names.open_failure, quoted_path(path)));
    auto conn = Connection::open(path);
    if (!conn.ok()) return err(fill(names.open_failure, quoted_path(path)));
    return std::move(conn).value();
}

}  // namespace morvex::db
