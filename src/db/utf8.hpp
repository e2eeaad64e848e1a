#pragma once
// UTF-8 checking with the decoder's own description of the first fault.
#include <optional>
#include <string>
#include <string_view>

namespace morvex::db {

// Nothing when `bytes` is valid UTF-8; otherwise "invalid utf-8 sequence of {n} bytes from index {i}"
// or, when the text ends inside a sequence, "incomplete utf-8 byte sequence from index {i}".
std::optional<std::string> utf8_fault(std::string_view bytes);

}  // namespace morvex::db
