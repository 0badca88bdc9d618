// A point in time as the records hold it: microseconds since the Unix epoch plus a flag saying
// whether the value is meant in UTC or in the local zone. The flag changes how the value reads
// (its calendar fields, its texts) and takes part in equality: the same instant in UTC and in
// local time are different values. Local fields come from ZoneTime::local().
//
// Texts: toIso8601() is the stored and sent form "2024-05-06T09:30:00.000" (a "Z" for UTC, three
// more digits when there are microseconds, years beyond ±9999 with a sign and six digits);
// toString() is the log form "2024-05-06 09:30:00.000". parse() reads the ISO form back.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "model/civil_date.hpp"
#include "platform/clock.hpp"

namespace ksv {

class DateTime {
public:
    // ±100,000,000 days around the epoch, the range every reader and writer of dates accepts.
    static constexpr std::int64_t kMaxMicros = 8'640'000'000'000'000'000;

    constexpr DateTime() = default;  // the epoch, local

    // ArgumentError "DateTime out of range: <us>" beyond ±kMaxMicros.
    static DateTime fromEpochMicros(std::int64_t us, bool utc = false);
    static DateTime fromEpochMillis(std::int64_t ms, bool utc = false);
    static DateTime fromWallTime(WallTime t, bool utc = false);
    // The event loop's now (a fake clock in tests), local.
    static DateTime now();

    // Calendar fields, normalised the way a calendar counts on: month 13 is January of the next
    // year, day 0 the last day of the month before, minute 60 the next hour. local() reads them
    // as a wall time in the local zone (DST rules of ZoneTime). ArgumentError out of range.
    static DateTime utc(std::int64_t year, int month = 1, int day = 1, int hour = 0, int minute = 0, int second = 0,
                        int millisecond = 0, int microsecond = 0);
    static DateTime local(std::int64_t year, int month = 1, int day = 1, int hour = 0, int minute = 0, int second = 0,
                          int millisecond = 0, int microsecond = 0);

    // Reads the ISO form: a date "yyyy-MM-dd" (a year of four digits, "-" and four digits, or a
    // sign and six digits), optionally "T" (or a blank) and "HH:mm", ":ss", a fraction of up to
    // six digits that count (more are cut off), then "Z" or an offset "+HH:mm" for a UTC value or
    // nothing for a local one. Fields out of their calendar range are refused.
    // FormatError "Invalid date format: <text>".
    static DateTime parse(std::string_view text);
    static std::optional<DateTime> tryParse(std::string_view text);

    constexpr std::int64_t microsecondsSinceEpoch() const { return us_; }
    // Rounded towards the past, as stored timestamps count.
    constexpr std::int64_t millisecondsSinceEpoch() const { return floorDiv(us_, 1000); }
    constexpr bool isUtc() const { return utc_; }
    constexpr DateTime toUtc() const { return DateTime(us_, true); }
    constexpr DateTime toLocal() const { return DateTime(us_, false); }

    // The calendar reading: in UTC for a UTC value, else in the local zone.
    CivilDateTime civil() const;
    std::int64_t year() const { return civil().date.year; }
    int month() const { return civil().date.month; }
    int day() const { return civil().date.day; }
    int hour() const { return civil().hour; }
    int minute() const { return civil().minute; }
    int second() const { return civil().second; }
    int millisecond() const { return civil().microsecond / 1000; }
    int microsecond() const { return civil().microsecond % 1000; }
    int weekday() const { return civil().date.weekday(); }  // 1 Monday .. 7 Sunday

    // ArgumentError when the result leaves the range.
    DateTime add(Duration d) const;
    Duration difference(const DateTime& other) const { return Duration(us_ - other.us_); }
    constexpr bool isBefore(const DateTime& o) const { return us_ < o.us_; }
    constexpr bool isAfter(const DateTime& o) const { return us_ > o.us_; }
    constexpr bool isAtSameMomentAs(const DateTime& o) const { return us_ == o.us_; }
    // Orders by instant only; equality also compares the UTC flag.
    constexpr std::strong_ordering compareInstant(const DateTime& o) const { return us_ <=> o.us_; }

    std::string toIso8601() const;
    std::string toString() const;
    std::size_t hash() const;

    friend constexpr bool operator==(const DateTime&, const DateTime&) = default;
    friend std::ostream& operator<<(std::ostream& os, const DateTime& t) { return os << t.toString(); }

    // The wall-clock microseconds of valid calendar fields; ArgumentError for fields out of
    // their range or a year no DateTime can reach. Shared with ZoneTime.
    static std::int64_t checkedWallMicros(const CivilDateTime& wall);

private:
    constexpr DateTime(std::int64_t us, bool utc) : us_(us), utc_(utc) {}

    // The local zone's side of DateTime. The zone rules own it (zone_time.cpp), so this file
    // needs nothing of ZoneTime while ZoneTime builds on DateTime.
    static DateTime localInstant(const CivilDateTime& wall);
    static CivilDateTime localCivil(std::int64_t us);

    std::int64_t us_ = 0;
    bool utc_ = false;
};

}  // namespace ksv
