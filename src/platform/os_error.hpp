#pragma once
#include <string>

namespace morvex::platform {

// The system's message for an error code followed by " (os error N)".
std::string os_error_text(int code);
// The same for the current errno.
std::string last_os_error();

}  // namespace morvex::platform
