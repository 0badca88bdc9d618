// The place of every task and potential task in the list of its day: one row per entity (kind and
// uuid; no reference, the uuid names a row of the kind's table by value) with its order key.
#pragma once

#include "database/table_macros.hpp"

namespace ksv {

#define KSV_GLOBAL_ORDERS_COLUMNS(X) \
    KSV_SYNC_COLUMNS(X) \
    X(entityType, "entity_type", TaskTypeNameConverter, REQ, plain()) \
    X(entityUuid, "entity_uuid", UuidBlobConverter,     REQ, plain()) \
    X(seq,        "seq",         IntCol,                REQ, plain())

KSV_DEFINE_TABLE(GlobalOrdersTable, "global_orders", GlobalOrder, GlobalOrdersCompanion, KSV_GLOBAL_ORDERS_COLUMNS, WITH_ROWID)
inline TableKeys GlobalOrdersTableDef::keys() { return {{"uuid"}, {}, {"UNIQUE(entity_type, entity_uuid)"}}; }

}  // namespace ksv
