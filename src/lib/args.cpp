/*
 * Reads named arguments out of a command's JSON payload and turns them into typed values, or into
 * an error text that names both the key and the command. Each typed reader hands a key and a
 * converter to one of two templates, which look the key up through find and then run the converter
 * on what it returned. Panels and hardware items are converted through field tables that pair JSON
 * keys with struct members. Failures travel back as Result values, so a caller has to test each
 * one before using it.
 */
#include "lib/args.hpp"

#include "json/convert.hpp"

namespace morvex::lib {
namespace {

// The one table behind both panel and panels, so a field added here is read in single items and in
// lists alike. Each entry ties a JSON key to the member it fills.
const json::Record<boq::BoqPanel>& panel_record() {
    using boq::BoqPanel;
    // Built on the first call and kept for the life of the program, which is why returning a
    // reference to it is sound.
    static const json::Record<BoqPanel> record{
        "BoqPanel",
        {
            json::field<&BoqPanel::id>("id"),
            json::field<&BoqPanel::panel_type>("panel_type"),
            json::field<&BoqPanel::material_code>("material_code"),
            json::field<&BoqPanel::width>("width"),
            json::field<&BoqPanel::depth>("depth"),
            json::field<&BoqPanel::thickness>("thickness"),
            json::field<&BoqPanel::quantity>("quantity"),
            json::field<&BoqPanel::edge_pattern>("edge_pattern"),
            json::field<&BoqPanel::edge_material>("edge_material"),
            json::field<&BoqPanel::area_m2>("area_m2"),
            json::field<&BoqPanel::cost_per_m2>("cost_per_m2"),
            json::field<&BoqPanel::edge_cost>("edge_cost"),
            json::field<&BoqPanel::total_cost>("total_cost"),
            json::field<&BoqPanel::notes>("notes"),
        }};
    return record;
}

const json::Record<boq::BoqHardware>& hardware_record() {
    using boq::BoqHardware;
    static const json::Record<BoqHardware> record{
        "BoqHardware",
        {
            json::field<&BoqHardware::id>("id"),
            json::field<&BoqHardware::hardware_code>("hardware_code"),
            json::field<&BoqHardware::description>("description"),
            json::field<&BoqHardware::category>("category"),
            json::field<&BoqHardware::quantity>("quantity"),
            json::field<&BoqHardware::cost_per_unit>("cost_per_unit"),
            json::field<&BoqHardware::total_cost>("total_cost"),
            json::field<&BoqHardware::notes>("notes"),
        }};
    return record;
}

}  // namespace

std::string describe_found(const json::Value& v) { return json::describe(v); }

// Wraps a cause in the common frame. With key id, command save and cause "bad", the text is:
// invalid args `id` for command `save`: bad.
std::string ArgReader::failure(std::string_view key, std::string_view cause) const {
    std::string out = "invalid args `";
    out += key;
    out += "` for command `";
    out += command_;
    out += "`: ";
    out += cause;
    return out;
}

// Has three outcomes: an error, a pointer to the value found, or a successful null pointer when an
// optional key is absent. The pointer refers to the payload's value rather than to a copy.
Result<const json::Value*> ArgReader::find(std::string_view key, bool required) const {
    // A bytes payload has no keys to search, so it fails here even when the key is optional.
    if (payload_.is_bytes()) {
        return err(failure(key, "command " + std::string(command_) + " expected a value for key " +
                                    std::string(key) + " but the IPC call used a bytes payload"));
    }
    const json::Value& v = payload_.value();
    // A payload that is not an object counts as one without the key, so it ends in the missing-key
    // error or the null pointer below.
    if (v.is_object()) {
        auto it = v.find(key);
        if (it != v.end()) return &*it;
    }
    if (required) {
        return err(failure(key, "command " + std::string(command_) + " missing required key " +
                                    std::string(key)));
    }
    // The cast makes this a success holding a null pointer, which callers must tell apart from an
    // error.
    return static_cast<const json::Value*>(nullptr);
}

// An explicit JSON null counts as present here and goes to the converter, unlike in optional.
template <class T, class Convert>
Result<T> ArgReader::required(std::string_view key, Convert convert) const {
    auto found = find(key, true);
    // The error from find already carries the frame, so it passes through unchanged; only the
    // converter's bare cause is wrapped below.
    if (!found) return std::move(found).take_error();
    Result<T> r = convert(**found);
    if (!r) return err(failure(key, r.error()));
    return r;
}

template <class T, class Convert>
Result<std::optional<T>> ArgReader::optional(std::string_view key, Convert convert) const {
    auto found = find(key, false);
    if (!found) return std::move(found).take_error();
    const json::Value* v = *found;
    // An absent key and an explicit null both give an empty optional. A value that is present but
    // fails to convert is still an error, not an empty result.
    if (v == nullptr || v->is_null()) return std::optional<T>{};
    Result<T> r = convert(*v);
    if (!r) return err(failure(key, r.error()));
    return std::optional<T>(std::move(r).value());
}

Result<std::string> ArgReader::text(std::string_view key) const {
    return required<std::string>(key, json::to_text);
}

Result<std::optional<std::string>> ArgReader::optional_text(std::string_view key) const {
    return optional<std::string>(key, json::to_text);
}

Result<std::int64_t> ArgReader::i64(std::string_view key) const {
    return required<std::int64_t>(key, json::to_i64);
}

Result<std::uint64_t> ArgReader::u64(std::string_view key) const {
    return required<std::uint64_t>(key, json::to_u64);
}

Result<double> ArgReader::number(std::string_view key) const {
    return required<double>(key, json::to_f64);
}

Result<std::optional<double>> ArgReader::optional_number(std::string_view key) const {
    return optional<double>(key, json::to_f64);
}

// Copies the value out unconverted, so a null under the key is returned as a JSON null.
Result<json::Value> ArgReader::value(std::string_view key) const {
    return required<json::Value>(key, [](const json::Value& v) -> Result<json::Value> { return v; });
}

Result<boq::BoqPanel> ArgReader::panel(std::string_view key) const {
    return required<boq::BoqPanel>(
        key, [](const json::Value& v) { return json::read_record(v, panel_record()); });
}

Result<boq::BoqHardware> ArgReader::hardware(std::string_view key) const {
    return required<boq::BoqHardware>(
        key, [](const json::Value& v) { return json::read_record(v, hardware_record()); });
}

Result<std::vector<boq::BoqPanel>> ArgReader::panels(std::string_view key) const {
    return required<std::vector<boq::BoqPanel>>(
        key, [](const json::Value& v) { return json::read_records(v, panel_record()); });
}

Result<std::vector<boq::BoqHardware>> ArgReader::hardware_list(std::string_view key) const {
    return required<std::vector<boq::BoqHardware>>(
        key, [](const json::Value& v) { return json::read_records(v, hardware_record()); });
}

// Turns an object into a map from its keys to text. An empty object gives an empty map, and a
// value that is not an object is refused.
Result<OnboardingAnswers> ArgReader::answers(std::string_view key) const {
    return required<OnboardingAnswers>(key, [](const json::Value& v) -> Result<OnboardingAnswers> {
        if (!v.is_object()) return err(json::invalid_type(json::describe(v), "a map"));
        OnboardingAnswers out;
        for (auto it = v.begin(); it != v.end(); ++it) {
            auto option = json::to_text(it.value());
            // The first entry that fails to convert ends the read, so no partly filled map is
            // returned. The bare cause is enough because required adds the key and command.
            if (!option) return std::move(option).take_error();
            out.insert_or_assign(it.key(), std::move(option).value());
        }
        return out;
    });
}

}  // namespace morvex::lib
