#pragma once
// A record's members written once, as a table: each member's name (as replies, command arguments
// and columns spell it) and where it lives, in declaration order. Reading arguments and writing
// replies (json/convert.hpp) and binding or reading columns (db/sqlite.hpp) all go through it.
//
// The table sits beside the record and is found by its tag:
//
//   constexpr auto record_fields(RecordTag<BazisResult>) {
//       using R = BazisResult;
//       return field_table("BazisResult", std::tuple{
//                                             field<&R::status>("status"),
//                                             field<&R::message>("message"), ...
//                                         });
//   }
#include <cstddef>
#include <string_view>
#include <tuple>

namespace morvex {

template <class R>
struct RecordTag {};

namespace detail {
template <class M>
struct MemberTraits;
template <class C, class M>
struct MemberTraits<M C::*> {
    using Record = C;
    using Type = M;
};
}  // namespace detail

template <auto Member>
struct Field {
    using Record = typename detail::MemberTraits<decltype(Member)>::Record;
    using Type = typename detail::MemberTraits<decltype(Member)>::Type;

    std::string_view name;
    // Assigned by the store (a row id, a stored time): never bound from the record, and always
    // present in a stored row.
    bool stored = false;

    static Type& of(Record& r) { return r.*Member; }
    static const Type& of(const Record& r) { return r.*Member; }
};

template <auto Member>
constexpr Field<Member> field(std::string_view name) {
    return {name, false};
}
template <auto Member>
constexpr Field<Member> stored_field(std::string_view name) {
    return {name, true};
}

template <class... F>
struct FieldTable {
    std::string_view name;  // the record's name, as in "struct BoqPanel"
    std::tuple<F...> fields;
    static constexpr std::size_t size = sizeof...(F);
};

template <class... F>
constexpr FieldTable<F...> field_table(std::string_view name, std::tuple<F...> fields) {
    return {name, fields};
}

template <class R>
concept HasFields = requires {
    record_fields(RecordTag<R>{});
};

// The table of R.
template <HasFields R>
constexpr auto fields_of() {
    return record_fields(RecordTag<R>{});
}

// Calls `f(field)` for each field of R in order while it returns true; false when one stopped it.
template <HasFields R, class F>
bool each_field(F&& f) {
    static constexpr auto table = fields_of<R>();
    return std::apply([&](const auto&... field) { return (f(field) && ...); }, table.fields);
}

}  // namespace morvex
