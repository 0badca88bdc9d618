/*
 * Builds broken-down dates and times from DateTimes, stored texts or epoch milliseconds, and turns
 * them back into instants, day bounds and wall readings. The factories meet in the CivilDate form
 * of of(), except fromEpochMs, which asks the zone for the fields. Anything that yields an instant
 * goes through zone(), whereas the wall readings copy the fields into UTC-flagged DateTimes and
 * never consult a zone. The free functions below read and write the matching texts and compare
 * calendar dates.
 */
#include "model/task_date_time.hpp"

#include <cstdio>
#include <vector>

#include "model/time_of_day.hpp"
#include "platform/errors.hpp"
#include "platform/text_reading.hpp"

namespace ksv {

namespace {

// This equals 100,000,000 days of 86,400,000 ms; fromEpochMs accepts the limit itself on both
// sides of zero.
constexpr std::int64_t kMaxEpochMs = 8'640'000'000'000'000;

std::optional<std::string> normalizedZone(std::optional<std::string> zone) {
    // An empty name is the stored form of "no zone"; it never reaches the zone database.
    if (zone && zone->empty()) return std::nullopt;
    return zone;
}

CivilDateTime wallOf(const TaskDateTime& v) {
    return CivilDateTime{v.date(), v.hour, v.minute, v.second, 0};
}

// The message comes from the caller because the error text names the quantity asked for, not this
// check.
void requireDate(const TaskDateTime& v, const char* message) {
    if (!v.hasDate) throw StateError(message);
}

}  // namespace

TaskDateTime TaskDateTime::of(const std::optional<DateTime>& date, const std::optional<DateTime>& time,
                              std::optional<std::string> zone) {
    std::optional<CivilDate> d;
    // Takes the date the value shows, without converting it to the given zone first.
    if (date) d = date->civil().date;
    return of(d, time, std::move(zone));
}

TaskDateTime TaskDateTime::of(const std::optional<CivilDate>& date, const std::optional<DateTime>& time,
                              std::optional<std::string> zone) {
    TaskDateTime v;
    // The name is kept as given. An empty one acts like a missing one in zone() and hasTimezone(),
    // yet the two compare unequal.
    v.timezone = std::move(zone);
    if (date) {
        v.year = date->year;
        v.month = date->month;
        v.day = date->day;
        v.hasDate = true;
    }
    if (time) {
        const CivilDateTime c = time->civil();
        v.hour = c.hour;
        v.minute = c.minute;
        v.second = c.second;
        v.hasTime = true;
    }
    return v;
}

TaskDateTime TaskDateTime::parse(const std::optional<std::string>& localDate,
                                 const std::optional<std::string>& localTime, std::optional<std::string> zone) {
    std::optional<CivilDate> d;
    if (localDate) d = parseLocalDate(*localDate);
    std::optional<DateTime> t;
    if (localTime) t = parseTimeOfDay(*localTime);
    return of(d, t, std::move(zone));
}

TaskDateTime TaskDateTime::fromEpochMs(std::int64_t ms, std::optional<std::string> zone) {
    if (ms > kMaxEpochMs || ms < -kMaxEpochMs)
        throw ArgumentError("millisecondsSinceEpoch out of range: " + std::to_string(ms));
    TaskDateTime v;
    // The zone has to be stored before the next step, since v.zone() reads it from this member.
    v.timezone = std::move(zone);
    // Fractions of a second are not kept: 1,500 ms comes back from toDateTime() as 1,000 ms.
    const CivilDateTime c = v.zone().toCivil(DateTime::fromEpochMillis(ms, true));
    v.year = c.date.year;
    v.month = c.date.month;
    v.day = c.date.day;
    v.hour = c.hour;
    v.minute = c.minute;
    v.second = c.second;
    v.hasDate = true;
    v.hasTime = true;
    return v;
}

ZoneTime TaskDateTime::zone() const {
    const auto z = normalizedZone(timezone);
    return z ? ZoneTime::named(*z) : ZoneTime::local();
}

DayBoundsMs TaskDateTime::dayBounds() const {
    requireDate(*this, "thisDayStartTs requires date");
    const DayRange r = zone().dayRange(date());
    return {r.start.millisecondsSinceEpoch(), r.end.millisecondsSinceEpoch()};
}

std::int64_t TaskDateTime::thisDayStartTs() const { return dayBounds().startMs; }

std::int64_t TaskDateTime::thisDayEndTs() const {
    // Checked here first so that the error names the end; dayBounds() would report the start.
    requireDate(*this, "thisDayEndTs requires date");
    return dayBounds().endMs;
}

DateTime TaskDateTime::toDateTime() const {
    requireDate(*this, "thisDayStartTs requires date");
    const ZoneTime z = zone();
    // Without a time this asks for the start of the day rather than converting 00:00, so the
    // result agrees with dayBounds().startMs.
    const DateTime instant = hasTime ? z.toInstant(wallOf(*this)) : z.startOfDay(date());
    // Both arms are the same instant; only the form in which the DateTime shows it differs.
    return hasTimezone() ? instant.toUtc() : instant.toLocal();
}

std::optional<DateTime> TaskDateTime::localDateTime() const {
    if (!hasTime) return std::nullopt;
    // No zone is applied: 09:30 without a date becomes 0000-01-01 09:30 flagged UTC.
    return wallDateTime(CivilDateTime{hasDate ? date() : CivilDate{0, 1, 1}, hour, minute, second, 0});
}

std::optional<DateTime> TaskDateTime::dateOrNone() const {
    // The placeholder counts as no date even when hasDate is set.
    if (!hasDate || (year == 0 && month == 1 && day == 1)) return std::nullopt;
    return wallDate(date());
}

std::optional<std::int64_t> TaskDateTime::startAtUtc() const {
    // This guard must precede toDateTime(), which throws without a date.
    if (!hasDate) return std::nullopt;
    // A floating date without a time passes on and gets the start of its local day.
    if (hasTimezone() && !hasTime) return std::nullopt;
    return toDateTime().millisecondsSinceEpoch();
}

DateTime wallDateTime(const CivilDateTime& wall) {
    // Splits the microseconds into two arguments: 123,456 becomes 123 ms and 456 µs.
    return DateTime::utc(wall.date.year, wall.date.month, wall.date.day, wall.hour, wall.minute, wall.second,
                         wall.microsecond / 1000, wall.microsecond % 1000);
}

DateTime wallDate(const CivilDate& date) { return DateTime::utc(date.year, date.month, date.day); }

std::string wallIso8601(const DateTime& wall) {
    // A local value is rebuilt from its shown fields as UTC, so the text surely ends in "Z";
    // otherwise the cut below would remove a digit.
    std::string out = (wall.isUtc() ? wall : wallDateTime(wall.civil())).toIso8601();
    out.pop_back();  // the "Z" of the UTC form: a wall reading names no zone
    return out;
}

DateTime parseWallIso8601(std::string_view text) {
    const DateTime read = DateTime::parse(text);
    if (read.isUtc()) return read;
    // Read again as UTC, so that the written fields come back as they are even where the
    // machine's zone skips that wall time.
    std::string asUtc(text);
    // A designator needs a time before it, so "2024-05-06" becomes "2024-05-06T00:00Z".
    if (asUtc.find_first_of("T ") == std::string::npos) asUtc += "T00:00";
    asUtc += 'Z';
    return DateTime::parse(asUtc);
}

std::string formatDate(const CivilDate& date) {
    char out[32];
    // The year is not padded, so year 5 gives "5-01-01" and these texts sort by date only among
    // years of equal length.
    std::snprintf(out, sizeof out, "%lld-%02d-%02d", static_cast<long long>(date.year), date.month, date.day);
    return out;
}

std::string formatDate(const DateTime& date) { return formatDate(date.civil().date); }

std::string formatTimeOfDay(const DateTime& time) {
    const CivilDateTime c = time.civil();
    char out[16];
    std::snprintf(out, sizeof out, "%02d:%02d:%02d", c.hour, c.minute, c.second);
    return out;
}

std::optional<CivilDate> parseLocalDate(std::string_view text) {
    std::vector<std::string_view> parts;
    // Collects up to four parts; the fourth only shows that there are too many, as in
    // "2024-05-06-07", and ends the loop early.
    while (parts.size() < 4) {
        const std::size_t dash = text.find('-');
        parts.push_back(text.substr(0, dash));
        if (dash == std::string_view::npos) break;
        text.remove_prefix(dash + 1);
    }
    if (parts.size() != 3) return std::nullopt;
    // Admits digits alone, which keeps signs and spaces away from parseInteger. Padding is not
    // demanded: "2024-5-6" reads as 2024-05-06.
    for (auto p : parts)
        if (p.empty() || p.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    const auto y = parseInteger(parts[0]);
    const auto m = parseInteger(parts[1]);
    const auto d = parseInteger(parts[2]);
    if (!y || !m || !d || *y > 99'999 || *m < 1 || *m > 12) return std::nullopt;
    // The month is known to be 1 to 12 by now, as daysInMonth needs. Day 1 is provisional until
    // the real day passes: 2023-02-29 fails because that month has 28 days.
    CivilDate date{*y, static_cast<int>(*m), 1};
    if (*d < 1 || *d > daysInMonth(date.year, date.month)) return std::nullopt;
    date.day = static_cast<int>(*d);
    return date;
}

// Compares the dates the two values show. One instant held as UTC and as local time can therefore
// fall on different days.
bool isSameDay(const DateTime& a, const DateTime& b) { return a.civil().date == b.civil().date; }

bool isDateBefore(const DateTime& a, const DateTime& b) { return a.civil().date < b.civil().date; }

}  // namespace ksv
