// Native dialogs. Files and folders the user picks join the file system's allowed list.
#include "framework/command_args.hpp"
#include "framework/extensions.hpp"
#include "platform/file_io.hpp"

namespace morvex::framework {

namespace {

FileDialogOptions read_options(const std::optional<json::Value>& raw) {
    FileDialogOptions o;
    if (!raw || !raw->is_object()) return o;
    const json::Value& v = *raw;
    auto text = [&](const char* key) {
        auto it = v.find(key);
        return it != v.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    auto flag = [&](const char* key) {
        auto it = v.find(key);
        return it != v.end() && it->is_boolean() && it->get<bool>();
    };
    o.title = text("title");
    o.default_path = text("defaultPath");
    o.directory = flag("directory");
    o.multiple = flag("multiple");
    o.recursive = flag("recursive");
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

class DialogExtension final : public Extension {
  public:
    explicit DialogExtension(ExtensionEnv env) : env_(env) {}
    std::string_view module() const override { return "dialog"; }

    bool handle(const std::string& command, CommandRequest& req) override {
        CommandArgs args(command, req.payload);
        if (command == "open") {
            FileDialogOptions options = read_options(args.raw("options"));
            if (platform::has_nul(options.default_path)) return reject(req, platform::kNulInPath);
            Responder responder = req.responder;
            FsScope& scope = env_.fs_scope;
            env_.host.open_dialog(options, [responder, options, &scope](auto chosen, std::string error) mutable {
                if (!error.empty()) return responder.reject(error);
                if (!chosen) return responder.resolve(json::Reply());
                for (const auto& path : *chosen) {
                    if (options.directory)
                        scope.allow_directory(path, options.recursive);
                    else
                        scope.allow_file(path);
                }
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
            Responder responder = req.responder;
            FsScope& scope = env_.fs_scope;
            env_.host.save_dialog(options, [responder, &scope](auto chosen, std::string error) mutable {
                if (!error.empty()) return responder.reject(error);
                if (!chosen) return responder.resolve(json::Reply());
                scope.allow_file(*chosen);
                responder.resolve(json::Reply(*chosen));
            });
            return true;
        }
        if (command == "message") {
            auto message = args.get<std::string>("message");
            if (!message) return reject(req, message.error());
            MessageDialogOptions options;
            options.message = *message;
            auto title = args.get<std::optional<std::string>>("title");
            auto kind = args.get<std::optional<std::string>>("kind");
            options.title = title ? title->value_or("") : "";
            options.kind = kind ? kind->value_or("info") : "info";
            auto buttons = args.raw("buttons");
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
};

}  // namespace

std::shared_ptr<Extension> make_dialog_extension(ExtensionEnv env) { return std::make_shared<DialogExtension>(env); }

}  // namespace morvex::framework
