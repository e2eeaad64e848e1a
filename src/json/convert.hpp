#pragma once
// Turning JSON values into typed values and records, and records into replies, with the
// system's failure texts: "invalid type: {found}, expected {kind}", "invalid value: ...",
// "missing field `{}`", "invalid length {}, expected {}".
//
// A record is read and written through its field table (util/fields.hpp): from a parsed value
// (command arguments), straight from text (status files, where failures also carry the text
// position), and into a reply.
//
//   Result<BazisResult> r = json::read_record_text(text, json::record_of<BazisResult>());
//   Reply reply = json::to_reply(*r);
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

#include "json/json.hpp"
#include "util/fields.hpp"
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
}  // namespace detail

namespace detail {
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsTextMap : std::false_type {};
template <class T>
struct IsTextMap<std::unordered_map<std::string, T>> : std::true_type {};

template <class F>
void store_field(typename F::Record& r, Scalar&& s) {
    using M = typename F::Type;
    if constexpr (IsOptional<M>::value) {
        if (auto* v = std::get_if<typename M::value_type>(&s))
            F::of(r) = std::move(*v);
        else
            F::of(r).reset();
    } else {
        if (auto* v = std::get_if<M>(&s)) F::of(r) = std::move(*v);
    }
}
}  // namespace detail

// How R is read, made from its field table: the kind of each member from its type, optional
// when it is std::optional.
template <HasFields R>
class Record {
  public:
    Record() : name_(fields_of<R>().name) {
        each_field<R>([this](const auto& f) {
            using F = std::decay_t<decltype(f)>;
            using M = typename F::Type;
            if constexpr (detail::IsOptional<M>::value)
                infos_.push_back({f.name, detail::KindOf<typename M::value_type>::value, true});
            else
                infos_.push_back({f.name, detail::KindOf<M>::value, false});
            stores_.push_back(&detail::store_field<F>);
            return true;
        });
    }
    Shape shape() const { return Shape{name_, infos_, short_arrays_}; }
    // Lets the array form leave out trailing optional fields.
    Record& allow_short_arrays() {
        short_arrays_ = true;
        return *this;
    }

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

// The reading of R, made once.
template <HasFields R>
const Record<R>& record_of() {
    static const Record<R> record;
    return record;
}

template <class R>
Result<R> read_record(const Value& v, const Record<R>& record) {
    auto values = read_fields(v, record.shape());
    if (!values) return std::move(values).take_error();
    return record.build(std::move(values).value());
}

template <class R>
Result<R> read_record_text(std::string_view text, const Record<R>& record) {
    auto values = read_fields_text(text, record.shape());
    if (!values) return std::move(values).take_error();
    return record.build(std::move(values).value());
}

// A value of type T: a record through its table; a list from an array ("invalid type: {found},
// expected a sequence", else the first failing element's cause); a map of texts to T from an
// object ("... expected a map"); a single value by its kind.
template <class T>
Result<T> from_value(const Value& v) {
    if constexpr (HasFields<T>) {
        return read_record(v, record_of<T>());
    } else if constexpr (detail::IsVector<T>::value) {
        if (!v.is_array()) return err(invalid_type(describe(v), "a sequence"));
        T out;
        out.reserve(v.size());
        for (const auto& item : v) {
            auto r = from_value<typename T::value_type>(item);
            if (!r) return std::move(r).take_error();
            out.push_back(std::move(r).value());
        }
        return out;
    } else if constexpr (detail::IsTextMap<T>::value) {
        if (!v.is_object()) return err(invalid_type(describe(v), "a map"));
        T out;
        for (auto it = v.begin(); it != v.end(); ++it) {
            auto r = from_value<typename T::mapped_type>(it.value());
            if (!r) return std::move(r).take_error();
            out.insert_or_assign(it.key(), std::move(r).value());
        }
        return out;
    } else {
        auto s = convert(v, detail::KindOf<T>::value);
        if (!s) return std::move(s).take_error();
        return std::get<T>(std::move(s).value());
    }
}

// ---- replies ----

// A value as a reply: a record as an object of its fields in table order (room made for them, so
// a long list does not regrow each one), an empty optional as null, a list as an array, a map as
// an object, a free JSON value with its members sorted.
template <class T>
Reply to_reply(const T& v) {
    if constexpr (HasFields<T>) {
        Reply out = Reply::object();
        out.get_ref<Reply::object_t&>().reserve(fields_of<T>().size);
        each_field<T>([&](const auto& f) {
            out[std::string(f.name)] = to_reply(f.of(v));
            return true;
        });
        return out;
    } else if constexpr (detail::IsOptional<T>::value) {
        return v ? to_reply(*v) : Reply();
    } else if constexpr (detail::IsVector<T>::value) {
        Reply out = Reply::array();
        out.get_ref<Reply::array_t&>().reserve(v.size());
        for (const auto& item : v) out.push_back(to_reply(item));
        return out;
    } else if constexpr (detail::IsTextMap<T>::value) {
        Reply out = Reply::object();
        for (const auto& [key, value] : v) out[key] = to_reply(value);
        return out;
    } else {
        return Reply(v);
    }
}

}  // namespace morvex::json
