#pragma once
// The road of one request from a page: origin, invoke key, permission check, then an
// extension's command or the program's own handler.
#include <functional>
#include <memory>
#include <string>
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
    // Called instead of answering when the request is dropped (wrong invoke key).
    std::function<void()> on_drop;
};

class IpcRoad {
public:
    IpcRoad(RoadSettings settings, const PermissionAuthority& authority, CommandHandler own_commands)
        : settings_(std::move(settings)), authority_(authority), own_(std::move(own_commands)) {}

    void add_extension(std::shared_ptr<Extension> ext) { extensions_.push_back(std::move(ext)); }
    const std::vector<std::shared_ptr<Extension>>& extensions() const { return extensions_; }
    const std::string& invoke_key() const { return settings_.invoke_key; }

    void handle(IncomingRequest&& in);

private:
    RoadSettings settings_;
    const PermissionAuthority& authority_;
    CommandHandler own_;
    std::vector<std::shared_ptr<Extension>> extensions_;
};

// A fresh key from the system's random source, once per run.
std::string make_invoke_key();

}  // namespace morvex::framework
