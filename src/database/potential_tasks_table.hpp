// The potential tasks that plans propose for a date. Not synced: no sync columns; the task-time
// columns come first and the two timestamps last. A day list orders them by their global_orders
// rows, not by their own seq.
#pragma once

#include "database/table_macros.hpp"

namespace ksv {

#define KSV_POTENTIAL_TASKS_COLUMNS(X) \
    X(timezone,   "timezone",     EmptyTextConverter, REQ, plain()) \
    X(timeType,   "time_type",    TextCol,            REQ, plain()) \
    X(startAtUtc, "start_at_utc", WideIntCol,         REQ, plain()) \
    X(localDate,  "local_date",   EmptyTextConverter, REQ, plain()) \
    X(localTime,  "local_time",   EmptyTextConverter, REQ, plain()) \
    X(uuid,       "uuid",         UuidBlobConverter,  REQ, plain()) \
    X(planPk,     "plan_pk",      UuidBlobConverter,  REQ, constraint("REFERENCES plan_infos (uuid) ON DELETE CASCADE")) \
    X(seq,        "seq",          IntCol,             REQ, plain()) \
    X(content,    "content",      TextCol,            REQ, plain()) \
    X(deleted,    "deleted",      BoolCol,            REQ, plain()) \
    X(abandoned,  "abandoned",    BoolCol,            OPT, def(false)) \
    X(changed,    "changed",      BoolCol,            REQ, plain()) \
    X(parentId,   "parent_id",    NullableUuid,       OPT, constraint("REFERENCES potential_tasks (uuid)")) \
    X(updatedAt,  "updated_at",   WideIntCol,         OPT, clientNow()) \
    X(createdAt,  "created_at",   WideIntCol,         OPT, clientNow())

KSV_DEFINE_TABLE(PotentialTasksTable, "potential_tasks", PotentialTask, PotentialTasksCompanion, KSV_POTENTIAL_TASKS_COLUMNS, WITH_ROWID)
inline TableKeys PotentialTasksTableDef::keys() { return {{"uuid"}, {}, {}}; }

}  // namespace ksv
