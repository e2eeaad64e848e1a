#pragma once
// The command rows of the estimates store and the knowledge base. Each answers the request and
// returns true when the name is one of its commands; otherwise it returns false untouched.
#include "framework/ipc.hpp"

namespace morvex::commands {

bool dispatch_boq_command(framework::CommandRequest& request);
bool dispatch_kb_command(framework::CommandRequest& request);

}  // namespace morvex::commands
