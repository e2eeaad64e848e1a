// Events, the app's identity and the window: the cheap commands of the framework's core.
#include "framework/command_args.hpp"
#include "framework/extensions.hpp"

namespace morvex::framework {

namespace {

// Connects the page's event commands to the EventBus. Arguments are read in order and the first
// bad one rejects the request, before the bus is touched.
class EventExtension final : public Extension {
  public:
    explicit EventExtension(ExtensionEnv env) : env_(env) {}
    std::string_view module() const override { return "event"; }

    bool handle(const std::string& command, CommandRequest& req) override {
        CommandArgs args(command, req.payload);
        if (command == "listen") {
            auto event = args.get<std::string>("event");
            if (!event) return reject(req, event.error());
            auto handler = args.get<std::uint64_t>("handler");
            if (!handler) return reject(req, handler.error());
            // The page has to keep this id and send it back as "eventId" to stop listening.
            req.responder.resolve(json::Reply(env_.events.listen(*event, *handler)));
            return true;
        }
        if (command == "unlisten") {
            auto event = args.get<std::string>("event");
            if (!event) return reject(req, event.error());
            auto id = args.get<std::uint64_t>("eventId");
            if (!id) return reject(req, id.error());
            // An id that is unknown, or belongs to another event, removes nothing, and the request
            // is still resolved.
            env_.events.unlisten(*event, *id);
            req.responder.resolve(json::Reply());
            return true;
        }
        // Both names take the same path: the event reaches every listener registered for it.
        if (command == "emit" || command == "emit_to") {
            auto event = args.get<std::string>("event");
            if (!event) return reject(req, event.error());
            // The payload is passed on unconverted, and a missing one is replaced by a default
            // value instead of failing. Raw bytes do not get this far, as reading "event" rejects
            // them.
            json::Value payload = args.raw("payload").value_or(json::Value());
            env_.events.emit(*event, payload);
            req.responder.resolve(json::Reply());
            return true;
        }
        // Reports a command this extension does not know; the responder has not been used at this
        // point.
        return false;
    }

  private:
    ExtensionEnv env_;
};

// Answers from the identity it was built with, reads no arguments and so cannot reject a known
// command.
class AppExtension final : public Extension {
  public:
    explicit AppExtension(AppIdentity id) : id_(std::move(id)) {}
    std::string_view module() const override { return "app"; }

    bool handle(const std::string& command, CommandRequest& req) override {
        if (command == "version") return answer(req, id_.version);
        if (command == "name") return answer(req, id_.name);
        if (command == "identifier") return answer(req, id_.identifier);
        if (command == "framework_version") return answer(req, id_.framework_version);
        if (command == "bundle_type") return answer(req, json::Reply());
        if (command == "supports_multiple_windows") return answer(req, json::Reply(true));
        return false;
    }

  private:
    // Returns true so that handle() can resolve the request and report it as handled in one
    // statement.
    static bool answer(CommandRequest& req, const json::Reply& value) {
        req.responder.resolve(value);
        return true;
    }
    AppIdentity id_;
};

// Knows a single command and leaves the window work to the host; the reply carries no result of
// the toggle.
class WindowExtension final : public Extension {
  public:
    explicit WindowExtension(ExtensionEnv env) : env_(env) {}
    std::string_view module() const override { return "window"; }

    bool handle(const std::string& command, CommandRequest& req) override {
        if (command != "internal_toggle_maximize") return false;
        env_.host.toggle_maximize_main_window();
        req.responder.resolve(json::Reply());
        return true;
    }

  private:
    ExtensionEnv env_;
};

}  // namespace

std::shared_ptr<Extension> make_event_extension(ExtensionEnv env) { return std::make_shared<EventExtension>(env); }
std::shared_ptr<Extension> make_app_extension(AppIdentity identity) {
    return std::make_shared<AppExtension>(std::move(identity));
}
std::shared_ptr<Extension> make_window_extension(ExtensionEnv env) { return std::make_shared<WindowExtension>(env); }

}  // namespace morvex::framework
