// The sync bookkeeping every synced record carries: the row's version as last agreed with the
// sync service, its sync status, the device that changed it last (empty for this device) and
// whether it takes part in sync. A new row gets the defaults below.
//
// JSON: {"version", "syncStatus", "lastModifiedBy", "enableSync"}, nested under "sync" in the
// records' JSON. Reading: null gives the default sync part; a missing or null key its default;
// "version" truncates any number; an unknown status is the enum decoder's ArgumentError.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "model/enums.hpp"
#include "model/record.hpp"

namespace ksv {

struct SyncModel {
    static constexpr std::string_view kRecordName = "SyncModel";

    std::int64_t version = 0;
    SyncStatus syncStatus = SyncStatus::pending;
    std::string lastModifiedBy;
    bool enableSync = true;

    static constexpr auto fields = std::make_tuple(field("version", &SyncModel::version),
                                                   field("syncStatus", &SyncModel::syncStatus),
                                                   field("lastModifiedBy", &SyncModel::lastModifiedBy),
                                                   field("enableSync", &SyncModel::enableSync));

    friend bool operator==(const SyncModel&, const SyncModel&) = default;

    // The "sync" value of a record's JSON (null when the key is missing).
    static SyncModel fromJson(const nlohmann::ordered_json& value);
    static SyncModel fromJson(const nlohmann::json& value);
};

}  // namespace ksv
