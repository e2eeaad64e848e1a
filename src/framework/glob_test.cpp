#include "framework/glob.hpp"

#include <gtest/gtest.h>

namespace morvex::framework {
namespace {

struct GlobCase {
    const char* pattern;
    const char* text;
    GlobOptions options;
    bool matches;
};

TEST(Glob, MatchesTheWholeTextByShellRules) {
    constexpr GlobOptions plain{};
    constexpr GlobOptions path{.literal_separator = true, .case_insensitive = false};
    constexpr GlobOptions path_ci{.literal_separator = true, .case_insensitive = true};
    const GlobCase cases[] = {
        {"main", "main", plain, true},
        {"main", "Main", plain, false},
        {"main", "main2", plain, false},
        {"main", "mai", plain, false},
        {"mailto:*", "mailto:", plain, true},
        {"mailto:*", "mailto:a@b", plain, true},
        {"https://*", "https://a.b/c/d?e", plain, true},
        {"https://*", "HTTPS://a.b", plain, false},
        {"m?in", "main", plain, true},
        {"m?in", "mn", plain, false},
        {"[mx]ain", "xain", plain, true},
        {"[!mx]ain", "xain", plain, false},
        {"[a-c]", "b", plain, true},
        {"[]]", "]", plain, true},
        {"a*b*c", "aXXbYYbZc", plain, true},
        {"a*b*c", "aXXbYY", plain, false},
        {"/d/*", "/d/f", path, true},
        {"/d/*", "/d/e/f", path, false},
        {"/d/?", "/d//", path, false},
        {"/d/**", "/d/e/f", path, true},
        {"/d/*", "/d/e/f", plain, true},
        {"/Docs/*", "/docs/FILE", path_ci, true},
        {"/Документы/*", "/ДОКУМЕНТЫ/ф", path_ci, true},
        {"/Документы/*", "/ДОКУМЕНТЫ/ф", path, false},
        {"[a-c]x", "Bx", path_ci, true},
    };
    for (const GlobCase& c : cases) {
        auto p = GlobPattern::compile(c.pattern, c.options);
        // Stops here if the pattern was refused, because the next line reads the compiled result.
        ASSERT_TRUE(p.ok()) << c.pattern;
        EXPECT_EQ(p->matches(c.text), c.matches) << c.pattern << " vs " << c.text;
    }
}

TEST(Glob, UnclosedSetIsRefusedAndDefaultMatchesNothing) {
    EXPECT_FALSE(GlobPattern::compile("a[bc").ok());
    // Even the empty text is refused, though a compiled empty pattern would match it.
    EXPECT_FALSE(GlobPattern().matches(""));
    EXPECT_FALSE(GlobPattern().matches("main"));
}

// The pattern has 16 tokens, so 20000 characters cost at most 320000 token checks. The missing "b"
// is the hard case: a matcher that backtracks would retry the stars' many ways of sharing out the
// text before giving up.
TEST(Glob, LongTextsWithManyStarsStayCheap) {
    auto p = GlobPattern::compile("*a*a*a*a*a*a*a*b");
    const std::string text(20000, 'a');
    EXPECT_FALSE(p->matches(text));
    EXPECT_TRUE(p->matches(text + "b"));
}

}  // namespace
}  // namespace morvex::framework
