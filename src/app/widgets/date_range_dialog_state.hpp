// The date-range dialog's state, free of any display: the selectable bounds, the chosen start
// and end, the quick ranges and the bounds each date row hands to the date picker.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "app/widgets/date_picker.hpp"
#include "model/civil_date.hpp"

namespace ksv {

struct DateRange {
    CivilDate start;
    CivilDate end;
    friend bool operator==(const DateRange&, const DateRange&) = default;
};

enum class QuickRange { thisWeek, last7Days, thisMonth, last30Days };
inline constexpr std::array<QuickRange, 4> kQuickRanges = {QuickRange::thisWeek, QuickRange::last7Days,
                                                          QuickRange::thisMonth, QuickRange::last30Days};
// "This Week", "Last 7 Days", "This Month", "Last 30 Days" in the current language.
std::string quickRangeLabel(QuickRange range);

// The quick range ending on `last`: its start never lies before `first`.
DateRange quickRangeOf(QuickRange range, CivilDate first, CivilDate last);

class DateRangeDialogState {
public:
    // Start and end are the initial range's, else both the last date.
    DateRangeDialogState(CivilDate first, CivilDate last, std::optional<DateRange> initial = std::nullopt);

    CivilDate first() const { return first_; }
    CivilDate last() const { return last_; }
    CivilDate start() const { return start_; }
    CivilDate end() const { return end_; }
    DateRange range() const { return {start_, end_}; }

    // The start row picks between the dialog's first date and the current end; the end row
    // between the current start and the dialog's last date.
    DatePickRequest startPick() const { return {start_, first_, end_}; }
    DatePickRequest endPick() const { return {end_, start_, last_}; }
    void setStart(CivilDate d) { start_ = d; }
    void setEnd(CivilDate d) { end_ = d; }
    void applyQuickRange(QuickRange range);

private:
    CivilDate first_;
    CivilDate last_;
    CivilDate start_;
    CivilDate end_;
};

}  // namespace ksv
