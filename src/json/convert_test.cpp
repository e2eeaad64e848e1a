/*
 * Checks the three ways JSON reaches typed data: single values converted to a kind, parsed values
 * read into records, and records read straight from text. Reading from a parsed value meets
 * members in name order and gives failures without a position; reading from text meets them in
 * text order and adds line and column. Both record routes use the same Status table, which also
 * fixes the order in which replies are written. Failure texts are compared whole, so a change of
 * wording or of the order of checks shows up here.
 */
#include "json/convert.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace morvex::json {
namespace {

// A text that does not parse is recorded as a failure and replaced by a null value. The calling
// test then goes on without looking into a failed result.
Value v(std::string_view text) {
    auto r = parse(text);
    EXPECT_TRUE(r.ok()) << text;
    return r.ok() ? *r : Value();
}

TEST(JsonDescribe, FoundValueDescriptions) {
    struct Case {
        std::string text;
        std::string description;
    };
    const Case cases[] = {
        {"null", "null"},
        {"true", "boolean `true`"},
        {"false", "boolean `false`"},
        {"5", "integer `5`"},
        {"-7", "integer `-7`"},
        {"12.0", "floating point `12.0`"},
        {"5e0", "floating point `5.0`"},
        {"1e300", "floating point `1e300`"},
        {"-0", "floating point `-0.0`"},
        {"\"a\\\"b\\\\c\\n\\t\\r\\u0000\\u0007\\u001f\\u007f é'\"",
         "string \"a\\\"b\\\\c\\n\\t\\r\\0\\u{7}\\u{1f}\\u{7f} é'\""},
        {"[]", "sequence"},
        {"{}", "map"},
    };
    for (const auto& c : cases) EXPECT_EQ(describe(v(c.text)), c.description) << c.text;
    // Values built in code describe the same as values read from text.
    EXPECT_EQ(describe(Value(std::int64_t{5})), "integer `5`");
}

TEST(JsonConvert, KindsAndTheirFailures) {
    struct Case {
        std::string text;
        Kind kind;
        std::string failure;  // empty: converts
    };
    // A failure is an "invalid type" when the JSON kind does not suit the target and an "invalid
    // value" when an integer is outside its range. So 3000000000 is an invalid value for i32, but
    // 12.0 is an invalid type for i64 although it is whole. The other direction is allowed: the
    // integer 7 converts to f64. The limits are tested on both sides, as with -2147483648, which
    // converts, and -2147483649, which does not.
    const Case cases[] = {
        {"\"x\"", Kind::text, ""},
        {"null", Kind::text, "invalid type: null, expected a string"},
        {"9223372036854775807", Kind::i64, ""},
        {"-9223372036854775808", Kind::i64, ""},
        {"9223372036854775808", Kind::i64, "invalid value: integer `9223372036854775808`, expected i64"},
        {"12.0", Kind::i64, "invalid type: floating point `12.0`, expected i64"},
        {"5e0", Kind::i64, "invalid type: floating point `5.0`, expected i64"},
        {"\"5\"", Kind::i64, "invalid type: string \"5\", expected i64"},
        {"18446744073709551615", Kind::u64, ""},
        {"-1", Kind::u64, "invalid value: integer `-1`, expected u64"},
        {"2147483647", Kind::i32, ""},
        {"-2147483648", Kind::i32, ""},
        {"3000000000", Kind::i32, "invalid value: integer `3000000000`, expected i32"},
        {"-2147483649", Kind::i32, "invalid value: integer `-2147483649`, expected i32"},
        {"2.5", Kind::i32, "invalid type: floating point `2.5`, expected i32"},
        {"4294967296", Kind::u32, "invalid value: integer `4294967296`, expected u32"},
        {"7", Kind::f64, ""},
        {"-7", Kind::f64, ""},
        {"true", Kind::f64, "invalid type: boolean `true`, expected f64"},
        {"[1]", Kind::boolean, "invalid type: sequence, expected a boolean"},
        {"null", Kind::any, ""},
    };
    for (const auto& c : cases) {
        auto r = convert(v(c.text), c.kind);
        if (c.failure.empty()) {
            // The message is built when the check fails, so error() is not asked of a successful
            // result.
            EXPECT_TRUE(r.ok()) << c.text << ": " << r.error();
        } else {
            // A fatal check, because the next line reads error(), which has a meaning only for a
            // failed result. It also ends the test, so later rows do not run.
            ASSERT_FALSE(r.ok()) << c.text;
            EXPECT_EQ(r.error(), c.failure) << c.text;
        }
    }
    // from_value takes the target kind from the C++ type, so these calls must follow the same
    // rules as the table above: an integer fills a double, and the lowest i64 fits.
    EXPECT_EQ(*from_value<double>(v("7")), 7.0);
    EXPECT_EQ(*from_value<std::int64_t>(v("-9223372036854775808")), INT64_MIN);
    EXPECT_EQ(from_value<std::string>(v("1")).error(), "invalid type: integer `1`, expected a string");
}

// A status-file-like record to exercise both forms of record reading.
struct Status {
    std::string status;
    // An optional member may be absent or null when read from an object; both leave it empty.
    std::optional<std::string> message;
    std::optional<std::int64_t> count;
    // The default does not make the member optional: an object without ratio fails with "missing
    // field `ratio`".
    double ratio = 0;
};

// The order of this table is a contract. It gives the meaning of array elements, so
// ["ok",null,3,2] fills status, message, count and ratio, and it is the member order of written
// replies. Moving a row changes both.
constexpr auto record_fields(RecordTag<Status>) {
    return field_table("Status", std::tuple{
                                     field<&Status::status>("status"),
                                     field<&Status::message>("message"),
                                     field<&Status::count>("count"),
                                     field<&Status::ratio>("ratio"),
                                 });
}

const Record<Status>& status_record() { return record_of<Status>(); }

// Shared by the value test and the text test, whose expected failures differ for the same input.
struct RecordCase {
    std::string text;
    std::string failure;  // empty: reads
};

TEST(JsonRecord, FromValues) {
    // Unknown members such as "extra" are ignored. The array form needs all four elements, so a
    // shorter one fails by its length. Excess length is noticed after the known elements have been
    // converted: ["ok",1,3,2,1] fails on the 1 given for message, not on having five elements.
    const RecordCase cases[] = {
        {R"({"status":"ok","ratio":1,"extra":[1]})", ""},
        {R"({"status":"ok","ratio":1.5,"message":null,"count":null})", ""},
        {R"(["ok",null,3,2])", ""},
        // Members in name order: `count` fails before `status`.
        {R"({"status":5,"count":"x","ratio":1})", "invalid type: string \"x\", expected i64"},
        {R"({"status":"ok","count":1})", "missing field `ratio`"},
        {R"({"count":1})", "missing field `status`"},
        {R"(["ok",null,3])", "invalid length 3, expected struct Status with 4 elements"},
        {R"([])", "invalid length 0, expected struct Status with 4 elements"},
        {R"(["ok",null,3,2,1])", "invalid length 5, expected fewer elements in array"},
        {R"(["ok",1,3,2,1])", "invalid type: integer `1`, expected a string"},
        {R"("ok")", "invalid type: string \"ok\", expected struct Status"},
        {R"(null)", "invalid type: null, expected struct Status"},
        {R"({"status":null,"ratio":1})", "invalid type: null, expected a string"},
    };
    for (const auto& c : cases) {
        auto r = read_record(v(c.text), status_record());
        if (c.failure.empty()) {
            EXPECT_TRUE(r.ok()) << c.text << ": " << r.error();
        } else {
            ASSERT_FALSE(r.ok()) << c.text;
            EXPECT_EQ(r.error(), c.failure) << c.text;
        }
    }
    // The integer 2 must arrive in the double ratio, and -3 in the signed count.
    auto r = read_record(v(R"(["ok","m",-3,2])"), status_record());
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->status, "ok");
    // Comparing an optional with a plain value is false when it is empty, so this also proves that
    // the member was set.
    EXPECT_EQ(r->message, "m");
    EXPECT_EQ(r->count, -3);
    EXPECT_EQ(r->ratio, 2.0);
}

TEST(JsonRecord, ListOfRecords) {
    using List = std::vector<Status>;
    // One list may mix both record forms: the first element is an object that leaves out its
    // optional members, the second an array that has to spell them out as null.
    auto list = from_value<List>(v(R"([{"status":"a","ratio":1},["b",null,null,2]])"));
    ASSERT_TRUE(list.ok()) << list.error();
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[1].status, "b");
    EXPECT_FALSE((*list)[1].message.has_value());
    EXPECT_EQ(from_value<List>(v("{}")).error(), "invalid type: map, expected a sequence");
    // The failure of an element is passed on as it is, without telling which element it was.
    EXPECT_EQ(from_value<List>(v(R"([{"status":"a","ratio":1},7])")).error(),
              "invalid type: integer `7`, expected struct Status");
    EXPECT_TRUE(from_value<List>(v("[]"))->empty());
}

TEST(JsonRecord, RepliesKeepTableOrderAndWriteEmptyAsNull) {
    // The empty message must appear as null and not be left out, and the whole ratio 2.0 must keep
    // its fraction.
    const Status s{"ok", std::nullopt, 3, 2.0};
    EXPECT_EQ(write(to_reply(s)), R"({"status":"ok","message":null,"count":3,"ratio":2.0})");
    EXPECT_EQ(write(to_reply(std::vector<Status>{s, {"b", "m", std::nullopt, 0.5}})),
              R"([{"status":"ok","message":null,"count":3,"ratio":2.0},)"
              R"({"status":"b","message":"m","count":null,"ratio":0.5}])");
}

TEST(JsonRecord, FromTextWithPositions) {
    // A wrong scalar is reported at its last byte: 7.5 fills columns 26 to 28 and fails at 28. A
    // wrong container is reported before its bracket is taken, so the [ in column 11 gives column
    // 10. A missing field is reported at the closing brace. Members outside the table are skipped
    // but still checked for syntax: 1e999 inside "x" passes, while 1e400 for ratio is out of range
    // and [1,] inside "x" fails. Too many array elements give "trailing characters" here, not the
    // length failure of the value route.
    const RecordCase cases[] = {
        {R"({"status":"ok","ratio":1,"x":[1,{"a":1e999}]})", ""},
        {R"( ["ok", null, 3, 2] )", ""},
        {R"({"status":5})", "invalid type: integer `5`, expected a string at line 1 column 11"},
        {R"({"status":"ok","message":7.5,"ratio":1})",
         "invalid type: floating point `7.5`, expected a string at line 1 column 28"},
        {R"({"status":[1]})", "invalid type: sequence, expected a string at line 1 column 10"},
        {R"({"status":"ok","count":1.0,"ratio":1})",
         "invalid type: floating point `1.0`, expected i64 at line 1 column 26"},
        {R"({"status":"ok","count":99999999999999999999,"ratio":1})",
         "invalid type: floating point `1e20`, expected i64 at line 1 column 43"},
        {R"({"status":"ok","count":9223372036854775808,"ratio":1})",
         "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 42"},
        // Members in text order: `status` fails before `count`.
        {R"({"status":5,"count":"x"})", "invalid type: integer `5`, expected a string at line 1 column 11"},
        {R"({"message":"x"})", "missing field `status` at line 1 column 15"},
        {"{\"status\":\"a\",\n \"status\" :\"b\"}", "duplicate field `status` at line 2 column 10"},
        {R"(["ok"])", "invalid length 1, expected struct Status with 4 elements at line 1 column 6"},
        {R"(["ok",null,3,2,1])", "trailing characters at line 1 column 16"},
        {R"(["ok",null,3,2,])", "trailing comma at line 1 column 16"},
        {R"(5)", "invalid type: integer `5`, expected struct Status at line 1 column 1"},
        {R"("x)", "EOF while parsing a string at line 1 column 2"},
        {R"()", "EOF while parsing a value at line 1 column 0"},
        {R"({"status":"ok","ratio":1} x)", "trailing characters at line 1 column 27"},
        {R"({"status":"ok","ratio":1,"x":[1,]})", "expected value at line 1 column 33"},
        {"{\"status\":\"ok\",\"x\":\"a\x01\"}",
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 21"},
        {"{\"status\":\"a\x01\"}",
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 13"},
        {R"({"status":"ok","ratio":1,"x":{"a" 1}})", "expected `:` at line 1 column 35"},
        {R"({"status":"ok","ratio":1,"x":[1 2]})", "expected `,` or `]` at line 1 column 33"},
        {R"({"status":"ok","ratio":1,"x":-})", "invalid number at line 1 column 31"},
        {R"({"status":"ok","ratio":1e400})", "number out of range at line 1 column 28"},
        {R"({"status":"ok","ratio":1,})", "trailing comma at line 1 column 26"},
        {R"({"status":"ok" "ratio":1})", "expected `,` or `}` at line 1 column 16"},
        {R"({"status":nul})", "expected ident at line 1 column 14"},
    };
    for (const auto& c : cases) {
        auto r = read_record_text(c.text, status_record());
        if (c.failure.empty()) {
            EXPECT_TRUE(r.ok()) << c.text << ": " << r.error();
        } else {
            ASSERT_FALSE(r.ok()) << c.text;
            EXPECT_EQ(r.error(), c.failure) << c.text;
        }
    }
    // The members stand in another order than the table, which must not matter for the object
    // form, and the message checks that multi-byte characters come through unchanged.
    auto r = read_record_text(R"({"ratio":2,"status":"done","message":"Готово","count":null})", status_record());
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->status, "done");
    EXPECT_EQ(r->message, "Готово");
    EXPECT_FALSE(r->count.has_value());
}

}  // namespace
}  // namespace morvex::json
