// The edit form of one trigger rule: the rule as the tile or dialog opened it and as edited. A
// new one is made for every tile, summary line, example and dialog; it reads its pattern states,
// descriptions and validation from the current rule at the moment of the call, and the easy
// editors write their edited states back through it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/widgets/edit_controller.hpp"
#include "engine/trigger_patterns.hpp"
#include "model/enums.hpp"
#include "model/trigger_model.hpp"

namespace ksv {

class AppLocalizations;
struct DateLocaleNames;

class TriggerEditController : public EditController<TriggerModel> {
public:
    explicit TriggerEditController(TriggerModel trigger) : EditController(std::move(trigger)) {}

    DraftType draftType() const { return DraftType::trigger; }

    TriggerPeriod period() const { return ksv::period(current()); }
    // The pattern the rule is titled and described as.
    std::optional<EasyTriggerPattern> easyPattern() const { return ksv::easyPattern(current()); }
    // The easy editor the dialog may open: only one that writes the same rule back, so opening it
    // and touching nothing else never drops what the rule says.
    std::optional<EasyTriggerPattern> easyEditorPattern() const { return ksv::easyEditorPattern(current()); }

    DailyPatternState asDaily() const { return ksv::asDaily(current()); }
    WeeklyPatternState asWeekly() const { return ksv::asWeekly(current()); }
    MonthlyPatternState asMonthly() const { return ksv::asMonthly(current()); }
    YearlyPatternState asYearly() const { return ksv::asYearly(current()); }
    WhatIfPatternState asWhatIf() const { return ksv::asWhatIf(current()); }

    // The edited state as the current rule, keeping its start; listeners hear of a real change only.
    template <typename State>
    bool setState(const State& state) {
        return setValue(triggerFromState(state, fromOf(current())));
    }
    // Only the start replaced (none removes it).
    bool setFrom(std::optional<std::string> from) { return setValue(withFrom(current(), std::move(from))); }

    // The messages the dialog's Save shows; empty when the rule may be saved.
    std::vector<std::string> validate() const;

    // The current rule in the screen's language through the pattern, with its start suffix;
    // outOfScope gives the English summary. Today is the settings' zone's date.
    std::string describe(EasyTriggerPattern pattern, const AppLocalizations& texts, const DateLocaleNames& names,
                         const CivilDate& today) const;
    std::string appendFromSuffix(std::string text, const AppLocalizations& texts, const CivilDate& today) const;
};

}  // namespace ksv
