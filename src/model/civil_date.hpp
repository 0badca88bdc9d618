// Calendar arithmetic on the proleptic Gregorian calendar, free of any zone: a date, a wall-clock
// date-time, and the day counts between them. Years are 64-bit so the whole range of DateTime
// (about ±275,000 years) converts without overflow; date/tz's own year type stops at ±32,767.
#pragma once

#include <compare>
#include <cstdint>

namespace ksv {

constexpr std::int64_t kMicrosPerSecond = 1'000'000;
constexpr std::int64_t kMicrosPerDay = 86'400 * kMicrosPerSecond;

constexpr bool isLeapYear(std::int64_t y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

constexpr int daysInMonth(std::int64_t y, int m) {
    constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeapYear(y) ? 29 : lengths[m - 1];
}

// Division rounding towards negative infinity, for day and second splits of negative times.
constexpr std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
constexpr std::int64_t floorMod(std::int64_t a, std::int64_t b) { return a - floorDiv(a, b) * b; }

struct CivilDate {
    std::int64_t year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..daysInMonth

    // Days since 1970-01-01 (negative before it).
    constexpr std::int64_t toDays() const {
        // Shift the year to start in March so the leap day is the last day of the year.
        const std::int64_t y = month <= 2 ? year - 1 : year;
        const std::int64_t era = floorDiv(y, 400);
        const std::int64_t yoe = y - era * 400;
        const std::int64_t mp = (month + 9) % 12;
        const std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
        const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        return era * 146097 + doe - 719468;
    }
    static constexpr CivilDate fromDays(std::int64_t days) {
        const std::int64_t z = days + 719468;
        const std::int64_t era = floorDiv(z, 146097);
        const std::int64_t doe = z - era * 146097;
        const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        const std::int64_t mp = (5 * doy + 2) / 153;
        const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
        const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
        return CivilDate{yoe + era * 400 + (m <= 2 ? 1 : 0), m, d};
    }

    constexpr bool isValid() const { return month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month); }
    // The next calendar date: a day is a date, never 24 hours.
    constexpr CivilDate nextDay() const { return plusDays(1); }
    constexpr CivilDate plusDays(std::int64_t n) const { return fromDays(toDays() + n); }
    // 1 for Monday through 7 for Sunday.
    constexpr int weekday() const { return static_cast<int>(floorMod(toDays() + 3, 7)) + 1; }

    friend constexpr bool operator==(const CivilDate&, const CivilDate&) = default;
    friend constexpr auto operator<=>(const CivilDate&, const CivilDate&) = default;
};

// A wall-clock reading: what a calendar and a clock on the wall show, in no particular zone.
struct CivilDateTime {
    CivilDate date;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int microsecond = 0;  // 0..999999, the fraction of the second

    // Microseconds since 1970-01-01 00:00 of the same wall clock.
    constexpr std::int64_t toWallMicros() const {
        return date.toDays() * kMicrosPerDay +
               ((hour * 60LL + minute) * 60LL + second) * kMicrosPerSecond + microsecond;
    }
    static constexpr CivilDateTime fromWallMicros(std::int64_t us) {
        const std::int64_t days = floorDiv(us, kMicrosPerDay);
        std::int64_t rest = us - days * kMicrosPerDay;
        CivilDateTime t;
        t.date = CivilDate::fromDays(days);
        t.microsecond = static_cast<int>(rest % kMicrosPerSecond);
        rest /= kMicrosPerSecond;
        t.second = static_cast<int>(rest % 60);
        t.minute = static_cast<int>(rest / 60 % 60);
        t.hour = static_cast<int>(rest / 3600);
        return t;
    }

    friend constexpr bool operator==(const CivilDateTime&, const CivilDateTime&) = default;
};

}  // namespace ksv
