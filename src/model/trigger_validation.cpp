/*
 * Checks the text values of a trigger rule and turns some of them into dates, periods and
 * positions. validate picks one checker by the rule's kind, and the checker appends its messages
 * to a list instead of stopping at the first problem, so one rule can yield several.
 * validateForEditing runs the same checks and adds a hint for the editor. The checkers rest on
 * small word tests built from name tables, regular expressions and the number reader dayParts. The
 * parsing functions stand apart from these tests and accept slightly different texts: parsePeriod
 * reads a bare "W", which isPeriodValue refuses.
 */
#include "model/trigger_validation.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

#include "platform/regex.hpp"
#include "platform/text_reading.hpp"

namespace ksv {

namespace {

// Positions count: shortWeekdayIndex returns them and shortWeekdayToken reads by them, so Monday
// must stay at 0. "Tues" and "Thur" have four letters, so "Tue" is not found. The patterns for
// counted weekdays spell the names again and must change together with these tables.
constexpr std::array<std::string_view, 7> kShortWeekdays{"Mon", "Tues", "Wed", "Thur", "Fri", "Sat", "Sun"};
constexpr std::array<std::string_view, 7> kWeekdays{"Monday", "Tuesday", "Wednesday", "Thursday",
                                                    "Friday", "Saturday", "Sunday"};
constexpr std::array<std::string_view, 12> kShortMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<std::string_view, 12> kMonths{"January", "February", "March",     "April",   "May",      "June",
                                                   "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<std::string_view, 24> kSolarTerms{"立春", "雨水", "惊蛰", "春分", "清明", "谷雨", "立夏", "小满",
                                                       "芒种", "夏至", "小暑", "大暑", "立秋", "处暑", "白露", "秋分",
                                                       "寒露", "霜降", "立冬", "小雪", "大雪", "冬至", "小寒", "大寒"};
// A new dynamic check has to be listed here, or checkDynCheckP refuses the rules that ask for it.
constexpr std::array<std::string_view, 1> kDynamicCheckNames{"github_release"};

template <std::size_t N>
bool isIn(const std::array<std::string_view, N>& set, std::string_view v) {
    return std::find(set.begin(), set.end(), v) != set.end();
}

std::string inQuotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

// The count is required, and group 2 holds the unit without its plural "s": "2Years" gives "2" and
// "Year". A count of 0 still fits here; isPeriodValue rules it out.
const Regex& periodPattern() {
    static const Regex re("^([0-9]+)(month|year|d|day|w|week)s?$", Regex::Options{.asciiCaseless = true});
    return re;
}

bool isCountedShortWeekday(std::string_view v) {
    static const Regex re("^([0-9]+)?(Mon|Tues|Wed|Thur|Fri|Sat|Sun)$");
    return re.matchesWhole(v);
}

bool isCountedWeekday(std::string_view v) {
    static const Regex re("^([0-9]+)?(Monday|Tuesday|Wednesday|Thursday|Friday|Saturday|Sunday)$");
    return re.matchesWhole(v);
}

// Looks at the unit alone, not at whether the period is valid. "year" needs its own test because
// periodPattern demands digits; "3Years" gets through the pattern with the unit "Year".
bool isYearlyPeriod(std::string_view v) {
    if (asciiLower(v) == "year") return true;
    const auto m = periodPattern().matchWhole(v);
    return m && asciiLower(*m->group(2)) == "year";
}

struct DayParts {
    std::optional<std::int64_t> year;
    std::optional<std::int64_t> month;
    std::int64_t day = 0;
};

bool inRange(const std::optional<std::int64_t>& v, std::int64_t low, std::int64_t high) {
    return v && *v >= low && *v <= high;
}

// Days are not compared with the month's length here: "02-30" names a day of a yearly rule.
std::optional<DayParts> dayParts(std::string_view v, bool allowYear) {
    const auto parts = splitAtAny(v, "-");
    // Three parts are read only with allowYear: "2026-03-05" then gives year 2026, month 3 and day
    // 5. Parts that are unreadable or out of range fall through to the later readings and end as
    // nullopt.
    if (allowYear && parts.size() == 3) {
        const auto y = parseInteger(parts[0]), m = parseInteger(parts[1]), d = parseInteger(parts[2]);
        if (inRange(y, 1000, 9999) && inRange(m, 1, 12) && inRange(d, 1, 31)) return DayParts{y, m, *d};
    }
    if (parts.size() == 2) {
        const auto m = parseInteger(parts[0]), d = parseInteger(parts[1]);
        if (inRange(m, 1, 12) && inRange(d, 1, 31)) return DayParts{std::nullopt, m, *d};
    }
    const auto d = parseInteger(v);
    if (inRange(d, 1, 31)) return DayParts{std::nullopt, std::nullopt, *d};
    return std::nullopt;
}

bool isMonthDay(std::string_view v) {
    const auto p = dayParts(v, false);
    return p && p->month;
}

bool isEmpty(const std::optional<std::string>& s) { return !s || s->empty(); }
bool isEmpty(const std::optional<TextList>& l) { return !l || l->empty(); }

void checkDateRP(const DateRP& t, std::vector<std::string>& out) {
    if (!t.every && !t.on) out.push_back("either \"every\" or \"on\" must be specified");
    if (t.every && t.on) out.push_back("\"every\" and \"on\" cannot both be specified");
    // An empty entry is reported once, and the entries are then not checked one by one.
    bool emptyReported = false;
    // The flag outlives one call, so an empty entry in "every" also stops the entry checks of
    // "on"; "on" is still searched for empty entries of its own.
    const auto checkList = [&](const TextList& list, std::string_view label) {
        if (hasEmptyEntry(list)) {
            out.push_back(inQuotes(label) + " must not contain empty strings");
            emptyReported = true;
        }
        if (emptyReported) return;
        for (const auto& entry : list)
            if (!isDateValue(entry)) out.push_back(inQuotes(entry) + " is not a valid date value");
    };
    if (t.every) checkList(*t.every, "every");
    if (t.on) checkList(*t.on, "on");
}

// Stops at the first bad entry because the message names the list and not the entry, so further
// ones would repeat the same text. extraAccepted lets a caller admit words beyond weekdays and day
// words. A missing list is fine, an empty one is reported.
template <typename Extra>
void checkDayList(const std::optional<TextList>& list, std::string_view label, Extra&& extraAccepted,
                  std::vector<std::string>& out) {
    if (!list) return;
    if (list->empty()) {
        out.push_back(inQuotes(label) + " must not be an empty list");
        return;
    }
    if (hasEmptyEntry(*list)) {
        out.push_back(inQuotes(label) + " must not contain empty strings");
        return;
    }
    for (const auto& entry : *list) {
        if (isShortWeekday(entry) || isDayWord(entry) || isCountedShortWeekday(entry) || isCountedWeekday(entry) ||
            extraAccepted(entry))
            continue;
        out.push_back(inQuotes(label) + " must be a valid day value");
        return;
    }
}

void checkAdvancedRP(const AdvancedRP& t, std::vector<std::string>& out) {
    if (t.from) {
        if (t.from->empty())
            out.push_back("\"from\" must not be an empty string");
        else if (!parseDateValue(*t.from))
            out.push_back("\"from\" must be a valid date");
    }
    if (!isPeriodValue(t.every)) out.push_back("\"every\" must be a valid period value");
    // A month with a day fits a yearly rule alone: "3-15" in "on" passes with "1year" and is
    // reported with "2week". The unit is read even if the period was refused above, so "0year"
    // does not bring a second message about "on".
    const bool yearly = isYearlyPeriod(t.every);
    checkDayList(
        t.on, "on", [&](std::string_view v) { return v == "daily" || (yearly && isMonthDay(v)); }, out);
    checkDayList(
        t.last, "last", [](std::string_view) { return false; }, out);
}

void checkShift(const std::optional<std::string>& v, std::string_view label, std::vector<std::string>& out) {
    if (!v) return;
    if (v->empty())
        out.push_back(inQuotes(label) + " must not be an empty string");
    else if (!isTimeDayValue(*v))
        out.push_back(inQuotes(label) + " must be a valid time/day value");
}

void checkDependP(const DependP& t, std::vector<std::string>& out) {
    if (t.ifValue.empty()) out.push_back("\"if\" must not be an empty string");
    checkShift(t.after, "after", out);
    checkShift(t.before, "before", out);
}

void checkDynCheckP(const DynCheckP& t, std::vector<std::string>& out) {
    if (t.ask.about.empty())
        out.push_back("\"about\" must not be an empty string");
    else if (!isIn(kDynamicCheckNames, t.ask.about))
        out.push_back("\"about\" must be a valid dynamic check name");
}

}  // namespace

bool isDayWord(std::string_view v) {
    static const Regex re("^([0-9]+)?(d|day)$", Regex::Options{.asciiCaseless = true});
    return re.matchesWhole(v);
}

bool isShortWeekday(std::string_view v) { return isIn(kShortWeekdays, v); }

bool isTimeDayValue(std::string_view v) { return isShortWeekday(v) || isDayWord(v) || isCountedShortWeekday(v); }

// Words without a count are limited to month names and lower-case "month" and "year"; other units
// need one, so "week" is refused and "1week" accepted.
bool isPeriodValue(std::string_view v) {
    if (isIn(kMonths, v) || isIn(kShortMonths, v) || v == "month" || v == "year") return true;
    const auto m = periodPattern().matchWhole(v);
    if (!m) return false;
    // A count beyond 64 bits is refused like any text that does not read.
    const auto count = parseInteger(*m->group(1));
    return count && *count > 0;
}

bool isLunarDate(std::string_view v) {
    // Blanks are dropped first, so "农历 8-15 闰" reads like "农历8-15闰": the prefix and the leap mark
    // come off and "8-15" goes to dayParts.
    std::string s;
    for (char c : v)
        if (c != ' ') s += c;
    static constexpr std::string_view kLunar = "农历", kLeap = "闰";
    if (!s.starts_with(kLunar)) return false;
    std::string_view rest = std::string_view(s).substr(kLunar.size());
    if (rest.ends_with(kLeap)) rest.remove_suffix(kLeap.size());
    return dayParts(rest, false).has_value();
}

bool isDateValue(std::string_view v) {
    return v == "day" || isShortWeekday(v) || isIn(kWeekdays, v) || isIn(kShortMonths, v) || isIn(kMonths, v) ||
           isIn(kSolarTerms, v) || dayParts(v, true).has_value() || isLunarDate(v);
}

std::vector<std::string> validate(const TriggerModel& trigger) {
    std::vector<std::string> out;
    std::visit(
        [&](const auto& t) {
            using T = std::remove_cvref_t<decltype(t)>;
            if constexpr (std::is_same_v<T, DateRP>)
                checkDateRP(t, out);
            else if constexpr (std::is_same_v<T, AdvancedRP>)
                checkAdvancedRP(t, out);
            else if constexpr (std::is_same_v<T, DependP>)
                checkDependP(t, out);
            else
                checkDynCheckP(t, out);
        },
        trigger);
    return out;
}

std::vector<std::string> validateForEditing(const TriggerModel& trigger) {
    auto out = validate(trigger);
    if (const auto* t = std::get_if<AdvancedRP>(&trigger)) {
        // A week with no fixed day has nothing to count from: "1week" with "from", "on" and "last"
        // all missing or empty brings the extra message, and filling one of the three removes it.
        // parsePeriod also reads "W", so the hint can follow the message that refuses that text.
        const auto period = parsePeriod(t->every);
        if (isEmpty(t->from) && period && period->unit == PeriodAttr::week && isEmpty(t->on) && isEmpty(t->last))
            out.push_back("weekly trigger needs a weekday or a start date");
    }
    return out;
}

// Without digits the count is 1, so "W" is one week. Zero passes ("0d" gives count 0), so a caller
// that needs a positive count must test for it.
std::optional<Period> parsePeriod(std::string_view text) {
    static const Regex re("^([0-9]+)?([a-zA-Z]+)$");
    if (const auto m = re.matchWhole(text)) {
        std::int64_t count = 1;
        if (const auto digits = m->group(1)) {
            const auto n = parseInteger(*digits);
            if (!n) return std::nullopt;
            count = *n;
        }
        const std::string unit = asciiLower(*m->group(2));
        if (unit == "d" || unit == "day" || unit == "days") return Period{count, PeriodAttr::day};
        if (unit == "w" || unit == "week" || unit == "weeks") return Period{count, PeriodAttr::week};
        if (unit == "m" || unit == "month" || unit == "months") return Period{count, PeriodAttr::month};
        if (unit == "y" || unit == "year" || unit == "years") return Period{count, PeriodAttr::year};
    }
    // Month names fit the pattern as an unknown unit and arrive here. "2Jan" does too, but it
    // equals no name and yields nullopt.
    if (isIn(kShortMonths, text) || isIn(kMonths, text)) return Period{1, PeriodAttr::month};
    return std::nullopt;
}

std::optional<CivilDate> parseDateValue(std::string_view text) {
    const auto parts = splitAtAny(text, "-");
    if (parts.size() > 3) return std::nullopt;
    const auto year = parseInteger(parts[0]);
    if (!inRange(year, 1000, 9999)) return std::nullopt;
    CivilDate d{*year, 1, 1};
    if (parts.size() >= 2) {
        const auto month = parseInteger(parts[1]);
        if (!inRange(month, 1, 12)) return std::nullopt;
        d.month = static_cast<int>(*month);
    }
    if (parts.size() == 3) {
        // February always takes a 29th and the date is counted on from the 1st, so 29 February
        // of a common year is 1 March: shared plan files written that way keep their meaning.
        static constexpr int kDateValueMonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const auto day = parseInteger(parts[2]);
        // The month was checked above, so the index stays within 0 to 11. "2026-04-31" is refused,
        // while "2026-02-29" passes and becomes 1 February plus 28 days, which is 1 March 2026.
        if (!inRange(day, 1, kDateValueMonthDays[d.month - 1])) return std::nullopt;
        return d.plusDays(*day - 1);
    }
    return d;
}

std::string formatYearMonth(const CivilDate& date) {
    char out[32];
    std::snprintf(out, sizeof out, "%lld-%02d", static_cast<long long>(date.year), date.month);
    return out;
}

std::string formatYear(const CivilDate& date) { return std::to_string(date.year); }

bool isDateAfter(const CivilDate& a, const CivilDate& b) {
    if (a.year != b.year) return a.year > b.year;
    if (a.month != b.month) return a.month > b.month;
    return a.day > b.day;
}

std::optional<EveryDate> parseEveryDate(std::string_view v) {
    // Passing false keeps a year out: "2026-3-15" gives none. The casts below lose nothing, since
    // dayParts bounds the month to 12 and the day to 31.
    const auto parts = dayParts(v, false);
    if (!parts) return std::nullopt;
    EveryDate out;
    if (parts->month) out.month = static_cast<int>(*parts->month);
    out.day = static_cast<int>(parts->day);
    return out;
}

namespace {
template <std::size_t N>
std::optional<int> triggerNameIndexIn(const std::array<std::string_view, N>& names, std::string_view v) {
    const auto it = std::find(names.begin(), names.end(), v);
    if (it == names.end()) return std::nullopt;
    return static_cast<int>(it - names.begin());
}
}  // namespace

std::optional<int> shortWeekdayIndex(std::string_view v) { return triggerNameIndexIn(kShortWeekdays, v); }
std::optional<int> fullWeekdayIndex(std::string_view v) { return triggerNameIndexIn(kWeekdays, v); }
std::optional<int> monthNameIndex(std::string_view v) {
    // "May" stands in both tables, at 4 in each, so the order of the two searches does not matter.
    if (const auto i = triggerNameIndexIn(kShortMonths, v)) return i;
    return triggerNameIndexIn(kMonths, v);
}
// at() throws std::out_of_range for a bad index; a negative one turns into a huge unsigned value
// and is caught too. The view points to a string literal, so it stays valid.
std::string_view shortWeekdayToken(int index) { return kShortWeekdays.at(static_cast<std::size_t>(index)); }
std::string_view shortMonthToken(int index) { return kShortMonths.at(static_cast<std::size_t>(index)); }

bool containsContentPlaceholder(std::string_view format) {
    // Searches inside the text, so words around the placeholder do not matter: "Read {{content}}
    // now" matches, "{{ contents }}" does not.
    static const Regex re(R"(\{\{\s*content\s*\}\})");
    return re.search(format).has_value();
}

}  // namespace ksv
