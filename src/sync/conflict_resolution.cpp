/*
 * Carries out "local overrides cloud" for a conflicting record and writes the service's answer
 * back. The local row is read in portable form, turned into an upload item with its version set
 * apart, encrypted when a helper is there, checked by the sync engine and sent. The answered
 * version and status are then stored on the row with the answered uuid. If the record was not
 * accepted, its cloud version is fetched, opened as far as possible and handed to the caller to
 * decide on. The free functions work by entity name, and their SyncRecordType overloads only
 * translate the kind.
 */
#include "sync/conflict_resolution.hpp"

#include <array>

#include "database/app_database.hpp"
#include "database/portable_row.hpp"
#include "database/sql_condition.hpp"
#include "database/sync_dao.hpp"
#include "database/sync_values.hpp"
#include "database/table_update.hpp"
#include "database/task_dao.hpp"
#include "platform/errors.hpp"
#include "platform/texts.hpp"
#include "sync/payload_encryption.hpp"
#include "sync/pending_changes.hpp"
#include "sync/sec_helper.hpp"
#include "sync/sync_repository.hpp"

namespace ksv {

namespace {

// Passed on for tasks alone. The id names a notification of this machine and means nothing on
// another device.
constexpr std::array<std::string_view, 1> kTaskResolveExtraKeys{"notification_id"};

// Asks for one row at most. An empty result means the uuid is not stored here, which is an answer
// and not an error.
template <typename TableT>
std::optional<SyncJson> resolvePortableRow(Tx& tx, const TableT& table, const Uuid& uuid) {
    const std::array<SqlValue, 1> key{uuidValue(uuid)};
    const auto rows = table.select(tx, "uuid = ?", key, {}, 1);
    if (rows.empty()) return std::nullopt;
    return toPortableRow(rows.front());
}

// Covers more entities than SyncRecordType does: global orders, events, progress logs and clipping
// categories can be read by name only. The tables differ in type, so the choice is a chain of
// calls and not a lookup. An unknown name throws.
std::optional<SyncJson> localPortableRow(Tx& tx, AppDaoBase& t, std::string_view entity, const Uuid& uuid) {
    if (entity == "planCategories") return resolvePortableRow(tx, t.planCategories(), uuid);
    if (entity == "planInfos") return resolvePortableRow(tx, t.planInfos(), uuid);
    if (entity == "independentTasks") return resolvePortableRow(tx, t.independentTasks(), uuid);
    if (entity == "taskProgressSituations") return resolvePortableRow(tx, t.taskProgressSituations(), uuid);
    if (entity == "clippingItems") return resolvePortableRow(tx, t.clippingItems(), uuid);
    if (entity == "planPackages") return resolvePortableRow(tx, t.planPackages(), uuid);
    if (entity == "globalOrders") return resolvePortableRow(tx, t.globalOrders(), uuid);
    if (entity == "eventsInDay") return resolvePortableRow(tx, t.eventsInDay(), uuid);
    if (entity == "taskProgressLogs") return resolvePortableRow(tx, t.taskProgressLogs(), uuid);
    if (entity == "clippingCategories") return resolvePortableRow(tx, t.clippingCategories(), uuid);
    throw ArgumentError("Unsupported entity type");
}

// An entity missing from the reply and one with an empty list both give null, so callers need a
// single test. The pointer leads into `response`, which must outlive it.
const std::vector<ResolveItemResult>* resultsOfKind(std::string_view entity, const ResolveResponse& response) {
    const auto it = response.results.find(std::string(entity));
    if (it == response.results.end() || it->second.empty()) return nullptr;
    return &it->second;
}

}  // namespace

ResolveItem resolveItemFromRow(SyncJson row, std::string entity, const Uuid& uuid,
                               std::span<const std::string_view> extraKeys) {
    rowToSyncData(row, extraKeys);
    // The version leaves the data and becomes the item's base version: {"name": "A", "version": 5}
    // is sent as {"name": "A"} with version 5. A missing or null version counts as 0.
    std::int64_t version = 0;
    if (auto it = row.find("version"); it != row.end()) {
        if (!it->is_null()) version = jsonToIntegerLiteral(*it, "version");
        row.erase(it);
    }
    return ResolveItem{std::move(entity), uuid, std::move(row), version};
}

Task<std::optional<ResolveItem>> localResolveItem(SyncRecordType type, Uuid uuid, AppDatabase& db) {
    co_return co_await localResolveItem(std::string(entityNameOf(type)), uuid, db);
}

Task<std::optional<ResolveItem>> localResolveItem(std::string entity, Uuid uuid, AppDatabase& db) {
    // The closure refers to `entity`, which is a by-value parameter and so lives in the
    // coroutine's frame until the read is done.
    auto body = [&db, &entity, uuid](Tx& tx) { return localPortableRow(tx, db.taskDao(), entity, uuid); };
    std::optional<SyncJson> row = co_await db.run(std::move(body));
    if (!row) co_return std::nullopt;
    // The span stays empty for every entity but the task's. Comparing by name makes this hold for
    // both overloads.
    std::span<const std::string_view> extra;
    if (entity == entityNameOf(SyncRecordType::task)) extra = kTaskResolveExtraKeys;
    co_return resolveItemFromRow(std::move(*row), entity, uuid, extra);
}

Task<void> applyResolveResults(SyncRecordType type, ResolveResponse response, AppDatabase& db) {
    co_await applyResolveResults(entityNameOf(type), std::move(response), db);
}

Task<void> applyResolveResults(std::string_view entity, ResolveResponse response, AppDatabase& db) {
    // Points into `response`, which this coroutine holds by value, so the list stays alive through
    // the transaction below.
    const std::vector<ResolveItemResult>* results = resultsOfKind(entity, response);
    if (!results) co_return;
    const std::optional<std::string_view> synced = syncTableOfEntity(entity);
    if (!synced) co_return;
    // An owned copy, because the name is used again after the wait. A table name cannot be a bound
    // parameter, so it is joined into the SQL, while the values are bound.
    const std::string table(*synced);
    auto body = [&table, results](Tx& tx) {
        // All results share one transaction: if one statement fails, none of the versions and
        // statuses is kept. A uuid without a local row simply matches nothing.
        for (const ResolveItemResult& r : *results) {
            const std::string status(enumName(storedUploadStatus(r.status)));
            // An answer that names no modifier leaves the stored last_modified_by as it is,
            // instead of blanking it.
            if (r.lastModifiedBy.empty()) {
                const std::array<SqlValue, 3> p{r.baseVersion, status, uuidValue(r.uuid)};
                tx.execute("UPDATE " + table + " SET version = ?, sync_status = ? WHERE uuid = ?", p);
            } else {
                const std::array<SqlValue, 4> p{r.baseVersion, status, r.lastModifiedBy, uuidValue(r.uuid)};
                tx.execute("UPDATE " + table + " SET version = ?, sync_status = ?, last_modified_by = ? WHERE uuid = ?",
                           p);
            }
        }
    };
    // A failure leaves the function here, so listeners are told only about changes that were
    // committed.
    co_await db.transaction(std::move(body));
    // Hand-written statements: the live lists learn of them here.
    db.notifyUpdates(TableUpdateSet{{schemaTableName(table), UpdateKind::updated}});
}

std::optional<ResolveItemResult> findResolveResult(SyncRecordType type, const ResolveResponse& response,
                                                   const Uuid& uuid) {
    return findResolveResult(entityNameOf(type), response, uuid);
}

std::optional<ResolveItemResult> findResolveResult(std::string_view entity, const ResolveResponse& response,
                                                   const Uuid& uuid) {
    const std::vector<ResolveItemResult>* results = resultsOfKind(entity, response);
    if (!results) return std::nullopt;
    // Returns a copy, so the result does not depend on the response's lifetime. If a uuid were
    // listed twice, the first entry would count.
    for (const ResolveItemResult& r : *results)
        if (r.uuid == uuid) return r;
    return std::nullopt;
}

std::string noResolveResultText() {
    return tr("The sync service did not answer for this record; it is still in conflict.",
              "同步服务没有返回此记录的结果；它仍处于冲突状态。",
              "同期サービスからこの記録への応答がありませんでした。競合のままです。",
              "El servicio de sincronización no respondió para este registro; sigue en conflicto.");
}

// ---- the steps of SyncRepository that talk to the service ----------------------------------

Task<std::optional<CloudEntity>> SyncRepository::fetchCloudEntity(SyncRecordType type, Uuid uuid) {
    const std::string entity(entityNameOf(type));
    std::optional<SyncApiClient> c = co_await readyClient();
    // Two kinds of failure leave this function: no connection throws, while a reply without
    // success gives none. Callers have to handle both.
    if (!c) throw StateError(kNotConnectedText);
    GetDataResponse reply = co_await c->getEntity(entity, uuid);
    if (!reply.success) co_return std::nullopt;
    // Has to see the reply as it arrived, since the decryption below replaces the envelopes it can
    // open.
    co_await SyncEngine::noteSealedRow(database_, *preferences_, reply.data);
    // Read after the wait: the helper of the newest configuration is the one to open values with.
    if (secHelper_) reply = reply.decrypted(*secHelper_);
    // Built from the data after decryption, so the count covers just the envelopes that stayed
    // closed. The uuid is the reply's, not the one asked for.
    CloudEntity cloud{cloudRecordFromJson(type, reply.data, reply.uuid), countSealedValues(reply.data), reply.data};
    co_return cloud;
}

Task<ResolveResponse> SyncRepository::pushLocalEntity(SyncRecordType type, Uuid uuid) {
    std::optional<SyncApiClient> c = co_await readyClient();
    if (!c) throw StateError(kNotConnectedText);
    // Without the key the row would go to the service in clear.
    if (keyUnreadable_ || keyringUnavailable_) co_return ResolveResponse::failure(stoppedText());
    std::optional<ResolveItem> item = co_await localResolveItem(type, uuid, database_);
    // resolveLocalOverridesCloud recognises this case by comparing the message with the same
    // constant, so the two must go on using it together.
    if (!item) co_return ResolveResponse::failure(std::string(kEntityNotFoundLocallyText));
    std::vector<ResolveItem> items{std::move(*item)};
    // Encryption comes before the check, so mayGoOut judges the items in the form in which they
    // would be sent.
    if (secHelper_) encryptResolveItems(items, *secHelper_);
    const SyncEngine::Sender sender{database_, *c, *preferences_, userPrefs_(), logger_, secHelper_.get(), false};
    const SyncEngine::Verdict verdict = co_await SyncEngine::mayGoOut(sender, items);
    if (!verdict.mayGo) co_return ResolveResponse::failure(verdict.why);
    ResolveResponse response = co_await c->resolve(std::move(items));
    // Only a successful reply touches the local row. The response is passed as a copy because the
    // caller still needs its results and message.
    if (response.success) co_await applyResolveResults(type, response, database_);
    co_return response;
}

Task<ResolveOutcome> SyncRepository::resolveLocalOverridesCloud(SyncRecordType type, Uuid uuid) {
    const ResolveResponse response = co_await pushLocalEntity(type, uuid);
    if (!response.success) {
        if (response.msg == kEntityNotFoundLocallyText) co_return ResolveOutcome::failed(nothingStoredLocallyText());
        co_return ResolveOutcome::failed(response.msg);
    }
    // Success of the reply as a whole does not settle this record, since each result has its own
    // status. A reply that leaves the record out is reported as a failure.
    const std::optional<ResolveItemResult> result = findResolveResult(type, response, uuid);
    if (!result) co_return ResolveOutcome::failed(noResolveResultText());
    // Any other status goes on to the cloud version below. By then pushLocalEntity has already
    // written the answered version and status to the local row.
    if (result->status == SyncStatus::applied) {
        if (type == SyncRecordType::task) co_await followTaskOrders(uuid, ResolveChoice::localOverridesCloud);
        co_return ResolveOutcome::resolved();
    }
    std::optional<CloudEntity> cloud;
    try {
        cloud = co_await fetchCloudEntity(type, uuid);
    } catch (const std::exception& e) {
        // The service's own message, when there is one, says why the push was not accepted and is
        // shown in preference to the error of this second request.
        co_return ResolveOutcome::failed(response.msg.empty() ? std::string(e.what()) : response.msg);
    }
    if (!cloud) co_return ResolveOutcome::failed(response.msg);
    // The cloud version may still hold sealed values. It is handed over all the same, and
    // applyCloudToLocal refuses it if the caller then chooses to write it.
    co_return ResolveOutcome::cloudNewer(std::move(*cloud));
}

}  // namespace ksv
