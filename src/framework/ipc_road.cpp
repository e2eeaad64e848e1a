#include "framework/ipc_road.hpp"

#include <sys/random.h>

#include <array>
#include <cstdio>
#include <stdexcept>

namespace morvex::framework {

std::string make_invoke_key() {
    std::array<unsigned char, 24> raw{};
    std::size_t got = 0;
    while (got < raw.size()) {
        ssize_t n = getrandom(raw.data() + got, raw.size() - got, 0);
        if (n < 0) throw std::runtime_error("the system's random source failed");
        got += static_cast<std::size_t>(n);
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string key;
    for (unsigned char b : raw) {
        key += hex[b >> 4];
        key += hex[b & 15];
    }
    return key;
}

void IpcRoad::handle(IncomingRequest&& in) {
    CommandRequest& req = in.request;
    RequestOrigin origin = is_local_origin(in.origin, settings_.app_origin, settings_.custom_schemes)
                               ? RequestOrigin::app()
                               : RequestOrigin::remote(in.origin);

    if (!invoke_key_matches(settings_.invoke_key, in.invoke_key)) {
        std::fputs("morvex: a command request carried a wrong invoke key and was dropped\n", stderr);
        if (in.on_drop) in.on_drop();
        return;
    }

    auto authorized = authorize_command(authority_, req.name, in.window_label, in.webview_label, origin);
    if (!authorized) {
        req.responder.reject(authorized.error());
        return;
    }

    if (authorized->route == AuthorizedCommand::Route::Own) {
        std::string name = req.name;
        Responder responder = req.responder;
        if (!own_ || !own_(std::move(req))) responder.reject("Command " + name + " not found");
        return;
    }

    for (auto& ext : extensions_) {
        if (ext->module() == authorized->module) {
            if (ext->handle(authorized->command, req)) return;
            break;
        }
    }
    req.responder.reject("Command " + authorized->command + " not found");
}

}  // namespace morvex::framework
