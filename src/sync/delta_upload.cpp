#include "sync/delta_upload.hpp"

#include "database/app_database.hpp"
#include "database/device_dao.hpp"
#include "database/now_epoch_ms.hpp"
#include "model/json_read.hpp"
#include "platform/logger.hpp"
#include "platform/preference_store.hpp"
#include "sync/change_batch.hpp"
#include "sync/payload_encryption.hpp"
#include "sync/pending_changes.hpp"
#include "sync/sync_api_client.hpp"
#include "sync/sync_engine.hpp"

namespace ksv {

namespace {

struct UploadAttempt {
    std::string requestId;
    std::int64_t uploadStart = 0;
};

// None for no attempt; an attempt that does not read is dropped as none (the next upload then
// starts afresh, as it would have without the record).
std::optional<UploadAttempt> readUploadAttempt(const PreferenceStore& preferences) {
    const auto stored = preferences.get(kUploadInFlightKey);
    if (!stored) return std::nullopt;
    const auto* text = std::get_if<std::string>(&*stored);
    if (!text) return std::nullopt;
    try {
        const SyncJson j = parseJsonBounded(*text);
        UploadAttempt a;
        a.requestId = jsonToString(jsonRequiredMember(j, "request_id"), "request_id");
        a.uploadStart = jsonToInteger(jsonRequiredMember(j, "upload_start"), "upload_start");
        if (a.requestId.empty()) return std::nullopt;
        return a;
    } catch (const FormatError&) {
        return std::nullopt;
    }
}

void uploadLog(Logger* logger, const std::string& message) {
    if (logger) logger->info(message);
}

// The changes as the log shows them: what they are, never their values.
std::string uploadChangesSummary(const std::vector<UploadChange>& changes) {
    SyncJson list = SyncJson::array();
    for (const auto& c : changes)
        list.push_back({{"entity", c.entity}, {"operation", c.operation}, {"uuid", c.uuid.toJson()}, {"version", c.version}});
    return list.dump();
}

}  // namespace

Task<UploadResponse> uploadPendingChanges(AppDatabase& db, const SyncApiClient& client, PreferenceStore& preferences,
                                          UserPrefStore* userPreferences, Logger* logger, const SecHelper* secHelper) {
    co_await applyRecordedPreferenceChanges(db, preferences, userPreferences, secHelper);

    const std::optional<Device> me = co_await db.deviceDao().me();
    const std::optional<std::int64_t> lastUploadAt = me ? me->lastUploadAt : std::nullopt;
    uploadLog(logger, "lastUploadAt: " + (lastUploadAt ? std::to_string(*lastUploadAt) : std::string("null")));
    if (!lastUploadAt) co_return UploadResponse::noUploadBaseline();

    std::optional<UploadAttempt> attempt = readUploadAttempt(preferences);
    if (attempt && attempt->uploadStart <= *lastUploadAt) {
        // Its write-back committed (it sets "me" to its start) and only the record was left, or a
        // full transfer has set a newer baseline since: either way it is not to be sent again.
        co_await preferences.remove(kUploadInFlightKey);
        attempt.reset();
    }
    // Taken before any row is read: a row written after its read is stamped at or after it.
    const std::int64_t uploadStart = attempt ? attempt->uploadStart : nowEpochMs();

    std::vector<UploadChange> changes = co_await collectPendingChanges(db, *lastUploadAt, userPreferences);
    uploadLog(logger, "changes: " + uploadChangesSummary(changes));
    if (changes.empty()) {
        if (attempt) co_await preferences.remove(kUploadInFlightKey);
        co_return UploadResponse::nothingToSend();
    }
    if (secHelper) encryptUploadChanges(changes, *secHelper);
    // A device without a key that would send in clear first takes what the others sent since its
    // cursor: when one of them has turned encryption on meanwhile, it learns so here, before its
    // texts go.
    const SyncEngine::Sender sender{db, client, preferences, userPreferences, logger, secHelper, true};
    const SyncEngine::Verdict verdict = co_await SyncEngine::mayGoOut(sender, changes);
    if (!verdict.mayGo) {
        // Nothing goes: the rows stay pending and go up sealed once the key is added here, or in
        // clear once a look tells that the account is. The pass goes on to its download, so this
        // device keeps receiving the others' changes.
        uploadLog(logger, "Upload held: " + verdict.why);
        UploadResponse held = UploadResponse::nothingToSend();
        held.msg = verdict.why;
        co_return held;
    }

    const std::string requestId = attempt ? attempt->requestId : Uuid::generate().toString();
    if (!attempt) {
        const SyncJson record = {{"request_id", requestId}, {"upload_start", uploadStart}};
        co_await preferences.setString(kUploadInFlightKey, record.dump());
    }
    UploadResponse response = co_await client.postDelta(std::move(changes), requestId);
    uploadLog(logger, "upload response: " + toString(response));
    if (response.success) {
        co_await applyUploadResults(db, response.results, response.lastCursor, client.appId(), uploadStart,
                                    userPreferences);
        co_await preferences.remove(kUploadInFlightKey);
    }
    uploadLog(logger, "thisUploadAt: " + std::to_string(uploadStart));
    co_return response;
}

}  // namespace ksv
