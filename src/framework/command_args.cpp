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

Result<std::string> CommandArgs::text(std::string_view key) const { return required<std::string>(key, json::to_text); }

Result<std::optional<std::string>> CommandArgs::optional_text(std::string_view key) const {
    return optional<std::string>(key, json::to_text);
}

Result<std::int64_t> CommandArgs::i64(std::string_view key) const { return required<std::int64_t>(key, json::to_i64); }

Result<std::uint64_t> CommandArgs::u64(std::string_view key) const {
    return required<std::uint64_t>(key, json::to_u64);
}

Result<double> CommandArgs::number(std::string_view key) const { return required<double>(key, json::to_f64); }

Result<std::optional<double>> CommandArgs::optional_number(std::string_view key) const {
    return optional<double>(key, json::to_f64);
}

Result<json::Value> CommandArgs::value(std::string_view key) const {
    return required<json::Value>(key, [](const json::Value& v) -> Result<json::Value> { return v; });
}

std::optional<json::Value> CommandArgs::raw(std::string_view key) const {
    if (payload_.is_bytes() || !payload_.value().is_object()) return std::nullopt;
    auto it = payload_.value().find(key);
    if (it == payload_.value().end()) return std::nullopt;
    return *it;
}

}  // namespace morvex::framework
