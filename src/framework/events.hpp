#pragma once
// Application events: page listeners and delivery into the page.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "framework/host.hpp"
#include "json/json.hpp"

namespace morvex::framework {

// Files dropped onto the window from another program: payload {"paths": [...]}.
inline constexpr const char* kDragDropEvent = "drag-drop";

class EventBus {
  public:
    explicit EventBus(Host& host) : host_(host) {}

    // A page listener: `handler` is the page's callback id. Answers the listener's event id.
    std::uint64_t listen(const std::string& event, std::uint64_t handler);
    void unlisten(const std::string& event, std::uint64_t event_id);
    // Forgets every listener: a page that is loaded anew (reload, a restarted web process) starts
    // with none, and its callback ids would otherwise reach the old page's listeners.
    void clear();
    // Delivers `payload` to every listener of `event`.
    void emit(const std::string& event, const json::Value& payload);

    // The page script that hands one event to a page callback.
    static std::string delivery_script(std::uint64_t handler, const std::string& event, std::uint64_t event_id,
                                       const json::Value& payload);

  private:
    struct Listener {
        std::string event;
        std::uint64_t event_id;
        std::uint64_t handler;
    };
    Host& host_;
    std::mutex mutex_;
    std::vector<Listener> listeners_;
    std::uint64_t next_id_ = 1;
};

}  // namespace morvex::framework
