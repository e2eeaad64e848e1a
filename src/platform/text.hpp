#pragma once
// Text helpers the platform layer and its callers share.
#include <string>
#include <string_view>

namespace morvex::platform {

// Bytes read as UTF-8, each maximal invalid sequence replaced by one U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Unicode lower-casing of valid UTF-8 text: every cased letter (not only A to Z), the
// unconditional multi-character mapping of U+0130 and the final-sigma rule; no locale.
std::string unicode_lower(std::string_view utf8);

}  // namespace morvex::platform
