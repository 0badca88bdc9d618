// The clipping categories: the JSON list of rule words that files new clippings into a category,
// and its switches.
#pragma once

#include "database/table_macros.hpp"

namespace ksv {

#define KSV_CLIPPING_CATEGORIES_COLUMNS(X) \
    KSV_SYNC_COLUMNS(X) \
    X(name,          "name",           TextCol, REQ, plain()) \
    X(rules,         "rules",          TextCol, REQ, plain()) \
    X(dedup,         "dedup",          BoolCol, OPT, def(true)) \
    X(shouldProcess, "should_process", BoolCol, OPT, def(true)) \
    X(seq,           "seq",            IntCol,  OPT, def(1)) \
    X(deleted,       "deleted",        BoolCol, OPT, def(false))

KSV_DEFINE_TABLE(ClippingCategoriesTable, "clipping_categories", ClippingCategory, ClippingCategoriesCompanion, KSV_CLIPPING_CATEGORIES_COLUMNS, WITH_ROWID)
inline TableKeys ClippingCategoriesTableDef::keys() { return {{"uuid"}, {}, {}}; }

}  // namespace ksv
