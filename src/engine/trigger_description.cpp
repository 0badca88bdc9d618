/*
 * Words a trigger rule as one line of text along two paths. describe looks at the shape of the
 * rule itself and writes English. describeAs has the rule read into a pattern state, lets a
 * DescriptionGrammar word that state in the language of the text set, and hands the phrase to
 * appendFromSuffix for the start date. outOfScope crosses from the second path to the first, so it
 * reads English in every language. The grammar is made anew for each call and the word tables are
 * constant, so no call influences a later one.
 */
#include "engine/trigger_description.hpp"

#include <array>
#include <memory>

#include "engine/trigger_patterns.hpp"
#include "model/task_date_time.hpp"
#include "model/trigger_validation.hpp"
#include "platform/plural_text.hpp"

namespace ksv {

namespace {

std::string joinTriggerEntries(const TextList& list) {
    std::string out;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i) out += ", ";
        out += list[i];
    }
    return out;
}

bool presentText(const std::optional<std::string>& s) { return s && !s->empty(); }

// A start that does not read as a date gives no suffix, because isAfterToday is false for it. With
// today 2024-05-10, "2024-05-11" gives " (from 2024-05-11)" and "2024-05-10" gives nothing. The
// start is shown as written here, while appendFromSuffix shows it formatted.
std::string englishFromSuffix(const std::optional<std::string>& from, const CivilDate& today) {
    if (presentText(from) && isAfterToday(*from, today)) return " (from " + *from + ")";
    return {};
}

// The words of one language, in the order of the grammar.
struct DescriptionWords {
    // The tables in wordsOf fill these members by position, so a new word must go into the same
    // place in all four tables.
    std::string_view fromStart, fromEnd, dayUnit, after, before, separator, lastSeparator, firstMonth, firstYear;
};

const DescriptionWords& wordsOf(Language l) {
    static const DescriptionWords zh{"正数", "倒数", "天", "之后", "之前", "、", "和", "的首月里", "的首年里"};
    static const DescriptionWords ja{"正の数", "倒数", "日", "後", "前", "、", "と", "最初の月の", "最初の年の"};
    static const DescriptionWords es{"en",      "último", "día", "después", "antes", ", ", " y ",
                                     "en el primer mes, ", "en el primer año, "};
    static const DescriptionWords en{"on",  "last", "day", "after", "before", ", ", " and ",
                                     "in the first month, ", "in the first year, "};
    switch (l) {
        case Language::zh: return zh;
        case Language::ja: return ja;
        case Language::es: return es;
        case Language::en: break;
    }
    return en;
}

// The singular exactly for 1, as a message's "=1" case; otherwise the locale's rule decides
// between its "one" and every other category, which all take the plural form.
bool singularFor(Language l, std::int64_t n) {
    return n == 1 || isPluralOne(l, n);
}

std::string num(std::int64_t n) { return std::to_string(n); }

constexpr std::array<std::string_view, 7> kEnglishWeekdayNames{"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                               "Friday", "Saturday", "Sunday"};
constexpr std::array<std::string_view, 12> kEnglishMonthNames{"January", "February", "March",     "April",
                                                              "May",     "June",     "July",      "August",
                                                              "September", "October", "November", "December"};

std::string nameAt(std::span<const std::string> names, std::size_t i, std::string_view fallback) {
    return i < names.size() ? names[i] : std::string(fallback);
}

// A grammar in one language over the date names; each method is one table of the description.
class DescriptionGrammar {
public:
    DescriptionGrammar(Language l, const TriggerDateNames& names) : l_(l), w_(wordsOf(l)), names_(names) {}

    // The singular drops the number: 1 gives "every day", 3 gives "every 3 days". Japanese keeps
    // it, so 1 gives "1日ごと". The longer patterns call this with 1 when their state amounts to
    // every single day.
    std::string daily(std::int64_t n) const {
        const bool one = singularFor(l_, n);
        switch (l_) {
            case Language::zh: return "每" + (one ? std::string() : " " + num(n) + " ") + "天";
            case Language::ja: return num(n) + "日ごと";
            case Language::es: return "cada " + (one ? std::string("día") : num(n) + " días");
            case Language::en: break;
        }
        return "every " + (one ? std::string("day") : num(n) + " days");
    }

    // The number of chosen days picks one of three wordings: all seven, some, or none. Days are
    // collected from Monday on, so the text lists them in week order whatever order the rule had.
    std::string weekly(const WeeklyPatternState& s) const {
        std::vector<std::string> chosen;
        for (std::size_t i = 0; i < 7; ++i)
            if (s.weekdays[i]) chosen.push_back(weekdayName(i));
        const std::int64_t n = s.interval;
        const bool one = singularFor(l_, n);
        const std::string zhWeeks = "每" + (one ? std::string("周") : " " + num(n) + " 周");
        const std::string esWeeks = one ? std::string("semana") : num(n) + " semanas";
        const std::string enWeeks = one ? std::string("week") : num(n) + " weeks";
        // Seven chosen days need no list: interval 1 reads as "every day" and interval 2 as "every
        // 2 weeks".
        if (chosen.size() == 7) {
            if (n <= 1) return daily(1);
            switch (l_) {
                case Language::zh: return zhWeeks;
                case Language::ja: return num(n) + "週間ごと";
                case Language::es: return "cada " + esWeeks;
                case Language::en: return "every " + enWeeks;
            }
        }
        if (!chosen.empty()) {
            const std::string list = joinWithLast(chosen, w_.separator, w_.lastSeparator);
            switch (l_) {
                case Language::zh: return zhWeeks + "的" + list;
                case Language::ja: return num(n) + "週間ごとの" + list;
                case Language::es: return "cada " + esWeeks + " los " + list;
                case Language::en: return "every " + enWeeks + " on " + list;
            }
        }
        switch (l_) {
            case Language::zh: return zhWeeks + "一次";
            case Language::ja: return one ? std::string("週に1回") : num(n) + "週間に1回";
            case Language::es: return "una vez cada " + esWeeks;
            case Language::en: break;
        }
        return "once every " + enWeeks;
    }

    // The interval has two meanings: 1 and up counts months, while 0 down to -11 names one month,
    // so 0 is January and -4 is May. asMonthly produces the negative form and triggerFromState
    // turns it back into a month token.
    std::string monthly(const MonthlyPatternState& s) const {
        const std::int64_t i = s.interval;
        const bool namedMonth = i >= -11 && i <= 0;
        const bool one = singularFor(l_, i);
        // Every day of a named month is just that month's name, so -4 gives "May". The named test
        // must come before the one for less than 2, which would turn it into "every day".
        if (s.mode == pattern_mode::everyDay) {
            if (namedMonth) return monthName(static_cast<std::size_t>(-i));
            if (i < 2) return daily(1);
            switch (l_) {
                case Language::zh: return "每" + (one ? std::string("个月") : " " + num(i) + " 个月");
                case Language::ja: return num(i) + "ヶ月ごと";
                case Language::es: return "cada " + (one ? std::string("mes") : num(i) + " meses");
                case Language::en: return "every " + (one ? std::string("month") : num(i) + " months");
            }
        }
        const std::string zhEvery = "每" + (one ? std::string() : " " + num(i) + " ") + "个月";
        const std::string esEvery = "cada " + (one ? std::string("mes") : num(i) + " meses");
        const std::string enEvery = "every " + (one ? std::string("month") : num(i) + " months");
        // asMonthly sets this mode only with interval 1, so the interval is a count here and not a
        // named month. dayIndex starts at 0: 14 gives "every month on day 15".
        if (s.mode == pattern_mode::fixedDate) {
            const std::string d = num(s.dayIndex + 1);
            switch (l_) {
                case Language::zh: return zhEvery + d + "号";
                case Language::ja: return num(i) + "ヶ月ごとの" + d + "日";
                case Language::es: return esEvery + " el día " + d;
                case Language::en: return enEvery + " on day " + d;
            }
        }
        if (namedMonth) {
            const std::string m = monthName(static_cast<std::size_t>(-i));
            const std::string t = ordinal(s.mode, s.ordinal, s.unit);
            switch (l_) {
                case Language::zh: return "每个" + m + "的" + t;
                case Language::ja: return m + "の" + t;
                case Language::es: return "cada " + m + " " + t;
                case Language::en: return "every " + m + " " + t;
            }
        }
        std::string t = ordinal(s.mode, s.ordinal, s.unit);
        // A period of several months has to say which month's end is counted: interval 2 with the
        // last day gives "every 2 months in the first month, last day". With interval 1 the
        // addition is left out.
        if (i > 1 && s.mode == pattern_mode::fromEnd) t = std::string(w_.firstMonth) + t;
        switch (l_) {
            case Language::zh: return zhEvery + t;
            case Language::ja: return num(i) + "ヶ月ごとの" + t;
            case Language::es: return esEvery + " " + t;
            case Language::en: break;
        }
        return enEvery + " " + t;
    }

    std::string yearly(const YearlyPatternState& s) const {
        const std::int64_t i = s.interval;
        const bool one = singularFor(l_, i);
        if (s.mode == pattern_mode::everyDay) {
            if (i < 2) return daily(1);
            switch (l_) {
                case Language::zh: return "每" + (one ? std::string("年") : " " + num(i) + " 年");
                case Language::ja: return num(i) + "年ごと";
                case Language::es: return "cada " + (one ? std::string("año") : num(i) + " años");
                case Language::en: return "every " + (one ? std::string("year") : num(i) + " years");
            }
        }
        std::string rest;
        if (s.mode == pattern_mode::fixedDate) {
            // Month and day are written from 1 and without padding: monthIndex 2 and dayIndex 4
            // give "3-5", in English "every year 3-5".
            rest = num(s.monthIndex + 1) + "-" + num(s.dayIndex + 1);
        } else {
            rest = ordinal(s.mode, s.ordinal, s.unit);
            // Interval 2 with 10 days counted from the end gives "every 2 years in the first year,
            // last 10 day".
            if (i > 1 && s.mode == pattern_mode::fromEnd) rest = std::string(w_.firstYear) + rest;
        }
        switch (l_) {
            case Language::zh: return "每" + (one ? std::string() : " " + num(i) + " ") + "年" + rest;
            case Language::ja: return num(i) + "年ごとの" + rest;
            case Language::es: return "cada " + (one ? std::string("año") : num(i) + " años") + " " + rest;
            case Language::en: break;
        }
        return "every " + (one ? std::string("year") : num(i) + " years") + " " + rest;
    }

    std::string whatIf(const WhatIfPatternState& s) const {
        const std::string& c = s.condition;
        // This relation ignores offset and unit and returns for each language, so the code below
        // handles the offset relations alone.
        if (s.relation == pattern_relation::when) {
            switch (l_) {
                case Language::zh: return "当 " + c + " 时";
                case Language::ja: return c + "の場合";
                case Language::es: return "cuando " + c;
                case Language::en: return "when " + c;
            }
        }
        // The offset is never pluralised: "3 day after exercise".
        const std::string r(s.relation == pattern_relation::after ? w_.after : w_.before);
        // A relation other than when and after has taken the word for before. Spanish shares the
        // English order, number first; Chinese and Japanese begin with the condition.
        const std::string n = num(s.offset), u = unitText(s.unit);
        switch (l_) {
            case Language::zh: return c + " " + r + "第 " + n + " " + u;
            case Language::ja: return c + "の" + r + n + u;
            case Language::es:
            case Language::en: break;
        }
        return n + " " + u + " " + r + " " + c;
    }

private:
    // The English name is looked up before nameAt checks the localised list, so i must be below 7
    // even when that list is complete. The same holds for monthName and 12.
    std::string weekdayName(std::size_t i) const { return nameAt(names_.fullWeekdays, i, kEnglishWeekdayNames[i]); }
    std::string monthName(std::size_t i) const { return nameAt(names_.fullMonths, i, kEnglishMonthNames[i]); }

    // Day units read as the language's day word, the program's short weekday tokens as the
    // locale's weekday names; any other token as written.
    std::string unitText(const std::string& unit) const {
        if (isDayUnit(unit)) return std::string(w_.dayUnit);
        if (const auto i = shortWeekdayIndex(unit)) return weekdayName(static_cast<std::size_t>(*i));
        return unit;
    }

    // "on day", "last 3 Friday": the numbers are not made ordinal words.
    std::string ordinal(int mode, std::int64_t n, const std::string& unit) const {
        // Modes other than fromStart take the word for counting from the end. monthly and yearly
        // deal with everyDay and fixedDate before they call this.
        const std::string p(mode == pattern_mode::fromStart ? w_.fromStart : w_.fromEnd);
        const bool one = singularFor(l_, n);
        const bool dayUnit = isDayUnit(unit);
        const std::string u = unitText(unit);
        switch (l_) {
            case Language::zh:
                if (dayUnit) return p + "第 " + num(n) + " 天";
                return p + (one ? std::string("第 1 个") : "第 " + num(n) + " 个") + u;
            case Language::ja: return p + num(n) + (dayUnit ? std::string("番目の日") : "番目の" + u);
            case Language::es:
            case Language::en: break;
        }
        // A count of 1 is left out: "day" from the start gives "on day", while 3 from the end
        // gives "last 3 day".
        return p + (one ? std::string(" ") : " " + num(n) + " ") + u;
    }

    Language l_;
    const DescriptionWords& w_;
    // These are spans, not copies of the names, so the caller's lists must outlive the grammar.
    // describeAs keeps to this by using its grammar only during the call.
    TriggerDateNames names_;
};

}  // namespace

bool isAfterToday(std::string_view text, const CivilDate& today) {
    const auto d = parseDateValue(text);
    return d && isDateAfter(*d, today);
}

std::string joinWithLast(std::span<const std::string> names, std::string_view separator,
                         std::string_view lastSeparator) {
    if (names.empty()) return {};
    std::string out = names.front();
    for (std::size_t i = 1; i < names.size(); ++i) {
        // The last separator stands before the final name, so two names never use the plain one:
        // "Monday and Friday".
        out += i + 1 == names.size() ? lastSeparator : separator;
        out += names[i];
    }
    return out;
}

std::string describe(const TriggerModel& trigger, const CivilDate& today) {
    if (const auto* d = std::get_if<DateRP>(&trigger)) {
        std::string out;
        // When both lists are set, every wins. With neither, the start suffix is all that can
        // remain.
        if (d->every)
            out = "every " + joinTriggerEntries(*d->every);
        else if (d->on)
            out = "on next " + joinTriggerEntries(*d->on);
        return out + englishFromSuffix(d->from, today);
    }
    if (const auto* a = std::get_if<AdvancedRP>(&trigger)) {
        // Absent and empty lists both become "" and drop out of the text. The start test below
        // does tell them apart: a list that is present but empty does not count as missing there,
        // so such a rule shows its start only when it lies ahead.
        const std::string on = a->on ? joinTriggerEntries(*a->on) : std::string();
        const std::string last = a->last ? joinTriggerEntries(*a->last) : std::string();
        std::string out = "every " + a->every;
        // For every "month", on "day" and last "fri" the text is "every month on day and last
        // fri"; with last alone it is "every month last fri".
        if (!on.empty()) out += " on " + on;
        if (!on.empty() && !last.empty()) out += " and last " + last;
        if (on.empty() && !last.empty()) out += " last " + last;
        // A rule with neither list counts its period from the start, so the start is always said.
        if (presentText(a->from) && ((!a->on && !a->last) || isAfterToday(*a->from, today)))
            out = "from " + *a->from + " " + out;
        return out;
    }
    if (const auto* p = std::get_if<DependP>(&trigger)) {
        // A non-empty before decides first, then a non-empty after. With neither, an ifValue of
        // "run" reads "when run".
        std::string out;
        if (presentText(p->before))
            out = *p->before + " before " + p->ifValue;
        else if (presentText(p->after))
            out = *p->after + " after " + p->ifValue;
        else
            out = "when " + p->ifValue;
        return out + englishFromSuffix(p->from, today);
    }
    // The other three alternatives have returned by now. std::get throws on a type it does not
    // hold, so an alternative added to TriggerModel needs its own branch above.
    const auto& c = std::get<DynCheckP>(trigger);
    std::string out = "ask " + c.ask.about;
    if (!c.ask.lastValue.empty()) out += " (" + c.ask.lastValue + ")";
    return out + englishFromSuffix(c.from, today);
}

std::string describeAs(const TriggerModel& trigger, EasyTriggerPattern pattern, const AppLocalizations& texts,
                       const TriggerDateNames& names, const CivilDate& today) {
    const DescriptionGrammar g(texts.language(), names);
    std::string phrase;
    switch (pattern) {
        case EasyTriggerPattern::daily: phrase = g.daily(asDaily(trigger).interval); break;
        case EasyTriggerPattern::weekly: phrase = g.weekly(asWeekly(trigger)); break;
        case EasyTriggerPattern::monthly: phrase = g.monthly(asMonthly(trigger)); break;
        case EasyTriggerPattern::yearly: phrase = g.yearly(asYearly(trigger)); break;
        case EasyTriggerPattern::whatIf: phrase = g.whatIf(asWhatIf(trigger)); break;
        // Returns before appendFromSuffix because describe adds its own suffix; going on would
        // show the start twice.
        case EasyTriggerPattern::outOfScope: return describe(trigger, today);
    }
    return appendFromSuffix(trigger, std::move(phrase), texts, today);
}

std::string appendFromSuffix(const TriggerModel& trigger, std::string text, const AppLocalizations& texts,
                             const CivilDate& today) {
    const auto& from = fromOf(trigger);
    if (!presentText(from)) return text;
    const auto* advanced = std::get_if<AdvancedRP>(&trigger);
    // Both lists must be absent, not merely empty. With today 2024-05-10, a start of 2024-05-01 is
    // shown for "3day" without lists, but left out for a rule with an on list.
    const bool open = advanced && !advanced->on && !advanced->last;
    const auto d = parseDateValue(*from);
    if (!open && !(d && isDateAfter(*d, today))) return text;
    // A start that does not read as a date gets this far only for an open rule, and then appears
    // as written.
    const std::string shown = d ? formatDate(*d) : *from;
    switch (texts.language()) {
        case Language::zh: return text + "（从 " + shown + " 开始）";
        case Language::ja: return text + "（" + shown + "から）";
        case Language::es: return text + " (desde " + shown + ")";
        case Language::en: break;
    }
    return text + " (from " + shown + ")";
}

}  // namespace ksv
