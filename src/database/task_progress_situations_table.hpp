// The progress accounts: counted by time, count or a custom integer or real amount, with their
// direction, current values and sums. mode and direction are plain texts; the account record reads
// them.
#pragma once

#include "database/table_macros.hpp"

namespace ksv {

#define KSV_TASK_PROGRESS_SITUATIONS_COLUMNS(X) \
    KSV_SYNC_COLUMNS(X) \
    X(name,        "name",         TextCol,      REQ, plain()) \
    X(desc,        "desc",         TextCol,      REQ, plain()) \
    X(duration,    "duration",     IntCol,       REQ, plain()) \
    X(times,       "times",        IntCol,       REQ, plain()) \
    X(intValue,    "int_value",    NullableInt,  OPT, plain()) \
    X(floatValue,  "float_value",  NullableReal, OPT, plain()) \
    X(intSum,      "int_sum",      IntCol,       OPT, def(0)) \
    X(floatSum,    "float_sum",    RealCol,      OPT, def(0.0)) \
    X(durationSum, "duration_sum", IntCol,       OPT, def(0)) \
    X(timesSum,    "times_sum",    IntCol,       OPT, def(0)) \
    X(unit,        "unit",         NullableText, OPT, plain()) \
    X(mode,        "mode",         TextCol,      REQ, plain()) \
    X(direction,   "direction",    TextCol,      OPT, def("reverse")) \
    X(seq,         "seq",          IntCol,       REQ, plain()) \
    X(deleted,     "deleted",      BoolCol,      REQ, plain())

KSV_DEFINE_TABLE(TaskProgressSituationsTable, "task_progress_situations", TaskProgressSituation, TaskProgressSituationsCompanion, KSV_TASK_PROGRESS_SITUATIONS_COLUMNS, WITH_ROWID)
inline TableKeys TaskProgressSituationsTableDef::keys() { return {{"uuid"}, {}, {}}; }

}  // namespace ksv
