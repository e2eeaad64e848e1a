#pragma once
// Standard base64 with padding: the form in which file bytes cross the command channel, which
// carries text only.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvex::framework {

std::string base64_encode(std::string_view bytes);

// Nothing for anything but standard base64 with its padding (no line breaks, no URL alphabet).
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

}  // namespace morvex::framework
