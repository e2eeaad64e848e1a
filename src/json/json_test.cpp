/*
 * Pins down the exact behaviour of the JSON reader and writer with tables of texts and expected
 * results. The reading tests cover failure messages with their positions, the nesting limit and
 * the kind a number is stored as. The writing tests cover the layout of doubles, escaping, member
 * order and the pretty form. The last test joins both halves: what is written must read back as an
 * equal value and write the same text again.
 */
#include "json/json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace morvex::json {
namespace {

// A text that must not parse and the whole message expected for it, position included.
struct Malformed {
    std::string text;
    std::string message;
};

TEST(JsonParse, MalformedTextsGiveTheReaderTextWithPosition) {
    const Malformed cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"   ", "EOF while parsing a value at line 1 column 3"},
        {"[", "EOF while parsing a list at line 1 column 1"},
        {"[1", "EOF while parsing a list at line 1 column 2"},
        {"[1,", "EOF while parsing a value at line 1 column 3"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"[,1]", "expected value at line 1 column 2"},
        {"{", "EOF while parsing an object at line 1 column 1"},
        {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"{\"a\":", "EOF while parsing a value at line 1 column 5"},
        {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
        {"{\"a\":1,", "EOF while parsing a value at line 1 column 7"},
        {"{\"a\":1,}", "trailing comma at line 1 column 8"},
        {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"{,}", "key must be a string at line 1 column 2"},
        {"{\"a\":1,,", "key must be a string at line 1 column 8"},
        {"nul", "EOF while parsing a value at line 1 column 3"},
        {"nulx", "expected ident at line 1 column 4"},
        {"tr\nue", "expected ident at line 2 column 0"},
        {"x", "expected value at line 1 column 1"},
        {"1 2", "trailing characters at line 1 column 3"},
        {"[1,2]x", "trailing characters at line 1 column 6"},
        {"{\"a\":1}}", "trailing characters at line 1 column 8"},
        {"01", "invalid number at line 1 column 2"},
        {"-", "EOF while parsing a value at line 1 column 1"},
        {"-a", "invalid number at line 1 column 2"},
        {"1.", "EOF while parsing a value at line 1 column 2"},
        {"1.x", "invalid number at line 1 column 3"},
        {"1e", "EOF while parsing a value at line 1 column 2"},
        {"1e+", "EOF while parsing a value at line 1 column 3"},
        {"1ex", "invalid number at line 1 column 3"},
        {"1e400", "number out of range at line 1 column 5"},
        {"-1e400", "number out of range at line 1 column 6"},
        {"[1.8e308]", "number out of range at line 1 column 8"},
        // The exponent stops being read where it leaves 32 bits.
        {"1e99999999999", "number out of range at line 1 column 12"},
        {"\"abc", "EOF while parsing a string at line 1 column 4"},
        {"\"\\", "EOF while parsing a string at line 1 column 2"},
        {"\"\\x\"", "invalid escape at line 1 column 3"},
        {"\"\\u12\"", "EOF while parsing a string at line 1 column 6"},
        {"\"\\uZZZZ\"", "invalid escape at line 1 column 7"},
        {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
        {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
        {"\"\\ud800x\"", "unexpected end of hex escape at line 1 column 8"},
        {"\"\\ud800\\x\"", "unexpected end of hex escape at line 1 column 9"},
        {"\"\\ud800", "EOF while parsing a string at line 1 column 7"},
        {std::string("\"a\x01\""),
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
        {"\"\xff\"", "invalid unicode code point at line 1 column 3"},
        {"\"\xc0\xaf\"", "invalid unicode code point at line 1 column 4"},
        {"\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 5"},
        {"[\n  1,\n]", "trailing comma at line 3 column 1"},
        {"{\n  \"a\": tru\n}", "expected ident at line 3 column 0"},
        {"\xef\xbb\xbf{}", "expected value at line 1 column 1"},
    };
    for (const auto& c : cases) {
        auto r = parse(c.text);
        // Stops the test when a malformed text is accepted, since there would be no error to
        // compare on the next line.
        ASSERT_FALSE(r.ok()) << c.text;
        EXPECT_EQ(r.error(), c.message) << c.text;
    }
}

TEST(JsonParse, NestingStopsAt128Levels) {
    // 127 open brackets are the deepest nesting accepted. The next one is refused at the bracket
    // itself, which is byte 128.
    auto ok = parse(std::string(127, '[') + std::string(127, ']'));
    ASSERT_TRUE(ok.ok()) << ok.error();
    auto deep = parse(std::string(128, '[') + std::string(128, ']'));
    ASSERT_FALSE(deep.ok());
    EXPECT_EQ(deep.error(), "recursion limit exceeded at line 1 column 128");
    std::string objects;
    // Each level takes five bytes, so the brace of level 128 is byte 127 * 5 + 1 = 636. The
    // objects are never closed: the limit must be reported before the reader gets to the missing
    // end.
    for (int i = 0; i < 128; ++i) objects += "{\"a\":";
    auto deep_objects = parse(objects);
    ASSERT_FALSE(deep_objects.ok());
    EXPECT_EQ(deep_objects.error(), "recursion limit exceeded at line 1 column 636");
}

TEST(JsonParse, NumbersKeepTheirKind) {
    struct Case {
        std::string text;
        Value::value_t type;
        std::string written;
    };
    // A number without fraction or exponent stays an integer while it fits 64 bits:
    // 18446744073709551615 is the last unsigned one, and one more becomes a double. -0 becomes a
    // double to keep its sign. Numbers too small for a double become zero with their sign kept,
    // unlike too large ones, which are failures. A huge exponent does no harm when the digits are
    // zero, as in 0e99999999999.
    const Case cases[] = {
        {"5", Value::value_t::number_unsigned, "5"},
        {"12.0", Value::value_t::number_float, "12.0"},
        {"5e0", Value::value_t::number_float, "5.0"},
        {"1E2", Value::value_t::number_float, "100.0"},
        {"-5", Value::value_t::number_integer, "-5"},
        {"-0", Value::value_t::number_float, "-0.0"},
        {"0", Value::value_t::number_unsigned, "0"},
        {"18446744073709551615", Value::value_t::number_unsigned, "18446744073709551615"},
        {"18446744073709551616", Value::value_t::number_float, "1.8446744073709552e19"},
        {"-9223372036854775808", Value::value_t::number_integer, "-9223372036854775808"},
        {"-9223372036854775809", Value::value_t::number_float, "-9.223372036854776e18"},
        {"0.1", Value::value_t::number_float, "0.1"},
        {"1.7976931348623157e308", Value::value_t::number_float, "1.7976931348623157e308"},
        {"123456789012345678901234567890.5e-10", Value::value_t::number_float, "1.2345678901234567e19"},
        {"1e-400", Value::value_t::number_float, "0.0"},
        {"-1e-400", Value::value_t::number_float, "-0.0"},
        {"0e99999999999", Value::value_t::number_float, "0.0"},
        {"1e-99999999999", Value::value_t::number_float, "0.0"},
        {"0.000001e6", Value::value_t::number_float, "1.0"},
    };
    for (const auto& c : cases) {
        auto r = parse(c.text);
        ASSERT_TRUE(r.ok()) << c.text << ": " << r.error();
        // The stored kind is checked apart from the text, because 5 would be written the same way
        // whether it was stored as signed or unsigned.
        EXPECT_EQ(r->type(), c.type) << c.text;
        EXPECT_EQ(write(*r), c.written) << c.text;
    }
}

TEST(JsonParse, StringsAndObjects) {
    auto r = parse(" {\"b\" : [true, false, null], \"a\":\"\\u00e9\\ud83d\\ude00\\/\\\"\", \"b\": 1 } ");
    ASSERT_TRUE(r.ok()) << r.error();
    // Members come out in ascending byte order; a repeated key keeps its last value.
    EXPECT_EQ(write(*r), "{\"a\":\"é😀/\\\"\",\"b\":1}");
    // The order goes by bytes, not by alphabet: Z is 0x5a, z is 0x7a and é starts with 0xc3, so
    // the capital comes first and é last.
    auto bytes = parse("{\"\xc3\xa9\":1,\"z\":2,\"Z\":3}");
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ(write(*bytes), "{\"Z\":3,\"z\":2,\"\xc3\xa9\":1}");
}

TEST(JsonWrite, DoublesInShortestRoundTripForm) {
    struct Case {
        double value;
        std::string text;
    };
    // The neighbours 1e15 and 1e16, and 0.00001 and 0.000001, sit on either side of the change
    // between plain and exponent notation. 9007199254740993 is 2^53 + 1, which a double cannot
    // hold, so it is already rounded to ...992 before it is written. The smallest and the largest
    // positive double test the ends of the range.
    const Case cases[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1.0, "1.0"},
        {12.0, "12.0"},
        {-2.5, "-2.5"},
        {0.1, "0.1"},
        {0.3, "0.3"},
        {2.0 / 3.0, "0.6666666666666666"},
        {1234.5, "1234.5"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e16"},
        {1.5e16, "1.5e16"},
        {1e20, "1e20"},
        {1e21, "1e21"},
        {1e300, "1e300"},
        {9007199254740993.0, "9007199254740992.0"},
        {0.0001, "0.0001"},
        {0.00001, "0.00001"},
        {1.2345e-5, "0.000012345"},
        {0.000001, "1e-6"},
        {1.5e-7, "1.5e-7"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e308"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_double(c.value), c.text) << c.text;
        // The same number must come out alike when it passes through the general writer.
        EXPECT_EQ(write(Value(c.value)), c.text);
    }
}

TEST(JsonWrite, StringsEscapedMinimally) {
    // The zero byte is added as a char, because a string literal converted to std::string would
    // end there.
    std::string raw = std::string("a\"b\\c\n\t\r\b\f") + '\0' + "\x01\x1f\x7f/é";
    // Backspace, form feed, line feed, return and tab have short escapes and the other control
    // characters use four hex digits. Byte 0x7f, the slash and é stay as they are.
    EXPECT_EQ(write(Value(raw)), "\"a\\\"b\\\\c\\n\\t\\r\\b\\f\\u0000\\u0001\\u001f\x7f/é\"");
    EXPECT_EQ(quote("x"), "\"x\"");
}

TEST(JsonWrite, RepliesKeepDeclarationOrderAndValuesStaySorted) {
    Reply r = Reply::object();
    r["status"] = "done";
    r["message"] = nullptr;
    r["count"] = std::int64_t{-3};
    // The largest unsigned value shows that unsigned members are written as such; read as signed
    // it would come out as -1.
    r["big"] = std::uint64_t{18446744073709551615ULL};
    r["ratio"] = 25.0;
    // The parsed object is sorted before it is copied into the reply, so its a comes before its z
    // although the text has them the other way round. The members of the reply itself stay in the
    // order of these assignments.
    r["free"] = *parse("{\"z\":1,\"a\":[]}");
    EXPECT_EQ(write(r),
              "{\"status\":\"done\",\"message\":null,\"count\":-3,\"big\":18446744073709551615,"
              "\"ratio\":25.0,\"free\":{\"a\":[],\"z\":1}}");
    EXPECT_EQ(write(Reply()), "null");
    EXPECT_EQ(write(Reply::array()), "[]");
}

TEST(JsonWrite, PrettyLayout) {
    // The members are given out of order to show the sorting, and the two empty containers must
    // stay on one line, without a break between their brackets.
    auto v = parse("{\"z\":[],\"b\":{},\"a\":{\"k\":[1,2.5,{\"x\":\"é\"}],\"n\":null,\"t\":true}}");
    ASSERT_TRUE(v.ok());
    EXPECT_EQ(write_pretty(*v),
              "{\n"
              "  \"a\": {\n"
              "    \"k\": [\n"
              "      1,\n"
              "      2.5,\n"
              "      {\n"
              "        \"x\": \"é\"\n"
              "      }\n"
              "    ],\n"
              "    \"n\": null,\n"
              "    \"t\": true\n"
              "  },\n"
              "  \"b\": {},\n"
              "  \"z\": []\n"
              "}");
    // A scalar at the top level gets neither indentation nor a line break, and a whole double
    // still differs from an integer.
    EXPECT_EQ(write_pretty(Value(12)), "12");
    EXPECT_EQ(write_pretty(Value(12.0)), "12.0");
    EXPECT_EQ(write_pretty(Value::array()), "[]");
    EXPECT_EQ(write_pretty(Value::object()), "{}");
}

TEST(JsonWrite, WrittenTextReadsBackTheSameValue) {
    // Chosen for numbers that lose their value if too few digits are written: 0.30000000000000004
    // needs all 17, and 5e-324 and 1.7976931348623157e308 are at the ends of the range.
    const char* texts[] = {
        "{\"a\":[1,-2,3.25,1e-7,1.7976931348623157e308,\"\\u0001\\n\"],\"b\":{\"c\":null}}",
        "[0.1,0.2,0.30000000000000004,123456789.123456789,-0.0,5e-324]",
    };
    for (const char* t : texts) {
        auto first = parse(t);
        ASSERT_TRUE(first.ok()) << first.error();
        auto again = parse(write(*first));
        ASSERT_TRUE(again.ok()) << again.error();
        // The texts are compared as well as the values, because equality of values does not see
        // the difference between -0.0 and 0.0.
        EXPECT_EQ(write(*again), write(*first));
        EXPECT_EQ(*again, *first);
        // The added white space of the pretty form must not change the value that is read back.
        auto pretty = parse(write_pretty(*first));
        ASSERT_TRUE(pretty.ok());
        EXPECT_EQ(*pretty, *first);
    }
}

}  // namespace
}  // namespace morvex::json
