#pragma once
// The permission authority: which framework and extension commands a page may call, from
// which origin and window, and the scopes those commands read.
#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/glob.hpp"
#include "json/json.hpp"
#include "util/result.hpp"

namespace morvex::framework {

// Where a grant's request must come from.
struct ExecutionContext {
    enum class Kind { Local, Remote };
    Kind kind = Kind::Local;
    std::string remote_url_pattern;  // Remote only: a glob over the request's origin URL

    static ExecutionContext local() { return {}; }
    static ExecutionContext remote(std::string pattern) { return {Kind::Remote, std::move(pattern)}; }
};

struct CommandGrant {
    ExecutionContext context;
    std::vector<std::string> windows;   // glob patterns over window labels
    std::vector<std::string> webviews;  // glob patterns over web-view labels
};

// Allowed and denied scope values of an extension; their shape belongs to the extension.
struct ScopeLists {
    std::vector<json::Value> allow;
    std::vector<json::Value> deny;
};

// The resolved permission table of the window, compiled into the program.
struct CapabilitySet {
    bool checks_own_commands = false;
    std::map<std::string, std::vector<CommandGrant>> allowed_commands;
    std::map<std::string, std::vector<CommandGrant>> denied_commands;
    std::map<std::string, ScopeLists> global_scopes;
};

// One manifest of the framework core, a core module or an extension: its permission sets by
// name (a set lists permission identifiers). Kept as data; the check does not read it.
struct PermissionManifest {
    std::string name;
    std::map<std::string, std::vector<std::string>> sets;
};

// Where a request came from, as the origin check decided it.
struct RequestOrigin {
    bool local = true;
    std::string url;  // the origin URL; matched against the patterns of remote grants

    static RequestOrigin app() { return {true, {}}; }
    static RequestOrigin remote(std::string url) { return {false, std::move(url)}; }
};

// The framework's fetch of data a command streams to the page in pieces; it passes unchecked.
inline constexpr std::string_view kChannelFetchCommand = "plugin:channel|fetch";

class PermissionAuthority {
  public:
    PermissionAuthority(CapabilitySet set, std::vector<PermissionManifest> manifests);

    // The grants that allow the request, in table order; nullopt when it is refused.
    std::optional<std::vector<CommandGrant>> resolve_grants(std::string_view key, std::string_view window_label,
                                                            std::string_view webview_label,
                                                            const RequestOrigin& origin) const;

    bool checks_own_commands() const { return set_.checks_own_commands; }
    const std::vector<PermissionManifest>& manifests() const { return manifests_; }

    // The extension-wide scope of `extension`, parsed once by `parse` and cached (empty lists
    // when the extension has none). One extension must always be read as one type T.
    template <class T>
    std::shared_ptr<const T> global_scope(const std::string& extension,
                                          const std::function<T(const ScopeLists&)>& parse) const {
        return std::any_cast<std::shared_ptr<const T>>(cached_scope(extension, [&]() -> std::any {
            auto it = set_.global_scopes.find(extension);
            return std::shared_ptr<const T>(
                std::make_shared<T>(parse(it == set_.global_scopes.end() ? ScopeLists{} : it->second)));
        }));
    }

  private:
    struct CompiledGrant {
        CommandGrant grant;
        std::vector<GlobPattern> windows;
        std::vector<GlobPattern> webviews;
        GlobPattern remote;
    };
    // One lock over resolution and the cache, as the command road and the extensions share it.
    struct State {
        std::mutex lock;
        std::map<std::string, std::any> global_cache;
    };

    std::any cached_scope(const std::string& key, const std::function<std::any()>& make) const;

    CapabilitySet set_;
    std::vector<PermissionManifest> manifests_;
    std::map<std::string, std::vector<CompiledGrant>, std::less<>> allowed_;
    std::unique_ptr<State> state_;
};

// --- The check of one request -------------------------------------------------------------

struct UrlOrigin {
    std::string scheme;  // lower-case
    std::string host;    // lower-case
    std::optional<std::uint16_t> port;
};

// Reads the scheme, host and port of an absolute URL ("scheme://[user@]host[:port]..."), or
// nullopt when the text is no such URL.
std::optional<UrlOrigin> parse_url_origin(std::string_view url);

// Whether a request whose origin (or sending page) is `origin_url` comes from the
// application's own pages at `app_origin`: same scheme and host, or the same scheme with the
// host "<registered scheme>.localhost".
bool is_local_origin(std::string_view origin_url, std::string_view app_origin,
                     const std::vector<std::string>& registered_schemes);

// Compares a request's invoke key with the run's in time that does not depend on where they differ.
bool invoke_key_matches(std::string_view expected, std::string_view given);

// What a request that passed the check goes on to.
struct AuthorizedCommand {
    enum class Route { Extension, Own };
    Route route = Route::Own;
    std::string module;   // Extension: the part between "plugin:" and the first "|"
    std::string command;  // Extension: the part after the first "|"; Own: the whole name
};

// Whether the check applies to `key`, the resolution, and the split into module and command.
// A refusal is "Command {} not allowed by ACL" with the whole key.
Result<AuthorizedCommand> authorize_command(const PermissionAuthority& authority, std::string_view key,
                                            std::string_view window_label, std::string_view webview_label,
                                            const RequestOrigin& origin);

}  // namespace morvex::framework
