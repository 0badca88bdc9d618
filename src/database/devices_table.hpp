// The endpoints the program knows: this installation as a sync client ("me"), the account's other
// clients, and the three server entries with their URLs. Local only; its key is an integer SQLite
// assigns, and app_id is unique.
#pragma once

#include "database/table_macros.hpp"

namespace ksv {

#define KSV_DEVICES_COLUMNS(X) \
    X(id,             "id",               IntCol,          OPT, autoIncrementKey()) \
    X(appId,          "app_id",           TextCol,         REQ, unique()) \
    X(name,           "name",             TextCol,         REQ, plain()) \
    X(identity,       "identity",         TextCol,         OPT, def("")) \
    X(uri,            "uri",              TextCol,         OPT, def("")) \
    X(lastUploadAt,   "last_upload_at",   NullableWideInt, OPT, plain()) \
    X(lastDownloadAt, "last_download_at", NullableWideInt, OPT, plain()) \
    X(createdAt,      "created_at",       WideIntCol,      OPT, clientNow())

KSV_DEFINE_TABLE(DevicesTable, "devices", Device, DevicesCompanion, KSV_DEVICES_COLUMNS, NO_ROWID)
inline TableKeys DevicesTableDef::keys() { return {{"id"}, {}, {}}; }

}  // namespace ksv
