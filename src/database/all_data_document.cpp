#include "database/all_data_document.hpp"

#include "database/app_database.hpp"
#include "database/portable_row.hpp"
#include "database/user_pref_store.hpp"

namespace ksv {

namespace {

// Drops null members of one object in place; the export's rows are flat, so this stays cheap.
void dropNullsInPlace(nlohmann::ordered_json& value) {
    if (value.is_object()) {
        auto& members = value.get_ref<nlohmann::ordered_json::object_t&>();
        // The members' keys are const, so the kept ones move into a new list.
        nlohmann::ordered_json::object_t kept;
        kept.reserve(members.size());
        for (auto& m : members) {
            if (m.second.is_null()) continue;
            dropNullsInPlace(m.second);
            kept.emplace_back(m.first, std::move(m.second));
        }
        members.swap(kept);
    } else if (value.is_array()) {
        for (auto& e : value) dropNullsInPlace(e);
    }
}

template <typename TableT>
nlohmann::ordered_json exportSection(Tx& tx, const TableT& table) {
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    auto& list = rows.get_ref<nlohmann::ordered_json::array_t&>();
    const std::string sql = "SELECT " + table.selectColumns() + " FROM " + table.fromClause();
    typename TableT::Reader read;
    tx.query(sql, {}, [&](const ResultRow& r) {
        nlohmann::ordered_json row = toPortableRow(read(r));
        dropNullsInPlace(row);
        list.push_back(std::move(row));
    });
    return rows;
}

// A read transaction over the statements of one synchronous body: BEGIN (deferred, so other
// processes' writers are not held up), and its end whichever way the body leaves.
class ReadSnapshot {
public:
    explicit ReadSnapshot(Tx& tx) : tx_(tx) { tx_.connection().exec("BEGIN"); }
    ~ReadSnapshot() {
        if (tx_.connection().autocommit()) return;
        try {
            tx_.connection().exec(done_ ? "COMMIT" : "ROLLBACK");
        } catch (...) {
            // A read-only transaction has nothing to lose; the connection stays usable.
        }
    }
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;
    void finish() { done_ = true; }

private:
    Tx& tx_;
    bool done_ = false;
};

}  // namespace

nlohmann::ordered_json dropNullValues(const nlohmann::ordered_json& value) {
    nlohmann::ordered_json copy = value;
    dropNullsInPlace(copy);
    return copy;
}

nlohmann::ordered_json preferenceRowToJson(std::string_view key, std::string_view value, const UserPrefMeta& meta) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["uuid"] = meta.uuid.toJson();
    out["key"] = std::string(key);
    out["value"] = validUtf8(std::string(value));
    out["deleted"] = meta.deleted;
    out["updated_at"] = meta.updatedAt;
    out["created_at"] = meta.createdAt;
    out["version"] = meta.version;
    out["sync_status"] = std::string(enumName(meta.syncStatus));
    out["last_modified_by"] = validUtf8(meta.lastModifiedBy);
    out["enable_sync"] = meta.enableSync;
    return out;
}

Task<nlohmann::ordered_json> exportPreferenceEntries(UserPrefStore* preferences) {
    nlohmann::ordered_json entries = nlohmann::ordered_json::array();
    if (!preferences) co_return entries;
    for (auto key : kSyncedPreferenceKeys) {
        auto found = co_await preferences->valueAndMeta(std::string(key));
        if (!found) continue;
        entries.push_back(preferenceRowToJson(key, found->first.value_or(""), found->second));
    }
    co_return entries;
}

Task<nlohmann::ordered_json> exportAllData(AppDatabase& database, UserPrefStore* preferences) {
    auto readTables = [&database](Tx& tx) {
        ReadSnapshot snapshot(tx);
        nlohmann::ordered_json doc = nlohmann::ordered_json::object();
        doc["eventsInDay"] = exportSection(tx, database.eventsInDay());
        doc["planCategories"] = exportSection(tx, database.planCategories());
        doc["taskProgressSituations"] = exportSection(tx, database.taskProgressSituations());
        doc["taskProgressLogs"] = exportSection(tx, database.taskProgressLogs());
        doc["planInfos"] = exportSection(tx, database.planInfos());
        doc["independentTasks"] = exportSection(tx, database.independentTasks());
        doc["globalOrders"] = exportSection(tx, database.globalOrders());
        doc["clippingCategories"] = exportSection(tx, database.clippingCategories());
        doc["clippingItems"] = exportSection(tx, database.clippingItems());
        doc["planPackages"] = exportSection(tx, database.planPackages());
        snapshot.finish();
        return doc;
    };
    nlohmann::ordered_json doc = co_await database.run(readTables);
    doc["userPreferences"] = dropNullValues(co_await exportPreferenceEntries(preferences));
    co_return doc;
}

}  // namespace ksv
