/*
 * Converts the sync bookkeeping of a preference to and from JSON. toJson writes its keys by hand,
 * so they have to match the ones fromJson reads. fromStoredText wraps fromJson and turns a failure
 * into a logged nullopt, so a broken stored text does not stop the caller.
 */
#include "model/user_pref_meta.hpp"

#include "model/json_read.hpp"
#include "platform/logger.hpp"

namespace ksv {

namespace {

// A missing key gives 0, which fromJson assigns over the member, so it has to agree with the
// initializers in the struct. A float such as 3.0 is refused.
std::int64_t metaInteger(const nlohmann::ordered_json& object, std::string_view key) {
    const auto* v = jsonMember(object, key);
    if (!v) return 0;
    if (!v->is_number_integer()) throwJsonType(key, "an integer", *v);
    return jsonToInteger<std::int64_t>(*v, key);
}

}  // namespace

nlohmann::ordered_json UserPrefMeta::toJson() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["uuid"] = uuid.toJson();
    out["updated_at"] = updatedAt;
    out["created_at"] = createdAt;
    out["version"] = version;
    out["sync_status"] = std::string(enumName(syncStatus));
    out["last_modified_by"] = lastModifiedBy;
    out["enable_sync"] = enableSync;
    out["deleted"] = deleted;
    return out;
}

UserPrefMeta UserPrefMeta::fromJson(const nlohmann::ordered_json& value) {
    jsonRequireObject(value, "UserPrefMeta");
    UserPrefMeta m;
    if (const auto* u = jsonMember(value, "uuid")) m.uuid = Uuid::fromJson(*u);
    m.updatedAt = metaInteger(value, "updated_at");
    m.createdAt = metaInteger(value, "created_at");
    m.version = metaInteger(value, "version");
    if (const auto* s = jsonMember(value, "sync_status")) {
        const auto status = enumByName<SyncStatus>(jsonToString(*s, "sync_status"));
        m.syncStatus = status.value_or(SyncStatus::pending);
    }
    if (auto t = jsonOptionalText(value, "last_modified_by")) m.lastModifiedBy = std::move(*t);
    if (const auto* b = jsonMember(value, "enable_sync")) m.enableSync = jsonToBool(*b, "enable_sync");
    if (const auto* b = jsonMember(value, "deleted")) m.deleted = jsonToBool(*b, "deleted");
    return m;
}

std::optional<UserPrefMeta> UserPrefMeta::fromStoredText(std::string_view text) {
    // Parsing and conversion share one try block, so the caller sees the same result whichever of
    // them failed.
    try {
        return fromJson(parseJsonBounded(text));
    } catch (const std::exception& e) {
        Logger::instance().warning("A stored preference meta cannot be read; it counts as missing", e.what());
        return std::nullopt;
    }
}

std::string userPrefMetaKey(std::string_view key) { return std::string(key) + ".meta"; }

}  // namespace ksv
