#include "config/window_icon.hpp"

#include <algorithm>
#include <cmath>

namespace morvex::config {
namespace {

// Distance from (px, py) to the segment (ax, ay)-(bx, by).
double segment_distance(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    const double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// Coverage of a shape whose signed distance at the pixel centre is `d` (negative inside).
double coverage(double d) { return std::clamp(0.5 - d, 0.0, 1.0); }

}  // namespace

WindowIcon default_window_icon() {
    WindowIcon icon;
    constexpr double kRadius = 7.0;
    constexpr double kHalfStroke = 1.6;
    const double strokes[4][4] = {
        {9.5, 9.5, 9.5, 22.5},    // left leg
        {22.5, 9.5, 22.5, 22.5},  // right leg
        {9.5, 9.5, 16.0, 17.5},   // left diagonal
        {22.5, 9.5, 16.0, 17.5},  // right diagonal
    };
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            // Rounded square covering the whole icon.
            const double qx = std::max(std::abs(px - 16.0) - (16.0 - kRadius), 0.0);
            const double qy = std::max(std::abs(py - 16.0) - (16.0 - kRadius), 0.0);
            const double square = coverage(std::hypot(qx, qy) - kRadius);
            double mark = 0.0;
            for (const auto& s : strokes)
                mark = std::max(mark, coverage(segment_distance(px, py, s[0], s[1], s[2], s[3]) - kHalfStroke));
            // Teal #1F6F7A under white.
            const double r = 0x1F + (255 - 0x1F) * mark;
            const double g = 0x6F + (255 - 0x6F) * mark;
            const double b = 0x7A + (255 - 0x7A) * mark;
            std::uint8_t* p = icon.rgba.data() + (y * 32 + x) * 4;
            p[0] = static_cast<std::uint8_t>(std::lround(r));
            p[1] = static_cast<std::uint8_t>(std::lround(g));
            p[2] = static_cast<std::uint8_t>(std::lround(b));
            p[3] = static_cast<std::uint8_t>(std::lround(255 * square));
        }
    }
    return icon;
}

}  // namespace morvex::config
