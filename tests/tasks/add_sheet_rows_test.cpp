// What the add sheet shows without a display: its rows by kind and mode (dateless, sub-item,
// progress accounts), the texts of its rows, the time the start-time row reports, and what the
// add bar shows for a draft.
#include <gtest/gtest.h>

#include "model/unset_date.hpp"
#include "model/task_date_time.hpp"
#include "tasks/add_sheet_rows.hpp"
#include "tasks/add_task_bar.hpp"
#include "tasks/add_task_sheet.hpp"

using namespace ksv;

// Rows by kind and mode: a wrong flag would show the reminder on a sub-task, hide the duration
// on a plan, or keep the date row on the undated list.
TEST(AddSheetRowsTest, RowsByKindAndMode) {
    struct Case {
        const char* what;
        AddSheetMode mode;
        AddSheetRows rows;
    };
    const auto rows = [](bool reminderStartDate, bool duration, bool category, bool account, bool reason, int lines) {
        return AddSheetRows{.reminder = reminderStartDate,
                            .startTime = reminderStartDate,
                            .duration = duration,
                            .date = reminderStartDate,
                            .category = category,
                            .progressAccount = account,
                            .progressReason = reason,
                            .sync = true,
                            .minTextLines = lines};
    };
    const Case cases[] = {
        {"task on a day", {.kind = AddSheetKind::task}, rows(true, true, false, false, false, 2)},
        {"task with accounts", {.kind = AddSheetKind::task, .hasProgressAccounts = true},
         rows(true, true, false, true, false, 2)},
        {"task with an account chosen",
         {.kind = AddSheetKind::task, .hasProgressAccounts = true, .progressChosen = true},
         rows(true, true, false, true, true, 2)},
        {"undated list", {.kind = AddSheetKind::task, .dateless = true, .hasProgressAccounts = true},
         rows(false, false, false, true, false, 10)},
        {"sub-task", {.kind = AddSheetKind::task, .asSubItem = true, .hasProgressAccounts = true},
         rows(false, true, false, true, false, 2)},
        {"plan", {.kind = AddSheetKind::plan}, rows(false, true, true, false, false, 2)},
        {"plan without a day is not dateless", {.kind = AddSheetKind::plan, .dateless = true},
         rows(false, true, true, false, false, 2)},
        {"sub-plan", {.kind = AddSheetKind::plan, .asSubItem = true}, rows(false, true, false, false, false, 2)},
        {"an account chosen but none exist", {.kind = AddSheetKind::task, .progressChosen = true},
         rows(true, true, false, false, false, 2)},
    };
    for (const Case& c : cases) EXPECT_EQ(addSheetRows(c.mode), c.rows) << c.what;
}

// The row texts and the values they read: the date row shows the sheet's day while the draft
// never had one, the picked start time keeps the value's date (today's without one).
TEST(AddSheetRowsTest, RowTextsAndReportedValues) {
    EXPECT_EQ(startTimeSubtitle(std::nullopt), "Select time");
    EXPECT_EQ(startTimeSubtitle(DateTime::local(2025, 3, 5, 9, 0, 7)), "09:00:07");
    EXPECT_EQ(dateTileSubtitle(std::nullopt), "Select Date");
    EXPECT_EQ(dateTileSubtitle(CivilDate{2025, 3, 4}), "2025-03-04");

    const CivilDate sheetDay{2025, 3, 1};
    EXPECT_EQ(shownDraftDay(unsetDate(), sheetDay), sheetDay);
    EXPECT_EQ(shownDraftDay(unsetDate(), std::nullopt), std::nullopt);
    EXPECT_EQ(shownDraftDay(std::nullopt, sheetDay), std::nullopt);
    EXPECT_EQ(shownDraftDay(wallDate({2025, 4, 9}), sheetDay), (CivilDate{2025, 4, 9}));

    const DateTime now = DateTime::local(2025, 3, 1, 6, 45, 12);
    EXPECT_EQ(pickedStartTime(std::nullopt, now, 7, 30), DateTime::local(2025, 3, 1, 7, 30, 0));
    EXPECT_EQ(pickedStartTime(DateTime::local(2025, 3, 5, 9, 0, 0), now, 10, 15), DateTime::local(2025, 3, 5, 10, 15, 0));

    EXPECT_EQ(shownPgReason(std::nullopt, true), PgReason::planned);
    EXPECT_EQ(shownPgReason(std::nullopt, false), PgReason::proposed);
    EXPECT_EQ(shownPgReason(PgReason::planned, false), PgReason::planned);
    EXPECT_EQ(otherPgReason(PgReason::planned), PgReason::proposed);
    EXPECT_EQ(otherPgReason(PgReason::proposed), PgReason::planned);
}

// At 00:37 with the day start at 06:00 the sheet adds to the logical day, the calendar date
// before: its date line says so, and a reminder at 00:40 gets the edit page's "Start time has
// passed" before Add. Without the reminder, without a start, or at a start still ahead, nothing.
TEST(AddSheetRowsTest, DateLineAndReminderNoticeBeforeAdd) {
    const CivilDate calendarToday{2026, 12, 14};
    const CivilDate logicalDay{2026, 12, 13};
    EXPECT_EQ(dateTileSubtitle(logicalDay, calendarToday), "2026-12-13 (yesterday's date)");
    EXPECT_EQ(dateTileSubtitle(calendarToday, calendarToday), "2026-12-14");
    EXPECT_EQ(dateTileSubtitle(CivilDate{2026, 12, 15}, calendarToday), "2026-12-15 (tomorrow's date)");
    EXPECT_EQ(dateTileSubtitle(std::nullopt, calendarToday), "Select Date");

    const DateTime now = DateTime::local(2026, 12, 14, 0, 37, 0).toUtc();
    TempItemState draft;
    draft.selectedDate = unsetDate();
    draft.reminder = true;
    // The start row picks 00:40 on the calendar date of now; the task takes it onto its own day.
    draft.selectedTime = pickedStartTime(std::nullopt, DateTime::local(2026, 12, 14, 0, 37, 0), 0, 40);
    EXPECT_EQ(addSheetReminderNotice(draft, logicalDay, "UTC", now), std::vector<std::string>{"Start time has passed"});
    EXPECT_TRUE(addSheetReminderNotice(draft, calendarToday, "UTC", now).empty()) << "00:40 today is ahead";
    TempItemState noReminder = draft;
    noReminder.reminder = false;
    EXPECT_TRUE(addSheetReminderNotice(noReminder, logicalDay, "UTC", now).empty());
    TempItemState noStart = draft;
    noStart.selectedTime.reset();
    EXPECT_TRUE(addSheetReminderNotice(noStart, logicalDay, "UTC", now).empty());
}

// The bar shows a kept draft in italics with the edit icon at full strength, else the invitation.
TEST(AddSheetRowsTest, AddBarShowsTheDraft) {
    EXPECT_EQ(addTaskBarView("Buy milk"), (AddTaskBarView{"document-edit-symbolic", "Buy milk", true, 1.0}));
    EXPECT_EQ(addTaskBarView(""), (AddTaskBarView{"list-add-symbolic", "Add a Task", false, 0.85}));
}
