// What the trigger section needs of the form that holds the trigger list: the list, the match
// rule and the three list operations. The plan page hands its PlanEditController through
// triggerListPortOf; another form (the package plan form) can give its own.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "app/date_locale_names.hpp"
#include "model/civil_date.hpp"
#include "model/enums.hpp"
#include "model/trigger_model.hpp"

namespace ksv {

class PlanEditController;

struct TriggerListPort {
    std::function<std::vector<TriggerModel>()> triggers;
    std::function<std::string()> match;  // "any" or "all"
    std::function<void(TriggerModel)> add;
    std::function<void(std::size_t, TriggerModel)> replace;
    std::function<void(std::size_t)> remove;
    std::function<void(std::string)> setMatch;
};

TriggerListPort triggerListPortOf(PlanEditController& form);

// The name of an easy pattern in the current language, as the add menu shows it.
std::string easyTriggerPatternLabel(EasyTriggerPattern pattern);

// A trigger tile's two texts: the easy pattern's name (untranslated) or the pattern text, and the
// description in the current language (the English summary without an easy pattern).
struct TriggerTileView {
    std::string title;
    std::string description;
    friend bool operator==(const TriggerTileView&, const TriggerTileView&) = default;
};
TriggerTileView triggerTileView(const TriggerModel& trigger, const DateLocaleNames& names, const CivilDate& today);

// The match chips are shown from two triggers on.
inline bool showsMatchChoice(std::size_t triggerCount) { return triggerCount >= 2; }

}  // namespace ksv
