#include "plans/plan_details_section.hpp"

#include <cstdio>

#include "app/widgets/entity_edit_frame.hpp"
#include "model/zone_time.hpp"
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
    std::vector<RecordInfoRow> rows;
    if (plan.model.active)
        rows.push_back({"emblem-ok-symbolic", tr("Active", "活跃", "有効", "Activo"), *plan.model.active ? "true" : "false"});
    rows.push_back({"document-save-symbolic", tr("Update At", "更新于", "更新日時", "Actualizado el"),
                    plan.updatedAt ? formatDateTimeYmdHm(*plan.updatedAt) : "null"});
    rows.push_back({"list-add-symbolic", tr("Create At", "创建于", "作成日時", "Creado el"), formatDateTimeYmdHm(plan.createdAt)});
    for (RecordInfoRow& row : syncInfoTiles(plan.sync, clientNames)) rows.push_back(std::move(row));
    return rows;
}

PlanDetailsSection::PlanDetailsSection() : section_(std::make_unique<RecordInfoSection>()) {}
PlanDetailsSection::~PlanDetailsSection() = default;

Gtk::Widget& PlanDetailsSection::widget() { return section_->widget(); }

void PlanDetailsSection::show(const Plan& plan, const std::map<std::string, std::string>* clientNames) {
    section_->show(planDetailsRows(plan, clientNames));
}

}  // namespace ksv
