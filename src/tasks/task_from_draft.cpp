/*
 * Goes from draft to stored task in two steps: taskFromDraft() builds the model without touching
 * the database, and storeNewTask() gives it a key and a uuid, books it and arms its reminder.
 * createTaskFromDraft() chains them and passes the parent to both, since the model and its key
 * each need it. Key, insert and booking share one transaction, so a failure in one of them undoes
 * the others.
 */
#include "tasks/task_from_draft.hpp"

#include <exception>

#include "database/app_database.hpp"
#include "database/task_dao.hpp"
#include "engine/task_bookings.hpp"
#include "engine/task_reminders.hpp"
#include "model/task_date_time.hpp"
#include "model/unset_date.hpp"
#include "platform/logger.hpp"
#include "tasks/new_entry_keys.hpp"

namespace ksv {

namespace {

// The clock fields of `time` on the calendar day of `date`, in the kind `time` had.
DateTime draftTimeOnDate(const DateTime& time, const DateTime& date) {
    const CivilDateTime clock = time.civil();
    const CivilDate day = date.civil().date;
    // The microsecond field holds the whole fraction of the second, so it is split for the
    // factories: 123456 gives 123 ms and 456 us.
    const int ms = clock.microsecond / 1000;
    const int us = clock.microsecond % 1000;
    return time.isUtc() ? DateTime::utc(day.year, day.month, day.day, clock.hour, clock.minute, clock.second, ms, us)
                        : DateTime::local(day.year, day.month, day.day, clock.hour, clock.minute, clock.second, ms, us);
}

std::optional<CivilDate> draftTaskDay(const TaskModel& task) {
    if (!task.date) return std::nullopt;
    return TaskDateTime::of(task.date, std::nullopt, std::nullopt).date();
}

}  // namespace

TaskModel taskFromDraft(const TempItemState& draft, const TaskFromDraftOptions& options) {
    std::optional<DateTime> date = draft.selectedDate;
    if (date && isUnsetDate(*date))
        date = options.pageDate ? std::optional<DateTime>(wallDate(*options.pageDate)) : std::nullopt;
    std::optional<DateTime> start = draft.selectedTime;
    // Comes after the date is settled, as the page's day may just have replaced the draft's. A
    // start of 09:30 on the 5th with a date on the 8th becomes 09:30 on the 8th; without a date
    // the start stays as picked.
    if (start && date) start = draftTimeOnDate(*start, *date);
    StyleModel style;
    style.timeTaken = draft.timeTaken;
    style.reminder = draft.reminder;
    return TaskModel::create(date, {.startTime = start,
                                    .content = draft.content,
                                    .enableSync = draft.enableSync,
                                    .parentId = options.parentId,
                                    .pgReason = draft.pgReason,
                                    .style = style,
                                    .timezone = draft.timezone,
                                    .progressId = draft.progressId});
}

Task<Uuid> createTaskFromDraft(AppDatabase& db, TempItemState draft, std::optional<std::string> zone,
                               TaskFromDraftOptions options) {
    co_return co_await storeNewTask(db, taskFromDraft(draft, options), std::move(zone), options.parentId);
}

// The task, zone and parent are taken by value, so they live in the coroutine's frame across each
// wait. The database is a reference and must outlive the returned task.
Task<Uuid> storeNewTask(AppDatabase& db, TaskModel task, std::optional<std::string> zone,
                        std::optional<Uuid> parentId) {
    auto body = [&db, &task, &zone, &parentId](Tx& tx) {
        const std::optional<CivilDate> day = draftTaskDay(task);
        // The key is found in the same transaction as the insert, so both see the same entries of
        // the day. An undated task passes an empty day.
        task.seq = parentId ? nextSeqUnderParent(tx, db, day, zone, *parentId) : nextDaySeq(tx, db, day, zone);
        // Written back into the coroutine's own task, which the booking below and the reminder
        // after the commit both use with its uuid set.
        task.uuid = db.taskDao().insertTask(tx, task);
        bookGeneratedTask(tx, db, task);
        return *task.uuid;
    };
    const Uuid uuid = co_await db.transaction(body);
    if (task.shouldRemind()) {
        try {
            co_await rescheduleTaskReminder(db, task);
        } catch (const std::exception& e) {
            Logger::instance().warning("Could not arm the reminder of a new task " + uuid.toString(), e.what());
        }
    }
    co_return uuid;
}

}  // namespace ksv
