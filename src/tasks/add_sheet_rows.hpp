// What the add sheet shows for its kind and mode, and the texts of its field rows, without a
// display: which rows stand under the text field, how tall the text field starts, and what each
// row says for the draft's values.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/civil_date.hpp"
#include "model/date_time.hpp"
#include "model/enums.hpp"
#include "model/temp_item_state.hpp"
#include "platform/clock.hpp"

namespace ksv {

enum class AddSheetKind;

struct AddSheetMode {
    AddSheetKind kind;
    // A task sheet opened without a day (the undated list).
    bool dateless = false;
    bool asSubItem = false;
    bool hasProgressAccounts = false;
    // The draft links a progress account (the reason chooser shows then).
    bool progressChosen = false;
};

struct AddSheetRows {
    bool reminder = false;
    bool startTime = false;
    bool duration = false;
    bool date = false;
    bool category = false;
    bool progressAccount = false;
    bool progressReason = false;
    bool sync = true;
    // The text field's height in lines when it opens.
    int minTextLines = 2;
    friend bool operator==(const AddSheetRows&, const AddSheetRows&) = default;
};

AddSheetRows addSheetRows(const AddSheetMode& mode);

// "Start Time" row: "HH:mm:ss", or "Select time" without one.
std::string startTimeSubtitle(const std::optional<DateTime>& value);
// What the start-time row reports for a picked hour and minute: a local date-time on the date of
// the row's value (of `now` without one), with second zero.
DateTime pickedStartTime(const std::optional<DateTime>& value, DateTime now, int hour, int minute);
// "Date" row: "2025-03-04", or "Select Date" without one. Given the calendar date of now, a day
// next to it says so ("2025-03-03 (yesterday's date)"): before the day start the logical day is
// still yesterday, and the row tells the user which calendar date the task goes to.
std::string dateTileSubtitle(const std::optional<CivilDate>& date,
                             const std::optional<CivilDate>& calendarToday = std::nullopt);
// The edit page's reasons why the sheet's new task will not remind, for the notice before Add:
// only while its reminder is on and it has a start time; empty otherwise. `sheetDate` is the
// day the task gets while the draft holds none of its own; `zone` as reminderNoticeReasons.
std::vector<std::string> addSheetReminderNotice(const TempItemState& draft, const std::optional<CivilDate>& sheetDate,
                                                const std::string& zone, const DateTime& now);
// The day the date row shows for the draft: the sheet's day while the draft holds unsetDate(),
// else the draft's own (none for no date).
std::optional<CivilDate> shownDraftDay(const std::optional<DateTime>& selectedDate,
                                       const std::optional<CivilDate>& sheetDate);
// The progress reason the chooser shows: the given one, else planned for a plan and proposed
// for a task; `other` is what pressing it reports.
PgReason shownPgReason(const std::optional<PgReason>& reason, bool isPlan);
PgReason otherPgReason(PgReason reason);
std::string pgReasonLabel(PgReason reason);

}  // namespace ksv
