/*
 * Finds what is in conflict or rejected, in the database and among the synced preferences, and
 * reports both as UnsettledRow. The table side runs one SELECT per entry of kUnsettledQueries;
 * they share the same five column positions, so a single row callback can read them. The
 * preference side reads metas through UserPrefStore and needs no transaction. unsettledOrderRowsOf
 * applies the same status filter to the order rows of one record. Nothing here writes.
 */
#include "database/unsettled_rows.hpp"

#include <array>

#include "database/app_database.hpp"
#include "database/sql_condition.hpp"
#include "database/sync_dao.hpp"
#include "database/sync_values.hpp"
#include "database/user_pref_store.hpp"

namespace ksv {

namespace {

struct UnsettledQuery {
    std::string_view entity;
    std::string_view table;
    // Columns 3 to 5 of the select: deleted, detail, ordered record.
    std::string_view columns;
};

// In kUploadCollectOrder. The detail is read as it is stored (an envelope stays one).
constexpr std::array<UnsettledQuery, 10> kUnsettledQueries{{
    {"taskProgressSituations", "task_progress_situations", "r.deleted, r.name, NULL"},
    {"planPackages", "plan_packages", "r.deleted, r.name, NULL"},
    {"planCategories", "plan_categories", "r.deleted, r.name, NULL"},
    {"clippingCategories", "clipping_categories", "r.deleted, r.name, NULL"},
    {"planInfos", "plan_infos",
     "r.deleted, CASE WHEN json_valid(r.json) THEN json_extract(r.json, '$.desc') END, NULL"},
    {"independentTasks", "independent_tasks", "r.deleted, r.content, NULL"},
    {"globalOrders", "global_orders",
     "0, (SELECT t.content FROM independent_tasks t WHERE t.uuid = r.entity_uuid), r.entity_uuid"},
    {"eventsInDay", "events_in_day", "0, r.date, NULL"},
    {"taskProgressLogs", "task_progress_logs",
     "0, (SELECT s.name FROM task_progress_situations s WHERE s.uuid = r.progress_id), NULL"},
    {"clippingItems", "clipping_items", "r.deleted, r.content, NULL"},
}};

// Accepts a blob of exactly 16 bytes and turns down anything else, SQL NULL included.
// unsettledRows relies on this twice: a bad uuid drops the row, while a NULL record column just
// leaves orderedRecord empty.
std::optional<Uuid> unsettledUuidOf(const SqlCell& c) {
    if (c.type != SqlType::blob || c.bytes.size() != 16) return std::nullopt;
    return Uuid::fromBytes(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size());
}

}  // namespace

std::vector<UnsettledRow> unsettledRows(Tx& tx) {
    std::vector<UnsettledRow> out;
    for (const UnsettledQuery& q : kUnsettledQueries) {
        // The selected columns use the alias r, so the FROM clause must keep it. The pieces joined
        // here are compile-time constants; nothing from a caller enters the text.
        const std::string sql = "SELECT r.uuid, r.sync_status, " + std::string(q.columns) + " FROM " +
                                std::string(q.table) +
                                " r WHERE r.enable_sync = 1 AND r.sync_status IN ('conflict', 'rejected')";
        tx.query(sql, {}, [&](const ResultRow& r) {
            const std::optional<Uuid> uuid = unsettledUuidOf(r.cellAt(0));
            if (!uuid) return;
            UnsettledRow row;
            row.entity = std::string(q.entity);
            row.uuid = *uuid;
            row.status = syncStatusFromName(r.cellAt(1).bytes).value_or(SyncStatus::conflict);
            // globalOrders, eventsInDay and taskProgressLogs select the literal 0, so their rows
            // are never reported as deleted.
            row.deleted = r.cellAt(2).type == SqlType::integer && r.cellAt(2).integer != 0;
            // NULL leaves the detail an empty string, as for a plan info whose json is not valid
            // or an order row whose task is gone.
            if (r.cellAt(3).type != SqlType::null) row.detail = std::string(r.cellAt(3).bytes);
            row.orderedRecord = unsettledUuidOf(r.cellAt(4));
            out.push_back(std::move(row));
        });
    }
    return out;
}

Task<std::vector<UnsettledRow>> unsettledRows(AppDatabase& db) {
    co_return co_await db.run([](Tx& tx) { return unsettledRows(tx); });
}

std::vector<UnsettledRow> unsettledPreferences(const UserPrefStore& store) {
    std::vector<UnsettledRow> out;
    for (auto key : kSyncedPreferenceKeys) {
        const auto meta = store.readMeta(key);
        // readMeta, unlike metaFor, creates nothing, so listing leaves a key without a meta as it
        // is.
        if (!meta || !meta->enableSync) continue;
        if (meta->syncStatus != SyncStatus::conflict && meta->syncStatus != SyncStatus::rejected) continue;
        UnsettledRow row;
        row.entity = "userPreferences";
        row.uuid = meta->uuid;
        row.status = meta->syncStatus;
        row.deleted = meta->deleted;
        row.detail = std::string(key);
        out.push_back(std::move(row));
    }
    return out;
}

std::vector<Uuid> unsettledOrderRowsOf(Tx& tx, const Uuid& ordered) {
    std::vector<Uuid> out;
    const std::array<SqlValue, 1> params{uuidValue(ordered)};
    tx.query("SELECT uuid FROM global_orders WHERE entity_uuid = ? AND enable_sync = 1"
             " AND sync_status IN ('conflict', 'rejected')",
             params, [&](const ResultRow& r) {
                 if (auto u = unsettledUuidOf(r.cellAt(0))) out.push_back(*u);
             });
    return out;
}

}  // namespace ksv
