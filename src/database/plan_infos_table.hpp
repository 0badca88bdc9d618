// The stored plans: the plan definition as JSON text, a few of its values copied into columns of
// their own, the plan's place in lists and categories, and its links.
#pragma once

#include "database/table_macros.hpp"

namespace ksv {

#define KSV_PLAN_INFOS_COLUMNS(X) \
    KSV_SYNC_COLUMNS(X) \
    X(timezone,     "timezone",       EmptyTextConverter, REQ, plain()) \
    X(seq,          "seq",            IntCol,             REQ, plain()) \
    X(json,         "json",           TextCol,            REQ, plain()) \
    X(tagsJoined,   "tags_joined",    TextCol,            REQ, plain()) \
    X(category,     "category",       NullableUuid,       OPT, constraint("REFERENCES plan_categories (uuid) ON DELETE SET NULL")) \
    X(off,          "off",            BoolCol,            REQ, plain()) \
    X(deleted,      "deleted",        BoolCol,            REQ, plain()) \
    X(comment,      "comment",        TextCol,            REQ, plain()) \
    X(packPlanPath, "pack_plan_path", TextCol,            OPT, def("")) \
    X(progressId,   "progress_id",    NullableUuid,       OPT, constraint("REFERENCES task_progress_situations (uuid)")) \
    X(parentId,     "parent_id",      NullableUuid,       OPT, constraint("REFERENCES plan_infos (uuid)")) \
    X(pgReason,     "pg_reason",      TextCol,            OPT, def("planned"))

KSV_DEFINE_TABLE(PlanInfosTable, "plan_infos", PlanInfo, PlanInfosCompanion, KSV_PLAN_INFOS_COLUMNS, WITH_ROWID)
inline TableKeys PlanInfosTableDef::keys() { return {{"uuid"}, {}, {}}; }

}  // namespace ksv
