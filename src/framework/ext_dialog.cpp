// Native dialogs. Files and folders the user picks join the file system's allowed list.
#include <sys/stat.h>

#include <map>
#include <memory>
#include <mutex>

#include "framework/command_args.hpp"
#include "framework/extensions.hpp"
#include "platform/file_io.hpp"
#include "platform/user_dirs.hpp"

namespace morvex::framework {

namespace {

// stat follows links, so a link to a folder counts as one. A path that cannot be examined, for
// whatever reason, counts as no folder.
bool is_folder(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Works on the text alone: "/a/b.txt" gives "/a", "/b.txt" gives "/" and "b.txt" gives "".
std::string folder_of(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The nearest folder that exists at or above an absolute `path` (a folder named but not yet
// made opens its parent); none for a relative path.
std::string existing_folder_at(std::string path) {
    if (path.empty() || path.front() != '/') return {};
    // Each turn drops the last name: with only /home/u present, "/home/u/new/x" is tried, then
    // "/home/u/new", then "/home/u" is returned. The test for "/" ends the climb, since
    // folder_of("/") is "/" again and the loop would never finish.
    while (!is_folder(path)) {
        if (path == "/") return {};
        path = folder_of(path);
    }
    return path;
}

// The kind of file a save dialog is for: the extensions of its filters, else that of the
// suggested name ("" when neither has one).
std::string kind_of(const FileDialogOptions& o) {
    std::string kind;
    // Extensions are joined in the order given: filters {png, jpg} and {gif} make "png,jpg,gif".
    // The same extensions in another order are therefore a different kind with its own remembered
    // folder.
    for (const auto& f : o.filters)
        for (const auto& ext : f.extensions) kind += (kind.empty() ? "" : ",") + ext;
    if (!kind.empty()) return kind;
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole text is the
    // name.
    const std::string name = o.default_path.substr(o.default_path.find_last_of('/') + 1);
    const auto dot = name.find_last_of('.');
    // A leading dot starts a hidden name, not an extension: ".profile" has no kind, while
    // "a.tar.gz" has the kind "gz".
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
}

// The folder each kind of file was last saved to in this run.
class SaveFolders {
  public:
    // Returns a copy, so the caller holds nothing that a later set could change. A kind not saved
    // yet gives "", which is_folder turns down.
    std::string get(const std::string& kind) const {
        std::lock_guard lock(mutex_);
        auto it = folders_.find(kind);
        return it == folders_.end() ? std::string() : it->second;
    }
    void set(const std::string& kind, std::string folder) {
        std::lock_guard lock(mutex_);
        folders_[kind] = std::move(folder);
    }

  private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> folders_;
};

// Reads leniently: a missing option, or one of the wrong type, leaves its default instead of
// failing the command.
FileDialogOptions read_options(const std::optional<json::Value>& raw) {
    FileDialogOptions o;
    if (!raw || !raw->is_object()) return o;
    const json::Value& v = *raw;
    auto text = [&](const char* key) {
        auto it = v.find(key);
        return it != v.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    // Only a JSON true sets a flag; "true" as text or the number 1 leaves it off.
    auto flag = [&](const char* key) {
        auto it = v.find(key);
        return it != v.end() && it->is_boolean() && it->get<bool>();
    };
    o.title = text("title");
    o.default_path = text("defaultPath");
    o.directory = flag("directory");
    o.multiple = flag("multiple");
    o.recursive = flag("recursive");
    // Entries that are not objects and extensions that are not strings are dropped one by one, and
    // the rest of the list is kept.
    if (auto f = v.find("filters"); f != v.end() && f->is_array()) {
        for (const auto& entry : *f) {
            if (!entry.is_object()) continue;
            DialogFilter filter;
            // A name of another kind is left out rather than thrown over (which would end the program).
            if (auto n = entry.find("name"); n != entry.end() && n->is_string()) filter.name = n->get<std::string>();
            if (auto e = entry.find("extensions"); e != entry.end() && e->is_array())
                for (const auto& ext : *e)
                    if (ext.is_string()) filter.extensions.push_back(ext.get<std::string>());
            o.filters.push_back(std::move(filter));
        }
    }
    return o;
}

// Dialog results reach the page through a copied Responder in a callback, so a true from handle
// means that the command was recognised, not that the user has answered.
class DialogExtension final : public Extension {
  public:
    explicit DialogExtension(ExtensionEnv env) : env_(env) {}
    std::string_view module() const override { return "dialog"; }

    bool handle(const std::string& command, CommandRequest& req) override {
        CommandArgs args(command, req.payload);
        if (command == "open") {
            FileDialogOptions options = read_options(args.raw("options"));
            // stat takes a C string and would stop at a NUL, examining a shorter path than the one
            // named, so this check comes before existing_folder_at.
            if (platform::has_nul(options.default_path)) return reject(req, platform::kNulInPath);
            // At the folder the page names (the current exchange folder), or the nearest one above it.
            options.start_folder = existing_folder_at(options.default_path);
            // The callback takes its own copies of the responder and options, so it does not
            // depend on req. The scope is held by reference and must still exist when the dialog
            // is answered.
            Responder responder = req.responder;
            FsScope& scope = env_.fs_scope;
            env_.host.open_dialog(options, [responder, options, &scope](auto chosen, std::string error) mutable {
                if (!error.empty()) return responder.reject(error);
                if (!chosen) return responder.resolve(json::Reply());
                // Grants are made before the reply, so the page can use a path as soon as it
                // learns of it.
                for (const auto& path : *chosen) {
                    if (options.directory)
                        scope.allow_directory(path, options.recursive);
                    else
                        scope.allow_file(path);
                }
                // The request fixes the shape of the reply: with multiple set, even a single
                // choice comes as an array of one.
                if (options.multiple) {
                    json::Reply list = json::Reply::array();
                    for (const auto& path : *chosen) list.push_back(path);
                    responder.resolve(list);
                } else {
                    responder.resolve(chosen->empty() ? json::Reply() : json::Reply(chosen->front()));
                }
            });
            return true;
        }
        if (command == "save") {
            FileDialogOptions options = read_options(args.raw("options"));
            if (platform::has_nul(options.default_path)) return reject(req, platform::kNulInPath);
            // In the folder this kind of file last went to, else the user's documents, else home
            // (never the program's working folder).
            const std::string kind = kind_of(options);
            // Each folder is tested at the time of the call, so a remembered one that has since
            // been deleted is passed over. If none of the three exists, start_folder stays as it
            // was.
            for (const std::string& folder :
                 {save_folders_->get(kind), platform::documents_dir(), platform::home_dir()})
                if (is_folder(folder)) {
                    options.start_folder = folder;
                    break;
                }
            Responder responder = req.responder;
            FsScope& scope = env_.fs_scope;
            // The callback shares ownership of the remembered folders, so recording one works even
            // if the extension is gone by then.
            env_.host.save_dialog(
                options, [responder, &scope, kind, folders = save_folders_](auto chosen, std::string error) mutable {
                    if (!error.empty()) return responder.reject(error);
                    if (!chosen) return responder.resolve(json::Reply());
                    // The grant covers the chosen file alone, not its folder.
                    scope.allow_file(*chosen);
                    // The folder is filed under the kind asked for, not the extension chosen: with
                    // kind "png", saving "/docs/a.jpg" makes the next "png" dialog start in
                    // "/docs".
                    if (const std::string folder = folder_of(*chosen); !folder.empty()) folders->set(kind, folder);
                    responder.resolve(json::Reply(*chosen));
                });
            return true;
        }
        if (command == "message") {
            auto message = args.get<std::string>("message");
            if (!message) return reject(req, message.error());
            MessageDialogOptions options;
            options.message = *message;
            // Unlike the message, a title or kind that cannot be read does not reject the command:
            // the title becomes empty and the kind "info".
            auto title = args.get<std::optional<std::string>>("title");
            auto kind = args.get<std::optional<std::string>>("kind");
            options.title = title ? title->value_or("") : "";
            options.kind = kind ? kind->value_or("info") : "info";
            auto buttons = args.raw("buttons");
            // Only the exact string "YesNo" asks for the two buttons; any other value leaves
            // yes_no false.
            options.yes_no = buttons && buttons->is_string() && buttons->get<std::string>() == "YesNo";
            Responder responder = req.responder;
            env_.host.message_dialog(options, [responder](bool yes, std::string error) mutable {
                if (!error.empty()) return responder.reject(error);
                responder.resolve(json::Reply(yes));
            });
            return true;
        }
        return false;
    }

  private:
    ExtensionEnv env_;
    std::shared_ptr<SaveFolders> save_folders_ = std::make_shared<SaveFolders>();
};

}  // namespace

std::shared_ptr<Extension> make_dialog_extension(ExtensionEnv env) { return std::make_shared<DialogExtension>(env); }

}  // namespace morvex::framework
