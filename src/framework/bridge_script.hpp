#pragma once
// The script put into every page before its own scripts: the command channel with this run's
// invoke key, event delivery, the native alert/confirm and the link-click handlers.
#include <string>

#include "json/json.hpp"

namespace morvex::framework {

// `default_exchange_dir` is the exchange folder the pages offer before the user picks one.
std::string bridge_script(const std::string& invoke_key, const std::string& service_url,
                          const std::string& default_exchange_dir);

// The command channel's own script, for a script world of the top frame only; the bridge reaches
// it through page events.
std::string channel_script();

}  // namespace morvex::framework
