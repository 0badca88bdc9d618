// The date picker: a calendar in a modal dialog that offers only the days between two bounds.
// Date fields pick between earliestPickableDate and latestPickableDate; the date-range dialog
// narrows the bounds to its own range.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/civil_date.hpp"
#include "platform/task.hpp"
#include "platform/texts.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

inline constexpr CivilDate earliestPickableDate() { return CivilDate{2020, 1, 1}; }
inline constexpr CivilDate latestPickableDate() { return CivilDate{2050, 1, 1}; }

// What the picker opens with: the day shown first and the bounds.
struct DatePickRequest {
    CivilDate initial;
    CivilDate first;
    CivilDate last;
};

// The pickable day nearest to `date`: the first bound before it, the last bound after it. With
// bounds that cross (first after last) the first bound wins, as the picker opens on it.
CivilDate nearestPickableDate(CivilDate date, CivilDate first, CivilDate last);

// The picked day, or none when the picker was cancelled or closed. The calendar cannot leave the
// bounds: a day or month outside them moves the selection to the nearest bound. The arrows, Page
// Up/Down (with Shift a year), Home and End move the chosen day, which the calendar's accessible
// description says in the display language; a field under it holds the same day typed, read as
// the user types, and Confirm does not take a typed text that is no day within the bounds.
Task<std::optional<CivilDate>> showDatePicker(Gtk::Widget* over, DatePickRequest request);

// What the picker says and reads, free of any widget: the long form of a day that a screen reader
// hears, the short form written in the picker's field, the reading of a typed text, and the day a
// key moves the calendar to.
// The day in the language's long form with its weekday: "Monday, March 15, 2027",
// "2027年3月15日星期一", "lunes, 15 de marzo de 2027".
std::string spokenDate(CivilDate date, Language language);

// The day as the picker's field writes it: month/day/year in English (03/15/2027), day/month/year
// in Spanish (15/03/2027), year/month/day in Chinese and Japanese (2027/03/15).
std::string typedDate(CivilDate date, Language language);

// The form the field asks for, in the current language, beside the ISO form it also reads.
std::string typedDateHint();

enum class TypedDateError { none, empty, unreadable, noSuchDate, outOfRange };

struct TypedDateReading {
    std::optional<CivilDate> date;  // set only when error is none
    TypedDateError error = TypedDateError::none;
    friend bool operator==(const TypedDateReading&, const TypedDateReading&) = default;
};

// Reads a typed day: the language's own form (typedDate; 1- or 2-digit month and day, "/", "-",
// "." or, in Chinese and Japanese, 年月日 between them) or ISO year-month-day in any language.
// The year has four digits. A month or day the calendar lacks (2027-02-30, 13/01/2027) is no
// such date; a day outside [first, last] is out of range.
TypedDateReading readTypedDate(std::string_view text, Language language, CivilDate first, CivilDate last);

// What the field says beside itself for a reading that failed, in the current language; "" for a
// good one. The range is written in the field's own form.
std::string typedDateMessage(TypedDateError error, CivilDate first, CivilDate last);

// The keys that move the calendar's day, as a screen reader user expects of a date grid.
enum class DayStep { previousDay, nextDay, previousWeek, nextWeek, previousMonth, nextMonth,
                     previousYear, nextYear, monthStart, monthEnd };

// The day a step leads to, kept within [first, last]. A month or year step keeps the day of the
// month where the target month has it, else takes its last day (31 January + 1 month = 28 or 29
// February).
CivilDate steppedDate(CivilDate from, DayStep step, CivilDate first, CivilDate last);

}  // namespace ksv
