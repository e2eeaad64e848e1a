#pragma once
// JSON values and the texts the system shows for them.
//
// Values read from text are `Value` (objects keep their members in ascending byte order).
// Replies are `Reply` (objects keep declaration order, which records rely on); a `Value`
// placed inside a reply keeps its sorted order.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace morvex::json {

using Value = nlohmann::json;
using Reply = nlohmann::ordered_json;

// Reads one JSON text. Failures carry the reader's texts with " at line {} column {}".
// Integers without fraction or exponent stay integers (non-negative ones unsigned); every other
// number is a double; integers beyond 64 bits become doubles. Duplicate keys: the last one wins.
Result<Value> parse(std::string_view text);

// Compact reply text: no white space, doubles in the shortest form that reads back exactly
// (whole values keep ".0"), non-finite doubles as null, non-ASCII characters unescaped.
std::string write(const Reply& value);
std::string write(const Value& value);

// The pretty layout of input.json: two blanks per level, ": " after keys, "{}"/"[]" when empty,
// members in ascending key order, no line break after the last bracket.
std::string write_pretty(const Value& value);

// A double as a reply writes it: "12.0", "0.1", "1e300", "1.5e-7", "null" when not finite.
std::string format_double(double d);

// A string as a JSON string literal, quotes included, escaped minimally.
std::string quote(std::string_view text);

// An optional record member as a reply writes it: the value, or null when there is none.
template <class T>
Reply or_null(const std::optional<T>& value) {
    return value ? Reply(*value) : Reply();
}

}  // namespace morvex::json
