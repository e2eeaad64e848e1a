#pragma once
// An extension serves the commands of one module ("plugin:<module>|<command>").
#include <string>
#include <string_view>

#include "framework/ipc.hpp"

namespace morvex::framework {

class Extension {
  public:
    virtual ~Extension() = default;
    virtual std::string_view module() const = 0;
    // Runs when the application is built, in registration order; an error stops the start.
    virtual Status initialize() { return ok_status(); }
    // Answers `request` and returns true, or returns false untouched for a command it lacks.
    virtual bool handle(const std::string& command, CommandRequest& request) = 0;
};

// Rejects the call with `message`; returns true, as a handled command does.
inline bool reject(CommandRequest& req, const std::string& message) {
    req.responder.reject(message);
    return true;
}

}  // namespace morvex::framework
