// The state the inference service gave a plan on a date: one row per plan, date and time zone (the
// time zone the application writes is always the empty text). status is the PlanStatus code.
#pragma once

#include "database/table_macros.hpp"

namespace ksv {

#define KSV_PLAN_STATE_IN_DAYS_COLUMNS(X) \
    X(timezone, "timezone", EmptyTextConverter, REQ, plain()) \
    X(id,       "id",       IntCol,             OPT, autoIncrementKey()) \
    X(planPk,   "plan_pk",  UuidBlobConverter,  REQ, constraint("REFERENCES plan_infos (uuid) ON DELETE CASCADE")) \
    X(date,     "date",     TextCol,            REQ, plain()) \
    X(status,   "status",   IntCol,             REQ, plain()) \
    X(needDel,  "need_del", BoolCol,            REQ, plain()) \
    X(diff,     "diff",     NullableText,       OPT, plain())

KSV_DEFINE_TABLE(PlanStateInDaysTable, "plan_state_in_days", PlanStateInDay, PlanStateInDaysCompanion, KSV_PLAN_STATE_IN_DAYS_COLUMNS, NO_ROWID)
inline TableKeys PlanStateInDaysTableDef::keys() { return {{"id"}, {{"plan_pk", "date", "timezone"}}, {}}; }

}  // namespace ksv
