/*
 * Compiles a glob into a flat list of tokens and matches texts against it without backtracking.
 * Pattern and text both pass through the same UTF-8 decoder, so they are compared as code points.
 * Compiling settles what it can in advance: it folds literals, merges neighbouring stars and
 * gathers the ranges of all sets in one vector that the set tokens index. Matching then moves a
 * set of live token positions over the text one character at a time, asking token_matches at each
 * position.
 */
#include "framework/glob.hpp"

#include <algorithm>

namespace morvex::framework {
namespace {

// A byte that does not start a valid UTF-8 sequence stands for itself, above the code space.
constexpr char32_t kRawByteBase = 0x110000;

// Takes the length from the lead byte, then checks the rest before accepting it. The bytes C3 A9
// become the single value 0xE9, while a broken sequence yields its lead byte as a raw value and
// decoding resumes at the next byte.
std::vector<char32_t> decode_utf8(std::string_view s) {
    std::vector<char32_t> out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        std::size_t len = 0;
        char32_t cp = 0;
        char32_t min = 0;
        if (b0 < 0x80) {
            out.push_back(b0);
            ++i;
            continue;
        } else if ((b0 & 0xE0) == 0xC0) {
            len = 2, cp = b0 & 0x1F, min = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            len = 3, cp = b0 & 0x0F, min = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            len = 4, cp = b0 & 0x07, min = 0x10000;
        }
        bool ok = len != 0 && i + len <= s.size();
        for (std::size_t k = 1; ok && k < len; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if ((b & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (b & 0x3F);
        }
        // Overlong forms, surrogates and values past the code space are refused. C0 AF would
        // decode to 0x2F, the slash, but falls below the minimum 0x80 and becomes two raw values,
        // so it cannot pass for a separator.
        if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (ok) {
            out.push_back(cp);
            i += len;
        } else {
            // Only one byte is skipped, so a valid character right after a broken lead byte is
            // still read: E2 41 gives a raw value and then "A".
            out.push_back(kRawByteBase + b0);
            ++i;
        }
    }
    return out;
}

// Maps one code point to one, so lengths never change. 0xD7 is the multiplication sign and 0x3A2
// is unassigned, hence the gaps; Ё, 0x401, becomes 0x451.
char32_t fold(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c + 0x20;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;     // Latin-1
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 0x20;  // Greek
    if (c >= 0x410 && c <= 0x42F) return c + 0x20;                // Cyrillic
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;                // Cyrillic with marks (Ё...)
    return c;
}

char32_t unfold(char32_t c) {
    if (c >= U'a' && c <= U'z') return c - 0x20;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 0x20;
    if (c >= 0x430 && c <= 0x44F) return c - 0x20;
    if (c >= 0x450 && c <= 0x45F) return c - 0x50;
    return c;
}

}  // namespace

Result<GlobPattern> GlobPattern::compile(std::string_view pattern, GlobOptions options) {
    GlobPattern p;
    p.source_ = std::string(pattern);
    p.options_ = options;
    const std::vector<char32_t> cps = decode_utf8(pattern);
    std::size_t i = 0;
    while (i < cps.size()) {
        const char32_t c = cps[i];
        if (c == U'*') {
            // With literal_separator the whole run of two or more stars becomes one crossing
            // token, so "***" equals "**".
            if (options.literal_separator && i + 1 < cps.size() && cps[i + 1] == U'*') {
                while (i < cps.size() && cps[i] == U'*') ++i;
                p.tokens_.push_back({Kind::StarCrossing});
            } else {
                ++i;
                // Adjacent stars of one kind match what one of them matches.
                if (p.tokens_.empty() || p.tokens_.back().kind != Kind::Star) p.tokens_.push_back({Kind::Star});
            }
        } else if (c == U'?') {
            p.tokens_.push_back({Kind::AnyChar});
            ++i;
        } else if (c == U'[') {
            std::size_t j = i + 1;
            Token t{Kind::Set};
            if (j < cps.size() && cps[j] == U'!') {
                t.negated = true;
                ++j;
            }
            t.first = static_cast<std::uint32_t>(p.ranges_.size());
            bool first_member = true;
            bool closed = false;
            while (j < cps.size()) {
                // A "]" in first place, also after "!", is a member: in "[]]" the first one is
                // matched and the second closes the set.
                if (cps[j] == U']' && !first_member) {
                    closed = true;
                    break;
                }
                first_member = false;
                char32_t lo = cps[j];
                char32_t hi = lo;
                // A dash makes a range only with an end before the bracket, so "[a-]" holds "a"
                // and "-". Reversed ends are swapped below.
                if (j + 2 < cps.size() && cps[j + 1] == U'-' && cps[j + 2] != U']') {
                    hi = cps[j + 2];
                    j += 3;
                } else {
                    ++j;
                }
                if (hi < lo) std::swap(lo, hi);
                p.ranges_.push_back({lo, hi});
            }
            if (!closed) return err("invalid range pattern: unclosed \"[\" in " + p.source_);
            t.count = static_cast<std::uint32_t>(p.ranges_.size()) - t.first;
            p.tokens_.push_back(t);
            i = j + 1;
        } else {
            p.tokens_.push_back({Kind::Literal, options.case_insensitive ? fold(c) : c});
            ++i;
        }
    }
    // Set only after a full compile. This separates a compiled empty pattern, which matches the
    // empty text, from a default one, which matches nothing.
    p.valid_ = true;
    return p;
}

bool GlobPattern::token_matches(const Token& t, char32_t c) const {
    const bool sep = options_.literal_separator && c == U'/';
    switch (t.kind) {
        case Kind::Literal: return (options_.case_insensitive ? fold(c) : c) == t.ch;
        case Kind::AnyChar: return !sep;
        case Kind::Set: {
            if (sep) return false;
            auto in = [&](char32_t x) {
                for (std::uint32_t k = t.first; k < t.first + t.count; ++k)
                    if (ranges_[k].lo <= x && x <= ranges_[k].hi) return true;
                return false;
            };
            bool hit = in(c);
            // Ranges are stored as written, not folded, so both cases of the character are tried:
            // "B" is found in "[a-c]" through fold, and "b" in "[A-C]" through unfold. Negation
            // comes last, so "[!a]" also refuses "A".
            if (!hit && options_.case_insensitive) hit = in(fold(c)) || in(unfold(c));
            return hit != t.negated;
        }
        case Kind::Star: return !sep;
        case Kind::StarCrossing: return true;
    }
    return false;
}

// For "a*c" and "abc" the live positions start as {0}, become {1,2} after "a", stay {1,2} after
// "b" and reach {1,2,3} after "c"; position 3 is the end of the pattern, so it matches.
bool GlobPattern::matches(std::string_view text) const {
    if (!valid_) return false;
    const std::size_t n = tokens_.size();
    // active[k]: the text read so far can be matched by the first k tokens.
    std::vector<char> active(n + 1, 0), next(n + 1, 0);
    // Going upwards carries a position through several stars in a row in one pass.
    auto close = [&](std::vector<char>& set) {
        // A star may match nothing, so the position after it is reachable too.
        for (std::size_t k = 0; k < n; ++k)
            if (set[k] && (tokens_[k].kind == Kind::Star || tokens_[k].kind == Kind::StarCrossing)) set[k + 1] = 1;
    };
    active[0] = 1;
    close(active);
    for (const char32_t c : decode_utf8(text)) {
        std::fill(next.begin(), next.end(), 0);
        bool any = false;
        for (std::size_t k = 0; k < n; ++k) {
            if (!active[k]) continue;
            const Token& t = tokens_[k];
            if (!token_matches(t, c)) continue;
            if (t.kind == Kind::Star || t.kind == Kind::StarCrossing)
                next[k] = 1;
            else
                next[k + 1] = 1;
            any = true;
        }
        // With no live position left, no later character can bring one back.
        if (!any) return false;
        close(next);
        active.swap(next);
    }
    return active[n] != 0;
}

}  // namespace morvex::framework
