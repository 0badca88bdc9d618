/*
 * Both overloads turn null into a default SyncModel and leave any other value to the shared
 * field-driven reader.
 */
#include "model/sync_model.hpp"

namespace ksv {

SyncModel SyncModel::fromJson(const nlohmann::ordered_json& value) {
    return value.is_null() ? SyncModel{} : fieldsFromJson<SyncModel>(value);
}

SyncModel SyncModel::fromJson(const nlohmann::json& value) {
    return value.is_null() ? SyncModel{} : fieldsFromJson<SyncModel>(value);
}

}  // namespace ksv
