// The two halves of a sync pass: the upload of the pending rows and the download, page by page,
// of what the other devices sent.
#include "database/app_database.hpp"
#include "database/device_dao.hpp"
#include "database/now_epoch_ms.hpp"
#include "database/user_pref_store.hpp"
#include "platform/errors.hpp"
#include "platform/logger.hpp"
#include "platform/preference_store.hpp"
#include "platform/texts.hpp"
#include "sync/change_batch.hpp"
#include "sync/delta_upload.hpp"
#include "sync/payload_encryption.hpp"
#include "sync/sec_helper.hpp"
#include "sync/sync_engine.hpp"
#include "sync/user_pref_sync.hpp"

namespace ksv {

namespace {

std::string syncTransferSummary(const std::vector<DownloadChange>& changes) {
    SyncJson list = SyncJson::array();
    for (const DownloadChange& c : changes)
        list.push_back({{"entity", c.entity}, {"operation", c.operation}, {"uuid", c.uuid.toJson()}, {"version", c.version}});
    return list.dump();
}

// Thrown to roll back a replay that went through.
struct SyncTransferReplayDone {};

// The first change of a failed page whose inclusion makes the page's table batch fail: the page's
// prefixes are replayed, each in a transaction that is always rolled back. Failures only, so the
// replays cost nothing on the normal path.
Task<std::optional<std::size_t>> syncTransferFailingChange(AppDatabase& db, const std::vector<DownloadChange>& changes,
                                                           std::int64_t nextCursor, const std::string& appId) {
    for (std::size_t n = 1; n <= changes.size(); ++n) {
        const std::vector<DownloadChange> prefix(changes.begin(), changes.begin() + static_cast<std::ptrdiff_t>(n));
        bool failed = false;
        auto replay = [&](Tx& tx) -> Task<void> {
            co_await applyChangeBatch(tx, db, prefix, nextCursor, appId, nullptr);
            throw SyncTransferReplayDone{};
        };
        try {
            co_await db.transaction(replay);
        } catch (const SyncTransferReplayDone&) {
        } catch (const CancelledError&) {
            throw;
        } catch (const std::exception&) {
            failed = true;
        }
        if (failed) co_return n - 1;
    }
    co_return std::nullopt;
}

}  // namespace

Task<UploadResponse> SyncEngine::upload(AppDatabase& db, SyncApiClient client, PreferenceStore& prefs,
                                        UserPrefStore* userPrefs, Logger* logger, const SecHelper* secHelper) {
    co_return co_await uploadPendingChanges(db, client, prefs, userPrefs, logger, secHelper);
}

Task<DownloadResponse> SyncEngine::download(AppDatabase& db, SyncApiClient client, PreferenceStore& prefs,
                                            UserPrefStore* userPrefs, Logger* logger, const SecHelper* secHelper) {
    const std::optional<Device> server = co_await db.deviceDao().syncServer();
    const std::optional<std::int64_t> stored = server ? server->lastDownloadAt : std::nullopt;
    if (logger) logger->info("download cursor: " + (stored ? std::to_string(*stored) : std::string("null")));
    if (!stored) co_return DownloadResponse::noDownloadCursor();

    std::int64_t cursor = *stored;
    DownloadResponse all;
    for (int page = 0; page < kMaxPagesPerPass; ++page) {
        const std::int64_t downloadStart = nowEpochMs();
        DownloadResponse response = co_await client.getDelta(cursor);
        if (logger) logger->info("download changes: " + syncTransferSummary(response.changes));
        if (!response.success) {
            response.changes.insert(response.changes.begin(), all.changes.begin(), all.changes.end());
            co_return response;
        }
        // Read whether or not it applies: what the account holds is known up to its cursor.
        co_await notePage(db, prefs, cursor, response);
        // With the key here, a value another device sent in clear (it had no key, or had not
        // learnt of it yet) is sealed and sent again; the marks are written with the page.
        ResealMarks reseal;
        if (secHelper)
            for (const DownloadChange& c : response.changes) {
                if (countSealedFields(c.data).clear == 0) continue;
                if (c.entity != kUserPreferencesEntity) {
                    reseal.rows.emplace_back(c.entity, c.uuid);
                } else if (const auto key = c.data.find("key"); key != c.data.end() && key->is_string()) {
                    reseal.preferences.emplace_back(key->get<std::string>(), c.version);
                }
            }
        std::vector<DownloadChange> changes =
            secHelper ? decryptReceivedChanges(response.changes, *secHelper) : std::move(response.changes);

        std::optional<std::string> failure;
        try {
            co_await applyDownloadedChanges(db, downloadStart, changes, response.nextCursor, client.appId(), prefs,
                                            userPrefs, reseal);
        } catch (const CancelledError&) {
            throw;
        } catch (const std::exception& e) {
            failure = e.what();
        }
        if (failure) {
            const std::optional<std::size_t> at =
                co_await syncTransferFailingChange(db, changes, response.nextCursor, client.appId());
            // Entity and uuid find the row; values stay out of the message and the log.
            const std::string message =
                at ? "Could not apply the downloaded " + changes[*at].entity + " change " + changes[*at].uuid.toJson() +
                         ": " + *failure
                   : "Could not apply the downloaded changes: " + *failure;
            if (logger) logger->error(message);
            DownloadResponse failed = DownloadResponse::failure(message);
            failed.changes = std::move(all.changes);
            failed.nextCursor = cursor;
            co_return failed;
        }

        all.success = true;
        all.reset = response.reset;
        all.msg = response.msg;
        all.nextCursor = response.nextCursor;
        all.hasMore = response.hasMore;
        for (DownloadChange& c : changes) all.changes.push_back(std::move(c));
        // A service that claims more without moving its cursor would hand out the same page again.
        if (!response.hasMore || response.reset || response.nextCursor == cursor) break;
        cursor = response.nextCursor;
    }
    co_return all;
}

Task<std::optional<std::string>> SyncEngine::takeOthersChanges(AppDatabase& db, SyncApiClient client,
                                                                PreferenceStore& prefs, UserPrefStore* userPrefs,
                                                                Logger* logger, const SecHelper* secHelper) {
    const auto storedCursor = [&db]() -> Task<std::optional<std::int64_t>> {
        const std::optional<Device> server = co_await db.deviceDao().syncServer();
        co_return server ? server->lastDownloadAt : std::nullopt;
    };
    std::optional<std::int64_t> cursor = co_await storedCursor();
    if (!cursor) co_return std::nullopt;
    const auto refused = [](const std::optional<std::string>& why) {
        return why && !why->empty() ? othersChangesNotFetchedText() + ": " + *why : othersChangesNotFetchedText();
    };
    while (true) {
        const DownloadResponse down = co_await download(db, client, prefs, userPrefs, logger, secHelper);
        if (!down.success) co_return refused(down.msg);
        // The service has nothing to give from here on but the whole document: what it holds
        // beyond this device's cursor would be lost.
        if (down.reset) {
            if (logger) logger->warning("A full upload did not start: the service answered reset to its catch-up");
            co_return refused(tr("the service can only send them in full, so use Full Download first",
                                 "服务器只能全量发送这些更改，请先进行全量下载",
                                 "サーバーはこれらを全量でしか送れないため、先に全量ダウンロードを行ってください",
                                 "el servidor solo puede enviarlos completos, así que usa primero Descarga completa"));
        }
        if (!down.hasMore) co_return std::nullopt;
        // More pages, but a download that did not move the cursor would only repeat itself.
        const std::optional<std::int64_t> reached = co_await storedCursor();
        if (reached == cursor) {
            if (logger) logger->warning("A full upload did not start: its catch-up stopped short of the end");
            co_return refused(down.msg);
        }
        cursor = reached;
    }
}

Task<void> SyncEngine::applyDownloadedChanges(AppDatabase& db, std::int64_t downloadStart,
                                              std::vector<DownloadChange> changes, std::int64_t nextCursor,
                                              std::string appId, PreferenceStore& prefs, UserPrefStore* userPrefs,
                                              const ResealMarks& reseal) {
    auto body = [&](Tx& tx) -> Task<void> {
        DeviceDao& devices = db.deviceDao();
        devices.setLastDownloadAt(tx, downloadStart, "");
        if (changes.empty()) {
            devices.setLastDownloadAt(tx, nextCursor, appId);
            co_return;
        }
        co_await applyChangeBatch(tx, db, changes, nextCursor, appId, &prefs, reseal);
    };
    co_await db.transaction(body);
    co_await applyRecordedPreferenceChanges(db, prefs, userPrefs);
}

std::string othersChangesNotFetchedText() {
    return tr("Your other devices' changes could not be downloaded first, so nothing was replaced",
              "未能先下载你其他设备上的更改，因此没有替换任何数据",
              "他のデバイスの変更を先にダウンロードできなかったため、何も置き換えていません",
              "No se pudieron descargar primero los cambios de tus otros dispositivos, así que no se reemplazó nada");
}

}  // namespace ksv
