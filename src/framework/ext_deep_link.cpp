/*
 * Keeps the latest link whose scheme is among the configured ones and passes links that arrive
 * later to subscribers. Start-up arguments are examined in initialize and later ones in
 * handle_cli_arguments; both end in record, which replaces the stored link and, for the later
 * ones, calls the listeners. The get_current command reads the stored link. One lock guards both
 * the stored link and the listener list.
 */
#include "framework/extensions.hpp"

namespace morvex::framework {

DeepLinkExtension::DeepLinkExtension(std::vector<std::string> schemes, std::vector<std::string> launch_args)
    : schemes_(std::move(schemes)), launch_args_(std::move(launch_args)) {}

Status DeepLinkExtension::initialize() {
    // A link that starts the program is only recorded: nobody listens yet.
    if (launch_args_.size() == 2) {
        if (auto url = parse_url(launch_args_[1]))
            for (const auto& s : schemes_)
                if (url->scheme() == s) record(*url, false);
    }
    return ok_status();
}

bool DeepLinkExtension::handle(const std::string& command, CommandRequest& req) {
    if (command != "get_current") return false;
    auto links = current();
    if (links.empty()) {
        req.responder.resolve(json::Reply());
        return true;
    }
    json::Reply list = json::Reply::array();
    for (const auto& l : links) list.push_back(l);
    req.responder.resolve(list);
    return true;
}

std::vector<std::string> DeepLinkExtension::current() const {
    std::lock_guard lock(lock_);
    return current_;
}

void DeepLinkExtension::subscribe(Listener listener) {
    std::lock_guard lock(lock_);
    listeners_.push_back(std::move(listener));
}

bool DeepLinkExtension::handle_cli_arguments(const std::vector<std::string>& args) {
    if (args.size() != 2) return false;
    auto url = parse_url(args[1]);
    if (!url) return false;
    for (const auto& s : schemes_) {
        if (url->scheme() == s) {
            record(*url, true);
            return true;
        }
    }
    return false;
}

void DeepLinkExtension::record(const Url& url, bool announce) {
    std::vector<Listener> listeners;
    {
        // Listeners are copied under the lock and called after its release, so one may call
        // current or subscribe without deadlock.
        std::lock_guard lock(lock_);
        current_ = {url.serialize()};
        if (announce) listeners = listeners_;
    }
    if (!announce) return;
    json::Value payload = json::Value::array({url.serialize()});
    std::string text = json::write(payload);
    for (const auto& l : listeners) l(text);
}

}  // namespace morvex::framework
