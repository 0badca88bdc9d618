/*
 * Turns pending rows and preferences into upload changes, and writes the service's results for
 * them back into the database. On the way out, each row becomes JSON, loses its local columns and
 * gets its operation from its version and creation time. On the way back, versions and statuses
 * are stored per table before the upload cursors move. Both directions lean on the upload's start
 * time, which separates what was sent from what was written meanwhile.
 */
#include "sync/pending_changes.hpp"

#include <array>

#include "database/app_database.hpp"
#include "database/device_dao.hpp"
#include "database/sql_condition.hpp"
#include "database/portable_row.hpp"
#include "database/sync_dao.hpp"
#include "database/sync_values.hpp"
#include "model/json_read.hpp"
#include "platform/logger.hpp"
#include "sync/user_pref_sync.hpp"

namespace ksv {

namespace {

constexpr std::array<std::string_view, 4> kSyncBookkeepingColumns{"uuid", "sync_status", "last_modified_by",
                                                                  "enable_sync"};
// The local notification id names a notification of this machine only.
constexpr std::array<std::string_view, 1> kTaskLocalColumns{"notification_id"};

// An absent key and a null both read as 0. A row of version 0 without "created_at" therefore
// counts as made at 0 and becomes an "update" for any positive lastUploadAt.
std::int64_t pendingRowInteger(const SyncJson& row, std::string_view key) {
    const SyncJson* v = jsonMember(row, key);
    return v && !v->is_null() ? jsonToIntegerLiteral(*v, key) : 0;
}

template <typename Row>
void appendPendingChanges(std::vector<UploadChange>& out, const std::vector<Row>& rows, std::string_view entity,
                          std::int64_t lastUploadAt, std::span<const std::string_view> extraKeys = {}) {
    // The uuid is passed beside the JSON because rowToSyncData removes it from the payload.
    for (const auto& row : rows)
        out.push_back(uploadChangeFromRow(rowToJson(row.toColumnMap()), std::string(entity), lastUploadAt, row.uuid,
                                          extraKeys));
}

}  // namespace

void rowToSyncData(SyncJson& row, std::span<const std::string_view> extraKeys) {
    for (auto key : kSyncBookkeepingColumns) row.erase(std::string(key));
    for (auto key : extraKeys) row.erase(std::string(key));
    if (auto it = row.find("timezone"); it != row.end() && it->is_null()) *it = "";
}

UploadChange uploadChangeFromRow(SyncJson row, std::string entity, std::int64_t lastUploadAt, Uuid uuid,
                                 std::span<const std::string_view> extraKeys) {
    // The version must be read before it is erased. "created_at" stays in the payload but is read
    // only after the removal of extraKeys, so naming it there would make it 0 and could turn an
    // "add" into an "update".
    const std::int64_t version = pendingRowInteger(row, "version");
    row.erase("version");
    rowToSyncData(row, extraKeys);
    const std::int64_t createdAt = pendingRowInteger(row, "created_at");
    UploadChange change;
    change.entity = std::move(entity);
    // A row kept by a full download that the service lacked is new to the service whenever it
    // was made.
    const bool neverUploaded = version == kNeverUploadedVersion;
    // With lastUploadAt 200, a row of version 0 made at 150 is an "update" and one made at exactly
    // 200 is an "add". Version 3 gives "update" whatever the time, and kNeverUploadedVersion gives
    // "add" even for 150.
    change.operation = !neverUploaded && (version != 0 || createdAt < lastUploadAt) ? "update" : "add";
    change.uuid = uuid;
    change.data = std::move(row);
    // The never-uploaded marker is local and goes up as 0, like any new row.
    change.version = neverUploaded ? 0 : version;
    return change;
}

Task<std::vector<UploadChange>> collectPendingChanges(AppDatabase& db, std::int64_t lastUploadAt,
                                                      UserPrefStore* preferences) {
    // One read transaction: the ten reads see one state of the file.
    const PendingRows rows = co_await db.transaction([&db](Tx& tx) { return db.syncDao().pendingRows(tx); });
    std::vector<UploadChange> out;
    appendPendingChanges(out, rows.taskProgressSituations, "taskProgressSituations", lastUploadAt);
    appendPendingChanges(out, rows.planPackages, "planPackages", lastUploadAt);
    appendPendingChanges(out, rows.planCategories, "planCategories", lastUploadAt);
    appendPendingChanges(out, rows.clippingCategories, "clippingCategories", lastUploadAt);
    appendPendingChanges(out, rows.planInfos, "planInfos", lastUploadAt);
    appendPendingChanges(out, rows.independentTasks, "independentTasks", lastUploadAt, kTaskLocalColumns);
    appendPendingChanges(out, rows.globalOrders, "globalOrders", lastUploadAt);
    appendPendingChanges(out, rows.eventsInDay, "eventsInDay", lastUploadAt);
    appendPendingChanges(out, rows.taskProgressLogs, "taskProgressLogs", lastUploadAt);
    appendPendingChanges(out, rows.clippingItems, "clippingItems", lastUploadAt);
    // Preferences are read after the transaction has ended, so they may be newer than the rows
    // above.
    if (preferences) {
        auto prefs = co_await pendingPreferenceChanges(*preferences, lastUploadAt);
        for (auto& change : prefs) out.push_back(std::move(change));
    }
    co_return out;
}

Task<void> applyUploadResults(AppDatabase& db, const std::map<std::string, std::vector<UploadItemResult>>& results,
                              std::int64_t lastCursor, std::string appId, std::int64_t uploadStart,
                              UserPrefStore* preferences) {
    co_await db.transaction([&](Tx& tx) -> Task<void> {
        const SyncDao& dao = db.syncDao();
        for (const auto& table : kUploadResultOrder) {
            // The order follows kUploadResultOrder, not the map's own order by name.
            const auto found = results.find(std::string(table.entity));
            if (found == results.end() || found->second.empty()) continue;
            const auto& list = found->second;
            db.batch(tx, [&](Tx& inner) {
                for (const auto& r : list) {
                    const SyncStatus stored = storedUploadStatus(r.status);
                    // This tests the status as stored, so an `ignore` result, which is kept as a
                    // conflict, takes this path too.
                    if (stored == SyncStatus::conflict) {
                        // A conflict holds also for a row written during the upload: its values
                        // went up against the same version, and an ordinary upload of them
                        // later would overwrite the other side's change unseen.
                        const std::array<SqlValue, 2> p{r.newVersion, uuidValue(r.uuid)};
                        inner.execute("UPDATE " + std::string(table.table) +
                                          " SET version = ?, sync_status = 'conflict' WHERE uuid = ?",
                                      p);
                        continue;
                    }
                    dao.writeUploadResult(inner, table.entity, r.uuid, r.newVersion, stored, uploadStart);
                }
            });
        }
        Logger::instance().debug("Upload results written; storing the cursors");
        // If this throws, the transaction fails before the cursors are set, so the upload does not
        // count as finished.
        if (preferences) co_await applyPreferenceUploadResults(*preferences, results, uploadStart);
        // The start is stored, not the end. If an upload runs from 1000 to 1010, a row created at
        // 1005 is later compared with 1000 and becomes an "add"; compared with 1010 it would be an
        // "update" of a row never sent.
        db.deviceDao().setLastUploadAt(tx, uploadStart, "");
        // An empty key would select the "me" row: a client without an app id has no server row.
        if (!appId.empty()) db.deviceDao().setLastUploadAt(tx, lastCursor, appId);
    });
}

}  // namespace ksv
