// The time expressions of plans (a plan's `at`) and what they need: when a plan's task happens on
// a day. Forms, each optionally preceded by "about " (approximately):
// - a clock time "07:30" or "7:5:9" (values out of range carry over: "7:75" is 08:15);
// - "once": the moment the task is generated;
// - a word of the day table, such as a sun time ("sunset"), optionally shifted by a duration
//   ("sunset-30m", "sunrise+1h30m"); words beginning "tomorrow_" or "yesterday_" move the
//   calendar date by one when shifted;
// - an order form, "after lunch" or "before_sleep", placing the task relative to others.
//
// Expressions are resolved on a calendar date, in an IANA zone or (zone empty) in the local zone
// of the machine. A resolved time is an instant (a UTC DateTime) when a zone is given and a local
// DateTime otherwise. Wall times go through ZoneTime: a time a DST change skips takes the offset
// before the change, a repeated one its first occurrence.
//
// The day table (the sun times of the day, supplied by the inference service) is a JSON object
// from word to value; values that are texts are read as times of day, others are ignored.
//
// Nothing here reports an error for text that does not fit: the result is none. Two failures
// pass through: an unknown zone (ArgumentError "Unknown time zone: <name>") and a duration with
// a broken number (FormatError "Invalid double"). Results beyond the range of DateTime are none.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "model/civil_date.hpp"
#include "model/date_time.hpp"
#include "model/duration_grammar.hpp"
#include "model/enums.hpp"

namespace ksv {

using DayTable = nlohmann::ordered_json;

// Now: an instant for a zone (ArgumentError for an unknown one), the local now without.
DateTime nowInTimezone(std::string_view zone);

// "H:M" or "H:M:S" read on 0000-01-01 with carry-over and no range check ("25:00" is 01:00 of
// the next day); a third part that is not a number counts 0, further parts are ignored.
std::optional<CivilDateTime> parseTimeOfDayCarrying(std::optional<std::string_view> text);
// Exactly "H:M" or "H:M:S" with hour 0-23, minute and second 0-59.
std::optional<CivilDateTime> parseClockStrict(std::string_view text);

// The text's time of day (parseTimeOfDayCarrying, days carried over dropped) on the date.
std::optional<DateTime> resolveClockOnDate(const CivilDate& date, std::string_view text, std::string_view zone);
// "once", a clock time, a shifted table word or a table word. "once" without a zone is
// unsetDate(); with one it is the zone's current hour and minute on the date.
std::optional<DateTime> resolveTimeExpr(const CivilDate& date, std::optional<std::string_view> expression,
                                        const DayTable* table, std::string_view zone);
// "word+duration" or "word-duration"; the word's time at whole minutes, shifted by the whole
// seconds of the duration.
std::optional<DateTime> resolveWordOffset(std::string_view expression, const CivilDate& date, const DayTable& table,
                                          std::string_view zone);
// "about <expression>" (any letter case); none for any other text.
std::optional<DateTime> resolveAboutTime(const CivilDate& date, std::optional<std::string_view> text,
                                         const DayTable* table, std::string_view zone);

struct AtOrderForm {
    AtOrder order = AtOrder::after;
    std::string tag;
    friend bool operator==(const AtOrderForm&, const AtOrderForm&) = default;
};
// "after" or "before" (any letter case) followed by a blank or "_" and a tag (may be empty).
std::optional<AtOrderForm> parseAtOrder(std::optional<std::string_view> text);

}  // namespace ksv
