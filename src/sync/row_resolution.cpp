// Resolving a row of any synced table, or a synced preference, by its entity name and uuid: the
// rows no record page shows (order rows, day records, progress logs, clipping categories, the
// synced preferences) and every rejected row. Local overrides cloud sends the row as it is stored
// to the resolve endpoint; cloud overrides local writes the service's version the way a download
// writes a change, so the row ends as the other devices hold it.
#include "database/app_database.hpp"
#include "database/unsettled_rows.hpp"
#include "database/sync_dao.hpp"
#include "database/sync_values.hpp"
#include "database/user_pref_store.hpp"
#include "model/json_read.hpp"
#include "platform/errors.hpp"
#include "platform/logger.hpp"
#include "sync/payload_encryption.hpp"
#include "sync/resolve_conflict_page_state.hpp"
#include "sync/sec_helper.hpp"
#include "sync/sync_repository.hpp"
#include "sync/user_pref_sync.hpp"

namespace ksv {

namespace {

// The synced key whose meta has this uuid; none when no meta has it.
std::optional<std::string_view> preferenceKeyOf(const UserPrefStore& store, const Uuid& uuid) {
    for (auto key : kSyncedPreferenceKeys)
        if (auto meta = store.readMeta(key); meta && meta->uuid == uuid) return key;
    return std::nullopt;
}

std::optional<std::string> rowResolveText(const SyncJson& data, std::string_view key) {
    const SyncJson* v = data.is_object() ? jsonMember(data, key) : nullptr;
    return v && v->is_string() ? std::optional(v->get<std::string>()) : std::nullopt;
}

RowResolveOutcome rowResolveFailure(const std::string& message) {
    return RowResolveOutcome::refused(failedToResolveText() + (message.empty() ? std::string() : " " + message));
}

}  // namespace

Task<RowResolveOutcome> SyncRepository::resolveRow(std::string entity, Uuid uuid, ResolveChoice choice) {
    std::optional<SyncApiClient> c = co_await readyClient();
    if (!c) throw StateError(kNotConnectedText);
    RowResolveOutcome outcome = co_await resolveRowOnce(*c, entity, uuid, choice);
    if (outcome.resolved && entity == entityNameOf(SyncRecordType::task)) co_await followTaskOrders(uuid, choice);
    co_return outcome;
}

// One statement per choice: a co_await in each arm of a conditional expression is miscompiled
// here (the arms' results are destroyed twice).
Task<RowResolveOutcome> SyncRepository::resolveRowOnce(SyncApiClient client, std::string entity, Uuid uuid,
                                                       ResolveChoice choice) {
    if (choice == ResolveChoice::localOverridesCloud) co_return co_await resolveRowLocal(std::move(client), entity, uuid);
    co_return co_await resolveRowCloud(std::move(client), entity, uuid);
}

Task<RowResolveOutcome> SyncRepository::resolveRowLocal(SyncApiClient client, std::string entity, Uuid uuid) {
    const bool preference = entity == kUserPreferencesEntity;
    UserPrefStore* store = preference ? userPrefs_() : nullptr;
    if (preference && !store) co_return RowResolveOutcome::refused(nothingStoredLocallyText());
    std::optional<ResolveItem> item;
    std::optional<std::string_view> key;
    if (preference) {
        key = preferenceKeyOf(*store, uuid);
        if (key) {
            auto found = co_await store->valueAndMeta(std::string(*key));
            if (found) item = resolveItemFromRow(preferenceRow(*key, found->first, found->second), entity, uuid);
        }
    } else {
        item = co_await localResolveItem(entity, uuid, database_);
    }
    if (!item) co_return RowResolveOutcome::refused(nothingStoredLocallyText());
    // Read after the waits: a key that could not be had meanwhile sends nothing.
    if (keyUnreadable_ || keyringUnavailable_) co_return RowResolveOutcome::refused(stoppedText());
    std::vector<ResolveItem> items{std::move(*item)};
    if (secHelper_) encryptResolveItems(items, *secHelper_);
    const SyncEngine::Sender sender{database_, client, *preferences_, userPrefs_(), logger_, secHelper_.get(), false};
    const SyncEngine::Verdict verdict = co_await SyncEngine::mayGoOut(sender, items);
    if (!verdict.mayGo) co_return RowResolveOutcome::refused(verdict.why);
    const ResolveResponse response = co_await client.resolve(std::move(items));
    if (!response.success) co_return rowResolveFailure(response.msg);
    const std::optional<ResolveItemResult> result = findResolveResult(entity, response, uuid);
    if (!result) co_return RowResolveOutcome::refused(noResolveResultText());
    if (preference) {
        if (auto meta = store->readMeta(*key)) {
            meta->version = result->baseVersion;
            meta->syncStatus = storedUploadStatus(result->status);
            if (!result->lastModifiedBy.empty()) meta->lastModifiedBy = result->lastModifiedBy;
            co_await store->writeMeta(*key, *meta);
        }
    } else {
        co_await applyResolveResults(entity, response, database_);
    }
    if (result->status == SyncStatus::applied) co_return RowResolveOutcome::done();
    // The row now stands on the service's version; a second choice is judged against it.
    co_return RowResolveOutcome::refused(cloudNewerText());
}

Task<RowResolveOutcome> SyncRepository::resolveRowCloud(SyncApiClient client, std::string entity, Uuid uuid) {
    GetDataResponse reply = co_await client.getEntity(entity, uuid);
    if (!reply.success) co_return RowResolveOutcome::refused(failedToFetchCloudText());
    co_await SyncEngine::noteSealedRow(database_, *preferences_, reply.data);
    if (secHelper_) reply = reply.decrypted(*secHelper_);
    if (countSealedValues(reply.data) > 0) co_return RowResolveOutcome::refused(sealedCloudDataText());
    DownloadChange change;
    change.entity = entity;
    change.operation = "update";
    change.uuid = uuid;
    change.data = reply.data;
    const SyncJson* version = reply.data.is_object() ? jsonMember(reply.data, "version") : nullptr;
    change.version = version && version->is_number_integer() ? version->get<std::int64_t>() : reply.baseVersion;
    change.lastModifiedBy = rowResolveText(reply.data, "last_modified_by").value_or(reply.lastModifiedBy);

    if (entity == kUserPreferencesEntity) {
        UserPrefStore* store = userPrefs_();
        const std::optional<std::string_view> key = store ? preferenceKeyOf(*store, uuid) : std::nullopt;
        if (!key) co_return RowResolveOutcome::refused(nothingStoredLocallyText());
        const bool written = co_await applyPreferenceChange(*store, std::string(*key),
                                                            rowResolveText(reply.data, "value"), uuid, change);
        if (!written) co_return RowResolveOutcome::refused(failedToResolveText());
        store->notify(UserPrefChange::applied);
        co_return RowResolveOutcome::done();
    }
    const IncomingChange incoming{change.entity, change.operation, change.uuid, &change.data, change.version,
                                  change.lastModifiedBy};
    SyncDao& rows = database_.syncDao();
    const std::int64_t written =
        co_await database_.transaction([&rows, &incoming](Tx& tx) { return rows.writeCloudVersion(tx, incoming); });
    if (written == 0) co_return RowResolveOutcome::refused(nothingStoredLocallyText());
    co_return RowResolveOutcome::done();
}

Task<void> SyncRepository::followTaskOrders(Uuid task, ResolveChoice choice) {
    const std::vector<Uuid> orders = co_await database_.run([task](Tx& tx) { return unsettledOrderRowsOf(tx, task); });
    std::optional<SyncApiClient> c = co_await readyClient();
    if (!c) co_return;
    for (const Uuid& order : orders) {
        const std::string entity = "globalOrders";
        // An order row that does not settle stays listed on the dashboard by itself.
        const RowResolveOutcome outcome = co_await resolveRowOnce(*c, entity, order, choice);
        if (!outcome.resolved && logger_) logger_->warning("The task's order row stays unsettled", outcome.message);
    }
}

Task<std::int64_t> SyncRepository::applyCloudRecord(CloudEntity cloud) {
    const std::optional<Uuid> task =
        recordTypeOf(cloud.record) == SyncRecordType::task ? std::get<TaskModel>(cloud.record).uuid : std::nullopt;
    const std::int64_t written = co_await applyCloudToLocal(std::move(cloud), database_);
    if (written > 0 && task) co_await followTaskOrders(*task, ResolveChoice::cloudOverridesLocal);
    co_return written;
}

}  // namespace ksv
