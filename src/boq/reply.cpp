/*
 * Turns the estimate records into JSON objects, one overload of the same function per record type.
 * The records for a panel, a fitting, a project or a price are flat, while the details record
 * nests the others: its project goes through an overload here, and its two lists go through the
 * header's vector template, which calls back into these overloads for each item. Keys are written
 * out by hand, so a new record field reaches a reply only once a line for it is added here.
 */
#include "boq/reply.hpp"

namespace morvex::boq {

namespace {

// An object with room for its members, so writing a long list does not regrow each one.
json::Reply object(std::size_t members) {
    json::Reply o = json::Reply::object();
    // Reserving changes capacity only, not the members. A count that no longer matches the lines
    // below it costs an allocation or some spare room, but the reply stays the same.
    o.get_ref<json::Reply::object_t&>().reserve(members);
    return o;
}

}  // namespace

json::Reply to_reply(const BoqPanel& p) {
    json::Reply o = object(14);
    o["id"] = json::or_null(p.id);
    o["panel_type"] = p.panel_type;
    o["material_code"] = p.material_code;
    o["width"] = p.width;
    o["depth"] = p.depth;
    o["thickness"] = p.thickness;
    o["quantity"] = p.quantity;
    o["edge_pattern"] = p.edge_pattern;
    o["edge_material"] = json::or_null(p.edge_material);
    o["area_m2"] = json::or_null(p.area_m2);
    o["cost_per_m2"] = json::or_null(p.cost_per_m2);
    o["edge_cost"] = json::or_null(p.edge_cost);
    o["total_cost"] = json::or_null(p.total_cost);
    o["notes"] = json::or_null(p.notes);
    return o;
}

json::Reply to_reply(const BoqHardware& h) {
    json::Reply o = object(8);
    o["id"] = json::or_null(h.id);
    o["hardware_code"] = h.hardware_code;
    o["description"] = json::or_null(h.description);
    o["category"] = json::or_null(h.category);
    o["quantity"] = h.quantity;
    o["cost_per_unit"] = h.cost_per_unit;
    o["total_cost"] = json::or_null(h.total_cost);
    o["notes"] = json::or_null(h.notes);
    return o;
}

json::Reply to_reply(const BoqProject& p) {
    json::Reply o = object(14);
    o["id"] = json::or_null(p.id);
    o["user_id"] = p.user_id;
    o["name"] = p.name;
    o["description"] = json::or_null(p.description);
    o["status"] = p.status;
    o["created_at"] = json::or_null(p.created_at);
    o["updated_at"] = json::or_null(p.updated_at);
    o["total_materials_cost"] = p.total_materials_cost;
    o["total_hardware_cost"] = p.total_hardware_cost;
    o["labor_percent"] = p.labor_percent;
    o["retail_multiplier"] = p.retail_multiplier;
    o["total_cost"] = p.total_cost;
    o["linked_model_id"] = json::or_null(p.linked_model_id);
    // The stored text goes out as one string value and is not parsed, so text that is not valid
    // JSON cannot break the reply around it.
    o["linked_dsl_json"] = json::or_null(p.linked_dsl_json);
    return o;
}

json::Reply to_reply(const BoqProjectSummary& s) {
    json::Reply o = object(7);
    o["id"] = s.id;
    o["name"] = s.name;
    o["status"] = s.status;
    o["total_cost"] = s.total_cost;
    o["created_at"] = s.created_at;
    o["panel_count"] = s.panel_count;
    o["hardware_count"] = s.hardware_count;
    return o;
}

json::Reply to_reply(const BoqProjectDetails& d) {
    json::Reply o = object(3);
    o["project"] = to_reply(d.project);
    // An empty list becomes an empty array, not null, and the items keep the order of the vector.
    o["panels"] = to_reply(d.panels);
    o["hardware"] = to_reply(d.hardware);
    return o;
}

json::Reply to_reply(const BoqMaterialPrice& m) {
    json::Reply o = object(7);
    o["material_code"] = m.material_code;
    o["description"] = m.description;
    o["category"] = m.category;
    o["thickness_mm"] = json::or_null(m.thickness_mm);
    o["cost_per_m2"] = m.cost_per_m2;
    o["edge_cost_per_m"] = m.edge_cost_per_m;
    o["currency"] = m.currency;
    return o;
}

json::Reply to_reply(const BoqHardwarePrice& h) {
    json::Reply o = object(6);
    o["hardware_code"] = h.hardware_code;
    o["description"] = h.description;
    o["category"] = h.category;
    o["supplier"] = json::or_null(h.supplier);
    o["cost_per_unit"] = h.cost_per_unit;
    o["currency"] = h.currency;
    return o;
}

}  // namespace morvex::boq
