// The change log page of one progress account (route "progressLogs"): the net change of a
// period, the balance, total and daily charts over it, and every log entry. The period rules
// are here, apart from the page, so that they read without a display.
#pragma once

#include <optional>

#include "app/widgets/date_range_dialog_state.hpp"
#include "model/civil_date.hpp"

namespace ksv {

// Until the user picks a period: the last seven days up to today, but not before the first day
// of the account's history.
DateRange defaultChangeLogRange(const CivilDate& today, const std::optional<CivilDate>& earliestDate);
// The first day the period dialog offers: the history's first day, or 1 January 2020 without one.
CivilDate changeLogFirstDate(const std::optional<CivilDate>& earliestDate);

}  // namespace ksv
