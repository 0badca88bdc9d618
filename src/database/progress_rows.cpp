/*
 * Copies accounts and log entries field by field between their stored rows and their models. Enum
 * choices are text in the row and durations are milliseconds, so those fields pass through
 * converters while most others are assigned directly. The two companion builders serve writes, and
 * both set the sync status to pending whatever the model says, so a saved change is marked for
 * sync.
 */
#include "database/progress_rows.hpp"

#include "database/now_epoch_ms.hpp"

namespace ksv {

ProgressDebtModel progressDebtFromRow(const TaskProgressSituation& row) {
    ProgressDebtModel m;
    m.uuid = row.uuid;
    m.name = row.name;
    m.desc = row.desc;
    m.duration = durationFromMs(row.duration);
    m.unit = row.unit;
    m.mode = progressDebtModeFromColumn(row.mode);
    m.intValue = row.intValue;
    m.floatValue = row.floatValue;
    m.direction = progressDebtDirectionFromColumn(row.direction);
    m.seq = row.seq;
    m.deleted = row.deleted;
    m.times = row.times;
    m.createdAt = DateTime::fromEpochMillis(row.createdAt);
    m.updatedAt = DateTime::fromEpochMillis(row.updatedAt);
    m.sync = SyncModel{row.version, row.syncStatus, row.lastModifiedBy, row.enableSync};
    m.intSum = row.intSum;
    m.floatSum = row.floatSum;
    // Unlike duration, this sum is not converted: the model holds the same number as the column,
    // and the insert writes it back unchanged.
    m.durationSum = row.durationSum;
    m.timesSum = row.timesSum;
    return m;
}

TaskPgrLogModel progressLogFromRow(const TaskProgressLog& row) {
    TaskPgrLogModel m;
    m.uuid = row.uuid;
    m.progressId = row.progressId;
    m.delta4duration = durationFromMs(row.delta4duration);
    m.delta4int = row.delta4int;
    m.delta4float = row.delta4float;
    m.delta4times = row.delta4times;
    m.reason = progressLogReasonFromStored(row.reason);
    m.revertedLogId = row.revertedLogId;
    m.relatedTaskId = row.relatedTaskId;
    m.createdAt = row.createdAt;
    return m;
}

TaskProgressSituationsCompanion progressInsertCompanion(const ProgressDebtModel& a) {
    // The account's own uuid is not read, so inserting one account twice gives two separate rows.
    TaskProgressSituationsCompanion c = TaskProgressSituationsCompanion::insert({
        .uuid = Uuid::generate(),
        .name = a.name,
        .desc = a.desc,
        .duration = durationToMs(a.duration),
        .times = a.times,
        .mode = std::string(progressDebtModeColumnText(a.mode)),
        .seq = a.seq,
        .deleted = a.deleted,
    });
    c.intValue = a.intValue;
    c.floatValue = a.floatValue;
    c.intSum = a.intSum;
    c.floatSum = a.floatSum;
    c.durationSum = a.durationSum;
    c.timesSum = a.timesSum;
    c.unit = a.unit;
    c.direction = std::string(enumName(a.direction));
    c.enableSync = a.sync.enableSync;
    // Of the account's sync data only enableSync is carried over; its version and old status stay
    // behind.
    c.syncStatus = SyncStatus::pending;
    c.lastModifiedBy = std::string();
    return c;
}

TaskProgressSituationsCompanion progressUpdateCompanion(const ProgressDebtModel& a) {
    // Times, duration and enableSync are not assigned below either, so a change to them in the
    // model is not carried by this companion.
    TaskProgressSituationsCompanion c;
    c.updatedAt = nowEpochMs();
    c.syncStatus = SyncStatus::pending;
    c.lastModifiedBy = std::string();
    c.name = a.name;
    c.desc = a.desc;
    c.seq = a.seq;
    c.deleted = a.deleted;
    c.mode = std::string(progressDebtModeColumnText(a.mode));
    c.direction = std::string(enumName(a.direction));
    return c;
}

}  // namespace ksv
