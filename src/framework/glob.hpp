#pragma once
// Shell-glob patterns over labels, URLs and paths.
//
// "*" matches any run of characters (also an empty one), "?" one character, "[...]" one
// character of the set ("[!...]" one character outside it, "a-z" a range, a "]" right after
// the opening bracket is literal). A pattern covers the whole text.
//
// With `literal_separator`, "*", "?" and sets never match "/", and "**" matches any run that
// may cross it. Without it "**" is simply two stars.
// With `case_insensitive`, letters compare after simple case folding (ASCII, Latin-1,
// Greek and Cyrillic capitals).
//
// Matching runs over code points of UTF-8 text (a byte that is not valid UTF-8 stands for
// itself) and keeps a set of pattern positions per character, so it takes time proportional
// to text length times pattern length and never recurses.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace morvex::framework {

struct GlobOptions {
    bool literal_separator = false;
    bool case_insensitive = false;
};

class GlobPattern {
  public:
    // A pattern that matches nothing.
    GlobPattern() = default;

    // Fails with a text naming the fault for an unclosed "[" or an empty set "[]".
    static Result<GlobPattern> compile(std::string_view pattern, GlobOptions options = {});

    bool matches(std::string_view text) const;
    const std::string& source() const { return source_; }

  private:
    enum class Kind : std::uint8_t { Literal, AnyChar, Set, Star, StarCrossing };
    struct Range {
        char32_t lo, hi;
    };
    struct Token {
        Kind kind;
        char32_t ch = 0;          // Literal (folded when case-insensitive)
        bool negated = false;     // Set
        std::uint32_t first = 0;  // Set: index into ranges_
        std::uint32_t count = 0;  // Set: number of ranges
    };

    bool token_matches(const Token& t, char32_t c) const;

    std::string source_;
    GlobOptions options_;
    std::vector<Token> tokens_;
    std::vector<Range> ranges_;
    bool valid_ = false;
};

}  // namespace morvex::framework
