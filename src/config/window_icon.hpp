#pragma once
// The default window icon, compiled in as raw pixels.
#include <array>
#include <cstdint>

namespace morvex::config {

struct WindowIcon {
    std::uint32_t width = 32;
    std::uint32_t height = 32;
    std::array<std::uint8_t, 32 * 32 * 4> rgba{};  // rows from the top, R G B A per pixel
};

// A white "M" on a rounded teal square with transparent corners.
WindowIcon default_window_icon();

}  // namespace morvex::config
