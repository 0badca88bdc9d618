// The journal of the progress accounts: each change of an account's totals, its reason, and
// optionally the task that caused it and the earlier entry it reverts.
#pragma once

#include "database/table_macros.hpp"

namespace ksv {

#define KSV_TASK_PROGRESS_LOGS_COLUMNS(X) \
    KSV_SYNC_COLUMNS(X) \
    X(progressId,     "progress_id",     UuidBlobConverter, REQ, constraint("REFERENCES task_progress_situations (uuid) ON DELETE CASCADE")) \
    X(delta4duration, "delta4duration",  IntCol,            REQ, plain()) \
    X(delta4int,      "delta4int",       NullableInt,       OPT, plain()) \
    X(delta4float,    "delta4float",     NullableReal,      OPT, plain()) \
    X(delta4times,    "delta4times",     IntCol,            OPT, def(0)) \
    X(reason,         "reason",          TextCol,           REQ, plain()) \
    X(revertedLogId,  "reverted_log_id", NullableUuid,      OPT, constraint("REFERENCES task_progress_logs (uuid)")) \
    X(relatedTaskId,  "related_task_id", NullableUuid,      OPT, constraint("REFERENCES independent_tasks (uuid)"))

KSV_DEFINE_TABLE(TaskProgressLogsTable, "task_progress_logs", TaskProgressLog, TaskProgressLogsCompanion, KSV_TASK_PROGRESS_LOGS_COLUMNS, WITH_ROWID)
inline TableKeys TaskProgressLogsTableDef::keys() { return {{"uuid"}, {}, {}}; }

}  // namespace ksv
