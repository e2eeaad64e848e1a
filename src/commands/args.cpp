/*
 * Converts JSON arguments into panels, hardware lines and onboarding answers. Two field tables
 * pair JSON member names with struct members, and the reader for one record shares its table with
 * the reader for a list, so both accept the same shapes. Each reader hands required() a conversion
 * for the value under the key, and failures travel back as Result values. The answers have no
 * fixed fields, so they are read by a loop over the members instead.
 */
#include "commands/args.hpp"

#include "json/convert.hpp"

namespace morvex::commands {
namespace {

const json::Record<boq::BoqPanel>& panel_record() {
    using boq::BoqPanel;
    // Built once, on the first call, and then shared; returning a reference is sound because a
    // static lives until the program ends. The order of the entries matters as well as the names,
    // since a record may also arrive as an array whose elements are matched by position. Moving or
    // inserting an entry changes what such an array means.
    static const json::Record<BoqPanel> record{"BoqPanel",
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
    // The same position rule holds here: in [null,"Blum_110",null,null,4,0,null,null] the second
    // element is the code, the fifth the quantity and the sixth the unit cost. An array sender has
    // to fill all eight places, using null for optional ones.
    static const json::Record<BoqHardware> record{"BoqHardware",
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

Result<boq::BoqPanel> ArgReader::panel(std::string_view key) const {
    // The lambda captures nothing, because the table is reached through a function and not through
    // the reader.
    return required<boq::BoqPanel>(key, [](const json::Value& v) { return json::read_record(v, panel_record()); });
}

Result<boq::BoqHardware> ArgReader::hardware(std::string_view key) const {
    return required<boq::BoqHardware>(key,
                                      [](const json::Value& v) { return json::read_record(v, hardware_record()); });
}

Result<std::vector<boq::BoqPanel>> ArgReader::panels(std::string_view key) const {
    // read_records applies the panel table to the elements of a sequence, so one bad element fails
    // the whole list.
    return required<std::vector<boq::BoqPanel>>(
        key, [](const json::Value& v) { return json::read_records(v, panel_record()); });
}

Result<std::vector<boq::BoqHardware>> ArgReader::hardware_list(std::string_view key) const {
    return required<std::vector<boq::BoqHardware>>(
        key, [](const json::Value& v) { return json::read_records(v, hardware_record()); });
}

Result<OnboardingAnswers> ArgReader::answers(std::string_view key) const {
    return required<OnboardingAnswers>(key, [](const json::Value& v) -> Result<OnboardingAnswers> {
        // Checked before the loop because it.key() has a meaning only for the members of an
        // object; an array such as ["x"] stops here.
        if (!v.is_object()) return err(json::invalid_type(json::describe(v), "a map"));
        OnboardingAnswers out;
        for (auto it = v.begin(); it != v.end(); ++it) {
            auto option = json::to_text(it.value());
            // The first member that is not text ends the read with its own error, and the answers
            // gathered so far are dropped. With {"a":"x","b":5}, "a" is stored, then "b" fails and
            // the caller gets no map at all.
            if (!option) return std::move(option).take_error();
            out.insert_or_assign(it.key(), std::move(option).value());
        }
        // An empty object passes through the loop untouched and gives an empty map, which counts
        // as success.
        return out;
    });
}

}  // namespace morvex::commands
