// One device for the sync scenarios, without a screen: a profile (its own folder holding the
// database and the preference file; its secrets in the keyring of the session bus it inherits)
// driven through the program's own services, one command per run, so a scenario can start,
// kill and restart devices as separate processes.
//
//   ksv_sync_peer --home DIR --account URL --sync URL [--prefs FILE] [--stop-at TEXT [--stop-after N]]
//                 COMMAND [ARGS...]
//
// --prefs: the preference file (else shared_preferences.json in DIR), so the peer can prepare the
// profile of the real program. --stop-at: at the first log line that starts with TEXT (the Nth
// with --stop-after) the peer prints {"stoppedAt": TEXT} and waits there, inside whatever it was
// doing, until it is killed.
//
// Commands (each prints one JSON object on standard output; failures exit 1 with "error"):
//   signin USER PASSWORD       the account's sign-in and the sync token pair
//   signout                    signing out as the account page does: the tokens, and what the
//                              device knew of the account's data
//   register                   this device at the sync service; its reply's cursor is the
//                              baseline of the first delta pass
//   set-key KEY_TEXT           the master key (payloads travel encrypted from then on)
//   delete-key                 the master key deleted as the sync card's Delete Key does
//   damage-key                 a key text that does not read put in the keyring, as a damaged
//                              or foreign item would be
//   remove-key-item            the master key's keyring item removed behind the program's back,
//                              as a keyring reset or another program would
//   generate-key-upload [--racing-pass]   a new key stored, a full upload sealed with it, then
//                              one pass of the same repository; the upload's outcome, whether the
//                              pass did, and the key's text (for the scenario's other device).
//                              --racing-pass: the pass is asked for just before the upload
//                              starts and runs while the upload waits, as a trigger would
//   pass                       one sync pass; "skipped" when the engine refused to start one
//   sync-now                   one pass of the program's repository; whether it ran and its
//                              answers' messages, whether the repository found the key unreadable
//                              or the keyring unavailable, whether it waits for the key or for
//                              a look at the account's data, and what the sync card says of it
//   add-task CONTENT [--no-sync]   a task for today with its order row; prints its uuid
//                              (uuids are their base64 form, as in the dumps and on the wire)
//   add-tasks N PREFIX         N tasks "PREFIX i" in one transaction
//   edit-task UUID CONTENT     a new content for a task
//   edit-all SUFFIX            SUFFIX appended to every task's content, in one transaction
//   countdown UUID NAME SECONDS    adds the task's countdown, or renames the one it has
//   enable-sync                registers this device through the sync repository and configures it
//   full-upload / full-download    the whole database up, or the service's document down
//   follow UUID CONTENT SECONDS    events on, no pass asked for: waits until the task has CONTENT
//                              (or SECONDS pass); "reached" and the milliseconds it took
//   decrypt                    the stored envelopes opened with the set key, beside a live query
//                              of the tasks' contents; the rows changed and what the query saw
//   pause / resume             the stored pause of sync; resume runs one pass
//   clients                    the account's device list, refreshed and stored
//   remove-client ID           another device removed at the service and here
//   resolve-local UUID         the task in conflict: local overrides cloud; the outcome
//   resolve-cloud UUID         the task in conflict: cloud overrides local; rows written, or
//                              "refused" while the cloud version cannot be opened here
//   resolve-row ENTITY UUID local|cloud   any unsettled row (or synced preference, entity
//                              "userPreferences", the uuid of its meta) settled either way;
//                              whether it was, and the message when not
//   unsettled                  the rows the sync dashboard settles itself: entity, uuid, status,
//                              label
//   add-clipping-category NAME / edit-clipping-category UUID NAME
//   order UUID SEQ             the task's order key set to SEQ, as moving it in its day does
//   add-account NAME           a progress account counting time; prints its uuid
//   book ACCOUNT MINUTES       books minutes on the account; prints the log's uuid
//   dump                       the ten synced tables, the device rows and the synced preferences
//   integrity                  the database's PRAGMA integrity_check
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/start_up.hpp"
#include "app/token_repository.hpp"
#include "database/app_database.hpp"
#include "database/clipping_category_dao.hpp"
#include "database/device_dao.hpp"
#include "database/now_epoch_ms.hpp"
#include "database/portable_row.hpp"
#include "database/progress_dao.hpp"
#include "database/sql_condition.hpp"
#include "database/task_dao.hpp"
#include "database/task_rows.hpp"
#include "database/unsettled_rows.hpp"
#include "database/user_pref_store.hpp"
#include "engine/countdown_service.hpp"
#include "model/task_model.hpp"
#include "platform/async.hpp"
#include "platform/event_loop.hpp"
#include "platform/logger.hpp"
#include "platform/master_key_text.hpp"
#include "platform/preference_store.hpp"
#include "platform/run.hpp"
#include "platform/secret_store.hpp"
#include "platform/stream.hpp"
#include "shell/sync_card_rules.hpp"
#include "shell/sync_dashboard_state.hpp"
#include "sync/bulk_decryption.hpp"
#include "sync/cloud_record.hpp"
#include "sync/conflict_resolution.hpp"
#include "sync/sec_helper.hpp"
#include "sync/sec_helper_provider.hpp"
#include "sync/sync_api_client.hpp"
#include "sync/sync_engine.hpp"
#include "sync/sync_repository.hpp"
#include "sync/sync_state_notifier.hpp"

namespace {

using namespace ksv;
using PeerJson = nlohmann::ordered_json;
namespace fs = std::filesystem;

struct PeerOptions {
    fs::path home;
    std::string accountUrl;
    std::string syncUrl;
    fs::path prefsFile;
    std::string stopAt;
    int stopAfter = 1;
    std::vector<std::string> command;
};

struct Peer {
    PeerOptions options;
    std::shared_ptr<PreferenceStore> prefs;
    std::unique_ptr<AppDatabase> db;
    std::shared_ptr<TokenRepository> tokens;

    explicit Peer(PeerOptions o) : options(std::move(o)) {
        fs::create_directories(options.home);
        prefs = std::make_shared<PreferenceStore>(options.prefsFile.empty() ? options.home / "shared_preferences.json"
                                                                             : options.prefsFile);
        db = AppDatabase::forPath(options.home / "kestrova.db");
        ensureUserPrefStore(prefs);
        CountdownService::init(prefs, [] { return userPrefStoreInstance(); });
        tokens = std::make_shared<TokenRepository>(
            prefs, makeKeyringSecretStore((options.home / "kestrova.db").string()), options.accountUrl,
            [](const std::string& text) {
                const std::vector<std::uint8_t> key = masterKeyFromText(text);
                if (key.size() != 32) throw std::runtime_error("The master key is not 32 bytes");
                return std::string(key.begin(), key.end());
            });
        AppDatabase* database = db.get();
        tokens->onAccountChange([database]() -> Task<void> { co_await database->deviceDao().forgetAccountRecord(); });
    }

    Task<SyncApiClient> client() {
        const std::optional<Device> me = co_await db->deviceDao().me();
        const std::optional<Device> server = co_await db->deviceDao().syncServer();
        SyncApiClientConfig config;
        config.baseUrl = options.syncUrl;
        if (me) config.clientId = me->appId;
        config.appId = server ? server->appId : std::string();
        std::shared_ptr<TokenRepository> t = tokens;
        config.accessToken = [t]() { return t->accessToken(); };
        // Called after a 401: the service refused the token whatever its expiry says, so a new
        // pair is asked for (freshAccessToken would hand back a refused token that is not near
        // its expiry).
        config.refreshToken = [t]() { return t->refreshSyncTokens(); };
        co_return SyncApiClient(std::move(config));
    }
};

// One member; coroutines build their answers through it (a braced JSON literal in a coroutine
// trips the compiler).
PeerJson peerField(const char* key, PeerJson value) {
    PeerJson out = PeerJson::object();
    out[key] = std::move(value);
    return out;
}

const std::string& peerArg(const PeerOptions& o, std::size_t i) {
    if (i >= o.command.size()) throw std::runtime_error("missing argument " + std::to_string(i) + " of " + o.command[0]);
    return o.command[i];
}

PeerJson peerLogLines() {
    PeerJson lines = PeerJson::array();
    for (const LogEntry& e : Logger::instance().recent())
        lines.push_back(e.error.empty() ? e.message : e.message + ": " + e.error);
    return lines;
}

template <typename Row>
PeerJson peerRows(const std::vector<Row>& rows) {
    PeerJson out = PeerJson::array();
    for (const Row& r : rows) out.push_back(toPortableRow(r));
    return out;
}

Task<PeerJson> peerDump(Peer& peer) {
    AppDatabase& db = *peer.db;
    auto read = [&db](Tx& tx) {
        PeerJson tables = PeerJson::object();
        tables["taskProgressSituations"] = peerRows(db.taskProgressSituations().select(tx));
        tables["planPackages"] = peerRows(db.planPackages().select(tx));
        tables["planCategories"] = peerRows(db.planCategories().select(tx));
        tables["clippingCategories"] = peerRows(db.clippingCategories().select(tx));
        tables["planInfos"] = peerRows(db.planInfos().select(tx));
        tables["independentTasks"] = peerRows(db.independentTasks().select(tx));
        tables["globalOrders"] = peerRows(db.globalOrders().select(tx));
        tables["eventsInDay"] = peerRows(db.eventsInDay().select(tx));
        tables["taskProgressLogs"] = peerRows(db.taskProgressLogs().select(tx));
        tables["clippingItems"] = peerRows(db.clippingItems().select(tx));
        PeerJson devices = PeerJson::array();
        for (const Device& d : db.devices().select(tx, {}, {}, "id")) {
            PeerJson row = PeerJson::object();
            row["app_id"] = d.appId;
            row["identity"] = d.identity;
            row["last_upload_at"] = d.lastUploadAt ? PeerJson(*d.lastUploadAt) : PeerJson();
            row["last_download_at"] = d.lastDownloadAt ? PeerJson(*d.lastDownloadAt) : PeerJson();
            devices.push_back(std::move(row));
        }
        tables["devices"] = std::move(devices);
        return tables;
    };
    PeerJson out = co_await db.run(read);
    PeerJson preferences = PeerJson::object();
    for (std::string_view key : kSyncedPreferenceKeys) {
        const std::string k(key);
        PeerJson entry = PeerJson::object();
        const auto list = peer.prefs->getStringList(k);
        entry["value"] = list ? PeerJson(*list) : PeerJson();
        const auto meta = peer.prefs->getString(k + ".meta");
        entry["meta"] = meta ? PeerJson::parse(*meta) : PeerJson();
        preferences[k] = std::move(entry);
    }
    out["userPreferences"] = std::move(preferences);
    co_return out;
}

Task<PeerJson> peerPass(Peer& peer) {
    SyncApiClient client = co_await peer.client();
    std::shared_ptr<const SecHelper> helper;
    if (peer.tokens->masterKeyText()) helper = std::make_shared<SecHelper>(masterKeyFromText(*peer.tokens->masterKeyText()));
    SyncEngine engine(peer.prefs, *peer.db, SyncStateNotifier::instance(), helper, &Logger::instance(),
                      [] { return userPrefStoreInstance(); });
    const SyncEngine::PassResult result = co_await engine.syncOnce(client);
    PeerJson out = PeerJson::object();
    out["skipped"] = !result.has_value();
    out["state"] = std::string(enumName(SyncStateNotifier::instance().runStatus()));
    if (result) {
        const auto& [down, up] = *result;
        out["upload"] = toJson(up);
        PeerJson d = PeerJson::object();
        d["success"] = down.success;
        d["changes"] = down.changes.size();
        d["nextCursor"] = down.nextCursor;
        d["hasMore"] = down.hasMore;
        d["reset"] = down.reset;
        d["msg"] = down.msg ? PeerJson(*down.msg) : PeerJson();
        out["download"] = std::move(d);
    }
    co_return out;
}

Task<PeerJson> peerRegister(Peer& peer) {
    const std::int64_t start = nowEpochMs();
    SyncApiClient client = co_await peer.client();
    if (client.clientId()) throw std::runtime_error("this device is registered already");
    RegisterRequest request;
    request.appVersion = "0.8.27";
    const RegisterResponse reply = co_await client.registerClient(request);
    DeviceDao& devices = peer.db->deviceDao();
    co_await devices.storeMyClientId(reply.clientId);
    // A new device has nothing of the account yet: its uploads count from now and its downloads
    // start at the service's cursor of the registration.
    const std::string appId = client.appId();
    auto baseline = [&](Tx& tx) {
        devices.setLastUploadAt(tx, start, "");
        devices.setLastDownloadAt(tx, start, "");
        devices.setLastDownloadAt(tx, reply.cursor, appId);
    };
    co_await peer.db->transaction(baseline);
    PeerJson out = peerField("clientId", reply.clientId);
    out["cursor"] = reply.cursor;
    co_return out;
}

Task<ServerConfig> peerServerConfig(Peer& peer) {
    const std::optional<Device> server = co_await peer.db->deviceDao().syncServer();
    ServerConfig config;
    config.syncServerUrl = peer.options.syncUrl;
    config.accountServerUrl = peer.options.accountUrl;
    config.syncServerAppId = server ? server->appId : std::string();
    co_return config;
}

std::shared_ptr<const SecHelper> peerHelper(Peer& peer) {
    if (!peer.tokens->masterKeyText()) return nullptr;
    return std::make_shared<SecHelper>(masterKeyFromText(*peer.tokens->masterKeyText()));
}

// The commands of the repository: a repository over this profile, configured as the program
// configures its own (events off: the process ends with the command).
Task<PeerJson> peerRepositoryCommand(Peer& peer, const std::string& command) {
    auto repository = std::make_shared<SyncRepository>(*peer.db, peer.prefs, SyncStateNotifier::instance(),
                                                       [] { return userPrefStoreInstance(); });
    const ServerConfig config = co_await peerServerConfig(peer);
    if (command == "enable-sync") {
        const std::string id = co_await repository->enableSync(config, peer.tokens);
        co_return peerField("clientId", id);
    }
    co_await repository->configure(config, peer.tokens, &Logger::instance(), false);
    if (command == "sync-now") {
        const SyncEngine::PassResult pass = co_await repository->syncNow();
        PeerJson out = peerField("passed", pass.has_value() && pass->first.success && pass->second.success);
        out["keyUnreadable"] = repository->keyUnreadable();
        out["keyringUnavailable"] = repository->keyringUnavailable();
        out["waitsForKey"] = repository->waitsForKey();
        out["waitsForLook"] = repository->waitsForLook();
        // What the sync card says of this pass.
        out["message"] = manualSyncMessage(pass, repository->heldFor());
        out["uploadMsg"] = pass && pass->second.msg ? PeerJson(*pass->second.msg) : PeerJson();
        out["downloadSuccess"] = pass.has_value() && pass->first.success;
        co_return out;
    }
    if (command == "full-upload") {
        const FullUploadResponse reply = co_await repository->fullUpload(peerHelper(peer));
        PeerJson out = peerField("success", reply.success);
        out["msg"] = reply.msg;
        co_return out;
    }
    if (command == "generate-key-upload") {
        // As the sync card's "Generate key and encrypt upload": a new key stored, the document
        // sealed with it; then, in the same run, a delta pass of the repository's engine.
        std::vector<std::uint8_t> key = co_await generateAndStoreMasterKey(peer.tokens);
        auto helper = std::make_shared<const SecHelper>(key);
        const bool racing = peer.options.command.size() > 1 && peer.options.command[1] == "--racing-pass";
        std::optional<FullUploadResponse> reply;
        SyncEngine::PassResult pass;
        if (racing) {
            // Both on the loop at once: a pass asked for just before the upload waits for the
            // ready signal, and goes on while the upload waits in its turn.
            bool uploaded = false;
            bool passed = false;
            std::exception_ptr failure;
            Job racingPass = start(repository->syncNow(), [&](Result<SyncEngine::PassResult> r) {
                if (r.error()) failure = r.error();
                else pass = r.value();
                passed = true;
            });
            Job upload = start(repository->fullUpload(helper), [&](Result<FullUploadResponse> r) {
                if (r.error()) failure = r.error();
                else reply = r.value();
                uploaded = true;
            });
            while (!uploaded || !passed) co_await sleepFor(std::chrono::milliseconds(10));
            if (failure) std::rethrow_exception(failure);
        } else {
            reply = co_await repository->fullUpload(helper);
            pass = co_await repository->syncNow();
        }
        PeerJson out = peerField("success", reply->success);
        out["msg"] = reply->msg;
        out["passed"] = pass.has_value() && pass->first.success && pass->second.success;
        // For the other test device only: a program never prints a key.
        out["keyText"] = masterKeyToText(key);
        co_return out;
    }
    if (command == "full-download") {
        const FullDownloadResponse reply = co_await repository->fullDownload(peerHelper(peer));
        PeerJson out = peerField("success", reply.success);
        out["msg"] = reply.msg;
        co_return out;
    }
    if (command == "pause") {
        co_await repository->pauseSync();
        co_return peerField("paused", true);
    }
    if (command == "resume") {
        co_await repository->resumeSync();
        const SyncEngine::PassResult pass = co_await repository->syncNow();
        PeerJson out = peerField("paused", false);
        out["passed"] = pass.has_value() && pass->first.success && pass->second.success;
        co_return out;
    }
    if (command == "clients") {
        const ClientResponse reply = co_await repository->refreshClients();
        PeerJson ids = PeerJson::array();
        for (const Client& c : reply.clients) ids.push_back(c.clientId);
        PeerJson out = peerField("success", reply.success);
        out["clients"] = std::move(ids);
        co_return out;
    }
    if (command == "resolve-local") {
        const ResolveOutcome outcome =
            co_await repository->resolveLocalOverridesCloud(SyncRecordType::task, Uuid::fromJson(PeerJson(peerArg(peer.options, 1))));
        if (outcome.isResolved()) co_return peerField("outcome", "resolved");
        if (const auto* newer = outcome.newer()) {
            PeerJson out = peerField("outcome", "cloudNewer");
            out["version"] = std::get<TaskModel>(newer->cloud.record).sync.version;
            co_return out;
        }
        PeerJson out = peerField("outcome", "failed");
        out["msg"] = outcome.failure()->message;
        co_return out;
    }
    if (command == "resolve-cloud") {
        const Uuid task = Uuid::fromJson(PeerJson(peerArg(peer.options, 1)));
        std::optional<CloudEntity> cloud = co_await repository->fetchCloudEntity(SyncRecordType::task, task);
        if (!cloud) co_return peerField("outcome", "no cloud version");
        std::optional<std::string> refused;
        std::int64_t written = 0;
        try {
            written = co_await repository->applyCloudRecord(std::move(*cloud));
        } catch (const SealedCloudDataError& e) {
            refused = e.what();
        }
        if (refused) {
            PeerJson out = peerField("outcome", "refused");
            out["msg"] = *refused;
            co_return out;
        }
        PeerJson out = peerField("outcome", "written");
        out["rows"] = written;
        co_return out;
    }
    if (command == "resolve-row") {
        const std::string& how = peerArg(peer.options, 3);
        if (how != "local" && how != "cloud") throw std::runtime_error("resolve-row takes local or cloud");
        const RowResolveOutcome outcome = co_await repository->resolveRow(
            peerArg(peer.options, 1), Uuid::fromJson(PeerJson(peerArg(peer.options, 2))),
            how == "local" ? ResolveChoice::localOverridesCloud : ResolveChoice::cloudOverridesLocal);
        PeerJson out = peerField("resolved", outcome.resolved);
        out["msg"] = outcome.message;
        co_return out;
    }
    // remove-client
    const DeleteResponse reply = co_await repository->removeClient(peerArg(peer.options, 1));
    PeerJson ids = PeerJson::array();
    for (const Client& c : repository->clients().value_or(std::vector<Client>{})) ids.push_back(c.clientId);
    PeerJson out = peerField("success", reply.success);
    out["clients"] = std::move(ids);
    co_return out;
}

Task<std::optional<std::string>> peerTaskContent(Peer& peer, const Uuid& u) {
    const std::optional<TaskModel> task = co_await peer.db->taskDao().getTask(u);
    co_return task ? std::optional<std::string>(task->content) : std::nullopt;
}

// Only the repository's own event listener may bring the change: no pass is asked for here.
Task<PeerJson> peerFollow(Peer& peer) {
    const Uuid task = Uuid::fromJson(PeerJson(peerArg(peer.options, 1)));
    const std::string wanted = peerArg(peer.options, 2);
    const auto limit = std::chrono::seconds(std::stoll(peerArg(peer.options, 3)));
    auto repository = std::make_shared<SyncRepository>(*peer.db, peer.prefs, SyncStateNotifier::instance(),
                                                       [] { return userPrefStoreInstance(); });
    const ServerConfig config = co_await peerServerConfig(peer);
    co_await repository->configure(config, peer.tokens, &Logger::instance(), true);
    const auto started = std::chrono::steady_clock::now();
    bool reached = false;
    while (!reached && std::chrono::steady_clock::now() - started < limit) {
        const std::optional<std::string> content = co_await peerTaskContent(peer, task);
        reached = content == wanted;
        if (!reached) co_await sleepFor(std::chrono::milliseconds(50));
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    if (repository->client()) repository->client()->stopEvents();
    PeerJson out = peerField("reached", reached);
    out["ms"] = ms.count();
    co_return out;
}

Task<PeerJson> peerDecrypt(Peer& peer) {
    const std::optional<std::string> keyText = peer.tokens->masterKeyText();
    if (!keyText) throw std::runtime_error("no master key is set");
    AppDatabase& db = *peer.db;
    // A live query registers with an open database.
    (void)co_await db.deviceDao().me();
    std::vector<std::vector<std::string>> seen;
    Stream<std::vector<std::string>> contents = db.watch<std::vector<std::string>>({"independent_tasks"}, [&db](Tx& tx) {
        std::vector<std::string> out;
        for (const IndependentTask& t : db.independentTasks().select(tx)) out.push_back(t.content);
        std::sort(out.begin(), out.end());
        return out;
    });
    std::string failure;
    auto listening = contents.listen([&](const std::vector<std::string>& v) { seen.push_back(v); },
                                     [&](std::exception_ptr e) { failure = describeError(e); });
    for (int waited = 0; seen.empty(); ++waited) {
        if (!failure.empty()) throw std::runtime_error("the live query failed: " + failure);
        if (waited > 1000) throw std::runtime_error("the live query gave no first value");
        co_await sleepFor(std::chrono::milliseconds(10));
    }
    const std::int64_t rows = co_await decryptLocalData(db, masterKeyFromText(*keyText));
    // The query re-runs at the end of the loop turn that was told of the worker's tables.
    const auto waitedFrom = std::chrono::steady_clock::now();
    while (seen.size() < 2 && std::chrono::steady_clock::now() - waitedFrom < std::chrono::seconds(5))
        co_await sleepFor(std::chrono::milliseconds(10));
    PeerJson out = peerField("rows", rows);
    out["liveSaw"] = PeerJson(seen.back());
    out["liveRuns"] = seen.size();
    co_return out;
}

TaskModel peerNewTask(const std::string& content, bool sync) {
    TaskModel task = TaskModel::create(DateTime::now());
    task.content = content;
    task.sync.enableSync = sync;
    return task;
}

Task<PeerJson> peerRun(Peer& peer) {
    const std::string& command = peer.options.command.at(0);
    const PeerOptions& o = peer.options;
    co_await peer.tokens->load();
    if (command == "signin") {
        co_await peer.tokens->login(peerArg(o, 1), peerArg(o, 2));
        co_await peer.tokens->obtainSyncTokens(peerArg(o, 1), peerArg(o, 2));
        co_return peerField("signedIn", peer.tokens->isLoggedIn());
    }
    if (command == "signout") {
        co_await peer.tokens->logout();
        co_return peerField("signedIn", peer.tokens->isLoggedIn());
    }
    if (command == "delete-key") {
        co_await peer.tokens->clearMasterKey();
        co_return peerField("keySet", false);
    }
    if (command == "register") co_return co_await peerRegister(peer);
    if (command == "set-key") {
        co_await peer.tokens->setMasterKeyText(peerArg(o, 1));
        co_return peerField("keySet", true);
    }
    if (command == "damage-key") {
        auto secrets = makeKeyringSecretStore((peer.options.home / "kestrova.db").string());
        co_await secrets->write(TokenRepository::kMasterKeyKey, "KSVA-THIS-IS-NOT-A-KEY!");
        co_return peerField("keyDamaged", true);
    }

    if (command == "remove-key-item") {
        auto secrets = makeKeyringSecretStore((peer.options.home / "kestrova.db").string());
        co_await secrets->remove(TokenRepository::kMasterKeyKey);
        co_return peerField("keyRemoved", true);
    }
    if (command == "pass") co_return co_await peerPass(peer);
    if (command == "follow") co_return co_await peerFollow(peer);
    if (command == "decrypt") co_return co_await peerDecrypt(peer);
    for (const char* c : {"enable-sync", "sync-now", "full-upload", "generate-key-upload", "full-download", "pause", "resume",
                          "clients", "remove-client", "resolve-local", "resolve-cloud", "resolve-row"})
        if (command == c) co_return co_await peerRepositoryCommand(peer, command);
    if (command == "add-task") {
        const bool sync = !(o.command.size() > 2 && o.command[2] == "--no-sync");
        const Uuid u = co_await peer.db->taskDao().insertTask(peerNewTask(peerArg(o, 1), sync));
        co_return peerField("uuid", u.toJson());
    }
    if (command == "add-tasks") {
        std::vector<TaskModel> tasks;
        const int n = std::stoi(peerArg(o, 1));
        for (int i = 0; i < n; ++i) tasks.push_back(peerNewTask(peerArg(o, 2) + " " + std::to_string(i), true));
        const std::vector<Uuid> made = co_await peer.db->taskDao().insertTasks(std::move(tasks));
        PeerJson uuids = PeerJson::array();
        for (const Uuid& u : made) uuids.push_back(u.toJson());
        co_return peerField("uuids", std::move(uuids));
    }
    if (command == "edit-task") {
        std::optional<TaskModel> task = co_await peer.db->taskDao().getTask(Uuid::fromJson(PeerJson(peerArg(o, 1))));
        if (!task) throw std::runtime_error("no such task");
        task->content = peerArg(o, 2);
        co_await peer.db->taskDao().updateTask(*task);
        co_return peerField("edited", task->uuid->toJson());
    }
    if (command == "edit-all") {
        const std::string suffix = peerArg(o, 1);
        AppDatabase& db = *peer.db;
        // Through the data access the screens use, so each row is stamped and made pending.
        auto edit = [&db, &suffix](Tx& tx) {
            std::size_t n = 0;
            for (const IndependentTask& row : db.independentTasks().select(tx)) {
                TaskModel task = taskFromRow(row);
                task.content += suffix;
                db.taskDao().updateTask(tx, task);
                ++n;
            }
            return n;
        };
        co_return peerField("edited", co_await db.transaction(edit));
    }
    if (command == "countdown") {
        CountdownService& service = CountdownService::instance();
        service.ensureLoaded();
        const Uuid task = Uuid::fromJson(PeerJson(peerArg(o, 1)));
        if (auto existing = service.get(task)) {
            existing->name = peerArg(o, 2);
            co_await service.save();
            co_return peerField("countdown", "renamed");
        }
        auto countdown = std::make_shared<TaskCountdown>(task, std::chrono::seconds(std::stoll(peerArg(o, 3))),
                                                         peerArg(o, 2), "", false);
        co_await service.add(countdown);
        co_return peerField("countdown", "added");
    }
    if (command == "unsettled") {
        const std::vector<UnsettledRow> rows = co_await unsettledRows(*peer.db);
        PeerJson list = PeerJson::array();
        for (const DashboardRow& r : dashboardRows(rows, unsettledPreferences(*userPrefStoreInstance()))) {
            PeerJson entry = peerField("entity", r.row.entity);
            entry["uuid"] = r.row.uuid.toJson();
            entry["status"] = std::string(enumName(r.row.status));
            entry["label"] = r.label;
            list.push_back(std::move(entry));
        }
        co_return peerField("rows", std::move(list));
    }
    if (command == "add-clipping-category") {
        ClippingCatg category;
        category.name = peerArg(o, 1);
        const Uuid u = co_await peer.db->clippingCategoryDao().insertCategory(category);
        co_return peerField("uuid", u.toJson());
    }
    if (command == "edit-clipping-category") {
        std::optional<ClippingCatg> category =
            co_await peer.db->clippingCategoryDao().getByUuid(Uuid::fromJson(PeerJson(peerArg(o, 1))));
        if (!category) throw std::runtime_error("no such clipping category");
        category->name = peerArg(o, 2);
        co_await peer.db->clippingCategoryDao().updateCategory(*category);
        co_return peerField("edited", category->uuid->toJson());
    }
    if (command == "order") {
        const Uuid task = Uuid::fromJson(PeerJson(peerArg(o, 1)));
        GlobalOrdersCompanion c;
        c.seq = std::stoll(peerArg(o, 2));
        c.syncStatus = SyncStatus::pending;
        c.updatedAt = nowEpochMs();
        AppDatabase& db = *peer.db;
        const std::int64_t changed = co_await db.transaction([&db, &c, task](Tx& tx) {
            const std::array<SqlValue, 1> key{uuidValue(task)};
            return db.globalOrders().update(tx, c, "entity_uuid = ?", key);
        });
        co_return peerField("changed", changed);
    }
    if (command == "add-account") {
        const Uuid u = co_await peer.db->progressDao().addProgressAccount(peerArg(o, 1), ProgressDebtMode::time, true);
        co_return peerField("uuid", u.toJson());
    }
    if (command == "book") {
        ProgressBooking booking;
        booking.progressId = Uuid::fromJson(PeerJson(peerArg(o, 1)));
        booking.delta.durationDelta = std::chrono::minutes(std::stoll(peerArg(o, 2)));
        const Uuid log = co_await peer.db->progressDao().applyDelta(booking);
        co_return peerField("uuid", log.toJson());
    }
    if (command == "dump") co_return co_await peerDump(peer);
    if (command == "integrity") {
        auto check = [](Tx& tx) {
            std::string result;
            tx.query("PRAGMA integrity_check", {}, [&](const ResultRow& row) {
                if (!result.empty()) result += "\n";
                const std::optional<SqlCell> cell = row.cellAt(0).type == SqlType::null ? std::nullopt
                                                                                         : std::optional(row.cellAt(0));
                if (cell) result += std::string(cell->bytes);
            });
            return result;
        };
        co_return peerField("integrity", co_await peer.db->run(check));
    }
    throw std::runtime_error("unknown command " + command);
}

PeerOptions peerOptions(int argc, char** argv) {
    PeerOptions o;
    int i = 1;
    for (; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--home") o.home = argv[i + 1];
        else if (flag == "--account") o.accountUrl = argv[i + 1];
        else if (flag == "--sync") o.syncUrl = argv[i + 1];
        else if (flag == "--prefs") o.prefsFile = argv[i + 1];
        else if (flag == "--stop-at") o.stopAt = argv[i + 1];
        else if (flag == "--stop-after") o.stopAfter = std::stoi(argv[i + 1]);
        else break;
    }
    for (; i < argc; ++i) o.command.emplace_back(argv[i]);
    if (o.home.empty() || o.command.empty())
        throw std::runtime_error("usage: ksv_sync_peer --home DIR --account URL --sync URL COMMAND [ARGS...]");
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    PeerJson out;
    int status = 0;
    try {
        Peer peer(peerOptions(argc, argv));
        Logger::instance().setLevel(LogLevel::debug);
        Logger::instance().clearRecent();
        // The stop runs inside the logging call, so whatever logged (an open transaction, say)
        // stays where it is until the test kills the process.
        Subscription stop;
        if (!peer.options.stopAt.empty())
            stop = Logger::instance().entries().listen([text = peer.options.stopAt,
                                                        left = peer.options.stopAfter](const LogEntry& e) mutable {
                if (!e.message.starts_with(text) || --left > 0) return;
                std::cout << PeerJson{{"stoppedAt", text}}.dump(-1, ' ', false, PeerJson::error_handler_t::replace) << std::endl;
                for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
            });
        out = runUntilComplete(peerRun(peer));
        if (CountdownService::exists()) CountdownService::shutDown();
        peer.prefs->flushNow();
    } catch (const std::exception& e) {
        out = PeerJson{{"error", e.what()}};
        status = 1;
    }
    out["log"] = peerLogLines();
    // A server may send bytes that are no UTF-8; they are reported, not a reason to abort.
    std::cout << out.dump(-1, ' ', false, PeerJson::error_handler_t::replace) << std::endl;
    return status;
}
