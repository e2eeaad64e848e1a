/*
 * Makes arbitrary bytes into valid UTF-8 and lower-cases UTF-8 text. utf8_lossy is a byte scanner
 * that needs no library. unicode_lower has a short path for pure ASCII; other text is first
 * decoded whole into code points, because the lower form of a capital sigma depends on its
 * neighbours. That decoding does not validate, so bytes of unknown origin have to go through
 * utf8_lossy before unicode_lower.
 */
#include "platform/text.hpp"

#include <glib.h>

#include <cstdint>
#include <vector>

namespace morvex::platform {

std::string utf8_lossy(std::string_view s) {
    static constexpr char kReplacement[] = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(s.size());
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        int need = 0;
        // Narrowing the first continuation byte is enough to refuse overlong forms, surrogates and
        // values above U+10FFFF: E0 9F fails because lo is A0, ED A0 because hi is 9F, F4 90
        // because hi is 8F.
        unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the first continuation byte
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
        } else if (b == 0xE0) {
            need = 2, lo = 0xA0;
        } else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) {
            need = 2;
        } else if (b == 0xED) {
            need = 2, hi = 0x9F;
        } else if (b == 0xF0) {
            need = 3, lo = 0x90;
        } else if (b >= 0xF1 && b <= 0xF3) {
            need = 3;
        } else if (b == 0xF4) {
            need = 3, hi = 0x8F;
        } else {
            out += kReplacement;
            ++i;
            continue;
        }
        // j starts past the lead byte, so i = j moves on by at least one byte even when the first
        // continuation byte fails. For E2 82 41, j stops at 41: one mark is written and the A is
        // read afresh.
        std::size_t j = i + 1;
        bool complete = true;
        for (int k = 0; k < need; ++k, ++j) {
            const unsigned char low = k == 0 ? lo : 0x80, high = k == 0 ? hi : 0xBF;
            if (j >= n || p[j] < low || p[j] > high) {
                complete = false;
                break;
            }
        }
        if (complete) {
            out.append(s.substr(i, j - i));
        } else {
            out += kReplacement;  // the offending byte starts the next round
        }
        i = j;
    }
    return out;
}

namespace {

bool is_cased(gunichar c) { return g_unichar_islower(c) || g_unichar_isupper(c) || g_unichar_istitle(c); }

bool is_case_ignorable(gunichar c) {
    switch (g_unichar_type(c)) {
        case G_UNICODE_NON_SPACING_MARK:
        case G_UNICODE_ENCLOSING_MARK:
        case G_UNICODE_FORMAT:
        case G_UNICODE_MODIFIER_LETTER:
        case G_UNICODE_MODIFIER_SYMBOL: return true;
        default: break;
    }
    switch (c) {  // word-break MidLetter, MidNumLet and Single_Quote
        case 0x27:
        case 0x2E:
        case 0x3A:
        case 0xB7:
        case 0x387:
        case 0x55F:
        case 0x5F4:
        case 0x2018:
        case 0x2019:
        case 0x2024:
        case 0x2027:
        case 0xFE13:
        case 0xFE52:
        case 0xFE55:
        case 0xFF07:
        case 0xFF0E:
        case 0xFF1A: return true;
        default: return false;
    }
}

// Capital sigma lower-cases to the final form at the end of a word: a cased letter before
// it and none after it, case-ignorable characters skipped on both sides.
bool sigma_is_final(const std::vector<gunichar>& cps, std::size_t at) {
    bool cased_before = false;
    // The test comes before the decrement, so the unsigned index runs from at - 1 down to 0, and
    // at == 0 skips the loop.
    for (std::size_t k = at; k-- > 0;) {
        if (is_case_ignorable(cps[k])) continue;
        cased_before = is_cased(cps[k]);
        break;
    }
    if (!cased_before) return false;
    for (std::size_t k = at + 1; k < cps.size(); ++k) {
        if (is_case_ignorable(cps[k])) continue;
        return !is_cased(cps[k]);
    }
    return true;
}

void append_utf8(std::string& out, gunichar c) {
    char buf[8];
    // g_unichar_to_utf8 writes no terminating NUL, so the returned length has to delimit the
    // bytes.
    const int len = g_unichar_to_utf8(c, buf);
    out.append(buf, static_cast<std::size_t>(len));
}

}  // namespace

std::string unicode_lower(std::string_view s) {
    bool ascii = true;
    for (unsigned char b : s) ascii = ascii && b < 0x80;
    std::string out;
    out.reserve(s.size());
    if (ascii) {
        for (char ch : s) out.push_back(ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + 32) : ch);
        return out;
    }
    std::vector<gunichar> cps;
    // The step length comes from the lead byte alone, so s must be valid UTF-8 with its last
    // sequence whole.
    for (const char* p = s.data(); p < s.data() + s.size(); p = g_utf8_next_char(p)) cps.push_back(g_utf8_get_char(p));
    for (std::size_t i = 0; i < cps.size(); ++i) {
        const gunichar c = cps[i];
        if (c == 0x130) {  // capital I with dot above keeps its dot as a combining mark
            // g_unichar_tolower answers a single code point and cannot give this pair, U+0069
            // U+0307.
            out += "i\xCC\x87";
        } else if (c == 0x3A3) {
            append_utf8(out, sigma_is_final(cps, i) ? 0x3C2 : 0x3C3);
        } else {
            append_utf8(out, g_unichar_tolower(c));
        }
    }
    return out;
}

}  // namespace morvex::platform
