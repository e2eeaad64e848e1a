#pragma once
// The script put into every page before its own scripts: the command channel with this run's
// invoke key, event delivery, the native alert/confirm and the link-click handlers.
#include <string>

#include "json/json.hpp"

namespace morvex::framework {

// `default_exchange_dir` is the exchange folder the pages offer before the user picks one.
std::string bridge_script(const std::string& invoke_key, const std::string& service_url,
                          const std::string& default_exchange_dir);

// Where the pages post command requests on their own scheme: the path of a POST whose body is the
// request's text and whose answer is the framed reply ("1" + JSON value, "0" + JSON failure text).
inline constexpr const char* kCommandPath = "/__morvex__/command";

// The command channel's own script, for a script world of the top frame only; the bridge reaches
// it through page events.
std::string channel_script();

}  // namespace morvex::framework
