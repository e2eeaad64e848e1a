/*
 * Scans bytes from left to right and stops at the first one that breaks UTF-8, wording the fault
 * by how much of the sequence was still good. The lead byte sets the width, the second byte is
 * held to a range that depends on the lead, and later bytes need only be continuations. Indexes in
 * the messages count bytes, not characters.
 */
#include "db/utf8.hpp"

#include <cstddef>
#include <cstdint>

namespace morvex::db {

namespace {

bool continuation(std::uint8_t b) { return (b & 0xC0) == 0x80; }

std::string invalid(std::size_t len, std::size_t at) {
    return "invalid utf-8 sequence of " + std::to_string(len) + " bytes from index " + std::to_string(at);
}

std::string incomplete(std::size_t at) { return "incomplete utf-8 byte sequence from index " + std::to_string(at); }

}  // namespace

std::optional<std::string> utf8_fault(std::string_view text) {
    // Unsigned bytes keep the comparisons below right on platforms where char is signed.
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const std::size_t start = i;
        const std::uint8_t first = s[i];
        if (first < 0x80) {
            ++i;
            continue;
        }
        int width = 0;
        if (first >= 0xC2 && first <= 0xDF)
            width = 2;
        else if (first >= 0xE0 && first <= 0xEF)
            width = 3;
        else if (first >= 0xF0 && first <= 0xF4)
            width = 4;
        // Width is still 0 for a stray continuation byte (80 to BF), for C0 and C1, which could
        // only start overlong forms, and for F5 and above.
        if (width == 0) return invalid(1, start);
        if (i + 1 >= n) return incomplete(start);
        const std::uint8_t second = s[i + 1];
        // The second byte's range narrows for overlong forms, surrogates and values past U+10FFFF.
        bool second_ok = false;
        if (width == 2) {
            second_ok = continuation(second);
        } else if (width == 3) {
            if (first == 0xE0)
                second_ok = second >= 0xA0 && second <= 0xBF;
            else if (first == 0xED)
                second_ok = second >= 0x80 && second <= 0x9F;
            else
                second_ok = continuation(second);
        } else {
            if (first == 0xF0)
                second_ok = second >= 0x90 && second <= 0xBF;
            else if (first == 0xF4)
                second_ok = second >= 0x80 && second <= 0x8F;
            else
                second_ok = continuation(second);
        }
        // This comes before any look at the third byte, so E0 80 at the end of the text is
        // reported as invalid, not incomplete.
        if (!second_ok) return invalid(1, start);
        for (int k = 2; k < width; ++k) {
            if (i + k >= n) return incomplete(start);
            // k is the number of good bytes before the bad one: for 41 E2 82 41 the sequence
            // starts at index 1 and fails at k = 2, giving "2 bytes from index 1".
            if (!continuation(s[i + k])) return invalid(static_cast<std::size_t>(k), start);
        }
        i += static_cast<std::size_t>(width);
    }
    return std::nullopt;
}

}  // namespace morvex::db
