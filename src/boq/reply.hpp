#pragma once
// The records as replies: one object each, members in declaration order, an absent optional as null.
#include <vector>

#include "boq/records.hpp"
#include "json/json.hpp"

namespace morvex::boq {

json::Reply to_reply(const BoqPanel& panel);
json::Reply to_reply(const BoqHardware& line);
json::Reply to_reply(const BoqProject& project);
json::Reply to_reply(const BoqProjectSummary& summary);
json::Reply to_reply(const BoqProjectDetails& details);
json::Reply to_reply(const BoqMaterialPrice& price);
json::Reply to_reply(const BoqHardwarePrice& price);

template <class T>
json::Reply to_reply(const std::vector<T>& items) {
    json::Reply out = json::Reply::array();
    out.get_ref<json::Reply::array_t&>().reserve(items.size());
    for (const auto& item : items) out.push_back(to_reply(item));
    return out;
}

}  // namespace morvex::boq
