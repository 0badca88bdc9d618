// The data-access object of tasks (independent_tasks). Every task has one order row of kind
// "task", inserted with it; the task and its order row are written and removed together.
//
// Sub-tasks: soft deletion, restoring and deletion for ever reach the sub-tasks at every depth.
// Writes stamp updated_at and mark rows pending (setNotificationId keeps the sync status).
// List reads skip (and log) a row that cannot be converted; single reads fail with its error.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "database/app_dao_base.hpp"
#include "database/sql_condition.hpp"
#include "model/search_model.hpp"
#include "model/task_model.hpp"
#include "model/task_wrapper.hpp"
#include "platform/stream.hpp"
#include "platform/task.hpp"

namespace ksv {

// Where the next page of a search starts: after the entry with these values.
struct SearchCursor {
    std::int64_t startAtUtc = 0;
    std::int64_t seq = 0;
    Uuid uuid;
    friend bool operator==(const SearchCursor&, const SearchCursor&) = default;
};

class TaskDao : public AppDaoBase {
public:
    using AppDaoBase::AppDaoBase;

    static constexpr std::int64_t kSearchPageSize = 20;

    // Inserts the task under a new uuid with its order row (the task's seq); the new uuid.
    Uuid insertTask(Tx& tx, const TaskModel& task) const;
    Task<Uuid> insertTask(TaskModel task);
    // One transaction for all; the new uuids in input order.
    std::vector<Uuid> insertTasks(Tx& tx, std::span<const TaskModel> tasks) const;
    Task<std::vector<Uuid>> insertTasks(std::vector<TaskModel> tasks);

    // The task with its own seq, deleted or not.
    std::optional<TaskModel> getTask(Tx& tx, const Uuid& uuid) const;
    Task<std::optional<TaskModel>> getTask(Uuid uuid);
    // The task with the key of its order row (its own seq without one).
    std::optional<TaskModel> getTaskWithOrder(Tx& tx, const Uuid& uuid) const;
    Task<std::optional<TaskModel>> getTaskWithOrder(Uuid uuid);
    // The direct sub-tasks.
    std::vector<TaskModel> childrenOf(Tx& tx, const Uuid& parent, bool includeDeleted = false) const;
    Task<std::vector<TaskModel>> childrenOf(Uuid parent, bool includeDeleted = false);
    // The tasks and their sub-tasks at every depth, as stored (deleted ones too).
    std::vector<TaskModel> tasksWithSubTasks(Tx& tx, std::span<const Uuid> uuids) const;
    // Rows in conflict that are not deleted.
    std::vector<TaskModel> conflictedTasks(Tx& tx) const;
    // Tasks that may want a reminder: live, open, without parent, with a date and a start time,
    // dated `earliestDate` ("YYYY-MM-DD") or later, or still holding a notification id.
    std::vector<TaskModel> reminderCandidates(Tx& tx, std::string_view earliestDate) const;
    Task<std::vector<TaskModel>> conflictedTasks();

    // Writes the task over its row. ArgumentError "Task id cannot be null when updating".
    void updateTask(Tx& tx, const TaskModel& task) const;
    Task<void> updateTask(TaskModel task);
    void setNotificationId(Tx& tx, const Uuid& uuid, std::optional<std::int64_t> notificationId) const;
    Task<void> setNotificationId(Uuid uuid, std::optional<std::int64_t> notificationId);
    // ArgumentError "A task cannot be its own ancestor" when the parent is the task or one of
    // its sub-tasks, which would take the whole branch out of every list.
    void setParent(Tx& tx, const Uuid& uuid, const std::optional<Uuid>& parent) const;
    Task<void> setParent(Uuid uuid, std::optional<Uuid> parent);

    // The tasks and their sub-tasks at every depth.
    void softDeleteTasks(Tx& tx, std::span<const Uuid> uuids) const;
    Task<void> softDeleteTask(Uuid uuid);
    Task<void> softDeleteTasks(std::vector<Uuid> uuids);
    void restoreTask(Tx& tx, const Uuid& uuid) const;
    Task<void> restoreTask(Uuid uuid);
    // The plan-made tasks of the day (deleted or not) and their sub-tasks at every depth.
    void softDeletePlanTasksOfDate(Tx& tx, const CivilDate& day, const std::optional<std::string>& zone) const;
    Task<void> softDeletePlanTasksOfDate(CivilDate day, std::optional<std::string> zone);
    // Removes the task, its sub-tasks at every depth and all their order rows.
    void deleteForever(Tx& tx, const Uuid& uuid) const;
    Task<void> deleteForever(Uuid uuid);
    // Removes the deleted tasks last changed before the cutoff (epoch ms) with their order rows;
    // surviving sub-tasks of removed tasks become top-level tasks. The number removed.
    std::int64_t purgeDeletedTasks(Tx& tx, std::int64_t cutoffMs) const;
    Task<std::int64_t> purgeDeletedTasks(std::int64_t cutoffMs);

    // Moves the tasks to the carrier's date (none: no date). Every moved row is written as its
    // task would be with the new date: a floating task gets the local instant of the date and
    // its time (0 without a date); an absolute task keeps its clock time in its own zone (the
    // fallback zone for a row without one), and one without a time keeps start_at_utc 0.
    // Sub-tasks are the caller's to move.
    void moveTasksToDate(Tx& tx, std::span<const Uuid> uuids, const TaskModel& carrier,
                         const std::optional<std::string>& fallbackZone) const;
    Task<void> moveTasksToDate(std::vector<Uuid> uuids, TaskModel carrier, std::optional<std::string> fallbackZone);

    std::int64_t countUndoneTasksOfDate(Tx& tx, const CivilDate& day, const std::optional<std::string>& zone) const;
    Task<std::int64_t> countUndoneTasksOfDate(CivilDate day, std::optional<std::string> zone);

    // One page (20 entries) of the advanced search, latest start first, after the cursor when
    // one is given. The keyword matches literally (its "%" and "_" too), a tag matches whole
    // tags, ASCII letters without regard to case.
    std::vector<TaskWrapper> searchTasks(Tx& tx, const std::optional<SearchCursor>& cursor,
                                         const SearchModel& filter) const;
    Task<std::vector<TaskWrapper>> searchTasks(std::optional<SearchCursor> cursor, SearchModel filter);
    static SearchCursor cursorAfter(const TaskModel& last);

    // The sub-tasks that are not deleted and have an order row, by key; live.
    Stream<std::vector<TaskWrapper>> watchSubTasks(Uuid parent);
    // The sub-entries of a potential task (PTaskDao) or of a task.
    Stream<std::vector<TaskWrapper>> watchSubEntries(bool isPTask, Uuid parent);
    // Tells the live queries that tasks were added by another process.
    void notifyTasksInserted();

    // The condition on independent_tasks that selects the tasks and their sub-tasks at every
    // depth.
    static SqlCondition withSubTasks(std::span<const Uuid> uuids);
};

}  // namespace ksv
