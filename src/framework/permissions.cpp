/*
 * Decides whether a page may run a command, and where that command goes. `authorize_command` picks
 * the commands that need a grant, asks `resolve_grants` about them and splits the key for routing.
 * The origin it is given rests on `is_local_origin`, which compares URLs taken apart by
 * `parse_url_origin`. Patterns are compiled once, in the constructor, and one lock covers both
 * grant lookups and the scope cache.
 */
#include "framework/permissions.hpp"

#include <cctype>

namespace morvex::framework {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

// The cast matters: tolower is undefined for negative values, which a plain char above 127 can be.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::vector<GlobPattern> compile_all(const std::vector<std::string>& patterns) {
    std::vector<GlobPattern> out;
    out.reserve(patterns.size());
    for (const std::string& p : patterns) {
        auto compiled = GlobPattern::compile(p);
        // The table is compiled in; a pattern it cannot hold matches nothing.
        out.push_back(compiled ? std::move(compiled).value() : GlobPattern{});
    }
    return out;
}

// An empty list matches nothing, so a grant without webview patterns depends on its window
// patterns alone.
bool any_matches(const std::vector<GlobPattern>& patterns, std::string_view text) {
    for (const GlobPattern& p : patterns)
        if (p.matches(text)) return true;
    return false;
}

}  // namespace

// The loop reads `set_`, not `set`, which has been moved from by then. Each grant is kept beside
// its compiled patterns so that lookups can return the original.
PermissionAuthority::PermissionAuthority(CapabilitySet set, std::vector<PermissionManifest> manifests)
    : set_(std::move(set)), manifests_(std::move(manifests)), state_(std::make_unique<State>()) {
    for (const auto& [key, grants] : set_.allowed_commands) {
        std::vector<CompiledGrant>& compiled = allowed_[key];
        for (const CommandGrant& g : grants) {
            CompiledGrant c{g, compile_all(g.windows), compile_all(g.webviews), {}};
            if (g.context.kind == ExecutionContext::Kind::Remote) {
                auto p = GlobPattern::compile(g.context.remote_url_pattern);
                if (p) c.remote = std::move(p).value();
            }
            compiled.push_back(std::move(c));
        }
    }
}

// A denied key is refused before any grant is looked at. A grant survives when its context fits
// the origin (local for local, URL pattern for remote) and either label matches: windows {"main"}
// with no webviews admits window "main" whatever the webview is called. The result is never an
// empty list; no survivors gives nullopt.
std::optional<std::vector<CommandGrant>> PermissionAuthority::resolve_grants(std::string_view key,
                                                                             std::string_view window_label,
                                                                             std::string_view webview_label,
                                                                             const RequestOrigin& origin) const {
    std::lock_guard<std::mutex> guard(state_->lock);
    if (set_.denied_commands.count(std::string(key)) != 0) return std::nullopt;
    auto it = allowed_.find(key);
    if (it == allowed_.end()) return std::nullopt;
    std::vector<CommandGrant> surviving;
    for (const CompiledGrant& c : it->second) {
        const bool context_ok = c.grant.context.kind == ExecutionContext::Kind::Local
                                    ? origin.local
                                    : (!origin.local && c.remote.matches(origin.url));
        if (!context_ok) continue;
        if (any_matches(c.webviews, webview_label) || any_matches(c.windows, window_label))
            surviving.push_back(c.grant);
    }
    if (surviving.empty()) return std::nullopt;
    return surviving;
}

// `make` runs under the lock, at most once per key unless it throws, in which case nothing is
// stored. It must not call back into this object's locking methods, since the mutex is not
// recursive.
std::any PermissionAuthority::cached_scope(const std::string& key, const std::function<std::any()>& make) const {
    std::lock_guard<std::mutex> guard(state_->lock);
    auto it = state_->global_cache.find(key);
    if (it == state_->global_cache.end()) it = state_->global_cache.emplace(key, make()).first;
    return it->second;
}

std::optional<UrlOrigin> parse_url_origin(std::string_view url) {
    const std::size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    const std::string_view scheme = url.substr(0, colon);
    if (!std::isalpha(static_cast<unsigned char>(scheme[0]))) return std::nullopt;
    for (const char c : scheme)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::nullopt;
    std::string_view rest = url.substr(colon + 1);
    if (rest.substr(0, 2) != "//") return std::nullopt;
    rest.remove_prefix(2);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);

    std::string_view host = authority;
    std::string_view port_text;
    // A bracketed IPv6 host holds colons of its own, so the port is sought only after the bracket:
    // "[::1]:80" gives host "[::1]" and port 80.
    if (!authority.empty() && authority[0] == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = authority.substr(0, close + 1);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') return std::nullopt;
            port_text = after.substr(1);
        }
    } else if (const std::size_t c = authority.rfind(':'); c != std::string_view::npos) {
        host = authority.substr(0, c);
        port_text = authority.substr(c + 1);
    }
    if (host.empty()) return std::nullopt;

    UrlOrigin out{lower(scheme), lower(host), std::nullopt};
    // A bare trailing colon, as in "host:", counts as no port.
    if (!port_text.empty()) {
        unsigned long port = 0;
        for (const char c : port_text) {
            if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
            port = port * 10 + static_cast<unsigned long>(c - '0');
            // Tested after each digit, so the number never grows past 655359 and cannot overflow
            // however long the text is.
            if (port > 65535) return std::nullopt;
        }
        out.port = static_cast<std::uint16_t>(port);
    }
    return out;
}

// A URL that does not parse, on either side, is not local. The scheme must equal the
// application's; the host may be the application's or a registered scheme's: with "morvex"
// registered, "morvex.localhost" also passes.
bool is_local_origin(std::string_view origin_url, std::string_view app_origin,
                     const std::vector<std::string>& registered_schemes) {
    const auto request = parse_url_origin(origin_url);
    const auto app = parse_url_origin(app_origin);
    if (!request || !app) return false;
    if (request->scheme != app->scheme) return false;
    if (request->host == app->host) return true;
    for (const std::string& scheme : registered_schemes)
        if (request->host == lower(scheme) + ".localhost") return true;
    return false;
}

// Goes through every byte instead of stopping at the first difference, so the time taken does not
// tell how much of the key was right. Only a difference in length returns early.
bool invoke_key_matches(std::string_view expected, std::string_view given) {
    if (expected.size() != given.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) diff |= static_cast<unsigned char>(expected[i] ^ given[i]);
    // Keep the loop from being cut short by the optimiser.
    volatile unsigned char result = diff;
    return result == 0;
}

Result<AuthorizedCommand> authorize_command(const PermissionAuthority& authority, std::string_view key,
                                            std::string_view window_label, std::string_view webview_label,
                                            const RequestOrigin& origin) {
    const bool is_extension = key.substr(0, kPluginPrefix.size()) == kPluginPrefix;
    // An extension command needs a grant unless it is the channel fetch command. An own command
    // needs one when it comes from a remote origin, or from anywhere if the authority checks own
    // commands.
    const bool check_applies =
        is_extension ? key != kChannelFetchCommand : (authority.checks_own_commands() || !origin.local);
    AuthorizedCommand out;
    if (check_applies) {
        if (!authority.resolve_grants(key, window_label, webview_label, origin))
            return err("Command " + std::string(key) + " not allowed by ACL");
    }
    if (is_extension) {
        const std::string_view rest = key.substr(kPluginPrefix.size());
        // "plugin:fs|write_file" gives module "fs" and command "write_file"; without a bar the
        // whole rest is the module and the command stays empty.
        const std::size_t bar = rest.find('|');
        out.route = AuthorizedCommand::Route::Extension;
        out.module = std::string(rest.substr(0, bar));
        out.command = bar == std::string_view::npos ? std::string() : std::string(rest.substr(bar + 1));
    } else {
        out.route = AuthorizedCommand::Route::Own;
        out.command = std::string(key);
    }
    return out;
}

}  // namespace morvex::framework
