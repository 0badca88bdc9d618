// The data-access object of potential tasks (potential_tasks). Every potential task has one
// order row of kind "pTask", inserted with it and removed before it. The table is not synced.
//
// User actions (update, cancel, abandon, restore) mark the rows changed and reach the
// sub-entries at every depth; setParent leaves `changed` as it is. List reads skip (and log) a
// row that cannot be converted.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "database/app_dao_base.hpp"
#include "database/sql_condition.hpp"
#include "model/ptask.hpp"
#include "model/task_wrapper.hpp"
#include "platform/stream.hpp"
#include "platform/task.hpp"

namespace ksv {

class PTaskDao : public AppDaoBase {
public:
    using AppDaoBase::AppDaoBase;

    // Inserts each under a new uuid with its order row (the record's seq); the new uuids.
    std::vector<Uuid> insertPTasks(Tx& tx, std::span<const PTask> pTasks) const;
    Task<std::vector<Uuid>> insertPTasks(std::vector<PTask> pTasks);
    // Every potential task of the day whatever its flags, by order key (rows without an order
    // row first, with their own seq), then by their own seq.
    std::vector<PTask> pTasksOfDate(Tx& tx, const CivilDate& day, const std::optional<std::string>& zone) const;
    Task<std::vector<PTask>> pTasksOfDate(CivilDate day, std::optional<std::string> zone);
    // Removes every potential task of the day and their order rows; nothing runs for a day
    // without any.
    void deletePTasksOfDate(Tx& tx, const CivilDate& day, const std::optional<std::string>& zone) const;
    Task<void> deletePTasksOfDate(CivilDate day, std::optional<std::string> zone);
    // The day's potential tasks replaced by new ones, in one transaction: readers never see the
    // day without them.
    std::vector<Uuid> replacePTasksOfDate(Tx& tx, const CivilDate& day, const std::optional<std::string>& zone,
                                          std::span<const PTask> pTasks) const;
    Task<std::vector<Uuid>> replacePTasksOfDate(CivilDate day, std::optional<std::string> zone,
                                                std::vector<PTask> pTasks);

    std::optional<PTask> getPTask(Tx& tx, const Uuid& uuid) const;
    Task<std::optional<PTask>> getPTask(Uuid uuid);
    std::vector<PTask> childPTasksOf(Tx& tx, const Uuid& parent) const;
    Task<std::vector<PTask>> childPTasksOf(Uuid parent);

    // ArgumentError "PTask id cannot be null when updating".
    void updatePTask(Tx& tx, const PTask& pTask) const;
    Task<void> updatePTask(PTask pTask);
    void softDeletePTasks(Tx& tx, std::span<const Uuid> uuids) const;
    Task<void> softDeletePTask(Uuid uuid);
    Task<void> softDeletePTasks(std::vector<Uuid> uuids);
    void markAbandoned(Tx& tx, const Uuid& uuid) const;
    Task<void> markAbandoned(Uuid uuid);
    void restorePTask(Tx& tx, const Uuid& uuid) const;
    Task<void> restorePTask(Uuid uuid);
    void setParent(Tx& tx, const Uuid& uuid, const std::optional<Uuid>& parent) const;
    Task<void> setParent(Uuid uuid, std::optional<Uuid> parent);

    void deleteAllPTasks(Tx& tx) const;
    Task<void> deleteAllPTasks();
    // Removes the cancelled ones last changed before the cutoff (epoch ms); their number.
    std::int64_t purgeDeletedPTasks(Tx& tx, std::int64_t cutoffMs) const;
    Task<std::int64_t> purgeDeletedPTasks(std::int64_t cutoffMs);

    // The sub-entries that are neither cancelled nor abandoned, have an order row and a plan
    // row, by key; live.
    Stream<std::vector<TaskWrapper>> watchSubPTasks(Uuid parent);
    // True while the day has no potential task at all; live.
    Stream<bool> watchPTasksIsEmpty(CivilDate day, std::optional<std::string> zone);

    // The condition on potential_tasks for the rows of a day.
    static SqlCondition whereOfDate(const CivilDate& day, const std::optional<std::string>& zone);
    // The condition that selects the potential tasks and their sub-entries at every depth.
    static SqlCondition withSubEntries(std::span<const Uuid> uuids);
};

}  // namespace ksv
