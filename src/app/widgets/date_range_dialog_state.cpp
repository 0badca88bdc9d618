/*
 * Works out the quick ranges and applies them to the dialog's state. Each range is counted back
 * from the last date, and its start is raised to the first date if it fell before that.
 */
#include "app/widgets/date_range_dialog_state.hpp"

#include "platform/texts.hpp"

namespace ksv {

std::string quickRangeLabel(QuickRange range) {
    switch (range) {
        case QuickRange::thisWeek: return tr("This Week", "本周", "今週", "Esta semana");
        case QuickRange::last7Days: return tr("Last 7 Days", "最近 7 天", "過去 7 日間", "Últimos 7 días");
        case QuickRange::thisMonth: return tr("This Month", "本月", "今月", "Este mes");
        case QuickRange::last30Days: return tr("Last 30 Days", "最近 30 天", "過去 30 日間", "Últimos 30 días");
    }
    return {};
}

DateRange quickRangeOf(QuickRange range, CivilDate first, CivilDate last) {
    CivilDate start = last;
    switch (range) {
        // A weekday() of 3 steps back two days, and a weekday() of 1 leaves the start on the last
        // date.
        case QuickRange::thisWeek: start = last.plusDays(-(last.weekday() - 1)); break;
        // Both ends count as days of the range: seven days ending on the 10th begin on the 4th, so
        // the step is 6. The thirty-day range steps back 29 for the same reason.
        case QuickRange::last7Days: start = last.plusDays(-6); break;
        case QuickRange::thisMonth: start = CivilDate{last.year, last.month, 1}; break;
        case QuickRange::last30Days: start = last.plusDays(-29); break;
    }
    if (start < first) start = first;
    return {start, last};
}

DateRangeDialogState::DateRangeDialogState(CivilDate first, CivilDate last, std::optional<DateRange> initial)
    : first_(first), last_(last), start_(initial ? initial->start : last), end_(initial ? initial->end : last) {}

void DateRangeDialogState::applyQuickRange(QuickRange range) {
    const DateRange r = quickRangeOf(range, first_, last_);
    start_ = r.start;
    end_ = r.end;
}

}  // namespace ksv
