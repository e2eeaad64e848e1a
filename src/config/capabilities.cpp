/*
 * Builds two descriptions of what the main window may call: the grants, keyed by full command
 * name, and the permission manifests, which group permission names into sets. Both read the core
 * table, so a core command added there appears in each. Extensions differ: their grants come from
 * a second table while their manifests are written out by hand, so a change to an extension's
 * default commands has to be made in both places.
 */
#include "config/capabilities.hpp"

#include <string_view>

#include "config/app_config.hpp"

namespace morvex::config {
namespace {

// One module and its commands, spelled as they appear in the grant keys. The views own no text, so
// entries must refer to strings that outlive the tables, as the literals here do.
struct ModuleGrants {
    std::string_view module;
    std::vector<std::string_view> commands;
};

// The core modules' default sets: these commands, each by its own "allow-" permission.
const std::vector<ModuleGrants>& core_grants() {
    // Static because callers get a reference; it is built on the first call and lives until the
    // program ends.
    static const std::vector<ModuleGrants> kCore = {
        {"app",
         {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "supports_multiple_windows",
          "version", "framework_version"}},
        {"event", {"emit", "emit_to", "listen", "unlisten"}},
        {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
        {"menu",
         {"append",
          "create_default",
          "get",
          "insert",
          "is_checked",
          "is_enabled",
          "items",
          "new",
          "popup",
          "prepend",
          "remove",
          "remove_at",
          "set_accelerator",
          "set_as_app_menu",
          "set_as_help_menu_for_nsapp",
          "set_as_window_menu",
          "set_as_windows_menu_for_nsapp",
          "set_checked",
          "set_enabled",
          "set_icon",
          "set_text",
          "text"}},
        {"path",
         {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
        {"resources", {"close"}},
        {"tray",
         {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
          "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
        {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
        {"window", {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
                    "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
                    "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
                    "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
                    "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
                    "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
                    "scale_factor",       "scene_identifier",   "theme",           "title"}},
    };
    return kCore;
}

// The extensions' default sets, the extra file write, and the session-token store.
const std::vector<ModuleGrants>& extension_grants() {
    static const std::vector<ModuleGrants> kExtensions = {
        {"deep-link", {"get_current"}},
        {"dialog", {"message", "open", "save"}},
        {"fs",
         {"exists", "mkdir", "read_dir", "read_file", "read_text_file", "read_text_file_lines",
          "read_text_file_lines_next", "write_file", "scope-app-index", "scope-app-recursive"}},
        {"opener", {"open_url", "reveal_item_in_dir"}},
        {"shell", {"open"}},
        {"secret-store", {"get", "set", "remove"}},
    };
    return kExtensions;
}

// Turns a command into its permission name: "read_text_file" gives "allow-read-text-file". Names
// already hyphenated only gain the prefix.
std::string allow_permission(std::string_view command) {
    std::string id = "allow-";
    for (const char c : command) id += c == '_' ? '-' : c;
    return id;
}

void grant(framework::CapabilitySet& set, const ModuleGrants& m) {
    for (std::string_view command : m.commands) {
        framework::CommandGrant g;
        g.context = framework::ExecutionContext::local();
        g.windows = {std::string(kMainWindowLabel)};
        // For module "dialog" and command "save" the key is "plugin:dialog|save"; underscores in a
        // command are kept, unlike in permission names. Grants are appended, so a key met twice
        // would hold both instead of losing the first.
        set.allowed_commands["plugin:" + std::string(m.module) + "|" + std::string(command)].push_back(std::move(g));
    }
}

}  // namespace

framework::CapabilitySet make_capability_set() {
    framework::CapabilitySet set;
    set.checks_own_commands = false;
    for (const ModuleGrants& m : core_grants()) grant(set, m);
    for (const ModuleGrants& m : extension_grants()) grant(set, m);
    set.global_scopes.emplace("fs", framework::ScopeLists{});
    // The first list holds one pattern object for each kind of link: mail, telephone, http and
    // https; the second is empty. They are stored under the extension's name, not under a single
    // command as the grants are.
    set.global_scopes.emplace(
        "opener", framework::ScopeLists{{json::Value{{"url", "mailto:*"}}, json::Value{{"url", "tel:*"}},
                                         json::Value{{"url", "http://*"}}, json::Value{{"url", "https://*"}}},
                                        {}});
    return set;
}

std::vector<framework::PermissionManifest> make_permission_manifests() {
    std::vector<framework::PermissionManifest> out;
    framework::PermissionManifest core{"core", {{"default", {}}}};
    for (const ModuleGrants& m : core_grants()) {
        const std::string name = "core:" + std::string(m.module);
        // The core set refers to each module's set rather than to single commands: module "app"
        // adds "core:app:default", and its own manifest holds "allow-bundle-type" and the rest.
        core.sets["default"].push_back(name + ":default");
        framework::PermissionManifest module{name, {{"default", {}}}};
        for (std::string_view command : m.commands) module.sets["default"].push_back(allow_permission(command));
        out.push_back(std::move(module));
    }
    // Moved into the list only now because the loop was still adding to its default set; inserting
    // at the front puts it before the modules it names.
    out.insert(out.begin(), std::move(core));
    out.push_back({"deep-link", {{"default", {"allow-get-current"}}}});
    out.push_back({"dialog", {{"default", {"allow-message", "allow-save", "allow-open"}}}});
    // The default set is made of the three sets listed after it, not of single permissions. None
    // of them names a permission for write_file, which is granted through extension_grants alone.
    out.push_back({"fs",
                   {{"default", {"create-app-specific-dirs", "read-app-specific-dirs-recursive", "deny-default"}},
                    {"create-app-specific-dirs", {"allow-mkdir", "allow-scope-app-index"}},
                    {"read-app-specific-dirs-recursive",
                     {"allow-read-dir", "allow-read-file", "allow-read-text-file", "allow-read-text-file-lines",
                      "allow-read-text-file-lines-next", "allow-exists", "allow-scope-app-recursive"}},
                    {"deny-default", {"deny-webview-data-linux", "deny-webview-data-windows"}}}});
    out.push_back({"opener", {{"default", {"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"}}}});
    out.push_back({"shell", {{"default", {"allow-open"}}}});
    out.push_back({"secret-store", {{"default", {"allow-get", "allow-set", "allow-remove"}}}});
    return out;
}

}  // namespace morvex::config
