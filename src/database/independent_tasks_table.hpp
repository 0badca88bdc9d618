// The dated tasks, those the user creates and those plans generate: the task-time columns,
// content, links to a plan, a progress account and a parent task, and the state flags.
#pragma once

#include "database/table_macros.hpp"

namespace ksv {

// The three references are optional, so a task can stand without a plan, progress account or
// parent. parent_id points into this same table: where foreign keys are enforced, a parent row has
// to exist before its child is stored, and a row still referred to cannot be deleted, since no
// reference has an ON DELETE action. An insert that leaves out pg_reason stores "proposed".
#define KSV_INDEPENDENT_TASKS_COLUMNS(X) \
    KSV_SYNC_COLUMNS(X) \
    X(timezone,       "timezone",        EmptyTextConverter, REQ, plain()) \
    X(timeType,       "time_type",       TextCol,            REQ, plain()) \
    X(startAtUtc,     "start_at_utc",    WideIntCol,         REQ, plain()) \
    X(localDate,      "local_date",      EmptyTextConverter, REQ, plain()) \
    X(localTime,      "local_time",      EmptyTextConverter, REQ, plain()) \
    X(planPk,         "plan_pk",         NullableUuid,       OPT, constraint("REFERENCES plan_infos (uuid)")) \
    X(seq,            "seq",             IntCol,             REQ, plain()) \
    X(content,        "content",         TextCol,            REQ, plain()) \
    X(assign,         "assign",          TextCol,            REQ, plain()) \
    X(style,          "style",           NullableText,       OPT, plain()) \
    X(tagsJoined,     "tags_joined",     TextCol,            REQ, plain()) \
    X(done,           "done",            BoolCol,            REQ, plain()) \
    X(deleted,        "deleted",         BoolCol,            REQ, plain()) \
    X(progressId,     "progress_id",     NullableUuid,       OPT, constraint("REFERENCES task_progress_situations (uuid)")) \
    X(parentId,       "parent_id",       NullableUuid,       OPT, constraint("REFERENCES independent_tasks (uuid)")) \
    X(notificationId, "notification_id", NullableInt,        OPT, plain()) \
    X(completedAt,    "completed_at",    NullableWideInt,    OPT, plain()) \
    X(pgReason,       "pg_reason",       TextCol,            OPT, def("proposed"))

// keys() names uuid alone, so neither seq nor a plan together with a date is unique here. Two
// tasks of one plan on one date are both accepted, and code that generates tasks has to look for
// existing ones itself.
KSV_DEFINE_TABLE(IndependentTasksTable, "independent_tasks", IndependentTask, IndependentTasksCompanion, KSV_INDEPENDENT_TASKS_COLUMNS, WITH_ROWID)
inline TableKeys IndependentTasksTableDef::keys() { return {{"uuid"}, {}, {}}; }

}  // namespace ksv
