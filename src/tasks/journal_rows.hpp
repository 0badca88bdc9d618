// What the journal's rows say, free of any display: the day header ("Today", "Yesterday",
// "Tomorrow", else the date, with the year only outside the current one), the header of a run of
// empty days with each language's separator, the short weekday beside a day header, and the
// bounds the date pickers of the journal offer.
#pragma once

#include <string>

#include "model/civil_date.hpp"

namespace ksv {

class JournalFeed;
struct DateLocaleNames;

// "03-07" in today's year, "2025-03-07" in any other.
std::string journalShortOrLongDate(CivilDate day, bool shortForm);
// "Today", "Yesterday", "Tomorrow" (current language), else the date as above.
std::string journalDayLabel(CivilDate day, CivilDate today);
// One day: its day label; else "03-01 ~ 03-05" (both short when both lie in today's year, else
// both long), the separator "~" in English, "–" in Spanish and "～" in Chinese and Japanese.
std::string journalRangeLabel(CivilDate start, CivilDate end, CivilDate today);
// The short weekday name of the day ("Mon"), or "" when the names have none for it.
std::string journalWeekdayName(CivilDate day, const DateLocaleNames& names);

struct JournalDateBounds {
    CivilDate first;
    CivilDate last;
    friend bool operator==(const JournalDateBounds&, const JournalDateBounds&) = default;
};
// From the earlier of the anchor and the earliest task date (today when none) to the later of
// the anchor and the last date with tasks from today on (today when none); 2020-01-01 to
// 2050-01-01 without a loaded feed.
JournalDateBounds journalDateBounds(const JournalFeed* feed);

}  // namespace ksv
