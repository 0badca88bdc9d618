/*
 * Turns the time expressions of plans into date-times on a given calendar date. resolveTimeExpr
 * tries the forms in a fixed order: "once", a clock time, a shifted table word, then a plain table
 * word; resolveAboutTime strips its prefix and joins the same path. A table word leads to a text
 * that is itself read as a clock time, and atWall turns the resulting wall time into a DateTime.
 * parseAtOrder stands apart: it splits text and resolves no time.
 */
#include "model/time_expression.hpp"

#include <cmath>

#include "model/unset_date.hpp"
#include "model/zone_time.hpp"
#include "platform/errors.hpp"
#include "platform/text_reading.hpp"

namespace ksv {

namespace {

// The zone to read wall times in; none for the local zone.
std::optional<ZoneTime> zoneNamed(std::string_view zone) {
    if (zone.empty()) return std::nullopt;
    return ZoneTime::named(zone);
}

// A wall time on the date in the zone; none when it lies beyond DateTime's range.
std::optional<DateTime> atWall(const CivilDate& date, int hour, int minute, int second,
                               const std::optional<ZoneTime>& zone) {
    // Only the conversion is guarded here. Callers look up the zone before calling, so the error
    // for an unknown zone still passes through to them.
    try {
        const CivilDateTime wall{date, hour, minute, second, 0};
        return zone ? zone->toInstant(wall) : ZoneTime::local().toInstant(wall).toLocal();
    } catch (const ArgumentError&) {
        return std::nullopt;
    }
}

// The pointer leads into the table, so it is valid only while the table lives unchanged. A missing
// word and a value that is not text both give null.
const std::string* tableText(const DayTable& table, std::string_view word) {
    if (!table.is_object()) return nullptr;
    const auto it = table.find(word);
    if (it == table.end() || !it->is_string()) return nullptr;
    return &it->get_ref<const std::string&>();
}

}  // namespace

DateTime nowInTimezone(std::string_view zone) {
    if (zone.empty()) return DateTime::now();
    ZoneTime::named(zone);  // an unknown zone fails here, as every zoned result would
    return DateTime::now().toUtc();
}

std::optional<CivilDateTime> parseTimeOfDayCarrying(std::optional<std::string_view> text) {
    if (!text) return std::nullopt;
    const auto parts = splitAtAny(*text, ":");
    if (parts.size() < 2) return std::nullopt;
    const auto hour = parseInteger(parts[0]);
    const auto minute = parseInteger(parts[1]);
    if (!hour || !minute) return std::nullopt;
    const std::int64_t second = parts.size() >= 3 ? parseInteger(parts[2]).value_or(0) : 0;
    // Wide arithmetic: any 64-bit parts must give none when they leave the calendar, not wrap.
    const __int128 seconds = static_cast<__int128>(*hour) * 3600 + static_cast<__int128>(*minute) * 60 + second;
    // Adding the seconds to the start of the reference day does the carrying: "25:75" is 90000 +
    // 4500 = 94500 seconds, one day and 8100 seconds, so it reads as 02:15 on 2 January.
    const __int128 wall = static_cast<__int128>(CivilDate{0, 1, 1}.toDays()) * kMicrosPerDay + seconds * kMicrosPerSecond;
    // This must come before the narrowing cast, which could otherwise change the value.
    if (wall > DateTime::kMaxMicros || wall < -DateTime::kMaxMicros) return std::nullopt;
    return CivilDateTime::fromWallMicros(static_cast<std::int64_t>(wall));
}

std::optional<CivilDateTime> parseClockStrict(std::string_view text) {
    const auto parts = splitAtAny(text, ":");
    if (parts.size() != 2 && parts.size() != 3) return std::nullopt;
    const auto hour = parseInteger(parts[0]);
    const auto minute = parseInteger(parts[1]);
    // A missing third part counts 0, but an unreadable one rejects the text: "7:30:x" is none here
    // and 07:30 in parseTimeOfDayCarrying.
    const auto second = parts.size() == 3 ? parseInteger(parts[2]) : std::optional<std::int64_t>(0);
    if (!hour || !minute || !second) return std::nullopt;
    if (*hour < 0 || *hour > 23 || *minute < 0 || *minute > 59 || *second < 0 || *second > 59) return std::nullopt;
    return CivilDateTime{{0, 1, 1}, static_cast<int>(*hour), static_cast<int>(*minute), static_cast<int>(*second), 0};
}

std::optional<DateTime> resolveClockOnDate(const CivilDate& date, std::string_view text, std::string_view zone) {
    const auto t = parseTimeOfDayCarrying(text);
    if (!t) return std::nullopt;
    // Only the clock fields of t are passed on, so "25:00" on 5 March gives 01:00 on 5 March, not
    // 6 March.
    return atWall(date, t->hour, t->minute, t->second, zoneNamed(zone));
}

std::optional<DateTime> resolveTimeExpr(const CivilDate& date, std::optional<std::string_view> expression,
                                        const DayTable* table, std::string_view zone) {
    if (!expression) return std::nullopt;
    if (*expression == "once") {
        if (zone.empty()) return unsetDate();
        const ZoneTime z = ZoneTime::named(zone);
        const CivilDateTime now = z.toCivil(DateTime::now());
        // The clock comes from the zone's present moment but the date from the caller: at 14:35:50
        // in the zone, with 10 May given, the result is 14:35:00 on 10 May.
        return atWall(date, now.hour, now.minute, 0, z);
    }
    // Clock times need no table, so they are tried before the null check. A plain word has no
    // colon and falls through to the table forms.
    if (auto t = resolveClockOnDate(date, *expression, zone)) return t;
    if (!table) return std::nullopt;
    // A sign anywhere decides for the shifted form, so a table word that contains "+" or "-"
    // itself is not looked up whole.
    if (expression->find_first_of("+-") != std::string_view::npos)
        return resolveWordOffset(*expression, date, *table, zone);
    if (const std::string* value = tableText(*table, *expression)) return resolveClockOnDate(date, *value, zone);
    return std::nullopt;
}

std::optional<DateTime> resolveWordOffset(std::string_view expression, const CivilDate& date, const DayTable& table,
                                          std::string_view zone) {
    const auto parts = splitAtAny(expression, "+-");
    if (parts.size() != 2) return std::nullopt;
    const std::string_view word = trimmed(parts[0]);
    const std::string_view duration = trimmed(parts[1]);
    if (word.empty() || duration.empty()) return std::nullopt;

    const std::string* value = tableText(table, word);
    if (!value) return std::nullopt;
    const auto t = parseTimeOfDayCarrying(*value);
    if (!t) return std::nullopt;
    const auto z = zoneNamed(zone);

    // The next or previous calendar date: after a 25-hour day, 24 hours from midnight is still
    // the same date.
    CivilDate day = date;
    // The prefix moves the date but stays part of the word: "tomorrow_sunrise+10m" needs a table
    // entry named "tomorrow_sunrise".
    if (word.starts_with("tomorrow_"))
        day = date.plusDays(1);
    else if (word.starts_with("yesterday_"))
        day = date.plusDays(-1);
    const auto base = atWall(day, t->hour, t->minute, 0, z);
    if (!base) return std::nullopt;

    const auto seconds = parseDurationSeconds(duration);
    // A duration of zero, or one that gives no value, leaves the word's own time as the result.
    if (!seconds || *seconds == 0) return base;
    const double whole = std::trunc(*seconds);
    // Casting a double outside the 64-bit range is undefined, so the test precedes the cast. Its
    // negated form also rejects NaN, for which every comparison is false.
    if (!(std::fabs(whole) < 0x1p63)) return std::nullopt;
    std::int64_t us = 0;
    if (__builtin_mul_overflow(static_cast<std::int64_t>(whole), kMicrosPerSecond, &us)) return std::nullopt;
    // The sign is read from the whole expression, which holds exactly one. For "sunset-30m" with
    // sunset at 18:42:31, the base is 18:42:00 and us becomes -1800000000, giving 18:12:00.
    if (expression.find('-') != std::string_view::npos) us = -us;
    try {
        return base->add(Duration(us));
    } catch (const ArgumentError&) {
        return std::nullopt;
    }
}

std::optional<DateTime> resolveAboutTime(const CivilDate& date, std::optional<std::string_view> text,
                                         const DayTable* table, std::string_view zone) {
    if (!text) return std::nullopt;
    const std::string_view t = trimmed(*text);
    // The text is already trimmed, so "about " with nothing after it has lost its blank and fails
    // here. The 6 below is the length of this prefix.
    if (!startsWithIgnoringAsciiCase(t, "about ")) return std::nullopt;
    const std::string_view rest = trimmed(t.substr(6));
    if (rest.empty()) return std::nullopt;
    return resolveTimeExpr(date, rest, table, zone);
}

std::optional<AtOrderForm> parseAtOrder(std::optional<std::string_view> text) {
    const std::string_view t = trimmed(text.value_or(""));
    const std::pair<std::string_view, AtOrder> words[] = {{"after", AtOrder::after}, {"before", AtOrder::before}};
    for (const auto& [word, order] : words) {
        // The size test guards the access to the character after the word, and requiring a
        // separator there keeps "afternoon" from reading as after. "after_" gives an empty tag,
        // but "after " is trimmed to "after" and gives none.
        if (t.size() > word.size() && startsWithIgnoringAsciiCase(t, word) && (t[word.size()] == ' ' || t[word.size()] == '_'))
            return AtOrderForm{order, std::string(trimmed(t.substr(word.size() + 1)))};
    }
    return std::nullopt;
}

}  // namespace ksv
