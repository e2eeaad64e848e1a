/*
 * Converts JSON into typed scalars and rows of record fields along two routes that share their
 * rules and error wording. `read_fields` walks a parsed value and returns bare causes, while
 * `read_fields_text` pulls tokens from a `Reader`, which holds any failure until its text is taken
 * at the end. Both start with a row of empty scalars, one slot per table entry, and fill slots by
 * index, so an untouched slot means an empty optional. Numbers on either route are judged by
 * `number_to`. In the text route the member loops stop before the closing bracket, leaving it to
 * `close_struct`, before the final end check.
 */
#include "json/convert.hpp"

#include <limits>

#include "json/reader.hpp"

namespace morvex::json {

using detail::Number;
using detail::Reader;

std::string describe_string(std::string_view s) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "string \"";
    for (char ch : s) {
        // Plain `char` may be signed, so without the cast a UTF-8 byte of 0x80 or above could
        // compare as less than 0x20 and be escaped. As it is, such bytes are copied through
        // unchanged.
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    out += "\\u{";
                    if (c >= 0x10) out += hex[c >> 4];
                    out += hex[c & 0xF];
                    out += '}';
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
    return out;
}

namespace {

// Brings a numeric value into the form `number_to` relies on: zero and above is held as u64, and
// i64 is used just for negatives. Callers check that the value is a number first, since the
// default branch reads it as a double.
Number number_of(const Value& v) {
    Number n;
    switch (v.type()) {
        case Value::value_t::number_unsigned:
            n.type = Number::Type::u64;
            n.u = v.get<std::uint64_t>();
            break;
        case Value::value_t::number_integer: {
            auto i = v.get<std::int64_t>();
            // A signed 5 and an unsigned 5 must end up alike, or the later range test would
            // compare a positive number with the lower bound alone.
            if (i >= 0) {
                n.type = Number::Type::u64;
                n.u = static_cast<std::uint64_t>(i);
            } else {
                n.type = Number::Type::i64;
                n.i = i;
            }
            break;
        }
        default: n.type = Number::Type::f64; n.f = v.get<double>();
    }
    return n;
}

// A number converted to a numeric kind: fractions and exponents are a wrong type for the
// integer kinds, integers outside their range a wrong value.
Result<Scalar> number_to(const Number& n, Kind kind) {
    // Every number is accepted for f64, integers included. Integers beyond 2^53 may be rounded to
    // the nearest double.
    if (kind == Kind::f64) {
        switch (n.type) {
            case Number::Type::u64: return Scalar(static_cast<double>(n.u));
            case Number::Type::i64: return Scalar(static_cast<double>(n.i));
            case Number::Type::f64: return Scalar(n.f);
        }
    }
    const std::string_view expected = expected_of(kind);
    // The form of the number decides, not its value: 12.0 is refused for i64 even though it has no
    // fractional part.
    if (n.type == Number::Type::f64) return err(invalid_type(detail::describe_number(n), expected));
    // Everything fits in [min, max] of the kind as a pair of (negative i64, u64) bounds.
    std::int64_t min = 0;
    std::uint64_t max = 0;
    // Unsigned kinds leave `min` at 0, which is what makes every negative number fail for them.
    switch (kind) {
        case Kind::i64:
            min = std::numeric_limits<std::int64_t>::min();
            max = std::numeric_limits<std::int64_t>::max();
            break;
        case Kind::u64: max = std::numeric_limits<std::uint64_t>::max(); break;
        case Kind::i32:
            min = std::numeric_limits<std::int32_t>::min();
            max = std::numeric_limits<std::int32_t>::max();
            break;
        case Kind::u32: max = std::numeric_limits<std::uint32_t>::max(); break;
        default: return err(invalid_type(detail::describe_number(n), expected));
    }
    // One comparison is enough because the sign is known from the type. For i32, 3000000000 is
    // held as u64 and fails against 2147483647; for u32, -1 is held as i64 and fails against 0.
    // Each side is compared in its own type, so no signed value is converted to unsigned here.
    bool fits = n.type == Number::Type::u64 ? n.u <= max : n.i >= min;
    if (!fits) return err(invalid_value(detail::describe_number(n), expected));
    Scalar out;
    // The range test has passed, so these casts keep the value. The u64 and u32 cases read `n.u`
    // without looking at the type, since a negative number has already been turned away.
    switch (kind) {
        case Kind::i64:
            out.emplace<std::int64_t>(n.type == Number::Type::u64 ? static_cast<std::int64_t>(n.u) : n.i);
            break;
        case Kind::u64: out.emplace<std::uint64_t>(n.u); break;
        case Kind::i32:
            out.emplace<std::int32_t>(n.type == Number::Type::u64 ? static_cast<std::int32_t>(n.u)
                                                                  : static_cast<std::int32_t>(n.i));
            break;
        case Kind::u32: out.emplace<std::uint32_t>(static_cast<std::uint32_t>(n.u)); break;
        default: break;
    }
    return out;
}

std::string struct_expected(const Shape& shape) { return "struct " + std::string(shape.name); }

// Whether an array that stops before field `i` is complete: only where the record allows
// short arrays, at least one element was given, and every field left out is optional.
bool short_array_ends_at(const Shape& shape, std::size_t i) {
    // An empty array is refused even when all fields are optional. With one required field
    // followed by two optional ones, stopping at `i` = 1 is accepted, while stopping at 0 is not.
    if (!shape.short_arrays || i == 0) return false;
    for (std::size_t k = i; k < shape.fields.size(); ++k)
        if (!shape.fields[k].optional) return false;
    return true;
}

std::string struct_array_expected(const Shape& shape) {
    return "struct " + std::string(shape.name) + " with " + std::to_string(shape.fields.size()) + " elements";
}

}  // namespace

std::string describe(const Value& v) {
    switch (v.type()) {
        case Value::value_t::null: return "null";
        case Value::value_t::boolean: return v.get<bool>() ? "boolean `true`" : "boolean `false`";
        case Value::value_t::number_integer:
        case Value::value_t::number_unsigned:
        case Value::value_t::number_float: return detail::describe_number(number_of(v));
        case Value::value_t::string: return describe_string(v.get_ref<const std::string&>());
        case Value::value_t::array:
        case Value::value_t::binary: return "sequence";
        case Value::value_t::object: return "map";
        default: return "null";
    }
}

std::string invalid_type(std::string_view found, std::string_view expected) {
    return "invalid type: " + std::string(found) + ", expected " + std::string(expected);
}

std::string invalid_value(std::string_view found, std::string_view expected) {
    return "invalid value: " + std::string(found) + ", expected " + std::string(expected);
}

std::string invalid_length(std::size_t length, std::string_view expected) {
    return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}

std::string missing_field(std::string_view name) { return "missing field `" + std::string(name) + "`"; }

std::string duplicate_field(std::string_view name) { return "duplicate field `" + std::string(name) + "`"; }

std::string_view expected_of(Kind kind) {
    switch (kind) {
        case Kind::text: return "a string";
        case Kind::i64: return "i64";
        case Kind::u64: return "u64";
        case Kind::i32: return "i32";
        case Kind::u32: return "u32";
        case Kind::f64: return "f64";
        case Kind::boolean: return "a boolean";
        // Not used in a message by `convert` or `read_text_field`, as both deal with `any` before
        // they need an expected text.
        case Kind::any: return "";
    }
    return "";
}

Result<Scalar> convert(const Value& v, Kind kind) {
    switch (kind) {
        // The alternative is named outright, so the value is stored as JSON instead of leaving the
        // choice to the variant's converting constructor.
        case Kind::any: return Scalar(std::in_place_type<Value>, v);
        case Kind::text:
            if (v.is_string()) return Scalar(std::in_place_type<std::string>, v.get<std::string>());
            break;
        case Kind::boolean:
            if (v.is_boolean()) return Scalar(v.get<bool>());
            break;
        default:
            if (v.is_number()) return number_to(number_of(v), kind);
            break;
    }
    // Reached when the JSON type does not match the kind. A number of the right type but out of
    // range has already returned from `number_to`.
    return err(invalid_type(describe(v), expected_of(kind)));
}

namespace {

Result<Scalar> convert_field(const Value& v, const FieldInfo& f) {
    // Null has to be caught before `convert`, which would reject it for most kinds and, for `any`,
    // would store a JSON null where an empty slot is wanted.
    if (f.optional && v.is_null()) return Scalar{};
    return convert(v, f.kind);
}

// Returns the number of fields when the name is unknown, so callers must compare the result with
// that count before indexing.
std::size_t field_index(const Shape& shape, std::string_view name) {
    for (std::size_t i = 0; i < shape.fields.size(); ++i) {
        if (shape.fields[i].name == name) return i;
    }
    return shape.fields.size();
}

}  // namespace

Result<std::vector<Scalar>> read_fields(const Value& v, const Shape& shape) {
    const std::size_t n = shape.fields.size();
    std::vector<Scalar> out(n);
    if (v.is_object()) {
        std::vector<bool> seen(n, false);
        for (auto it = v.begin(); it != v.end(); ++it) {
            std::size_t idx = field_index(shape, it.key());
            if (idx == n) continue;
            if (seen[idx]) return err(duplicate_field(shape.fields[idx].name));
            auto s = convert_field(it.value(), shape.fields[idx]);
            if (!s) return std::move(s).take_error();
            out[idx] = std::move(s).value();
            seen[idx] = true;
        }
        // Runs after all members are converted, so a wrong value is reported ahead of a missing
        // field, and the missing field named is the first in table order.
        for (std::size_t i = 0; i < n; ++i) {
            if (!seen[i] && !shape.fields[i].optional) {
                return err(missing_field(shape.fields[i].name));
            }
        }
        return out;
    }
    if (v.is_array()) {
        for (std::size_t i = 0; i < n; ++i) {
            // The length is tested as each field is reached, so a bad element early in a short
            // array is reported before the length is.
            if (i >= v.size()) {
                if (short_array_ends_at(shape, i)) break;
                return err(invalid_length(v.size(), struct_array_expected(shape)));
            }
            auto s = convert_field(v[i], shape.fields[i]);
            if (!s) return std::move(s).take_error();
            out[i] = std::move(s).value();
        }
        // Surplus elements are noticed after every field has converted. With 3 fields and 5
        // elements the text is "invalid length 5, expected fewer elements in array".
        if (v.size() > n) return err(invalid_length(v.size(), "fewer elements in array"));
        return out;
    }
    return err(invalid_type(describe(v), struct_expected(shape)));
}

// ---- records straight from text ----

namespace {

// Reads one member's value at the reader's position. On false the cause is in the reader and `out`
// has not been changed, because each branch assigns it after its parse succeeds.
bool read_text_field(Reader& r, const FieldInfo& f, Scalar& out) {
    if (f.optional && r.skip_whitespace() == 'n') {
        if (!r.parse_keyword()) return false;
        out = std::monostate{};
        return true;
    }
    if (f.kind == Kind::any) {
        Value v;
        if (!r.parse_value(v)) return false;
        out.emplace<Value>(std::move(v));
        return true;
    }
    const std::string_view expected = expected_of(f.kind);
    int p = r.skip_whitespace();
    if (p < 0) return r.peek_error(detail::code::eof_value);
    switch (f.kind) {
        case Kind::text: {
            if (p != '"') return r.peek_invalid_type(expected);
            r.eat();
            std::string s;
            if (!r.parse_string(s)) return false;
            out.emplace<std::string>(std::move(s));
            return true;
        }
        case Kind::boolean:
            if (p != 't' && p != 'f') return r.peek_invalid_type(expected);
            if (!r.parse_keyword()) return false;
            // `p` was peeked before the keyword was parsed, so it still tells true from false.
            out = (p == 't');
            return true;
        default: {
            if (p != '-' && (p < '0' || p > '9')) return r.peek_invalid_type(expected);
            Number n;
            if (!r.parse_signed_number(n)) return false;
            auto s = number_to(n, f.kind);
            if (!s) {
                r.custom(s.error());
                // Fixes the position right after the number. Left open, it would be taken in
                // `close_struct`, after the closing bracket has been looked for.
                r.fix_position();
                return false;
            }
            out = std::move(s).value();
            return true;
        }
    }
}

// Returns true with the closing bracket still unread, both for a complete array and for an allowed
// short one. Surplus elements therefore show up when `end_seq` looks for that bracket.
bool read_struct_seq(Reader& r, const Shape& shape, std::vector<Scalar>& out) {
    bool first = true;
    for (std::size_t i = 0; i < shape.fields.size(); ++i) {
        int p = r.skip_whitespace();
        if (p < 0) return r.peek_error(detail::code::eof_list);
        if (p == ']') {
            if (short_array_ends_at(shape, i)) return true;
            // `i` is the number of elements read so far, so `[1]` for a record with 3 required
            // fields gives invalid length 1.
            return r.custom(invalid_length(i, struct_array_expected(shape)));
        }
        if (first) {
            first = false;
        } else if (p == ',') {
            r.eat();
            p = r.skip_whitespace();
            // The bracket is tested again after the comma, so `[1,]` is a trailing comma and not a
            // short array, even where short arrays are allowed.
            if (p == ']') return r.peek_error(detail::code::trailing_comma);
            if (p < 0) return r.peek_error(detail::code::eof_value);
        } else {
            return r.peek_error(detail::code::expected_list_comma_or_end);
        }
        if (!read_text_field(r, shape.fields[i], out[i])) return false;
    }
    return true;
}

// Fills slots in text order and stops in front of the closing brace, which `end_map` takes.
bool read_struct_map(Reader& r, const Shape& shape, std::vector<Scalar>& out) {
    const std::size_t n = shape.fields.size();
    std::vector<bool> seen(n, false);
    bool first = true;
    for (;;) {
        int p = r.skip_whitespace();
        if (p == '}') break;
        if (p == ',' && !first) {
            r.eat();
            // `p` now holds what follows the comma, and the tests below judge that character. A
            // closing brace there can only come after a comma, since one without a comma has left
            // the loop above.
            p = r.skip_whitespace();
        } else if (p < 0) {
            return r.peek_error(detail::code::eof_object);
        } else if (first) {
            first = false;
        } else {
            return r.peek_error(detail::code::expected_object_comma_or_end);
        }
        if (p == '}') return r.peek_error(detail::code::trailing_comma);
        if (p < 0) return r.peek_error(detail::code::eof_value);
        if (p != '"') return r.peek_error(detail::code::key_must_be_string);
        r.eat();
        std::string key;
        if (!r.parse_string(key)) return false;
        std::size_t idx = field_index(shape, key);
        // Checked as soon as the key is read, before the colon and value, so a repeated field
        // fails whatever its second value is. Repeats of unknown names are not tracked.
        if (idx < n && seen[idx]) return r.custom(duplicate_field(shape.fields[idx].name));
        if (!r.parse_object_colon()) return false;
        if (idx == n) {
            // The unknown member's value still has to be read past, or the next round would start
            // in the middle of it.
            if (!r.ignore_value()) return false;
            continue;
        }
        if (!read_text_field(r, shape.fields[idx], out[idx])) return false;
        seen[idx] = true;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (!seen[i] && !shape.fields[i].optional) {
            return r.custom(missing_field(shape.fields[i].name));
        }
    }
    return true;
}

// A failure inside the brackets still lets the closing bracket be looked for, and a failure
// without a position takes the one reached then.
bool close_struct(Reader& r, bool read_ok, bool (Reader::*end)()) {
    if (read_ok) return (r.*end)();
    // Copied first because the call to `end` may record a failure of its own; putting the copy
    // back keeps the original cause.
    auto failure = r.failure();
    (void)(r.*end)();
    r.set_failure(std::move(failure));
    r.fix_position();
    return false;
}

// The opening bracket is peeked and is consumed only once nesting has been entered.
// `leave_nesting` runs whether or not the members were read, which keeps the two calls paired.
bool read_struct(Reader& r, const Shape& shape, std::vector<Scalar>& out) {
    int p = r.skip_whitespace();
    if (p < 0) return r.peek_error(detail::code::eof_value);
    if (p == '[') {
        if (!r.enter_nesting()) return false;
        r.eat();
        bool ok = read_struct_seq(r, shape, out);
        r.leave_nesting();
        return close_struct(r, ok, &Reader::end_seq);
    }
    if (p == '{') {
        if (!r.enter_nesting()) return false;
        r.eat();
        bool ok = read_struct_map(r, shape, out);
        r.leave_nesting();
        return close_struct(r, ok, &Reader::end_map);
    }
    return r.peek_invalid_type(struct_expected(shape));
}

}  // namespace

Result<std::vector<Scalar>> read_fields_text(std::string_view text, const Shape& shape) {
    Reader r(text);
    std::vector<Scalar> out(shape.fields.size());
    // The end check runs only after the record was read in full, so an earlier failure is not
    // replaced by one about the text that follows.
    if (!read_struct(r, shape, out) || !r.end()) return err(r.failure_text());
    return out;
}

}  // namespace morvex::json
