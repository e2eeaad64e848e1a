/*
 * Adds, changes and deletes single panel and hardware lines and keeps the project's stored totals
 * in step. Each command opens a connection and does its work inside one transaction: price the
 * line if there is one, write it, then recalculate the project. Updates and deletes receive only a
 * line id, so they first look up the owning project from the stored row.
 */
#include "boq/line_writes.hpp"
#include "boq/store.hpp"

namespace morvex::boq {

namespace {

// Requires a row, so an unknown line id ends the command with an error before anything is written.
Result<std::int64_t> project_of_line(db::Connection& conn, const char* sql, std::int64_t line_id) {
    MORVEX_TRY(q, conn.prepare(sql));
    MORVEX_CHECK(q.bind(1, line_id));
    MORVEX_CHECK(q.expect_row());
    return q.get<std::int64_t>(0);
}

Result<std::int64_t> project_of_panel(db::Connection& conn, std::int64_t panel_id) {
    return project_of_line(conn, "SELECT project_id FROM boq_panels WHERE id = ?1", panel_id);
}

Result<std::int64_t> project_of_hardware(db::Connection& conn, std::int64_t hardware_id) {
    return project_of_line(conn, "SELECT project_id FROM boq_hardware WHERE id = ?1", hardware_id);
}

// A line change and the totals that follow it are one transaction: the command happens whole or
// not at all, so a failed totals step never leaves a project whose totals disagree with its lines.
template <class Body>
auto in_transaction(db::Connection& conn, Body body) -> decltype(body()) {
    // Immediate takes SQLite's write lock at once, so no other writer can get in between the reads
    // in the body and its writes.
    MORVEX_TRY(tx, conn.begin(db::TransactionKind::Immediate));
    auto result = body();
    if (!result.ok()) return result;  // the transaction rolls back
    // A failed commit replaces the body's result, so the caller gets an error and not the id of a
    // line that wasn't kept.
    MORVEX_CHECK(tx.commit());
    return result;
}

}  // namespace

Result<std::int64_t> BoqStore::add_panel(std::int64_t project_id, BoqPanel panel) const {
    MORVEX_TRY(conn, open());
    return in_transaction(conn, [&]() -> Result<std::int64_t> {
        // Line commands always price from the catalogue, whatever price the line brings.
        panel.cost_per_m2.reset();
        // With the price cleared, pricing also overwrites any edge cost the line brought.
        calculate_panel_costs(panel, conn);
        MORVEX_CHECK(insert_panel_line(conn, project_id, panel));
        // Read straight after the insert, because a later insert on this connection would change
        // it.
        const std::int64_t id = conn.last_insert_rowid();
        MORVEX_CHECK(recalculate_project_totals(conn, project_id));
        return id;
    });
}

Status BoqStore::update_panel(std::int64_t panel_id, BoqPanel panel) const {
    MORVEX_TRY(conn, open());
    return in_transaction(conn, [&]() -> Status {
        MORVEX_TRY(project_id, project_of_panel(conn, panel_id));
        // As in add_panel, the catalogue decides the price, so saving an old line picks up the
        // current one.
        panel.cost_per_m2.reset();
        calculate_panel_costs(panel, conn);
        // db::columns(panel) fills ?1 to ?13 in field-table order without the id, which leaves ?14
        // for panel_id. Adding a field shifts these numbers.
        MORVEX_CHECK(conn.execute_with(
            "UPDATE boq_panels SET panel_type=?1, material_code=?2, width=?3, depth=?4,\n         thickness=?5, "
            "quantity=?6, edge_pattern=?7, edge_material=?8,\n         area_m2=?9, cost_per_m2=?10, edge_cost=?11, "
            "total_cost=?12, notes=?13\n         WHERE id=?14",
            db::columns(panel), panel_id));
        return recalculate_project_totals(conn, project_id);
    });
}

Status BoqStore::delete_panel(std::int64_t panel_id) const {
    MORVEX_TRY(conn, open());
    return in_transaction(conn, [&]() -> Status {
        // Must come before the delete: afterwards no row is left to tell whose totals to
        // recalculate.
        MORVEX_TRY(project_id, project_of_panel(conn, panel_id));
        MORVEX_CHECK(conn.execute_with("DELETE FROM boq_panels WHERE id = ?1", panel_id));
        return recalculate_project_totals(conn, project_id);
    });
}

Result<std::int64_t> BoqStore::add_hardware(std::int64_t project_id, BoqHardware line) const {
    MORVEX_TRY(conn, open());
    return in_transaction(conn, [&]() -> Result<std::int64_t> {
        // Unlike panels, a hardware line keeps a nonzero price it brings; only zero is looked up.
        calculate_hardware_costs(line, conn);
        MORVEX_CHECK(insert_hardware_line(conn, project_id, line));
        const std::int64_t id = conn.last_insert_rowid();
        MORVEX_CHECK(recalculate_project_totals(conn, project_id));
        return id;
    });
}

Status BoqStore::update_hardware(std::int64_t hardware_id, BoqHardware line) const {
    MORVEX_TRY(conn, open());
    return in_transaction(conn, [&]() -> Status {
        MORVEX_TRY(project_id, project_of_hardware(conn, hardware_id));
        // Both branches end with unit price times quantity; a nonzero price just skips the
        // catalogue.
        if (line.cost_per_unit == 0.0)
            calculate_hardware_costs(line, conn);
        else
            line.total_cost = line.cost_per_unit * static_cast<double>(line.quantity);
        // Seven line fields fill ?1 to ?7, so the id is ?8.
        MORVEX_CHECK(conn.execute_with(
            "UPDATE boq_hardware SET hardware_code=?1, description=?2, category=?3,\n         quantity=?4, "
            "cost_per_unit=?5, total_cost=?6, notes=?7 WHERE id=?8",
            db::columns(line), hardware_id));
        return recalculate_project_totals(conn, project_id);
    });
}

Status BoqStore::delete_hardware(std::int64_t hardware_id) const {
    MORVEX_TRY(conn, open());
    return in_transaction(conn, [&]() -> Status {
        // Read first for the same reason as in delete_panel.
        MORVEX_TRY(project_id, project_of_hardware(conn, hardware_id));
        MORVEX_CHECK(conn.execute_with("DELETE FROM boq_hardware WHERE id = ?1", hardware_id));
        return recalculate_project_totals(conn, project_id);
    });
}

}  // namespace morvex::boq
