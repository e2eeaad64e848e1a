/*
 * Answers false for every request and never looks at it.
 */
#include "lib/dispatch_rows.hpp"

namespace morvex::lib {

bool dispatch_kb_command(framework::CommandRequest&) { return false; }

}  // namespace morvex::lib
