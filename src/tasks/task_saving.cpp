/*
 * Saves edited or copied tasks and potential tasks, and keeps what depends on a task in step:
 * progress bookings, sub-tasks and its reminder. Each save does its database work in one
 * transaction, so the task row, its bookings and its sub-tasks change together or not at all.
 * Reminders follow after the commit, and their failures are collected in the TaskSaveOutcome
 * instead of being thrown, because the task is already stored by then. The pure functions
 * taskLinkBookings and reminderStepsAfterEdit decide what has to follow from the task before and
 * after the edit.
 */
#include "tasks/task_saving.hpp"

#include "database/app_database.hpp"
#include "database/p_task_dao.hpp"
#include "database/plan_dao.hpp"
#include "database/progress_dao.hpp"
#include "database/task_dao.hpp"
#include "database/task_order_dao.hpp"
#include "engine/task_bookings.hpp"
#include "engine/task_reminders.hpp"
#include "model/progress_booking.hpp"
#include "platform/errors.hpp"
#include "platform/logger.hpp"
#include "tasks/new_entry_keys.hpp"
#include "tasks/task_deletion.hpp"
#include "tasks/task_edit_controller.hpp"

namespace ksv {

namespace {

// reason is what the log records, while bookedAs picks the flags for totals and balance. They
// differ on an unlink, which is logged as taskUnlink but has to reverse the same figures the
// original booking touched.
TaskLinkBooking savingBooking(const Uuid& account, ProgressLogReason reason, Duration duration, std::int64_t times,
                              ProgressLogReason bookedAs) {
    const ProgressBookingFlags flags = bookingFlagsFor(bookedAs);
    return {account, reason, duration, times, flags.changeTotals, flags.changeBalance};
}

// Armed only for a live open task: the reminder sync would cancel any other at once.
bool savingWantsReminder(const TaskModel& task) { return task.shouldRemind() && !task.done && !task.deleted; }

// An empty zone and a missing one both mean no zone of its own, so comparing the results does not
// report a change between the two.
std::optional<std::string> savingOwnZone(const std::optional<std::string>& zone) {
    if (zone && !zone->empty()) return zone;
    return std::nullopt;
}

std::optional<CivilDate> savingDayOf(const TaskModel& task) {
    if (!task.date) return std::nullopt;
    return task.date->civil().date;
}

void applySavingBookings(Tx& tx, AppDatabase& db, const std::vector<TaskLinkBooking>& bookings) {
    for (const TaskLinkBooking& b : bookings) {
        // An account deleted for ever (perhaps on another device) must not block the task's save.
        if (!db.progressDao().getProgress(tx, b.account)) {
            Logger::instance().warning("Skipped a progress booking (" + std::string(enumName(b.reason)) +
                                       ") for an account that no longer exists: " + b.account.toString());
            continue;
        }
        db.progressDao().applyDelta(tx, {.progressId = b.account,
                                         .reason = b.reason,
                                         .changeTotals = b.changeTotals,
                                         .changeBalance = b.changeBalance,
                                         .delta = {.durationDelta = b.duration, .timesDelta = b.times}});
    }
}

// Sub-tasks at every depth, deleted ones too, follow the parent's date, done flag and deletion.
void followParentOnSubTasks(Tx& tx, AppDatabase& db, const TaskModel& stored, const TaskModel& written) {
    // The comparison uses the row read inside the transaction, so an unchanged parent leaves its
    // sub-tasks untouched.
    const bool dateChanged = stored.date != written.date;
    const bool doneChanged = stored.done != written.done;
    const bool deletedChanged = stored.deleted != written.deleted;
    if (!dateChanged && !doneChanged && !deletedChanged) return;
    TaskDao& dao = db.taskDao();
    const Uuid root[] = {*written.uuid};
    for (TaskModel& sub : dao.tasksWithSubTasks(tx, root)) {
        // The parent itself is skipped here, as updateTask has already written it.
        if (sub.uuid == written.uuid) continue;
        TaskModel next = sub;
        // Date and done flag are aligned whenever one of the three changed: marking the parent
        // done also brings a sub-task from another day to the parent's date.
        next.date = written.date;
        if (next.done != written.done) {
            next.done = written.done;
            // A sub-task made done is stamped like its parent; one made open loses its stamp.
            if (written.done) next.completedAt = written.completedAt.value_or(DateTime::now());
            else next.completedAt.reset();
        }
        // Copied only when the parent's own flag changed, so a sub-task deleted by itself stays
        // deleted when the parent merely moves to another day.
        if (deletedChanged) next.deleted = written.deleted;
        if (next != sub) dao.updateTask(tx, next);
    }
}

Task<void> runReminderSteps(AppDatabase& db, const TaskModel& before, const TaskModel& after,
                            TaskSaveOutcome& outcome) {
    const ReminderSteps steps = reminderStepsAfterEdit(before, after);
    try {
        // The cancel works on the task as it was and the schedule on the task as written, so the
        // cancel has to come first.
        if (steps.cancel) co_await cancelTaskReminder(db, before);
        if (steps.schedule) co_await rescheduleTaskReminder(db, after);
    } catch (const std::exception& e) {
        Logger::instance().error("The reminder of a saved task could not follow its change", e.what());
        outcome.followUpFailures.push_back(e.what());
    }
}

}  // namespace

// Works out the bookings that take an account from the old state to the new one. If the time goes
// from 30 to 45 minutes on the same account, the result is one entry of +15 minutes and 0 times.
// If the account changes as well, the old one gets -30 minutes and -1 time, the new one +45
// minutes and +1 time.
std::vector<TaskLinkBooking> taskLinkBookings(const TaskModel& before, const TaskModel& after) {
    // Deleted tasks give no bookings here, on either side of the edit.
    if (before.deleted || after.deleted) return {};
    const std::optional<Uuid>& oldAccount = before.link.progressId;
    const std::optional<Uuid>& newAccount = after.link.progressId;
    const ProgressLogReason oldAs = taskBookingReason(before);
    const ProgressLogReason newAs = taskBookingReason(after);
    const Duration oldTime = taskBookingTime(before);
    const Duration newTime = taskBookingTime(after);
    std::vector<TaskLinkBooking> out;
    // A changed booking reason on the same account also needs the unlink and link pair, because
    // the reason decides which figures are touched; a plain time difference could not move the
    // amount between them.
    if (oldAccount != newAccount || (oldAccount && oldAs != newAs)) {
        if (oldAccount) out.push_back(savingBooking(*oldAccount, ProgressLogReason::taskUnlink, -oldTime, -1, oldAs));
        if (newAccount) out.push_back(savingBooking(*newAccount, ProgressLogReason::taskLink, newTime, 1, newAs));
    } else if (oldAccount && oldTime != newTime) {
        out.push_back(savingBooking(*oldAccount, ProgressLogReason::taskDurationChanged, newTime - oldTime, 0, oldAs));
    }
    return out;
}

// Both flags are set when a reminder stays wanted but its date, start time, text or zone changed:
// the old one is cancelled and a new one armed. An edit to other fields leaves the reminder alone.
ReminderSteps reminderStepsAfterEdit(const TaskModel& before, const TaskModel& after) {
    const bool was = savingWantsReminder(before);
    const bool will = savingWantsReminder(after);
    if (was && !will) return {.cancel = true};
    if (!was && will) return {.schedule = true};
    if (was && will &&
        (before.date != after.date || before.startTime != after.startTime || before.content != after.content ||
         savingOwnZone(before.timezone) != savingOwnZone(after.timezone)))
        return {.cancel = true, .schedule = true};
    return {};
}

// Nothing is written when the form is unchanged. Otherwise the row is read again inside the
// transaction, and bookings and sub-task changes are worked out against that row and not against
// opened, which may be older than what is stored.
Task<TaskSaveOutcome> saveEditedTask(AppDatabase& db, TaskModel opened, TaskModel edited) {
    TaskSaveOutcome outcome;
    if (opened == edited) co_return outcome;
    if (!edited.uuid) throw ArgumentError("Task id cannot be null when updating");
    // Carries both states out of the transaction for the reminder steps.
    struct Saved {
        TaskModel stored;
        TaskModel written;
    };
    auto body = [&db, &edited](Tx& tx) {
        TaskDao& dao = db.taskDao();
        const Uuid uuid = *edited.uuid;
        auto stored = dao.getTask(tx, uuid);
        if (!stored) throw StateError("Task not found");
        TaskModel written = edited;
        // What the form never edits stays as stored: the reminder sync or a reorder may have
        // changed it while the page was open.
        written.notificationId = stored->notificationId;
        written.seq = stored->seq;
        written.sync = stored->sync;
        applySavingBookings(tx, db, taskLinkBookings(*stored, written));
        if (written.link.parentId && written.link.parentId != stored->link.parentId)
            dao.setParent(tx, uuid, written.link.parentId);  // refuses a cycle
        dao.updateTask(tx, written);
        followParentOnSubTasks(tx, db, *stored, written);
        // Read back after the writes, so the reminder steps get the task as stored.
        auto after = dao.getTask(tx, uuid);
        return Saved{std::move(*stored), after.value_or(written)};
    };
    const Saved saved = co_await db.transaction(body);
    co_await runReminderSteps(db, saved.stored, saved.written, outcome);
    co_return outcome;
}

// The models are passed by value into the coroutine called here, so the form is not read again
// once this returns.
Task<TaskSaveOutcome> saveTaskForm(AppDatabase& db, const TaskEditController& form) {
    if (form.isCopy()) return saveTaskCopy(db, form.current(), form.copiedFrom());
    return saveEditedTask(db, form.initial(), form.current());
}

// Stores the copy as a new row. It drops the uuid, the reminder's notification id and the sync
// data of its source, but keeps the choice whether to sync.
Task<TaskSaveOutcome> saveTaskCopy(AppDatabase& db, TaskModel copy, std::optional<Uuid> copiedFrom) {
    copy.uuid.reset();
    copy.notificationId.reset();
    const bool enableSync = copy.sync.enableSync;
    copy.sync = SyncModel{};
    copy.sync.enableSync = enableSync;
    // copy is captured by reference, so the uuid set inside the transaction is there for the
    // outcome and the reminder afterwards.
    auto body = [&db, &copy, &copiedFrom](Tx& tx) {
        const std::optional<CivilDate> day = savingDayOf(copy);
        const std::optional<std::string> zone = savingOwnZone(copy.timezone);
        std::optional<TaskModel> source;
        if (copiedFrom) source = db.taskDao().getTask(tx, *copiedFrom);
        // The copy goes right after its source only if the source still exists and shares the
        // copy's day and zone. A copy moved to another day takes that day's next key instead.
        if (source && savingDayOf(*source) == day && savingOwnZone(source->timezone) == zone)
            copy.seq = db.taskOrderDao().keyAfter(tx, day, zone, {TaskType::task, *copiedFrom});
        else
            copy.seq = nextDaySeq(tx, db, day, zone);
        // The insert comes first, so the copy already has its uuid when its progress is booked.
        copy.uuid = db.taskDao().insertTask(tx, copy);
        if (!copy.deleted) rebookTaskProgress(tx, db, copy, ProgressLogReason::taskCopied);
    };
    co_await db.transaction(body);
    TaskSaveOutcome outcome;
    outcome.copy = copy.uuid;
    if (savingWantsReminder(copy)) {
        try {
            co_await rescheduleTaskReminder(db, copy);
        } catch (const std::exception& e) {
            Logger::instance().error("The reminder of a copied task could not be armed", e.what());
            outcome.followUpFailures.push_back(e.what());
        }
    }
    co_return outcome;
}

// An unchanged form writes nothing. The existence check shares the transaction with the update, so
// a potential task deleted in the meantime gives an error instead of an update.
Task<void> saveEditedPTask(AppDatabase& db, PTask opened, PTask edited) {
    if (opened == edited) co_return;
    if (!edited.uuid) throw ArgumentError("PTask id cannot be null when updating");
    auto body = [&db, &edited](Tx& tx) {
        if (!db.pTaskDao().getPTask(tx, *edited.uuid)) throw StateError("PTask not found");
        db.pTaskDao().updatePTask(tx, edited);
    };
    co_await db.transaction(body);
}

namespace {

Task<void> refusedPTaskCopy() {
    throw StateError("PTask draft not supported");
    // Not reached, but it makes the function a coroutine: the error then arrives when the Task is
    // awaited, as with the other save path, and not at the call.
    co_return;
}

}  // namespace

Task<void> savePTaskForm(AppDatabase& db, const PTaskEditController& form) {
    if (form.isCopy()) return refusedPTaskCopy();
    return saveEditedPTask(db, form.initial(), form.current());
}

// Sets the plan's time taken in a transaction of its own. A plan without a style gets one only
// when there is a time to hold; in an existing style an empty timeTaken clears the value and
// leaves the other fields as they are.
Task<void> syncPlanTimeTaken(AppDatabase& db, Uuid plan, std::optional<Duration> timeTaken) {
    auto body = [&db, plan, &timeTaken](Tx& tx) {
        auto stored = db.planDao().getByUuid(tx, plan);
        if (!stored) throw StateError("Plan not found");
        Plan next = *stored;
        if (!next.model.style) {
            if (timeTaken) {
                next.model.style = StyleModel{};
                next.model.style->timeTaken = timeTaken;
            }
        } else {
            next.model.style->timeTaken = timeTaken;
        }
        db.planDao().updatePlan(tx, next);
    };
    co_await db.transaction(body);
}

}  // namespace ksv
