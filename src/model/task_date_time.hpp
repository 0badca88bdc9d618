// The broken-down date and time of a task or potential task: a calendar date and a time of day,
// each of which may be missing, and the IANA zone that anchors an absolute entry (none or empty
// for a floating one). It is the one converter between the stored time columns (local_date,
// local_time, start_at_utc), the wall readings the records hold, and the bounds of a day.
//
// Wall readings: a task's date and start time are what a calendar and a clock show in the
// task's own zone (or on the device, for a floating task). The records hold them as DateTimes
// flagged UTC whose fields are those readings (wallDateTime), so reading them back never goes
// through the machine's zone; a local DateTime given by a caller is read by the fields it shows.
//
// Days follow ZoneTime: a day runs from its midnight to the next date's midnight in the zone
// (23- and 25-hour days are whole; a day whose midnight is skipped starts at its first instant);
// a skipped wall time takes the offset before the change, a repeated one its first occurrence.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "model/civil_date.hpp"
#include "model/date_time.hpp"
#include "model/record.hpp"
#include "model/zone_time.hpp"

namespace ksv {

// Epoch milliseconds of a day: [startMs, endMs).
struct DayBoundsMs {
    std::int64_t startMs = 0;
    std::int64_t endMs = 0;
    bool contains(std::int64_t ms) const { return ms >= startMs && ms < endMs; }
    friend bool operator==(const DayBoundsMs&, const DayBoundsMs&) = default;
};

struct TaskDateTime {
    static constexpr std::string_view kRecordName = "TaskDateTime";

    std::int64_t year = 0;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    std::optional<std::string> timezone;
    bool hasDate = false;
    bool hasTime = false;

    static constexpr auto fields = std::make_tuple(
        field("year", &TaskDateTime::year), field("month", &TaskDateTime::month), field("day", &TaskDateTime::day),
        field("hour", &TaskDateTime::hour), field("minute", &TaskDateTime::minute),
        field("second", &TaskDateTime::second), field("timezone", &TaskDateTime::timezone),
        field("hasDate", &TaskDateTime::hasDate), field("hasTime", &TaskDateTime::hasTime));
    friend bool operator==(const TaskDateTime&, const TaskDateTime&) = default;

    // The date's fields and the time's fields as each value shows them; missing parts stay at
    // 0000-01-01 00:00:00.
    static TaskDateTime of(const std::optional<DateTime>& date, const std::optional<DateTime>& time,
                           std::optional<std::string> zone);
    static TaskDateTime of(const std::optional<CivilDate>& date, const std::optional<DateTime>& time,
                           std::optional<std::string> zone);
    // From the stored texts; a missing text, or one that does not read, counts as not given.
    static TaskDateTime parse(const std::optional<std::string>& localDate, const std::optional<std::string>& localTime,
                              std::optional<std::string> zone);
    // The wall reading of an instant in the zone (the local zone without one). ArgumentError
    // "millisecondsSinceEpoch out of range: <ms>" beyond ±8,640,000,000,000,000, and the unknown
    // zone's ArgumentError.
    static TaskDateTime fromEpochMs(std::int64_t ms, std::optional<std::string> zone);

    bool hasTimezone() const { return timezone && !timezone->empty(); }
    // The named zone, or the local one for a floating value. ArgumentError for an unknown name.
    ZoneTime zone() const;
    CivilDate date() const { return CivilDate{year, month, day}; }

    // The day of the date in the zone. StateError "thisDayStartTs requires date" without a date.
    DayBoundsMs dayBounds() const;
    std::int64_t thisDayStartTs() const;
    // The start of the next date: the day is half-open. StateError "thisDayEndTs requires date".
    std::int64_t thisDayEndTs() const;

    // The instant of date and time (midnight without a time) in the zone: a UTC DateTime for a
    // zoned value, a local one otherwise. StateError "thisDayStartTs requires date".
    DateTime toDateTime() const;
    // The time of day as a wall reading on the date (on 0000-01-01 without one); none without time.
    std::optional<DateTime> localDateTime() const;
    // The date as a wall reading at midnight; none without a date or on the placeholder date.
    std::optional<DateTime> dateOrNone() const;
    // What start_at_utc stores: none without a date, and for a zoned value without a time.
    std::optional<std::int64_t> startAtUtc() const;
};

// A wall reading held so that its fields never depend on the machine's zone.
DateTime wallDateTime(const CivilDateTime& wall);
DateTime wallDate(const CivilDate& date);
// The wall reading as ISO-8601 text without a zone designator ("2024-05-06T09:30:00.000"): the
// stored and sent form of task dates and start times.
std::string wallIso8601(const DateTime& wall);
// Reads that form back: the written fields as a wall reading; a text with "Z" or an offset is
// read as the UTC reading of its instant. FormatError "Invalid date format: <text>".
DateTime parseWallIso8601(std::string_view text);

// "2026-03-01": year in plain decimal, month and day of two digits; the local_date form.
std::string formatDate(const CivilDate& date);
std::string formatDate(const DateTime& date);
// "09:05:03"; the local_time form.
std::string formatTimeOfDay(const DateTime& time);
// Reads the local_date form: a year, "-", month and day as decimal numbers of a real date; none
// for anything else.
std::optional<CivilDate> parseLocalDate(std::string_view text);

bool isSameDay(const DateTime& a, const DateTime& b);
bool isDateBefore(const DateTime& a, const DateTime& b);

}  // namespace ksv
