/*
 * Connects the trigger section to a plan's form and produces the texts it shows. The port is a set
 * of callbacks that forward to the form, so the form keeps the only copy of the trigger list,
 * while labels and tile texts are computed from their arguments and the current language.
 */
#include "plans/trigger_list_port.hpp"

#include "app/trigger_edit_controller.hpp"
#include "engine/trigger_description.hpp"
#include "plans/plan_edit_controller.hpp"
#include "platform/texts.hpp"

namespace ksv {

TriggerListPort triggerListPortOf(PlanEditController& form) {
    // The callbacks hold the form by reference, so the form must outlive the port and its copies.
    return TriggerListPort{
        .triggers = [&form] { return form.triggers(); },
        .match = [&form] { return form.match(); },
        .add = [&form](TriggerModel t) { form.addTrigger(std::move(t)); },
        .replace = [&form](std::size_t i, TriggerModel t) { form.replaceTriggerAt(i, std::move(t)); },
        .remove = [&form](std::size_t i) { form.removeTriggerAt(i); },
        .setMatch = [&form](std::string m) { form.setMatch(std::move(m)); },
    };
}

std::string easyTriggerPatternLabel(EasyTriggerPattern pattern) {
    switch (pattern) {
        case EasyTriggerPattern::daily: return tr("Daily", "每天", "毎日", "Diario");
        case EasyTriggerPattern::weekly: return tr("Weekly", "每周", "毎週", "Semanal");
        case EasyTriggerPattern::monthly: return tr("Monthly", "每月", "毎月", "Mensual");
        case EasyTriggerPattern::yearly: return tr("Yearly", "每年", "毎年", "Anual");
        case EasyTriggerPattern::whatIf: return tr("What If", "如果", "もしも", "Qué pasa si");
        case EasyTriggerPattern::outOfScope: break;
    }
    // Reached for outOfScope, which has no translated label.
    return std::string(enumName(pattern));
}

TriggerTileView triggerTileView(const TriggerModel& trigger, const DateLocaleNames& names, const CivilDate& today) {
    const TriggerEditController controller(trigger);
    // The controller is a throwaway one, used only to recognise the pattern and describe it.
    if (const auto pattern = controller.easyPattern())
        return {std::string(enumName(*pattern)), controller.describe(*pattern, AppLocalizations::current(), names, today)};
    return {std::visit([](const auto& t) { return t.pattern; }, trigger), describe(trigger, today)};
}

}  // namespace ksv
