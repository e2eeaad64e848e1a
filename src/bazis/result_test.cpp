/*
 * Checks the status record in both directions: written as a reply, and read from the object or
 * array form that Bazis may leave. The reading tests compare whole records and whole error texts
 * with their positions, so a change in the JSON reader's wording shows up here too. The last test
 * fixes which status words keep a poll waiting.
 */
#include "bazis/result.hpp"

#include <gtest/gtest.h>
#include "json/convert.hpp"

namespace morvex::bazis {
namespace {

TEST(BazisResult, ReplyHasAllFourMembersInOrder) {
    EXPECT_EQ(json::write(json::to_reply(BazisResult{"done", {}, "C:\\m.b3d", {}})),
              R"({"status":"done","message":null,"model_path":"C:\\m.b3d","screenshot_path":null})");
    // An empty string is a value and stays "", while a member without a value is written as null.
    EXPECT_EQ(json::write(json::to_reply(BazisResult{"x", "Шкаф", "", "s"})),
              R"({"status":"x","message":"Шкаф","model_path":"","screenshot_path":"s"})");
}

TEST(BazisResult, ReadsObjectAndArrayForms) {
    // Members may come in any order, unknown ones are skipped whatever they nest, and null reads
    // like a missing member. An array is read by position and may stop after the status.
    struct Case {
        const char* text;
        BazisResult expected;
    } cases[] = {
        {R"({"status":"done"})", {"done", {}, {}, {}}},
        {R"( {"screenshot_path":null,"x":{"a":[1,{"b":null}]},"message":"m","status":"done"} )", {"done", "m", {}, {}}},
        {R"(["done"])", {"done", {}, {}, {}}},
        {R"(["done",null,"p"])", {"done", {}, "p", {}}},
        {"[\"a\",\"b\",\"c\",\"d\"]\r\n\t", {"a", "b", "c", "d"}},
    };
    for (const auto& c : cases) {
        auto r = parse_bazis_result(c.text);
        ASSERT_TRUE(r.ok()) << c.text << ": " << r.error();
        EXPECT_EQ(*r, c.expected) << c.text;
    }
}

TEST(BazisResult, RefusesAnythingElseWithThePosition) {
    // Member names are case-sensitive, so "Status" is skipped as unknown and the missing field is
    // reported at the closing brace, column 17. Short arrays are allowed, but "[]" lacks even the
    // status. With five elements the reader stops at the first character of the fifth, column 21.
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        {R"({"Status":"done"})", "missing field `status` at line 1 column 17"},
        {R"({"status":"a","status":"b"})", "duplicate field `status` at line 1 column 22"},
        {"[]", "invalid length 0, expected struct BazisResult with 4 elements at line 1 column 2"},
        {R"(["a",null,null,null,null])", "trailing characters at line 1 column 21"},
        {"5", "invalid type: integer `5`, expected struct BazisResult at line 1 column 1"},
        {R"({"status":"done","message":5})", "invalid type: integer `5`, expected a string at line 1 column 28"},
        {R"({"status":"done"} x)", "trailing characters at line 1 column 19"},
        {"{\"status\": \"done\"", "EOF while parsing an object at line 1 column 17"},
    };
    for (const auto& c : cases) {
        auto r = parse_bazis_result(c.text);
        ASSERT_FALSE(r.ok()) << c.text;
        EXPECT_EQ(r.error(), c.error) << c.text;
    }
}

TEST(BazisResult, OnlyExactRunningAndPendingAreUnfinished) {
    for (const char* s : {"running", "pending"}) EXPECT_TRUE(is_unfinished({s, {}, {}, {}})) << s;
    // Anything but the two exact words counts as finished, so a different case or a stray blank
    // ends a poll.
    for (const char* s : {"Running", "running ", " pending", "", "done", "timeout"})
        EXPECT_FALSE(is_unfinished({s, {}, {}, {}})) << s;
}

}  // namespace
}  // namespace morvex::bazis
