#include "engine/task_bookings.hpp"

#include <chrono>

#include "database/app_database.hpp"
#include "database/now_epoch_ms.hpp"
#include "database/sql_condition.hpp"
#include "database/table_names.hpp"
#include "platform/logger.hpp"

namespace ksv {

ProgressFlags progressFlagsOf(ProgressLogReason reason) {
    if (reason == ProgressLogReason::planned) return {true, false};
    if (reason == ProgressLogReason::transfer) return {false, true};
    return {true, true};
}

bool recordTaskProgress(Tx& tx, AppDatabase& db, const Uuid& account, Duration duration, std::int64_t times,
                        ProgressLogReason reason, std::optional<std::int64_t> intDelta,
                        std::optional<double> realDelta) {
    return recordTaskProgress(tx, db, account, duration, times, reason, progressFlagsOf(reason), intDelta, realDelta);
}

bool recordTaskProgress(Tx& tx, AppDatabase& db, const Uuid& account, Duration duration, std::int64_t times,
                        ProgressLogReason reason, ProgressFlags flags, std::optional<std::int64_t> intDelta,
                        std::optional<double> realDelta) {
    using table_names::params;
    const auto& situations = db.taskProgressSituations();
    const auto row = situations.selectOne(tx, "uuid = ?", params({uuidValue(account)}));
    if (!row) {
        Logger::instance().warning("progress booking skipped: account " + account.toString() + " does not exist");
        return false;
    }
    const std::int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
    TaskProgressSituationsCompanion set;
    if (flags.values) {
        set.duration = row->duration + ms;
        set.times = row->times + times;
        if (intDelta) set.intValue = std::optional<std::int64_t>(row->intValue.value_or(0) + *intDelta);
        if (realDelta) set.floatValue = std::optional<double>(row->floatValue.value_or(0.0) + *realDelta);
    }
    if (flags.sums) {
        set.durationSum = row->durationSum + ms;
        set.timesSum = row->timesSum + times;
        set.intSum = row->intSum + intDelta.value_or(0);
        set.floatSum = row->floatSum + realDelta.value_or(0.0);
    }
    set.updatedAt = nowEpochMs();
    set.syncStatus = SyncStatus::pending;
    situations.update(tx, set, "uuid = ?", params({uuidValue(account)}));

    auto log = TaskProgressLogsCompanion::insert(
        {.uuid = Uuid::generate(), .progressId = account, .delta4duration = ms, .reason = std::string(enumName(reason))});
    log.delta4int = intDelta;
    log.delta4float = realDelta;
    log.delta4times = times;
    log.enableSync = true;
    log.syncStatus = SyncStatus::pending;
    log.lastModifiedBy = std::string();
    db.taskProgressLogs().insert(tx, log);
    return true;
}

void applyTaskTimeToProgress(Tx& tx, AppDatabase& db, const TaskModel& task, int sign, ProgressLogReason reason) {
    if (!task.link.progressId) return;
    const Duration taken = task.style && task.style->timeTaken ? *task.style->timeTaken : Duration::zero();
    recordTaskProgress(tx, db, *task.link.progressId, taken * sign, sign, reason);
}

void revertTaskProgress(Tx& tx, AppDatabase& db, const TaskModel& task, ProgressLogReason reason) {
    if (!task.link.progressId) return;
    const Duration taken = task.style && task.style->timeTaken ? *task.style->timeTaken : Duration::zero();
    const ProgressFlags booked =
        task.link.pgReason == PgReason::planned ? progressFlagsOf(ProgressLogReason::planned) : ProgressFlags{};
    recordTaskProgress(tx, db, *task.link.progressId, -taken, -1, reason, booked, std::nullopt, std::nullopt);
}

}  // namespace ksv
