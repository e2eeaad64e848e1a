// Opening links and files with the system's default handler: the opener and shell open.
#include "framework/command_args.hpp"
#include "framework/extensions.hpp"
#include "platform/file_io.hpp"

namespace morvex::framework {

namespace {

// Each command checks its arguments first and calls the host last, so a rejected request opens
// nothing. Success is an empty reply.
class OpenerExtension final : public Extension {
  public:
    explicit OpenerExtension(ExtensionEnv env) : env_(env) {}
    std::string_view module() const override { return "opener"; }

    bool handle(const std::string& command, CommandRequest& req) override {
        CommandArgs args(command, req.payload);
        if (command == "open_url") {
            auto url = args.get<std::string>("url");
            if (!url) return reject(req, url.error());
            // Here an optional argument that cannot be read rejects the command; it is not treated
            // as absent.
            auto with = args.get<std::optional<std::string>>("with");
            if (!with) return reject(req, with.error());
            // A C string ends at its first NUL, so refusing one here keeps the text that is
            // checked the same as the text that is opened.
            if (platform::has_nul(*url)) return reject(req, platform::kNulInArgument);
            // parse_opener_scope turns the permission lists for "opener" into the scope that the
            // URL is checked against.
            auto scope = env_.authority.global_scope<OpenerScope>(
                "opener", std::function<OpenerScope(const ScopeLists&)>(parse_opener_scope));
            if (auto allowed = check_open_url({scope.get()}, *url, *with); !allowed)
                return reject(req, allowed.error());
            // The host reports failure as text, and an empty string means that it succeeded.
            std::string failure = env_.host.open_with_system(*url);
            if (!failure.empty()) return reject(req, failure);
            req.responder.resolve(json::Reply());
            return true;
        }
        if (command == "reveal_item_in_dir") {
            auto path = args.get<std::string>("path");
            if (!path) return reject(req, path.error());
            std::string failure = env_.host.reveal_in_folder(*path);
            if (!failure.empty()) return reject(req, failure);
            req.responder.resolve(json::Reply());
            return true;
        }
        return false;
    }

  private:
    ExtensionEnv env_;
};

// Follows the same steps as open_url but asks the authority for no scope: check_shell_open judges
// the text alone.
class ShellExtension final : public Extension {
  public:
    explicit ShellExtension(ExtensionEnv env) : env_(env) {}
    std::string_view module() const override { return "shell"; }

    bool handle(const std::string& command, CommandRequest& req) override {
        if (command != "open") return false;
        CommandArgs args(command, req.payload);
        auto path = args.get<std::string>("path");
        if (!path) return reject(req, path.error());
        if (platform::has_nul(*path)) return reject(req, platform::kNulInArgument);
        // This has to stay ahead of open_with_system, which receives the very string approved
        // here.
        if (auto allowed = check_shell_open(*path); !allowed) return reject(req, allowed.error());
        std::string failure = env_.host.open_with_system(*path);
        if (!failure.empty()) return reject(req, failure);
        req.responder.resolve(json::Reply());
        return true;
    }

  private:
    ExtensionEnv env_;
};

}  // namespace

// The classes are local to this file, so other code gets them only through these two functions, as
// plain Extension pointers.
std::shared_ptr<Extension> make_opener_extension(ExtensionEnv env) { return std::make_shared<OpenerExtension>(env); }
std::shared_ptr<Extension> make_shell_extension(ExtensionEnv env) { return std::make_shared<ShellExtension>(env); }

}  // namespace morvex::framework
