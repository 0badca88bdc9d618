/*
 * Turns a task into the duration and count booked on its linked progress account. The first
 * booking goes through recordTaskProgress; reversals and repeats share one signed helper that ends
 * in applyDelta, inside the caller's transaction. A task without a linked account books nothing.
 */
#include "engine/task_bookings.hpp"

#include "database/app_database.hpp"
#include "database/progress_dao.hpp"
#include "platform/logger.hpp"

namespace ksv {

Duration taskBookingTime(const TaskModel& task) {
    return task.style && task.style->timeTaken ? *task.style->timeTaken : Duration::zero();
}

ProgressLogReason taskBookingReason(const TaskModel& task) {
    return task.link.pgReason == PgReason::planned ? ProgressLogReason::planned : ProgressLogReason::proposed;
}

void bookGeneratedTask(Tx& tx, AppDatabase& db, const TaskModel& task) {
    if (!task.link.progressId) return;
    db.progressDao().recordTaskProgress(tx, *task.link.progressId, taskBookingReason(task),
                                        {.durationDelta = taskBookingTime(task), .timesDelta = 1});
}

namespace {

// The totals and balance flags come from the task's own booking reason, not from `reason`, which
// is only passed on. Reverting a 30-minute planned task therefore moves minus 30 minutes and minus
// one time through the planned flags, whatever reason is given.
void bookTaskFiguresAgain(Tx& tx, AppDatabase& db, const TaskModel& task, ProgressLogReason reason, int sign) {
    if (!task.link.progressId) return;
    const Uuid& account = *task.link.progressId;
    // Checked before the delta, so a deleted account ends in a warning and the caller's
    // transaction goes on.
    if (!db.progressDao().getProgress(tx, account)) {
        Logger::instance().warning("Skipped " + std::string(sign < 0 ? "taking back" : "making again") +
                                   " a progress booking (" + std::string(enumName(reason)) +
                                   ") for an account that no longer exists: " + account.toString());
        return;
    }
    const ProgressBookingFlags booked = bookingFlagsFor(taskBookingReason(task));
    db.progressDao().applyDelta(tx, {.progressId = account,
                                     .reason = reason,
                                     .changeTotals = booked.changeTotals,
                                     .changeBalance = booked.changeBalance,
                                     .delta = {.durationDelta = taskBookingTime(task) * sign, .timesDelta = sign}});
}

}  // namespace

void revertTaskProgress(Tx& tx, AppDatabase& db, const TaskModel& task, ProgressLogReason reason) {
    bookTaskFiguresAgain(tx, db, task, reason, -1);
}

void rebookTaskProgress(Tx& tx, AppDatabase& db, const TaskModel& task, ProgressLogReason reason) {
    bookTaskFiguresAgain(tx, db, task, reason, 1);
}

}  // namespace ksv
