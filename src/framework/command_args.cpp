/*
 * Finds a command's arguments by key and words the failures. find() serves the typed getters with
 * a pointer into the payload, valid only while the payload lives; raw() copies the member and
 * gives no reason when there is none.
 */
#include "framework/command_args.hpp"

namespace morvex::framework {

std::string CommandArgs::failure(std::string_view key, std::string_view cause) const {
    std::string out = "invalid args `";
    out += key;
    out += "` for command `";
    out += command_;
    out += "`: ";
    out += cause;
    return out;
}

// A bytes payload fails even for an optional key. A value that is not an object has no members, so
// there an optional key is just absent.
Result<const json::Value*> CommandArgs::find(std::string_view key, bool required) const {
    if (payload_.is_bytes()) {
        return err(failure(key, "command " + std::string(command_) + " expected a value for key " + std::string(key) +
                                    " but the IPC call used a bytes payload"));
    }
    const json::Value& v = payload_.value();
    if (v.is_object()) {
        auto it = v.find(key);
        if (it != v.end()) return &*it;
    }
    if (required) {
        return err(failure(key, "command " + std::string(command_) + " missing required key " + std::string(key)));
    }
    return static_cast<const json::Value*>(nullptr);
}

std::optional<json::Value> CommandArgs::raw(std::string_view key) const {
    if (payload_.is_bytes() || !payload_.value().is_object()) return std::nullopt;
    auto it = payload_.value().find(key);
    if (it == payload_.value().end()) return std::nullopt;
    return *it;
}

}  // namespace morvex::framework
