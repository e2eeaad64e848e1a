/*
 * Keeps the page's listeners and turns each emitted event into one script per listener, which
 * calls the page's __deliver with the callback id. The mutex guards the list and the id counter.
 */
#include "framework/events.hpp"

#include <algorithm>

namespace morvex::framework {

std::uint64_t EventBus::listen(const std::string& event, std::uint64_t handler) {
    std::lock_guard lock(mutex_);
    std::uint64_t id = next_id_++;
    listeners_.push_back({event, id, handler});
    return id;
}

void EventBus::unlisten(const std::string& event, std::uint64_t event_id) {
    std::lock_guard lock(mutex_);
    std::erase_if(listeners_, [&](const Listener& l) { return l.event == event && l.event_id == event_id; });
}

// The id counter runs on, so ids from before are not given out again.
void EventBus::clear() {
    std::lock_guard lock(mutex_);
    listeners_.clear();
}

// Matching listeners are copied so that the page is called without the lock held. One removed in
// between may still get this event.
void EventBus::emit(const std::string& event, const json::Value& payload) {
    std::vector<Listener> targets;
    {
        std::lock_guard lock(mutex_);
        for (const auto& l : listeners_)
            if (l.event == event) targets.push_back(l);
    }
    for (const auto& l : targets) host_.eval_in_page(delivery_script(l.handler, l.event, l.event_id, payload));
}

std::string EventBus::delivery_script(std::uint64_t handler, const std::string& event, std::uint64_t event_id,
                                      const json::Value& payload) {
    json::Reply msg = json::Reply::object();
    msg["event"] = event;
    msg["id"] = event_id;
    msg["payload"] = payload;
    // The guard makes the script do nothing in a page without the bridge.
    return "window.__MORVEX__ && window.__MORVEX__.__deliver(" + std::to_string(handler) + "," + json::write(msg) +
           ");";
}

}  // namespace morvex::framework
