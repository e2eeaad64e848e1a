#pragma once
// Turning JSON values into typed values and records, with the system's failure texts:
// "invalid type: {found}, expected {kind}", "invalid value: ...", "missing field `{}`",
// "invalid length {}, expected {}".
//
// A record is described once as a table of fields (name, kind, optional or not) bound to the
// members of a struct; the same table reads it from a parsed value (command arguments) or
// straight from text (status files), where failures also carry the text position.
//
//   const json::Record<BazisResult>& bazis_result_record() {
//       static const json::Record<BazisResult> record{"BazisResult", {
//           json::field<&BazisResult::status>("status"),
//           json::field<&BazisResult::message>("message"), ...}};
//       return record;
//   }
//   Result<BazisResult> r = json::read_record_text(text, bazis_result_record());
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "json/json.hpp"
#include "util/result.hpp"

namespace morvex::json {

// ---- descriptions and texts ----

// The found-value description: "null", "boolean `true`", "integer `5`", "floating point `12.0`",
// "string \"...\"", "sequence", "map".
std::string describe(const Value& v);
// "string " + the text in double quotes, with \" \\ and control characters escaped.
std::string describe_string(std::string_view s);

std::string invalid_type(std::string_view found, std::string_view expected);
std::string invalid_value(std::string_view found, std::string_view expected);
std::string invalid_length(std::size_t length, std::string_view expected);
std::string missing_field(std::string_view name);
std::string duplicate_field(std::string_view name);

// ---- single values ----

enum class Kind { text, i64, u64, i32, u32, f64, boolean, any };

// The expected-description of a kind: "a string", "i64", "u64", "i32", "u32", "f64",
// "a boolean"; empty for `any`, which accepts every value.
std::string_view expected_of(Kind kind);

// One converted value; monostate stands for an empty optional field.
using Scalar = std::variant<std::monostate, std::string, std::int64_t, std::uint64_t, std::int32_t, std::uint32_t,
                            double, bool, Value>;

// Converts a value to a kind. JSON null is a wrong type for every kind but `any`.
// Failures are the bare cause, without position.
Result<Scalar> convert(const Value& v, Kind kind);

Result<std::string> to_text(const Value& v);
Result<std::int64_t> to_i64(const Value& v);
Result<std::uint64_t> to_u64(const Value& v);
Result<std::int32_t> to_i32(const Value& v);
Result<double> to_f64(const Value& v);

// ---- records ----

struct FieldInfo {
    std::string_view name;
    Kind kind;
    bool optional;  // absent or null reads as empty
};

struct Shape {
    std::string_view name;  // the record's name, as in "struct BoqPanel"
    std::span<const FieldInfo> fields;
    // The array form may end early when every field left out is optional (they read as empty).
    bool short_arrays = false;
};

// One value per field in field order (monostate for an empty optional field).
// Object form: members in ascending name order, unknown members ignored, the first failing
// member's cause, then the first missing required field. Array form: one element per field.
// Anything else: "invalid type: {found}, expected struct {name}".
Result<std::vector<Scalar>> read_fields(const Value& v, const Shape& shape);
// The same from JSON text: members in text order, a repeated field fails with "duplicate field",
// extra array elements are "trailing characters", and every failure ends in
// " at line {} column {}" (for a wrong value: just after it).
Result<std::vector<Scalar>> read_fields_text(std::string_view text, const Shape& shape);

namespace detail {
template <class T>
struct KindOf;
template <>
struct KindOf<std::string> {
    static constexpr Kind value = Kind::text;
};
template <>
struct KindOf<std::int64_t> {
    static constexpr Kind value = Kind::i64;
};
template <>
struct KindOf<std::uint64_t> {
    static constexpr Kind value = Kind::u64;
};
template <>
struct KindOf<std::int32_t> {
    static constexpr Kind value = Kind::i32;
};
template <>
struct KindOf<std::uint32_t> {
    static constexpr Kind value = Kind::u32;
};
template <>
struct KindOf<double> {
    static constexpr Kind value = Kind::f64;
};
template <>
struct KindOf<bool> {
    static constexpr Kind value = Kind::boolean;
};
template <>
struct KindOf<Value> {
    static constexpr Kind value = Kind::any;
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class M>
struct MemberOf;
template <class C, class M>
struct MemberOf<M C::*> {
    using Class = C;
    using Type = M;
};
}  // namespace detail

template <class R>
struct Field {
    FieldInfo info;
    void (*store)(R& record, Scalar&& value);
};

// A field bound to a member: kind from the member's type, optional when it is std::optional.
template <auto Member>
Field<typename detail::MemberOf<decltype(Member)>::Class> field(std::string_view name) {
    using R = typename detail::MemberOf<decltype(Member)>::Class;
    using M = typename detail::MemberOf<decltype(Member)>::Type;
    if constexpr (detail::IsOptional<M>::value) {
        using T = typename M::value_type;
        return {{name, detail::KindOf<T>::value, true}, [](R& r, Scalar&& s) {
                    if (auto* v = std::get_if<T>(&s))
                        r.*Member = std::move(*v);
                    else
                        (r.*Member).reset();
                }};
    } else {
        return {{name, detail::KindOf<M>::value, false}, [](R& r, Scalar&& s) {
                    if (auto* v = std::get_if<M>(&s)) r.*Member = std::move(*v);
                }};
    }
}

template <class R>
class Record {
  public:
    Record(std::string_view name, std::initializer_list<Field<R>> fields) : name_(name) {
        for (const auto& f : fields) {
            infos_.push_back(f.info);
            stores_.push_back(f.store);
        }
    }
    Shape shape() const { return Shape{name_, infos_, short_arrays_}; }
    // Lets the array form leave out trailing optional fields.
    Record& allow_short_arrays() {
        short_arrays_ = true;
        return *this;
    }
    std::string_view name() const { return name_; }

    R build(std::vector<Scalar>&& values) const {
        R r{};
        for (std::size_t i = 0; i < stores_.size(); ++i) stores_[i](r, std::move(values[i]));
        return r;
    }

  private:
    std::string_view name_;
    std::vector<FieldInfo> infos_;
    std::vector<void (*)(R&, Scalar&&)> stores_;
    bool short_arrays_ = false;
};

template <class R>
Result<R> read_record(const Value& v, const Record<R>& record) {
    auto values = read_fields(v, record.shape());
    if (!values) return std::move(values).take_error();
    return record.build(std::move(values).value());
}

// A JSON array of records: "invalid type: {found}, expected a sequence" when not an array;
// the first failing element's cause otherwise.
template <class R>
Result<std::vector<R>> read_records(const Value& v, const Record<R>& record) {
    if (!v.is_array()) return err(invalid_type(describe(v), "a sequence"));
    std::vector<R> out;
    out.reserve(v.size());
    for (const auto& item : v) {
        auto r = read_record(item, record);
        if (!r) return std::move(r).take_error();
        out.push_back(std::move(r).value());
    }
    return out;
}

template <class R>
Result<R> read_record_text(std::string_view text, const Record<R>& record) {
    auto values = read_fields_text(text, record.shape());
    if (!values) return std::move(values).take_error();
    return record.build(std::move(values).value());
}

}  // namespace morvex::json
