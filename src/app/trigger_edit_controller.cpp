/*
 * Hands the rule as it stands at the moment of the call to the free functions for checking and
 * wording, so nothing is kept between edits.
 */
#include "app/trigger_edit_controller.hpp"

#include "app/date_locale_names.hpp"
#include "engine/trigger_description.hpp"
#include "model/trigger_validation.hpp"

namespace ksv {

std::vector<std::string> TriggerEditController::validate() const { return validateForEditing(current()); }

std::string TriggerEditController::describe(EasyTriggerPattern pattern, const AppLocalizations& texts,
                                            const DateLocaleNames& names, const CivilDate& today) const {
    return describeAs(current(), pattern, texts, TriggerDateNames{names.fullWeekdays, names.fullMonths}, today);
}

std::string TriggerEditController::appendFromSuffix(std::string text, const AppLocalizations& texts,
                                                    const CivilDate& today) const {
    // Qualified with ksv::, since the plain name would find this member first and hide the free
    // function.
    return ksv::appendFromSuffix(current(), std::move(text), texts, today);
}

}  // namespace ksv
