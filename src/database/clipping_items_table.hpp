// The clippings: a text, how often it may be and has been used, its category (none:
// uncategorised), its processing state and the page information fetched for it.
#pragma once

#include "database/table_macros.hpp"

namespace ksv {

#define KSV_CLIPPING_ITEMS_COLUMNS(X) \
    KSV_SYNC_COLUMNS(X) \
    X(content,         "content",          TextCol,      REQ, plain()) \
    X(number,          "number",           IntCol,       OPT, def(1)) \
    X(used,            "used",             IntCol,       OPT, def(0)) \
    X(categoryId,      "category_id",      NullableUuid, OPT, constraint("REFERENCES clipping_categories (uuid) ON DELETE SET NULL")) \
    X(processedStatus, "processed_status", TextCol,      OPT, def("unprocessed")) \
    X(info,            "info",             TextCol,      OPT, def("{}")) \
    X(seq,             "seq",              IntCol,       OPT, def(1)) \
    X(deleted,         "deleted",          BoolCol,      OPT, def(false))

KSV_DEFINE_TABLE(ClippingItemsTable, "clipping_items", ClippingItem, ClippingItemsCompanion, KSV_CLIPPING_ITEMS_COLUMNS, WITH_ROWID)
inline TableKeys ClippingItemsTableDef::keys() { return {{"uuid"}, {}, {}}; }

}  // namespace ksv
