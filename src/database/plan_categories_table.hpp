// The plan categories; a category may be an instance of a plan package (plan_pack_id) and then
// carries the values of the package's variables as a JSON object text.
#pragma once

#include "database/table_macros.hpp"

namespace ksv {

#define KSV_PLAN_CATEGORIES_COLUMNS(X) \
    KSV_SYNC_COLUMNS(X) \
    X(name,          "name",           TextCol,      REQ, plain()) \
    X(desc,          "desc",           TextCol,      REQ, plain()) \
    X(seq,           "seq",            IntCol,       REQ, plain()) \
    X(closed,        "closed",         BoolCol,      REQ, plain()) \
    X(deleted,       "deleted",        BoolCol,      REQ, plain()) \
    X(planPackId,    "plan_pack_id",   NullableUuid, OPT, constraint("REFERENCES plan_packages (uuid) ON DELETE SET NULL")) \
    X(variablesJson, "variables_json", TextCol,      OPT, def("{}"))

KSV_DEFINE_TABLE(PlanCategoriesTable, "plan_categories", PlanCategory, PlanCategoriesCompanion, KSV_PLAN_CATEGORIES_COLUMNS, WITH_ROWID)
inline TableKeys PlanCategoriesTableDef::keys() { return {{"uuid"}, {}, {}}; }

}  // namespace ksv
