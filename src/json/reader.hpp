#pragma once
// The text reader behind parse() and the typed record reading of convert.hpp.
// Not for use outside src/json.
//
// The reader keeps one failure at a time. A syntax failure is pinned to a byte offset when it is
// raised; a conversion failure ("invalid type: ...") is raised without one and pinned later, at
// the offset where the value that caused it ends, which is where the texts put their position.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "json/json.hpp"

namespace morvex::json::detail {

// The reader's own failure texts.
namespace code {
inline constexpr std::string_view eof_list = "EOF while parsing a list";
inline constexpr std::string_view eof_object = "EOF while parsing an object";
inline constexpr std::string_view eof_string = "EOF while parsing a string";
inline constexpr std::string_view eof_value = "EOF while parsing a value";
inline constexpr std::string_view expected_colon = "expected `:`";
inline constexpr std::string_view expected_list_comma_or_end = "expected `,` or `]`";
inline constexpr std::string_view expected_object_comma_or_end = "expected `,` or `}`";
inline constexpr std::string_view expected_ident = "expected ident";
inline constexpr std::string_view expected_value = "expected value";
inline constexpr std::string_view invalid_escape = "invalid escape";
inline constexpr std::string_view invalid_number = "invalid number";
inline constexpr std::string_view number_out_of_range = "number out of range";
inline constexpr std::string_view invalid_unicode = "invalid unicode code point";
inline constexpr std::string_view control_character =
    "control character (\\u0000-\\u001F) found while parsing a string";
inline constexpr std::string_view key_must_be_string = "key must be a string";
inline constexpr std::string_view lone_leading_surrogate = "lone leading surrogate in hex escape";
inline constexpr std::string_view trailing_comma = "trailing comma";
inline constexpr std::string_view trailing_characters = "trailing characters";
inline constexpr std::string_view unexpected_end_of_hex_escape = "unexpected end of hex escape";
inline constexpr std::string_view recursion_limit = "recursion limit exceeded";
}  // namespace code

// A number as read: an unsigned integer, a negative integer or a double.
struct Number {
    enum class Type { u64, i64, f64 } type = Type::u64;
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double f = 0;
};

class Reader {
  public:
    explicit Reader(std::string_view text) : s_(text) {}

    // Cursor.
    int peek() const { return i_ < s_.size() ? static_cast<unsigned char>(s_[i_]) : -1; }
    void eat() { ++i_; }
    int next() { return i_ < s_.size() ? static_cast<unsigned char>(s_[i_++]) : -1; }
    // Skips blanks, tabs and line breaks; returns the next byte or -1 at the end.
    int skip_whitespace();

    // Failures; each returns false so callers can `return error(...)`.
    bool error(std::string_view message);       // pinned after the bytes read so far
    bool peek_error(std::string_view message);  // pinned after the byte looked at
    bool custom(std::string message);           // not pinned yet
    void fix_position();                        // pins an unpinned failure here
    std::string failure_text() const;           // message + " at line {} column {}"
    const std::string& failure_message() const { return err_; }

    // The failure as it stands, to keep it across a step that may raise another.
    struct Failure {
        std::string message;
        bool pinned = false;
        std::size_t at = 0;
    };
    Failure failure() const { return {err_, pinned_, err_at_}; }
    void set_failure(Failure f) {
        err_ = std::move(f.message);
        pinned_ = f.pinned;
        err_at_ = f.at;
    }

    // Grammar pieces.
    bool parse_value(Value& out);           // any value, nesting counted
    bool parse_keyword();                   // null, true or false, from its first byte
    bool parse_signed_number(Number& out);  // from its '-' or first digit
    bool parse_string(std::string& out);    // after the opening quote, validating
    bool parse_object_colon();
    bool end_seq();
    bool end_map();
    bool end();           // only white space may follow
    bool ignore_value();  // skips one value as an ignored member does
    // Builds "invalid type" from the value ahead and pins it after that value.
    bool peek_invalid_type(std::string_view expected);

    // Nesting: false with the failure set when the limit is reached.
    bool enter_nesting();
    void leave_nesting() { ++depth_; }

    std::size_t offset() const { return i_; }

  private:
    bool parse_ident(std::string_view rest);
    bool parse_integer(bool positive, Number& out);  // after an optional '-'
    bool parse_number(bool positive, std::uint64_t significand, Number& out);
    bool parse_long_integer(bool positive, Number& out);
    bool parse_decimal(bool positive, std::uint64_t significand, Number& out);
    bool parse_exponent(bool positive, std::uint64_t significand, Number& out);
    bool finish_double(bool positive, Number& out);
    bool parse_escape(std::string& out);
    bool parse_unicode_escape(std::string& out);
    bool decode_hex_escape(std::uint16_t& out);
    bool parse_array(Value& out);
    bool parse_object(Value& out);
    bool ignore_integer();
    bool ignore_decimal();
    bool ignore_exponent();
    bool ignore_string();
    void skip_plain_bytes();
    bool ignore_escape();
    int next_or_null() {
        int c = next();
        return c < 0 ? 0 : c;
    }
    int peek_or_null() const {
        int c = peek();
        return c < 0 ? 0 : c;
    }

    std::string_view s_;
    std::size_t i_ = 0;
    std::size_t number_start_ = 0;  // first digit of the number being read
    int depth_ = 128;
    std::string err_;
    bool pinned_ = false;
    std::size_t err_at_ = 0;
};

// "integer `5`", "floating point `12.0`".
std::string describe_number(const Number& n);

}  // namespace morvex::json::detail
