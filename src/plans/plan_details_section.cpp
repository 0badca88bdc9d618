/*
 * Turns a plan into translated label and value rows and hands them to a shared record section that
 * draws them. planDetailsRows starts from the shared rows, rewrites the two times and adds what
 * only a plan has. show picks the client names, computes the rows and passes them on, so a new
 * plan state appears only after another show.
 */
#include "plans/plan_details_section.hpp"

#include <cstdio>

#include "app/widgets/client_names.hpp"
#include "app/widgets/entity_edit_frame.hpp"
#include "model/zone_time.hpp"
#include "plans/pack_screens/pack_binding.hpp"
#include "platform/texts.hpp"

namespace ksv {

std::string formatDateTimeYmdHm(const DateTime& instant) {
    const CivilDateTime wall = ZoneTime::local().toCivil(instant);
    char text[64];
    std::snprintf(text, sizeof text, "%lld-%02d-%02d %02d:%02d", static_cast<long long>(wall.date.year), wall.date.month,
                  wall.date.day, wall.hour, wall.minute);
    return text;
}

std::vector<RecordInfoRow> planDetailsRows(const Plan& plan, const std::map<std::string, std::string>* clientNames) {
    // The edit pages' rows, with the plan's times in the form its page shows them.
    std::vector<RecordInfoRow> rows = recordInfoRows(plan.updatedAt, plan.createdAt, plan.sync, clientNames);
    // Both times are overwritten by position, so this has to come before the insertions below
    // shift the rows. The active row goes in last and moves the origin row from index 2 to 3.
    rows[0].value = plan.updatedAt ? formatDateTimeYmdHm(*plan.updatedAt) : "null";
    rows[1].value = formatDateTimeYmdHm(plan.createdAt);
    if (std::optional<RecordInfoRow> origin = planPackOriginRow(plan)) rows.insert(rows.begin() + 2, std::move(*origin));
    if (plan.model.active)
        rows.insert(rows.begin(), {"emblem-ok-symbolic", tr("Active", "活跃", "有効", "Activo"), *plan.model.active ? "true" : "false"});
    return rows;
}

PlanDetailsSection::PlanDetailsSection() : section_(std::make_unique<RecordInfoSection>()) {}
PlanDetailsSection::~PlanDetailsSection() = default;

Gtk::Widget& PlanDetailsSection::widget() { return section_->widget(); }

void PlanDetailsSection::show(const Plan& plan, const std::map<std::string, std::string>* clientNames) {
    // The page need not pass the names: the device list of the running sync gives them.
    if (clientNames) {
        section_->show(planDetailsRows(plan, clientNames));
        return;
    }
    // Held in a local so that the pointer stays valid while the rows are built.
    const ClientNames known = knownClientNames();
    section_->show(planDetailsRows(plan, &known));
}

}  // namespace ksv
