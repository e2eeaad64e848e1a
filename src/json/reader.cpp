/*
 * Reads JSON text through one byte cursor, either building a Value tree by recursive descent or
 * stepping over a value without building it. A failing step stores a message, usually with its
 * byte offset, and returns false, which callers hand straight up. Digits are gathered into an
 * integer first; a fraction, an exponent or an overflow sends the number to finish_double, which
 * converts the original text again. Array and object parsing stop in front of the closing bracket,
 * and end_seq or end_map consumes it. The ignore functions follow the same grammar with looser
 * checks and an explicit stack.
 */
#include "json/reader.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "json/convert.hpp"

namespace morvex::json::detail {
namespace {

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Whether a * 10 + b would exceed max.
template <class T>
bool overflows(T a, T b, T max) {
    // Tests before multiplying, so the check itself cannot overflow. For a 64-bit max ending in
    // ...1615, max / 10 ends in ...161 and max % 10 is 5: with a equal to max / 10, digit 5 still
    // fits and 6 does not.
    return a >= max / 10 && (a > max / 10 || b > max % 10);
}

int hex_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Appends one code point as one to four bytes, six payload bits per continuation byte: U+20AC
// becomes E2 82 AC. Surrogates are not filtered here, so the caller must have combined or rejected
// them.
void push_utf8(std::uint32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len;
        // The allowed range of the second byte; some lead bytes narrow it below, while later bytes
        // may always be 80 to BF.
        unsigned char lo = 0x80, hi = 0xBF;
        // C0 and C1 are left out because they could only encode values below 0x80, which already
        // have a one-byte form.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            // E0 followed by less than A0 would be overlong, and ED followed by more than 9F would
            // land in the surrogates from U+D800.
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            // F0 90 begins at U+10000, the first value that needs four bytes, and F4 8F ends at
            // U+10FFFF.
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        // Must come before the reads of s[i + 1] and beyond; a sequence cut off by the end of the
        // text is invalid.
        if (n - i < len) return false;
        unsigned char c1 = s[i + 1];
        if (c1 < lo || c1 > hi) return false;
        for (std::size_t k = 2; k < len; ++k) {
            unsigned char ck = s[i + k];
            if (ck < 0x80 || ck > 0xBF) return false;
        }
        i += len;
    }
    return true;
}

// The power of ten just above the magnitude of a decimal number text (digits, optional fraction,
// optional exponent): 1 for 0.5, 3 for 123.4, -2 for 0.001. Only asked for non-zero numbers
// whose double is out of range, so a rough sign is all that matters.
long long decimal_magnitude(std::string_view t) {
    long long int_digits = 0, lead_frac_zeros = 0, exp = 0;
    bool seen_nonzero = false, in_frac = false, int_nonzero = false;
    std::size_t i = 0;
    long long int_lead_zeros = 0;
    for (; i < t.size(); ++i) {
        char c = t[i];
        if (c == '.') {
            in_frac = true;
        } else if (is_digit(c)) {
            if (!in_frac) {
                ++int_digits;
                // Set before the zero count on the next line, so the first non-zero digit is not
                // counted as a leading zero.
                if (c != '0') int_nonzero = true;
                if (!int_nonzero) ++int_lead_zeros;
            } else if (!seen_nonzero && !int_nonzero) {
                if (c == '0')
                    ++lead_frac_zeros;
                else
                    seen_nonzero = true;
            }
        } else {
            break;
        }
    }
    if (i < t.size()) {  // exponent
        ++i;
        bool neg = false;
        // Steps over either sign, but only '-' sets neg.
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
        for (; i < t.size() && is_digit(t[i]); ++i) {
            // Stops growing once it reaches 10^12, so a long run of exponent digits cannot
            // overflow; the sign of the result is already settled by then for texts of ordinary
            // length.
            if (exp < 1'000'000'000'000LL) exp = exp * 10 + (t[i] - '0');
        }
        if (neg) exp = -exp;
    }
    // With a non-zero integer part the fraction does not matter: 123.4e5 gives 3 - 0 + 5 = 8.
    if (int_nonzero) return int_digits - int_lead_zeros + exp;
    return -lead_frac_zeros + exp;
}

}  // namespace

int Reader::skip_whitespace() {
    while (i_ < s_.size()) {
        char c = s_[i_];
        if (c != ' ' && c != '\n' && c != '\t' && c != '\r') break;
        ++i_;
    }
    return peek();
}

// Use this when the offending byte has already been consumed. The offset equals the number of
// bytes read, which makes the column that of the last byte read.
bool Reader::error(std::string_view message) {
    err_ = message;
    pinned_ = true;
    err_at_ = i_;
    return false;
}

// Use this when the offending byte is still ahead. Adding one gives the same column as if it had
// been read: in "[1,]" the cursor is at 3 and the column is 4. At the end of the text there is no
// such byte, hence the cap.
bool Reader::peek_error(std::string_view message) {
    err_ = message;
    pinned_ = true;
    err_at_ = std::min(i_ + 1, s_.size());
    return false;
}

// Replaces any earlier failure and drops its pin, so the position follows the cursor until
// fix_position is called.
bool Reader::custom(std::string message) {
    err_ = std::move(message);
    pinned_ = false;
    return false;
}

// Does nothing to a failure that already has an offset, so callers may apply it to any failure
// without moving a syntax error.
void Reader::fix_position() {
    if (!pinned_) {
        pinned_ = true;
        err_at_ = i_;
    }
}

// Works out line and column only when asked, by rescanning the text before the offset. Columns
// count bytes, not characters. If the offset lies just after a line break, as with a raw line
// break inside a string, the result is the next line with column 0.
std::string Reader::failure_text() const {
    std::size_t at = pinned_ ? err_at_ : i_;
    std::string_view before = s_.substr(0, at);
    std::size_t nl = before.rfind('\n');
    std::size_t line_start = nl == std::string_view::npos ? 0 : nl + 1;
    std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.begin() + line_start, '\n'));
    return err_ + " at line " + std::to_string(line) + " column " + std::to_string(at - line_start);
}

// The counter starts at 128 and fails on reaching 0, so 127 open containers are accepted and the
// 128th is refused. A successful call must be paired with leave_nesting once the container has
// been read.
bool Reader::enter_nesting() {
    if (--depth_ == 0) return peek_error(code::recursion_limit);
    return true;
}

// Consumes the mismatching byte as well, so "nulx" fails at column 4, while "nul" reports the end
// of the text at column 3.
bool Reader::parse_ident(std::string_view rest) {
    for (char expected : rest) {
        int c = next();
        if (c < 0) return error(code::eof_value);
        if (c != static_cast<unsigned char>(expected)) return error(code::expected_ident);
    }
    return true;
}

// The caller must have seen 'n', 't' or 'f' ahead; any other first byte would be treated as 'f'.
// What follows the word is not examined, so in "nullx" the 'x' is left for the next grammar step
// to reject.
bool Reader::parse_keyword() {
    const int first = next();
    return parse_ident(first == 'n' ? "ull" : first == 't' ? "rue" : "alse");
}

// ---- numbers ----

bool Reader::parse_signed_number(Number& out) {
    if (peek() != '-') return parse_integer(true, out);
    eat();
    return parse_integer(false, out);
}

bool Reader::parse_integer(bool positive, Number& out) {
    int c = next();
    if (c < 0) return error(code::eof_value);
    // Marks the first digit, not the sign: finish_double converts the text from here and applies
    // the sign itself.
    number_start_ = i_ - 1;
    if (c == '0') {
        // A leading zero must stand alone, so "01" is rejected at its second digit.
        if (is_digit(peek_or_null())) return peek_error(code::invalid_number);
        return parse_number(positive, 0, out);
    }
    if (c >= '1' && c <= '9') {
        std::uint64_t significand = static_cast<std::uint64_t>(c - '0');
        for (;;) {
            int p = peek_or_null();
            if (!is_digit(p)) return parse_number(positive, significand, out);
            auto digit = static_cast<std::uint64_t>(p - '0');
            // The digit that does not fit is still unread here, so parse_long_integer picks it up
            // with the rest. 18446744073709551615 stays an integer and 18446744073709551616
            // becomes a double.
            if (overflows(significand, digit, std::numeric_limits<std::uint64_t>::max())) {
                return parse_long_integer(positive, out);
            }
            eat();
            significand = significand * 10 + digit;
        }
    }
    return error(code::invalid_number);
}

// Decides the type once the integer digits are done. Only a number without fraction and exponent
// can stay an integer, so 1.0 and 1e2 are doubles.
bool Reader::parse_number(bool positive, std::uint64_t significand, Number& out) {
    int p = peek_or_null();
    if (p == '.') return parse_decimal(positive, significand, out);
    if (p == 'e' || p == 'E') return parse_exponent(positive, significand, out);
    if (positive) {
        out.type = Number::Type::u64;
        out.u = significand;
        return true;
    }
    // Negation wraps exactly like two's complement; a non-negative result means the value
    // does not fit (or is -0), and then it becomes a double.
    auto neg = static_cast<std::int64_t>(std::uint64_t{0} - significand);
    // For 5 the wrapped value is -5. For 9223372036854775808 it is the smallest int64 and still
    // fits; for 9223372036854775809 it wraps to the largest int64, so the number becomes a double.
    if (neg >= 0) {
        out.type = Number::Type::f64;
        out.f = -static_cast<double>(significand);
    } else {
        out.type = Number::Type::i64;
        out.i = neg;
    }
    return true;
}

// Only moves the cursor over the remaining digits; the value comes from the text later. The 1
// passed on stands for "not zero", the one thing parse_exponent needs to know about the
// significand.
bool Reader::parse_long_integer(bool positive, Number& out) {
    for (;;) {
        int p = peek_or_null();
        if (is_digit(p)) {
            eat();
        } else if (p == '.') {
            return parse_decimal(positive, 1, out);
        } else if (p == 'e' || p == 'E') {
            return parse_exponent(positive, 1, out);
        } else {
            return finish_double(positive, out);
        }
    }
}

// The significand is kept up only so that parse_exponent can tell zero from non-zero; it does not
// enter the result. It stops changing once full, which leaves it non-zero, while the digits are
// still consumed.
bool Reader::parse_decimal(bool positive, std::uint64_t significand, Number& out) {
    eat();  // '.'
    bool any_digit = false;
    bool saturated = false;
    for (int p = peek_or_null(); is_digit(p); p = peek_or_null()) {
        auto digit = static_cast<std::uint64_t>(p - '0');
        if (!saturated && overflows(significand, digit, std::numeric_limits<std::uint64_t>::max())) {
            saturated = true;
        }
        if (!saturated) significand = significand * 10 + digit;
        eat();
        any_digit = true;
    }
    if (!any_digit) {
        // Uses peek rather than peek_or_null to tell the end of the text from another byte: "1."
        // is an unexpected end, "1.x" an invalid number.
        if (peek() >= 0) return peek_error(code::invalid_number);
        return peek_error(code::eof_value);
    }
    int p = peek_or_null();
    if (p == 'e' || p == 'E') return parse_exponent(positive, significand, out);
    return finish_double(positive, out);
}

bool Reader::parse_exponent(bool positive, std::uint64_t significand, Number& out) {
    eat();  // 'e'
    bool positive_exp = true;
    int p = peek_or_null();
    if (p == '+') {
        eat();
    } else if (p == '-') {
        eat();
        positive_exp = false;
    }
    int c = next();
    if (c < 0) return error(code::eof_value);
    if (!is_digit(c)) return error(code::invalid_number);
    // Tracked just to detect exponents beyond 32 bits; finish_double reads the exponent from the
    // text again. 2147483647 is still accepted, while the last digit of 2147483648 takes the
    // branch below.
    std::int32_t exp = c - '0';
    for (p = peek_or_null(); is_digit(p); p = peek_or_null()) {
        eat();
        std::int32_t digit = p - '0';
        if (overflows(exp, digit, std::numeric_limits<std::int32_t>::max())) {
            // An exponent beyond 32 bits: zero for a zero significand or a negative exponent,
            // out of range otherwise.
            if (significand != 0 && positive_exp) return error(code::number_out_of_range);
            while (is_digit(peek_or_null())) eat();
            out.type = Number::Type::f64;
            out.f = positive ? 0.0 : -0.0;
            return true;
        }
        exp = exp * 10 + digit;
    }
    return finish_double(positive, out);
}

// The double of the number text read since its first digit, correctly rounded.
bool Reader::finish_double(bool positive, Number& out) {
    // The slice has no sign and ends at the cursor, so all parts of the number must have been
    // consumed before this call.
    std::string_view text = s_.substr(number_start_, i_ - number_start_);
    double value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    (void)ptr;
    // from_chars reports too large and too small with the same code and leaves value unchanged, so
    // the magnitude has to separate them. "1e400" gives 401 and fails; "1e-400" gives -399 and
    // becomes zero, keeping its sign.
    if (ec == std::errc::result_out_of_range) {
        if (decimal_magnitude(text) > 0) return error(code::number_out_of_range);
        value = 0;
    } else if (ec != std::errc() || !std::isfinite(value)) {
        return error(code::number_out_of_range);
    }
    out.type = Number::Type::f64;
    out.f = positive ? value : -value;
    return true;
}

// ---- strings ----

// Moves past the bytes a string holds as they are: up to its closing quote, an escape, a
// control character or the end of the text.
void Reader::skip_plain_bytes() {
    while (i_ < s_.size()) {
        auto c = static_cast<unsigned char>(s_[i_]);
        if (c == '"' || c == '\\' || c < 0x20) break;
        ++i_;
    }
}

// Copies whole runs of plain bytes and decodes the escapes between them; start marks the first
// byte not yet copied. The opening quote must already be consumed, and out should be empty, since
// text is appended and then checked as a whole.
bool Reader::parse_string(std::string& out) {
    std::size_t start = i_;
    for (;;) {
        skip_plain_bytes();
        if (i_ == s_.size()) return error(code::eof_string);
        char c = s_[i_];
        if (c == '"') {
            out.append(s_.substr(start, i_ - start));
            ++i_;
            // Checked once at the end rather than byte by byte, so ill-formed UTF-8 is reported at
            // the closing quote, not where the bad byte stands.
            if (!valid_utf8(out)) return error(code::invalid_unicode);
            return true;
        }
        if (c == '\\') {
            out.append(s_.substr(start, i_ - start));
            ++i_;
            if (!parse_escape(out)) return false;
            // The next run begins after the escape, so its raw text is never copied.
            start = i_;
        } else {
            // Consumes the control character so that the failure is pinned after it.
            ++i_;
            return error(code::control_character);
        }
    }
}

// Runs with the backslash already consumed and appends the decoded character to out.
bool Reader::parse_escape(std::string& out) {
    int c = next();
    switch (c) {
        case -1: return error(code::eof_string);
        case '"': out += '"'; return true;
        case '\\': out += '\\'; return true;
        case '/': out += '/'; return true;
        case 'b': out += '\b'; return true;
        case 'f': out += '\f'; return true;
        case 'n': out += '\n'; return true;
        case 'r': out += '\r'; return true;
        case 't': out += '\t'; return true;
        case 'u': return parse_unicode_escape(out);
        default: return error(code::invalid_escape);
    }
}

bool Reader::decode_hex_escape(std::uint16_t& out) {
    // With fewer than four bytes left, the cursor moves to the end, so the failure is pinned there
    // whatever those bytes are. The check also keeps the loop below inside the text.
    if (s_.size() - i_ < 4) {
        i_ = s_.size();
        return error(code::eof_string);
    }
    std::uint16_t value = 0;
    bool ok = true;
    for (int k = 0; k < 4; ++k) {
        int h = hex_value(static_cast<unsigned char>(s_[i_ + k]));
        // A bad digit is only noted, because all four bytes are consumed first and the failure is
        // pinned after them.
        if (h < 0) ok = false;
        value = static_cast<std::uint16_t>((value << 4) | (h < 0 ? 0 : h));
    }
    i_ += 4;
    if (!ok) return error(code::invalid_escape);
    out = value;
    return true;
}

// Decodes one escape, or two when the first is a leading surrogate, since code points above U+FFFF
// are written as a pair.
bool Reader::parse_unicode_escape(std::string& out) {
    std::uint16_t n1 = 0;
    if (!decode_hex_escape(n1)) return false;
    // A trailing surrogate cannot come first. Values outside the surrogate range are complete code
    // points and are written at once.
    if (n1 >= 0xDC00 && n1 <= 0xDFFF) return error(code::lone_leading_surrogate);
    if (n1 < 0xD800 || n1 > 0xDBFF) {
        push_utf8(n1, out);
        return true;
    }
    // A leading surrogate must be followed by a trailing one.
    int p = peek();
    // The end is tested before eat, which moves the cursor without checking. A wrong byte is
    // consumed before it is reported.
    if (p < 0) return error(code::eof_string);
    eat();
    if (p != '\\') return error(code::unexpected_end_of_hex_escape);
    p = peek();
    if (p < 0) return error(code::eof_string);
    eat();
    if (p != 'u') return error(code::unexpected_end_of_hex_escape);
    std::uint16_t n2 = 0;
    if (!decode_hex_escape(n2)) return false;
    if (n2 < 0xDC00 || n2 > 0xDFFF) return error(code::lone_leading_surrogate);
    // Each half carries ten bits. For D83D and DE00 that is 0x3D << 10 | 0x200 = 0xF600, and
    // adding 0x10000 gives U+1F600.
    std::uint32_t cp = ((static_cast<std::uint32_t>(n1 - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000;
    push_utf8(cp, out);
    return true;
}

// ---- values ----

bool Reader::parse_value(Value& out) {
    int p = skip_whitespace();
    if (p < 0) return peek_error(code::eof_value);
    // Filled by the digit cases, which break out to the second switch; the other cases return
    // directly.
    Number n;
    switch (p) {
        case 'n':
        case 't':
        case 'f':
            // p still holds the first byte after the word has been consumed, which is how the
            // value is chosen below.
            if (!parse_keyword()) return false;
            if (p == 'n')
                out = nullptr;
            else
                out = (p == 't');
            return true;
        case '-':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
            if (!parse_signed_number(n)) return false;
            break;
        case '"': {
            eat();
            std::string s;
            if (!parse_string(s)) return false;
            out = std::move(s);
            return true;
        }
        case '[':
            // Counted before the bracket is consumed, so a refusal is pinned at the bracket
            // itself.
            if (!enter_nesting()) return false;
            eat();
            if (!parse_array(out)) return false;
            leave_nesting();
            // parse_array left the ']' unread, so this consumes it; the object case works the same
            // way with end_map.
            return end_seq();
        case '{':
            if (!enter_nesting()) return false;
            eat();
            if (!parse_object(out)) return false;
            leave_nesting();
            return end_map();
        default: return peek_error(code::expected_value);
    }
    // Keeps the kind of number as read: 5 is stored unsigned, -5 signed and 5.0 as a double.
    switch (n.type) {
        case Number::Type::u64: out = n.u; break;
        case Number::Type::i64: out = n.i; break;
        case Number::Type::f64: out = n.f; break;
    }
    return true;
}

bool Reader::parse_array(Value& out) {
    out = Value::array();
    // Refers to the array inside out, so out must not be reassigned while the loop runs.
    auto& items = out.get_ref<Value::array_t&>();
    bool first = true;
    for (;;) {
        int p = skip_whitespace();
        if (p < 0) return peek_error(code::eof_list);
        if (p == ']') return true;
        // No comma is expected before the first element. In "[,1]" the comma therefore reaches
        // parse_value, which reports an expected value.
        if (first) {
            first = false;
        } else if (p == ',') {
            eat();
            p = skip_whitespace();
            if (p == ']') return peek_error(code::trailing_comma);
            if (p < 0) return peek_error(code::eof_value);
        } else {
            return peek_error(code::expected_list_comma_or_end);
        }
        Value item;
        if (!parse_value(item)) return false;
        items.push_back(std::move(item));
    }
}

bool Reader::parse_object(Value& out) {
    out = Value::object();
    auto& members = out.get_ref<Value::object_t&>();
    bool first = true;
    for (;;) {
        int p = skip_whitespace();
        if (p == '}') return true;
        // A comma counts as a separator only after a member; in "{,", it falls through and is
        // rejected as a key.
        if (p == ',' && !first) {
            eat();
            p = skip_whitespace();
        } else if (p < 0) {
            return peek_error(code::eof_object);
        } else if (first) {
            first = false;
        } else {
            return peek_error(code::expected_object_comma_or_end);
        }
        // Reached only after a comma, because a '}' without one has already returned above.
        if (p == '}') return peek_error(code::trailing_comma);
        if (p < 0) return peek_error(code::eof_value);
        if (p != '"') return peek_error(code::key_must_be_string);
        eat();
        std::string key;
        if (!parse_string(key)) return false;
        if (!parse_object_colon()) return false;
        Value item;
        if (!parse_value(item)) return false;
        // A repeated key keeps its last value: {"a":1,"a":2} yields 2.
        members.insert_or_assign(std::move(key), std::move(item));
    }
}

bool Reader::parse_object_colon() {
    int p = skip_whitespace();
    if (p == ':') {
        eat();
        return true;
    }
    if (p < 0) return peek_error(code::eof_object);
    return peek_error(code::expected_colon);
}

// After parse_array the ']' is always next. The other branches serve a caller that stops before
// the last element, where a further element counts as trailing characters.
bool Reader::end_seq() {
    int p = skip_whitespace();
    if (p == ']') {
        eat();
        return true;
    }
    if (p == ',') {
        eat();
        if (skip_whitespace() == ']') return peek_error(code::trailing_comma);
        return peek_error(code::trailing_characters);
    }
    if (p < 0) return peek_error(code::eof_list);
    return peek_error(code::trailing_characters);
}

// Unlike end_seq, reports a comma as trailing without looking at what follows it.
bool Reader::end_map() {
    int p = skip_whitespace();
    if (p == '}') {
        eat();
        return true;
    }
    if (p == ',') return peek_error(code::trailing_comma);
    if (p < 0) return peek_error(code::eof_object);
    return peek_error(code::trailing_characters);
}

bool Reader::end() {
    if (skip_whitespace() >= 0) return peek_error(code::trailing_characters);
    return true;
}

// Always returns false. Scalars are read in full so they can be quoted in the message, and a
// syntax error inside one is reported instead of the type mismatch. White space must already be
// skipped, as a blank here fails as an expected value.
bool Reader::peek_invalid_type(std::string_view expected) {
    std::string found;
    Number n;
    const int p = peek_or_null();
    switch (p) {
        case 'n':
        case 't':
        case 'f':
            if (!parse_keyword()) return false;
            found = p == 'n' ? "null" : p == 't' ? "boolean `true`" : "boolean `false`";
            break;
        case '-':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
            if (!parse_signed_number(n)) return false;
            found = describe_number(n);
            break;
        case '"': {
            eat();
            std::string s;
            if (!parse_string(s)) return false;
            found = describe_string(s);
            break;
        }
        // Containers are named without being read, so their failure is pinned at the offset of the
        // opening bracket.
        case '[': found = "sequence"; break;
        case '{': found = "map"; break;
        default: return peek_error(code::expected_value);
    }
    custom(invalid_type(found, expected));
    fix_position();
    return false;
}

// ---- skipping ignored members ----

bool Reader::ignore_value() {
    // Uses this stack instead of recursion, so the nesting limit does not apply. enclosing is the
    // innermost open container, or 0 at the top level, and frames holds those around it. In
    // [1,[2]] the inner '[' pushes the outer one, the first ']' pops it again, and the second
    // finds the stack empty and ends the value.
    std::string frames;  // '[' and '{' of the containers still open
    int enclosing = 0;
    for (;;) {
        int p = skip_whitespace();
        if (p < 0) return peek_error(code::eof_value);
        int frame = 0;
        switch (p) {
            case 'n':
            case 't':
            case 'f':
                if (!parse_keyword()) return false;
                break;
            case '-':
                eat();
                if (!ignore_integer()) return false;
                break;
            case '0':
            case '1':
            case '2':
            case '3':
            case '4':
            case '5':
            case '6':
            case '7':
            case '8':
            case '9':
                if (!ignore_integer()) return false;
                break;
            case '"':
                eat();
                if (!ignore_string()) return false;
                break;
            case '[':
            case '{':
                if (enclosing) frames += static_cast<char>(enclosing);
                enclosing = 0;
                eat();
                frame = p;
                break;
            default: return peek_error(code::expected_value);
        }

        // False right after an opening bracket, where only a closing bracket or a first element
        // may follow; true once a value has been completed.
        bool accept_comma;
        if (frame) {
            accept_comma = false;
        } else if (enclosing) {
            accept_comma = true;
            frame = enclosing;
            enclosing = 0;
        } else if (!frames.empty()) {
            accept_comma = true;
            frame = static_cast<unsigned char>(frames.back());
            frames.pop_back();
        } else {
            return true;
        }

        for (;;) {
            p = skip_whitespace();
            if (p == ',' && accept_comma) {
                // After a comma the next element is required, so "[1,]" fails here as an expected
                // value and not as a trailing comma.
                eat();
                break;
            }
            bool closes = (p == ']' && frame == '[') || (p == '}' && frame == '{');
            if (!closes) {
                if (p < 0) {
                    return peek_error(frame == '[' ? code::eof_list : code::eof_object);
                }
                if (accept_comma) {
                    return peek_error(frame == '[' ? code::expected_list_comma_or_end
                                                   : code::expected_object_comma_or_end);
                }
                break;
            }
            eat();
            // Closing the outermost container completes the skipped value. Otherwise the closed
            // container was itself an element, and the loop goes on in the one around it.
            if (frames.empty()) return true;
            frame = static_cast<unsigned char>(frames.back());
            frames.pop_back();
            accept_comma = true;
        }

        // In an object, the key and colon are consumed here, so the outer loop always starts at a
        // value.
        if (frame == '{') {
            p = skip_whitespace();
            if (p == '"') {
                eat();
            } else if (p < 0) {
                return peek_error(code::eof_object);
            } else {
                return peek_error(code::key_must_be_string);
            }
            if (!ignore_string()) return false;
            if (!parse_object_colon()) return false;
        }
        if (enclosing) frames += static_cast<char>(enclosing);
        enclosing = frame;
    }
}

// Checks only the form of a number, never its range, so an ignored 1e999 passes. The end of the
// text reads as 0 and is reported as an invalid number, not as an unexpected end.
bool Reader::ignore_integer() {
    int c = next_or_null();
    if (c == '0') {
        if (is_digit(peek_or_null())) return peek_error(code::invalid_number);
    } else if (c >= '1' && c <= '9') {
        while (is_digit(peek_or_null())) eat();
    } else {
        return error(code::invalid_number);
    }
    int p = peek_or_null();
    if (p == '.') return ignore_decimal();
    if (p == 'e' || p == 'E') return ignore_exponent();
    return true;
}

bool Reader::ignore_decimal() {
    eat();
    bool any_digit = false;
    while (is_digit(peek_or_null())) {
        eat();
        any_digit = true;
    }
    if (!any_digit) return peek_error(code::invalid_number);
    int p = peek_or_null();
    if (p == 'e' || p == 'E') return ignore_exponent();
    return true;
}

bool Reader::ignore_exponent() {
    eat();
    int p = peek_or_null();
    if (p == '+' || p == '-') eat();
    if (!is_digit(next_or_null())) return error(code::invalid_number);
    while (is_digit(peek_or_null())) eat();
    return true;
}

// An ignored string is only checked for its end, escapes and control characters.
bool Reader::ignore_string() {
    for (;;) {
        skip_plain_bytes();
        if (i_ == s_.size()) return error(code::eof_string);
        char c = s_[i_];
        if (c == '"') {
            ++i_;
            return true;
        }
        // The control character is not consumed, so the position is one byte earlier than
        // parse_string would give.
        if (c != '\\') return error(code::control_character);
        ++i_;
        if (!ignore_escape()) return false;
    }
}

bool Reader::ignore_escape() {
    int c = next();
    switch (c) {
        case -1: return error(code::eof_string);
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't': return true;
        case 'u': {
            std::uint16_t ignored = 0;
            return decode_hex_escape(ignored);
        }
        default: return error(code::invalid_escape);
    }
}

// The wording follows the stored type, so -0, which is read as a double, is described as floating
// point.
std::string describe_number(const Number& n) {
    switch (n.type) {
        case Number::Type::u64: return "integer `" + std::to_string(n.u) + "`";
        case Number::Type::i64: return "integer `" + std::to_string(n.i) + "`";
        case Number::Type::f64: break;
    }
    return "floating point `" + format_double(n.f) + "`";
}

}  // namespace morvex::json::detail
