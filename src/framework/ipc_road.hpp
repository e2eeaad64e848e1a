#pragma once
// The road of one request from a page: origin, invoke key, permission check, then an
// extension's command or the program's own handler.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/extension.hpp"
#include "framework/ipc.hpp"
#include "framework/permissions.hpp"

namespace morvex::framework {

struct RoadSettings {
    std::string invoke_key;
    std::string app_origin;                   // scheme://host of the application's pages
    std::vector<std::string> custom_schemes;  // schemes registered with the web view
};

struct IncomingRequest {
    CommandRequest request;
    std::string invoke_key;
    std::string origin;
    std::string window_label = "main";
    std::string webview_label = "main";
};

class IpcRoad {
  public:
    IpcRoad(RoadSettings settings, const PermissionAuthority& authority, CommandHandler own_commands)
        : settings_(std::move(settings)), authority_(authority), own_(std::move(own_commands)) {}

    void add_extension(std::shared_ptr<Extension> ext) { extensions_.push_back(std::move(ext)); }
    const std::vector<std::shared_ptr<Extension>>& extensions() const { return extensions_; }
    const std::string& invoke_key() const { return settings_.invoke_key; }

    // A request whose key differs is dropped: never answered, and nothing of it is kept; the
    // first of a run is noted on standard error.
    void handle(IncomingRequest&& in);

    // One request of the pages' command channel, as the body of its POST to the command address:
    // a JSON object with the texts "cmd" and "key", optional "headers" (an object of texts),
    // and either "args" (the arguments as a JSON text of their own, so they nest exactly as deep
    // as the command harness allows) or "bytes" (a raw body in base64). A message whose key
    // cannot be read is dropped like a wrong key; every other fault is refused with a text.
    void handle_message(std::string_view text, const std::string& origin, Responder responder);

  private:
    void drop_wrong_key();

    RoadSettings settings_;
    const PermissionAuthority& authority_;
    CommandHandler own_;
    std::vector<std::shared_ptr<Extension>> extensions_;
    std::atomic<bool> wrong_key_told_{false};
};

// A fresh key from the system's random source, once per run.
std::string make_invoke_key();

}  // namespace morvex::framework
