/*
 * Builds, reads, prints and compares times of day held on one reference day. parseTimeOfDay checks
 * the ranges itself before it calls timeOfDay, so bad text gives none and does not reach the
 * ArgumentError there. Both comparisons take the civil fields of their arguments and meet in
 * compareClock, where the date plays no part.
 */
#include "model/time_of_day.hpp"

#include <cstdio>
#include <vector>

#include "platform/errors.hpp"

namespace ksv {

namespace {

// A whole number of one to nine ASCII digits (no sign, no blanks), or none.
std::optional<int> wholeNumber(std::string_view s) {
    // Nine digits at most keep the sum within an int: 999999999 is below 2147483647, so the loop
    // cannot overflow.
    if (s.empty() || s.size() > 9) return std::nullopt;
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

int compareClock(const CivilDateTime& a, const CivilDateTime& b) {
    // The microsecond field holds the whole fraction, so it orders milliseconds and microseconds.
    if (a.hour != b.hour) return a.hour < b.hour ? -1 : 1;
    if (a.minute != b.minute) return a.minute < b.minute ? -1 : 1;
    if (a.second != b.second) return a.second < b.second ? -1 : 1;
    if (a.microsecond != b.microsecond) return a.microsecond < b.microsecond ? -1 : 1;
    return 0;
}

}  // namespace

DateTime timeOfDay(int hour, int minute, int second, int millisecond, int microsecond) {
    // The microsecond here is the part beyond the milliseconds, hence its limit of 999: 5 and 7
    // together mean a fraction of 5007 microseconds.
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
        millisecond > 999 || microsecond < 0 || microsecond > 999) {
        throw ArgumentError("Invalid time of day " + std::to_string(hour) + ":" + std::to_string(minute) + ":" +
                            std::to_string(second) + "." + std::to_string(millisecond) + "." +
                            std::to_string(microsecond));
    }
    return DateTime::utc(0, 1, 1, hour, minute, second, millisecond, microsecond);
}

const DateTime& defaultDayStartTime() {
    // Built once, on first use; being static, it outlives the call, so the reference stays valid.
    static const DateTime value = timeOfDay(6, 0);
    return value;
}

std::optional<DateTime> parseTimeOfDay(std::string_view text) {
    std::vector<std::string_view> parts;
    while (true) {
        const std::size_t colon = text.find(':');
        parts.push_back(text.substr(0, colon));
        // Each part ends at the next colon and the loop stops after three, so "6:30:15:99" yields
        // 6, 30 and 15.
        if (colon == std::string_view::npos || parts.size() == 3) break;
        text.remove_prefix(colon + 1);
    }
    if (parts.size() < 2) return std::nullopt;
    const auto hour = wholeNumber(parts[0]);
    const auto minute = wholeNumber(parts[1]);
    if (!hour || !minute || *hour > 23 || *minute > 59) return std::nullopt;
    int second = 0;
    if (parts.size() == 3) {
        // Unlike a bad hour or minute, bad seconds do not reject the text: "6:30:75" becomes
        // 06:30:00.
        if (auto s = wholeNumber(parts[2]); s && *s <= 59) second = *s;
    }
    return timeOfDay(*hour, *minute, second);
}

std::string formatHourMinute(const DateTime& time) {
    const CivilDateTime c = time.civil();
    char out[8];
    std::snprintf(out, sizeof out, "%02d:%02d", c.hour, c.minute);
    return out;
}

int compareTimeOfDay(const DateTime& a, const DateTime& b) { return compareClock(a.civil(), b.civil()); }

int compareTimeOfDay(const CivilDateTime& a, const DateTime& b) { return compareClock(a, b.civil()); }

}  // namespace ksv
