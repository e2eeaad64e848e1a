#pragma once
// Reading a command's arguments by key, with the exact texts the pages receive. Every failure
// is already the whole text: "invalid args `{key}` for command `{name}`: {cause}".
#include <optional>
#include <string>
#include <string_view>

#include "framework/ipc.hpp"
#include "json/convert.hpp"
#include "util/result.hpp"

namespace morvex::framework {

class CommandArgs {
  public:
    CommandArgs(std::string_view command, const Payload& payload) : command_(command), payload_(payload) {}

    // The member of `key` as T (json::from_value): a record, a list, a map of texts or a single
    // value. std::optional<U> reads an absent or null member as empty; every other kind fails
    // for an absent member, and for null unless T is a JSON value.
    template <class T>
    Result<T> get(std::string_view key) const {
        if constexpr (json::detail::IsOptional<T>::value)
            return optional<typename T::value_type>(key, json::from_value<typename T::value_type>);
        else
            return required<T>(key, json::from_value<T>);
    }
    // The member as sent, unconverted; nothing when absent (raw bytes have no members).
    std::optional<json::Value> raw(std::string_view key) const;

  private:
    std::string failure(std::string_view key, std::string_view cause) const;
    // The member of `key`; null when an optional key is absent.
    Result<const json::Value*> find(std::string_view key, bool required) const;

    template <class T, class Convert>
    Result<T> required(std::string_view key, Convert convert) const {
        auto found = find(key, true);
        if (!found) return std::move(found).take_error();
        Result<T> r = convert(**found);
        if (!r) return err(failure(key, r.error()));
        return r;
    }

    template <class T, class Convert>
    Result<std::optional<T>> optional(std::string_view key, Convert convert) const {
        auto found = find(key, false);
        if (!found) return std::move(found).take_error();
        const json::Value* v = *found;
        if (v == nullptr || v->is_null()) return std::optional<T>{};
        Result<T> r = convert(*v);
        if (!r) return err(failure(key, r.error()));
        return std::optional<T>(std::move(r).value());
    }

    std::string_view command_;
    const Payload& payload_;
};

}  // namespace morvex::framework
