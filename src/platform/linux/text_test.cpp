/*
 * Pins utf8_lossy and unicode_lower to exact output bytes through tables of input and expected
 * output. Each loop prints the input of a failing row, so a broken case can be told from its
 * neighbours.
 */
#include "platform/text.hpp"

#include <gtest/gtest.h>

namespace morvex::platform {
namespace {

TEST(Utf8Lossy, ReplacesEachMaximalInvalidSequenceOnce) {
    // A literal is split after a hex escape when a hex digit follows, since \xFFb would be read as
    // one escape. The row with a NUL gives its length, because construction from a plain C string
    // would stop there.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"plain", "plain"},
        {"\xD0\x91\xD0\xB0", "\xD0\x91\xD0\xB0"},  // valid Cyrillic
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // valid four-byte
        {"a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},                         // never-valid byte
        {"\xE2\x82", "\xEF\xBF\xBD"},  // cut three-byte sequence: one mark
        {"\xE2\x82"
         "A",
         "\xEF\xBF\xBD"
         "A"},                                                                     // the breaking byte survives
        {"\xC0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},                                  // overlong
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                  // encoded surrogate
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8_lossy(c.in), c.out) << c.in;
}

TEST(UnicodeLower, LowersEveryCasedLetter) {
    // The sigma rows cover both conditions of the final form: the lone letter has no cased letter
    // before it, the inner one has a cased letter after it. The last row shows that the
    // replacement mark U+FFFD passes through unchanged.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"BAZIS.EXE", "bazis.exe"},
        {"\xD0\x91\xD0\x90\xD0\x97\xD0\x98\xD0\xA1.EXE", "\xD0\xB1\xD0\xB0\xD0\xB7\xD0\xB8\xD1\x81.exe"},  // БАЗИС
        {"\xC3\x80\xC3\x89\xC3\x8E", "\xC3\xA0\xC3\xA9\xC3\xAE"},                                          // ÀÉÎ
        {"\xC4\xB0", "i\xCC\x87"},                                                 // İ keeps its dot
        {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},  // ΟΔΟΣ: final ς
        {"\xCE\xA3", "\xCF\x83"},                                                  // lone Σ: σ
        {"\xCE\x91\xCE\xA3\xCE\x91", "\xCE\xB1\xCF\x83\xCE\xB1"},                  // inner Σ: σ
        {"\xEF\xBF\xBD"
         "X",
         "\xEF\xBF\xBD"
         "x"},
    };
    for (const auto& c : cases) EXPECT_EQ(unicode_lower(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace morvex::platform
