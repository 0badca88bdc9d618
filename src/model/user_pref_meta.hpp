// The sync bookkeeping of one synced preference (the running countdowns, the task shortcuts):
// what a table row keeps in its sync columns, stored as a JSON text under the preference's key
// followed by ".meta".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include <nlohmann/json.hpp>

#include "model/enums.hpp"
#include "model/record.hpp"
#include "model/uuid.hpp"

namespace ksv {

struct UserPrefMeta {
    static constexpr std::string_view kRecordName = "UserPrefMeta";

    Uuid uuid;
    std::int64_t updatedAt = 0;  // epoch milliseconds
    std::int64_t createdAt = 0;
    std::int64_t version = 0;
    SyncStatus syncStatus = SyncStatus::pending;
    std::string lastModifiedBy;
    bool enableSync = true;
    bool deleted = false;

    static constexpr auto fields = std::make_tuple(
        field("uuid", &UserPrefMeta::uuid), field("updatedAt", &UserPrefMeta::updatedAt, "updated_at"),
        field("createdAt", &UserPrefMeta::createdAt, "created_at"), field("version", &UserPrefMeta::version),
        field("syncStatus", &UserPrefMeta::syncStatus, "sync_status"),
        field("lastModifiedBy", &UserPrefMeta::lastModifiedBy, "last_modified_by"),
        field("enableSync", &UserPrefMeta::enableSync, "enable_sync"), field("deleted", &UserPrefMeta::deleted));

    friend bool operator==(const UserPrefMeta&, const UserPrefMeta&) = default;

    // {"uuid", "updated_at", "created_at", "version", "sync_status", "last_modified_by",
    // "enable_sync", "deleted"}, the uuid in base64 and the status by name.
    nlohmann::ordered_json toJson() const;
    // Missing members take the defaults above (an unknown status is pending); a member of the
    // wrong type, or a value that is not an object, is a JsonTypeError.
    static UserPrefMeta fromJson(const nlohmann::ordered_json& value);
    // The stored text read leniently: none for a text that is not a readable meta.
    static std::optional<UserPrefMeta> fromStoredText(std::string_view text);
};

// The key a preference's meta is stored under: the key followed by ".meta".
std::string userPrefMetaKey(std::string_view key);

}  // namespace ksv
