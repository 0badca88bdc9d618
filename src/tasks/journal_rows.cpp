/*
 * Turns dates into the journal's row texts and works out the range its date pickers offer. The
 * range label uses the day label when both ends are equal, and both fall back on the same short or
 * long date form. Nothing is kept between calls: today comes in as an argument or from the feed.
 */
#include "tasks/journal_rows.hpp"

#include <algorithm>
#include <cstdio>

#include "app/date_locale_names.hpp"
#include "app/widgets/date_picker.hpp"
#include "platform/texts.hpp"
#include "tasks/journal_feed.hpp"

namespace ksv {

std::string journalShortOrLongDate(CivilDate day, bool shortForm) {
    char buf[48];
    if (shortForm)
        std::snprintf(buf, sizeof buf, "%02d-%02d", day.month, day.day);
    else
        std::snprintf(buf, sizeof buf, "%lld-%02d-%02d", static_cast<long long>(day.year), day.month, day.day);
    return buf;
}

std::string journalDayLabel(CivilDate day, CivilDate today) {
    // Counted in whole days and tested before the year, so on 2025-01-01 the day 2024-12-31 gives
    // 1 and reads "Yesterday", not a long date.
    const std::int64_t daysAgo = today.toDays() - day.toDays();
    if (daysAgo == 0) return tr("Today", "今天", "今日", "Hoy");
    if (daysAgo == 1) return tr("Yesterday", "昨天", "昨日", "Ayer");
    if (daysAgo == -1) return tr("Tomorrow", "明天", "明日", "Mañana");
    return journalShortOrLongDate(day, day.year == today.year);
}

std::string journalRangeLabel(CivilDate start, CivilDate end, CivilDate today) {
    if (start == end) return journalDayLabel(start, today);
    const bool shortForm = start.year == today.year && end.year == today.year;
    const std::string separator = tr(" ~ ", "～", "～", " – ");
    return journalShortOrLongDate(start, shortForm) + separator + journalShortOrLongDate(end, shortForm);
}

std::string journalWeekdayName(CivilDate day, const DateLocaleNames& names) {
    // A weekday below 1 wraps to a huge unsigned index, so the one size check covers both ends.
    const auto i = static_cast<std::size_t>(day.weekday() - 1);
    return i < names.shortWeekdays.size() ? names.shortWeekdays[i] : std::string();
}

JournalDateBounds journalDateBounds(const JournalFeed* feed) {
    if (!feed || !feed->ready()) return {earliestPickableDate(), latestPickableDate()};
    const CivilDate today = feed->today();
    const CivilDate earliest = feed->earliestTaskDate().value_or(today);
    // Taking back() as the latest relies on the feed's dates being in ascending order.
    const CivilDate latest = feed->futureTaskDates().empty() ? today : feed->futureTaskDates().back();
    return {std::min(feed->anchor(), earliest), std::max(feed->anchor(), latest)};
}

}  // namespace ksv
