/*
 * Turns a sheet's mode and a draft's values into plain flags, dates and texts, so that the rules
 * for rows and subtitles need no widget. The functions keep no state, and those that depend on the
 * current time get it as an argument. AddSheet asks for the rows, the shown day and the reminder
 * notice each time it renders.
 */
#include "tasks/add_sheet_rows.hpp"

#include "model/task_date_time.hpp"
#include "model/unset_date.hpp"
#include "platform/texts.hpp"
#include "tasks/add_task_sheet.hpp"
#include "tasks/task_edit_controller.hpp"
#include "tasks/task_from_draft.hpp"

namespace ksv {

// An undated task loses reminder, start, duration and date and gets a 10-line text field. A
// sub-item task keeps only the duration of those four, and so does a plan, which adds the category
// unless it is a sub-item.
AddSheetRows addSheetRows(const AddSheetMode& mode) {
    const bool task = mode.kind == AddSheetKind::task;
    const bool dateless = task && mode.dateless;
    const bool taskFields = task && !dateless && !mode.asSubItem;
    AddSheetRows rows;
    rows.reminder = taskFields;
    rows.startTime = taskFields;
    rows.duration = !dateless;
    rows.date = taskFields;
    rows.category = !task && !mode.asSubItem;
    rows.progressAccount = mode.hasProgressAccounts;
    rows.progressReason = mode.hasProgressAccounts && mode.progressChosen;
    rows.sync = true;
    rows.minTextLines = dateless ? 10 : 2;
    return rows;
}

std::string startTimeSubtitle(const std::optional<DateTime>& value) {
    if (!value) return tr("Select time", "选择时间", "時間を選択", "Seleccionar hora");
    return formatTimeOfDay(*value);
}

// Only the time changes: 18:30 picked on a row at 2025-03-04 09:15 gives 2025-03-04 18:30:00.
DateTime pickedStartTime(const std::optional<DateTime>& value, DateTime now, int hour, int minute) {
    const CivilDate day = (value ? *value : now).civil().date;
    return DateTime::local(day.year, day.month, day.day, hour, minute, 0);
}

std::string dateTileSubtitle(const std::optional<CivilDate>& date, const std::optional<CivilDate>& calendarToday) {
    if (!date) return tr("Select Date", "选择日期", "日付を選択", "Seleccionar fecha");
    std::string line = formatDate(*date);
    if (calendarToday && *date == calendarToday->plusDays(-1))
        line += tr(" (yesterday's date)", "（昨天的日期）", "（昨日の日付）", " (fecha de ayer)");
    else if (calendarToday && *date == calendarToday->plusDays(1))
        line += tr(" (tomorrow's date)", "（明天的日期）", "（明日の日付）", " (fecha de mañana)");
    return line;
}

std::vector<std::string> addSheetReminderNotice(const TempItemState& draft, const std::optional<CivilDate>& sheetDate,
                                                const std::string& zone, const DateTime& now) {
    if (!draft.reminder || !draft.selectedTime) return {};
    const TaskModel task = taskFromDraft(draft, {.pageDate = sheetDate});
    // Without a date no reasons are asked for, so an undated draft shows no notice.
    if (!task.date) return {};
    return reminderNoticeReasons(task, zone, now);
}

std::optional<CivilDate> shownDraftDay(const std::optional<DateTime>& selectedDate,
                                       const std::optional<CivilDate>& sheetDate) {
    if (!selectedDate) return std::nullopt;
    // The placeholder has to be caught before the conversion below, or it would be shown as a real
    // day.
    if (isUnsetDate(*selectedDate)) return sheetDate;
    return selectedDate->civil().date;
}

PgReason shownPgReason(const std::optional<PgReason>& reason, bool isPlan) {
    if (reason) return *reason;
    return isPlan ? PgReason::planned : PgReason::proposed;
}

PgReason otherPgReason(PgReason reason) {
    return reason == PgReason::planned ? PgReason::proposed : PgReason::planned;
}

std::string pgReasonLabel(PgReason reason) {
    if (reason == PgReason::planned) return tr("Planned", "计划", "計画", "Planificado");
    return tr("Proposed", "提议", "提案", "Propuesto");
}

}  // namespace ksv
