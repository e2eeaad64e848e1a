#include "framework/scopes.hpp"

#include <regex>
#include <system_error>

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
    for (const OpenerScope* s : scopes)
        for (const OpenerUrlEntry& e : s->deny)
            if (entry_matches(e, url, with)) return refuse();
    for (const OpenerScope* s : scopes)
        for (const OpenerUrlEntry& e : s->allow)
            if (entry_matches(e, url, with)) return ok_status();
    return refuse();
}

// --- Shell --------------------------------------------------------------------------------

Status check_shell_open(std::string_view target) {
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
    if (path.empty()) return {};
    std::error_code ec;
    std::filesystem::path form = std::filesystem::weakly_canonical(path, ec);
    if (ec) {
        form = std::filesystem::absolute(path, ec);
        if (ec) form = path;
        form = form.lexically_normal();
    }
    return form.string();
}

void FsScope::add_pattern(std::string pattern) {
    auto compiled = GlobPattern::compile(pattern, GlobOptions{.literal_separator = true, .case_insensitive = true});
    if (!compiled) return;  // escaped text always compiles
    std::lock_guard<std::mutex> guard(lock_);
    allowed_.push_back(std::move(compiled).value());
}

void FsScope::allow_file(const std::filesystem::path& path) {
    const std::string form = fs_scope_form(path);
    if (!form.empty()) add_pattern(glob_escape(form));
}

void FsScope::allow_directory(const std::filesystem::path& path, bool recursive) {
    const std::string form = fs_scope_form(path);
    if (form.empty()) return;
    const std::string base = glob_escape(form);
    add_pattern(base);
    add_pattern(base + (base.back() == '/' ? "" : "/") + (recursive ? "**" : "*"));
}

void FsScope::allow_dropped(const std::filesystem::path& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        allow_directory(path, true);
    else
        allow_file(path);
}

bool FsScope::is_allowed(const std::filesystem::path& path) const {
    const std::string form = fs_scope_form(path);
    if (form.empty()) return false;
    std::lock_guard<std::mutex> guard(lock_);
    for (const GlobPattern& p : allowed_)
        if (p.matches(form)) return true;
    return false;
}

Status FsScope::check(std::string_view path) const {
    if (is_allowed(std::filesystem::path(std::string(path)))) return ok_status();
    return err("forbidden path: " + std::string(path));
}

}  // namespace morvex::framework
