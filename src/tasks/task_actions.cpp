/*
 * Carries out the actions of list rows on stored tasks and potential tasks. The larger operations
 * share one shape: a body reads the current rows and writes them inside one db.transaction,
 * returns what the next step needs, and after the commit reminders are cancelled or armed from
 * that result. The helpers at the top work out the day an entry is shown on, its order key and its
 * subtree. moveTaskToDate is a one-task front for setTasksDate. deletePTaskById, the
 * potential-task branch of restoreTaskById and moveTaskInList each hand over to a single DAO call
 * and touch no reminders.
 */
#include "tasks/task_actions.hpp"

#include <set>
#include <span>
#include <utility>

#include "database/app_database.hpp"
#include "database/p_task_dao.hpp"
#include "database/plan_dao.hpp"
#include "database/task_dao.hpp"
#include "database/task_order_dao.hpp"
#include "engine/task_bookings.hpp"
#include "engine/task_reminders.hpp"
#include "model/task_date_time.hpp"
#include "model/unset_date.hpp"
#include "platform/errors.hpp"
#include "platform/notification_service.hpp"
#include "tasks/task_deletion.hpp"

namespace ksv {

namespace {

// Armed only for a live open task: the reminder sync would cancel any other at once.
bool actionWantsReminder(const TaskModel& task) { return task.shouldRemind() && !task.done && !task.deleted; }

// A zone stored as an empty string counts as no zone, so the callers test one case only.
std::optional<std::string> actionOwnZone(const std::optional<std::string>& zone) {
    if (zone && !zone->empty()) return zone;
    return std::nullopt;
}

// The day a list judged in `listZone` shows the entry on, by the rule of the day queries: an
// entry with a zone of its own and a clock time by its instant, any other by its wall date.
std::optional<CivilDate> actionListDay(const std::optional<DateTime>& date, const std::optional<DateTime>& time,
                                       const std::optional<std::string>& ownZone,
                                       const std::optional<std::string>& listZone) {
    if (!date) return std::nullopt;
    const TaskDateTime wall = TaskDateTime::of(date, time, actionOwnZone(ownZone));
    // Example: 08:00 on 10 May in Tokyo is 23:00 UTC on 9 May, so a list judged in UTC shows it on
    // 9 May. Without a clock time, or when no instant can be worked out, the wall date below
    // stands.
    if (wall.hasTimezone() && wall.hasTime)
        if (const auto start = wall.startAtUtc()) return TaskDateTime::fromEpochMs(*start, listZone).date();
    return wall.date();
}

std::optional<CivilDate> actionListDay(const TaskModel& task, const std::optional<std::string>& listZone) {
    return actionListDay(task.date, task.startTime, task.timezone, listZone);
}

// whichDay is not optional and marks a missing day with a special value, which is turned into "no
// date" here so that it is not taken for a real day.
std::optional<CivilDate> actionListDay(const PTask& pTask, const std::optional<std::string>& listZone) {
    std::optional<DateTime> day;
    if (!isUnsetDate(pTask.whichDay)) day = pTask.whichDay;
    return actionListDay(day, pTask.startTime, pTask.timezone, listZone);
}

// The key for an entry made from `source` to stand directly after it in its own day.
std::int64_t actionKeyAfter(Tx& tx, AppDatabase& db, const std::optional<CivilDate>& day,
                            const std::optional<std::string>& ownZone, TaskType type, const Uuid& source) {
    return db.taskOrderDao().keyAfter(tx, day, actionOwnZone(ownZone), {type, source});
}

// The given tasks (whatever their state) and their sub-tasks at every depth, as stored now,
// parents before their children; deleted sub-tasks (and what lies under them) only when asked.
std::vector<TaskModel> actionSubtree(Tx& tx, AppDatabase& db, std::span<const Uuid> roots, bool includeDeleted) {
    // Breadth first: out is both the result and the work queue. It grows while it is walked, so
    // the loop goes by index; push_back may move the elements and would break iterators. A root
    // listed twice, or also found as a sub-task of another root, is taken once.
    TaskDao& dao = db.taskDao();
    std::vector<TaskModel> out;
    std::set<Uuid> seen;
    for (const Uuid& root : roots)
        if (auto task = dao.getTask(tx, root); task && seen.insert(root).second) out.push_back(std::move(*task));
    // A cycle of parent links ends: a row is taken once.
    for (std::size_t i = 0; i < out.size(); ++i)
        for (TaskModel& sub : dao.childrenOf(tx, *out[i].uuid, includeDeleted))
            if (seen.insert(*sub.uuid).second) out.push_back(std::move(sub));
    return out;
}

// Two snapshots of the same subtree: before holds the notification ids to cancel, after holds the
// dates the new reminders are judged by.
struct ActionMovedRows {
    std::vector<TaskModel> before;
    std::vector<TaskModel> after;
};

// After the commit: the reminders the rows had are cancelled, those the moved rows want armed.
Task<void> actionFollowReminders(AppDatabase& db, ActionMovedRows rows) {
    // All cancels come before any arming, because cancelTaskReminder also clears the notification
    // id stored on the row and would wipe one written there in between.
    for (const TaskModel& task : rows.before)
        if (task.notificationId) co_await cancelTaskReminder(db, task);
    for (const TaskModel& task : rows.after)
        if (actionWantsReminder(task)) co_await rescheduleTaskReminder(db, task);
}

// A list mixes tasks and potential tasks, so the type goes along with the uuid.
OrderRef actionRefOf(const TaskWrapper& entry) { return {entry.type(), entry.uuid()}; }

}  // namespace

Task<void> toggleTaskDone(AppDatabase& db, TaskWrapper entry) {
    const TaskWrapperTask* shown = entry.asTask();
    if (!shown || !shown->task.uuid) co_return;
    const Uuid uuid = *shown->task.uuid;
    // The new state comes from the row as shown, not as stored. If the row was already checked off
    // elsewhere, a tap on a stale open row leaves it done instead of flipping it back.
    const bool newDone = !shown->task.done;
    struct Toggled {
        TaskModel before;
        TaskModel after;
    };
    auto body = [&db, uuid, newDone](Tx& tx) -> std::optional<Toggled> {
        TaskDao& dao = db.taskDao();
        auto loaded = dao.getTask(tx, uuid);
        if (!loaded) return std::nullopt;
        // One time is taken for the task and its sub-tasks, so they carry the same completion
        // time; when undoing it stays empty and clears theirs.
        std::optional<DateTime> completedAt;
        if (newDone) completedAt = DateTime::now();
        TaskModel updated = *loaded;
        updated.done = newDone;
        updated.completedAt = completedAt;
        dao.updateTask(tx, updated);
        for (TaskModel& sub : dao.childrenOf(tx, uuid, true)) {
            // A sub-task already in the wanted state is not written, so one completed earlier
            // keeps its own completion time.
            if (sub.done == newDone) continue;
            sub.done = newDone;
            sub.completedAt = completedAt;
            dao.updateTask(tx, sub);
        }
        return Toggled{std::move(*loaded), std::move(updated)};
    };
    const auto toggled = co_await db.transaction(body);
    // The row was gone by the time the transaction ran: nothing was written and there is no
    // reminder to follow.
    if (!toggled) co_return;
    if (newDone)
        co_await cancelTaskReminder(db, toggled->before);
    else if (actionWantsReminder(toggled->after))
        co_await rescheduleTaskReminder(db, toggled->after);
}

Task<Uuid> copyTaskById(AppDatabase& db, Uuid task) {
    auto body = [&db, task](Tx& tx) {
        const auto source = db.taskDao().getTask(tx, task);
        if (!source) throw StateError("Task not found");
        TaskModel copy = source->clone();
        // The source's own zone is passed as the list zone too, so the day is the one it has in
        // its own zone.
        copy.seq = actionKeyAfter(tx, db, actionListDay(*source, actionOwnZone(source->timezone)), source->timezone,
                                  TaskType::task, task);
        // The uuid is set before the booking and the return, since both use the copy as the stored
        // row.
        copy.uuid = db.taskDao().insertTask(tx, copy);
        rebookTaskProgress(tx, db, copy, ProgressLogReason::taskCopied);
        return copy;
    };
    const TaskModel copy = co_await db.transaction(body);
    if (actionWantsReminder(copy)) co_await rescheduleTaskReminder(db, copy);
    co_return *copy.uuid;
}

Task<Uuid> convertPTaskToTask(AppDatabase& db, PTask pTask, Plan plan) {
    // Capturing the parameters by reference is sound: they were taken by value and live in the
    // coroutine frame until the function ends.
    auto body = [&db, &pTask, &plan](Tx& tx) {
        PTaskDao& pTasks = db.pTaskDao();
        PTask stored = pTask;
        std::vector<PTask> children;
        // A potential task without a uuid has no stored row: the passed value is used as it is,
        // has no children to convert, keeps the seq from toTask and needs no cancelling. With a
        // uuid the stored row wins over the passed one, which may be out of date.
        if (pTask.uuid) {
            if (auto row = pTasks.getPTask(tx, *pTask.uuid)) stored = std::move(*row);
            children = pTasks.childPTasksOf(tx, *pTask.uuid);
        }
        // The new task takes the potential task's place in the list, not the key it was made
        // with, which a drag may have left behind.
        TaskModel task = toTask(stored, plan);
        if (stored.uuid)
            task.seq = actionKeyAfter(tx, db, actionListDay(stored, actionOwnZone(stored.timezone)), stored.timezone,
                                      TaskType::pTask, *stored.uuid);
        task.uuid = db.taskDao().insertTask(tx, task);
        for (const PTask& child : children) {
            const auto childPlan = db.planDao().getByUuid(tx, child.planPk);
            // A child whose plan is not found is left out; the others are still converted.
            if (!childPlan) continue;
            TaskModel sub = toTask(child, *childPlan);
            // The parent had to be inserted first, because its new uuid is the link that the
            // sub-tasks get.
            sub.link.parentId = task.uuid;
            sub.seq = actionKeyAfter(tx, db, actionListDay(child, actionOwnZone(child.timezone)), child.timezone,
                                     TaskType::pTask, *child.uuid);
            db.taskDao().insertTask(tx, sub);
        }
        // Comes last, after the order keys that use the potential task as their anchor were taken.
        if (stored.uuid) {
            const Uuid cancelled[] = {*stored.uuid};
            pTasks.softDeletePTasks(tx, cancelled);
        }
        return task;
    };
    const TaskModel task = co_await db.transaction(body);
    if (actionWantsReminder(task)) co_await rescheduleTaskReminder(db, task);
    co_return *task.uuid;
}

// Unlike deleteTaskById, which marks a potential task abandoned, this soft-deletes it.
Task<void> deletePTaskById(AppDatabase& db, Uuid uuid) { co_await db.pTaskDao().softDeletePTask(uuid); }

Task<void> restoreTaskById(AppDatabase& db, bool isPTask, Uuid uuid) {
    if (isPTask) {
        co_await db.pTaskDao().restorePTask(uuid);
        co_return;
    }
    auto body = [&db, uuid](Tx& tx) -> std::optional<TaskModel> {
        TaskDao& dao = db.taskDao();
        const auto task = dao.getTask(tx, uuid);
        if (!task) return std::nullopt;
        // Only a deleted task had its booking taken back; booking a live one again would count
        // it twice.
        if (task->deleted) rebookTaskProgress(tx, db, *task, ProgressLogReason::taskRestored);
        dao.restoreTask(tx, uuid);
        // Read again after the restore: the row loaded above still says deleted, and
        // actionWantsReminder would refuse it.
        return dao.getTask(tx, uuid);
    };
    const auto restored = co_await db.transaction(body);
    if (restored && actionWantsReminder(*restored)) co_await rescheduleTaskReminder(db, *restored);
}

Task<void> deleteTaskForever(AppDatabase& db, Uuid uuid) {
    auto body = [&db, uuid](Tx& tx) {
        const Uuid root[] = {uuid};
        std::vector<std::int64_t> ids;
        // The ids are collected before the rows go, as they cannot be read afterwards; deleted
        // sub-tasks are included because they are removed too.
        for (const TaskModel& task : actionSubtree(tx, db, root, true))
            if (task.notificationId) ids.push_back(*task.notificationId);
        db.taskDao().deleteForever(tx, uuid);
        return ids;
    };
    const std::vector<std::int64_t> ids = co_await db.transaction(body);
    // Without ids the notification service is not asked for, so this works even where none is
    // configured.
    if (ids.empty()) co_return;
    auto service = NotificationService::shared();
    // Cancelled at the service directly, not through cancelTaskReminder, since no row is left
    // whose id could be cleared.
    for (const std::int64_t id : ids) co_await service->cancel(id);
}

Task<void> moveTaskToDate(AppDatabase& db, TaskWrapper entry, CivilDate day) {
    const TaskWrapperTask* shown = entry.asTask();
    if (!shown || !shown->task.uuid) co_return;
    std::vector<Uuid> moved(1, *shown->task.uuid);
    co_await setTasksDate(db, std::move(moved), day, std::nullopt);
}

Task<void> setTasksDate(AppDatabase& db, std::vector<Uuid> tasks, std::optional<CivilDate> day,
                        std::optional<std::string> zone) {
    if (tasks.empty()) co_return;
    // Only the date of this model is filled in; left empty, it tells the move to take the date
    // away.
    TaskModel carrier;
    if (day) carrier.date = wallDate(*day);
    auto body = [&db, &tasks, &carrier, &zone](Tx& tx) {
        ActionMovedRows rows;
        // Deleted sub-tasks stay where they are, while a uuid given in tasks is moved whatever its
        // state.
        rows.before = actionSubtree(tx, db, tasks, false);
        if (rows.before.empty()) return rows;
        std::vector<Uuid> moved;
        moved.reserve(rows.before.size());
        for (const TaskModel& task : rows.before) moved.push_back(*task.uuid);
        db.taskDao().moveTasksToDate(tx, moved, carrier, zone);
        // The rows are read again so that the reminders are armed from the new dates and not from
        // those in before.
        for (const Uuid& uuid : moved)
            if (auto task = db.taskDao().getTask(tx, uuid)) rows.after.push_back(std::move(*task));
        return rows;
    };
    ActionMovedRows rows = co_await db.transaction(body);
    co_await actionFollowReminders(db, std::move(rows));
}

Task<void> moveTaskInList(AppDatabase& db, std::vector<TaskWrapper> shown, std::size_t oldIndex, std::size_t newIndex,
                          std::optional<std::string> zone, std::optional<TaskWrapper> above) {
    // An empty list fails here for any index. The message names oldIndex when both are out of
    // range.
    if (oldIndex >= shown.size() || newIndex >= shown.size())
        throw ArgumentError("index out of range: " + std::to_string(oldIndex >= shown.size() ? oldIndex : newIndex));
    if (oldIndex == newIndex) co_return;
    const TaskWrapper& moved = shown[oldIndex];
    // The moved entry still stands in the list: moving down, it goes before the entry after the
    // drop position.
    const std::size_t before = oldIndex < newIndex ? newIndex + 1 : newIndex;
    std::optional<OrderRef> prev, next;
    if (before > 0)
        prev = actionRefOf(shown[before - 1]);
    else if (above)
        prev = actionRefOf(*above);
    // Dropped at the end, before equals the size and next stays empty; dropped at the top, prev is
    // the entry in above, or empty.
    if (before < shown.size()) next = actionRefOf(shown[before]);
    std::optional<CivilDate> day;
    if (const auto* t = moved.asTask())
        day = actionListDay(t->task, zone);
    else
        day = actionListDay(moved.asPTask()->pTask, zone);
    co_await db.taskOrderDao().moveBetween(day, zone, actionRefOf(moved), prev, next);
}

}  // namespace ksv
