#include "database/portable_row.hpp"

#include <glib.h>

#include <array>
#include <string_view>

#include "model/json_read.hpp"

namespace ksv {

namespace {

constexpr std::array<std::string_view, 4> kPortableTimeKeys{"updated_at", "created_at", "start_at_utc",
                                                            "completed_at"};
constexpr std::array<std::string_view, 10> kPortableUuidKeys{
    "uuid",     "category", "category_id",     "plan_pack_id",    "progress_id",
    "parent_id", "plan_pk", "reverted_log_id", "related_task_id", "entity_uuid"};

bool isPortableKey(std::string_view key, const auto& keys) {
    for (auto k : keys)
        if (k == key) return true;
    return false;
}

[[noreturn]] void throwPortableKind(std::string_view key, std::string_view expected) {
    throw JsonTypeError("The column \"" + std::string(key) + "\" must hold " + std::string(expected));
}

nlohmann::ordered_json portableValue(std::string_view key, ColumnMapValue&& value) {
    const bool timeKey = isPortableKey(key, kPortableTimeKeys);
    const bool uuidKey = isPortableKey(key, kPortableUuidKeys);
    const bool statusKey = key == "sync_status";
    if (std::holds_alternative<std::monostate>(value)) return nullptr;
    if (timeKey && !std::holds_alternative<std::int64_t>(value)) throwPortableKind(key, "an integer time");
    if (uuidKey != std::holds_alternative<Uuid>(value)) throwPortableKind(key, uuidKey ? "a uuid" : "a plain value");
    if (statusKey != std::holds_alternative<SyncStatus>(value))
        throwPortableKind(key, statusKey ? "a sync status" : "a plain value");
    return std::visit(
        [](auto&& v) -> nlohmann::ordered_json {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>) {
                return nullptr;
            } else if constexpr (std::is_same_v<V, Uuid>) {
                return v.toJson();
            } else if constexpr (std::is_same_v<V, SyncStatus>) {
                return std::string(enumName(v));
            } else if constexpr (std::is_same_v<V, std::string>) {
                return validUtf8(std::move(v));
            } else {
                return v;
            }
        },
        std::move(value));
}

template <typename Row>
nlohmann::ordered_json portableOf(const Row& row) {
    return rowToJson(row.toColumnMap());
}

}  // namespace

std::string validUtf8(std::string text) {
    if (g_utf8_validate_len(text.data(), text.size(), nullptr)) return text;
    gchar* fixed = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string out(fixed);
    g_free(fixed);
    return out;
}

nlohmann::ordered_json rowToJson(const ColumnMap& columns) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    // Column names are unique, so members are appended without the map's linear lookup.
    auto& members = out.get_ref<nlohmann::ordered_json::object_t&>();
    members.reserve(columns.size());
    for (const auto& [key, value] : columns) members.emplace_back(std::string(key), portableValue(key, ColumnMapValue(value)));
    return out;
}

bool isSyncBookkeepingKey(std::string_view key) {
    return key == "version" || key == "sync_status" || key == "last_modified_by";
}

nlohmann::ordered_json documentRowToJson(ColumnMap columns, bool withSync) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    auto& members = out.get_ref<nlohmann::ordered_json::object_t&>();
    members.reserve(columns.size());
    for (auto& [key, value] : columns.mutableEntries()) {
        if (std::holds_alternative<std::monostate>(value) || key == "notification_id") continue;
        if (!withSync && isSyncBookkeepingKey(key)) continue;
        members.emplace_back(std::string(key), portableValue(key, std::move(value)));
    }
    return out;
}

nlohmann::ordered_json toPortableRow(const IndependentTask& row) {
    nlohmann::ordered_json out = portableOf(row);
    out.erase("notification_id");
    return out;
}
nlohmann::ordered_json toPortableRow(const PlanInfo& row) { return portableOf(row); }
nlohmann::ordered_json toPortableRow(const PlanCategory& row) { return portableOf(row); }
nlohmann::ordered_json toPortableRow(const PlanPackage& row) { return portableOf(row); }
nlohmann::ordered_json toPortableRow(const TaskProgressSituation& row) { return portableOf(row); }
nlohmann::ordered_json toPortableRow(const TaskProgressLog& row) { return portableOf(row); }
nlohmann::ordered_json toPortableRow(const GlobalOrder& row) { return portableOf(row); }
nlohmann::ordered_json toPortableRow(const EventsInDayData& row) { return portableOf(row); }
nlohmann::ordered_json toPortableRow(const ClippingCategory& row) { return portableOf(row); }
nlohmann::ordered_json toPortableRow(const ClippingItem& row) { return portableOf(row); }

}  // namespace ksv
