// The coordinator of synchronisation for the running program: it connects to the sync service
// (six attempts, 3 s x 2^n apart on the loop's clock), owns the current client, its event
// listener and the engine that runs delta passes, registers and removes devices, runs the
// all-at-once transfers and keeps the account's sync figures (role, tags, limits, device list)
// that the sync screens show without a request.
//
// One repository lives in syncRepositoryBaseProvider; syncRepositoryProvider configures it once a
// sync server URL and a signed-in token store are there, and again whenever either changes. All
// work runs on the loop; operations interleave only at their waits and read `client` and the
// engine after them, so they act on the latest configuration.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/server_config.hpp"
#include "platform/async.hpp"
#include "platform/provider.hpp"
#include "platform/task.hpp"
#include "sync/conflict_resolution.hpp"
#include "sync/sync_api_client.hpp"
#include "sync/sync_engine.hpp"
#include "sync/sync_records.hpp"

namespace ksv {

class AppDatabase;
class Logger;
class PreferenceStore;
class SecHelper;
class SyncStateNotifier;
class TokenRepository;
class UserPrefStore;

class SyncRepository : public std::enable_shared_from_this<SyncRepository> {
public:
    static constexpr const char* kRoleKey = "ksvSyncRole";
    static constexpr const char* kTagsKey = "ksvSyncTags";
    static constexpr const char* kMaxDevicesKey = "ksvSyncMaxDevices";
    static constexpr const char* kStorageQuotaKey = "ksvSyncStorageQuota";
    static constexpr const char* kUsedStorageKbKey = "ksvSyncUsedStorageKb";
    static constexpr const char* kClientCountKey = "ksvSyncClientCount";
    static constexpr const char* kPausedKey = "ksvSyncConnectionStateIsPaused";
    static constexpr const char* kReportEarliestDeletedPendingKey = "ksvSyncReportEarliestDeletedPending";
    static constexpr const char* kPausedText = "Sync is paused.";
    static constexpr const char* kNotLoggedInText = "not logged in";
    static constexpr const char* kNeedAccessTokenText = "need access token";
    static constexpr const char* kNotConnectedText = "Not connected to sync server";
    // What a profile from before the account record kept in its preferences; read once, then removed.
    static constexpr const char* kLegacySealedKey = "ksvSyncAccountSealed";
    static constexpr const char* kLegacyClearKey = "ksvSyncAccountClear";
    static constexpr int kConnectAttempts = 6;
    static constexpr Duration kFirstRetryDelay = std::chrono::seconds(3);

    // Settles with the client, with nothing (this device was removed) or with the error of the
    // configuration.
    using ReadySignal = Future<std::optional<SyncApiClient>>;
    // The synced-preference store of the process (none in the quick-add window).
    using UserPrefLookup = SyncEngine::UserPrefLookup;

    SyncRepository(AppDatabase& database, std::shared_ptr<PreferenceStore> preferences, SyncStateNotifier& state,
                   UserPrefLookup userPrefs = {});
    ~SyncRepository();
    SyncRepository(const SyncRepository&) = delete;
    SyncRepository& operator=(const SyncRepository&) = delete;

    // Once per repository: this device's id, the stored figures and the device list from the
    // database and the preference store. Closes the connection without a "me" row, pauses it when
    // the user paused sync. Later calls wait for the first.
    Task<void> loadSettings();
    // Starts loadSettings without waiting (the base provider does so as it builds).
    void startLoadSettings();

    // Waits for loadSettings, then replaces the client and the engine and connects. Not signed
    // in, or signed in without the sync token pair: the connection closes and the ready signal
    // fails with "not logged in" or "need access token".
    Task<void> configure(ServerConfig config, std::shared_ptr<TokenRepository> tokens, Logger* logger = nullptr,
                         bool enableEvents = true);

    // One pass now: the paused pair ("Sync is paused." in both, keyUnreadableText() while the
    // key could not be read, keyringUnavailableText() while the keyring does not answer) while
    // stopped; none when the ready signal failed or the
    // engine skipped the pass.
    Task<SyncEngine::PassResult> syncNow();
    // A pass soon (the engine's debounce); nothing while paused or closed or without a client.
    Task<void> requestSync();
    void ensureEvents();

    Task<bool> reportEarliestDeleted();
    Task<void> reportEarliestDeletedIfPending();

    // This device's client id; registers it (storing the "me" row) when it has none. Throws
    // SyncRequestError when the service refuses.
    Task<std::string> registerClient(ServerConfig config, std::shared_ptr<TokenRepository> tokens);
    // Registers, configures and marks the connection connected; the client id.
    Task<std::string> enableSync(ServerConfig config, std::shared_ptr<TokenRepository> tokens);

    Task<MeResponse> fetchMe(SyncApiClient client);
    Task<MeResponse> refreshMe();
    Task<MeResponse> fetchMeWithConfig(ServerConfig config, std::shared_ptr<TokenRepository> tokens);

    // The device list from the service; a successful one is stored and becomes `clients`.
    Task<ClientResponse> refreshClients();
    // Deletes another device at the service; only when the service agreed (or no longer knew
    // it) is it removed here too. The service's answer.
    Task<DeleteResponse> removeClient(std::string clientId);
    // Removes this device: asks the service to free its slot, then stops sync here whatever it
    // answered. The service's refusal, when it refused (the slot may still be taken), else none.
    Task<std::optional<std::string>> removeThisDevice();

    // The whole database up, or the service's whole document down, as if everything had just
    // synced. Delta passes wait while either runs. `helper` none: values travel in clear; a helper
    // given to an upload becomes the one later delta passes encrypt with.
    Task<FullUploadResponse> fullUpload(std::shared_ptr<const SecHelper> helper);
    Task<FullDownloadResponse> fullDownload(std::shared_ptr<const SecHelper> helper);

    Task<void> pauseSync();
    Task<void> resumeSync();

    // ---- conflicts (conflict_resolution.cpp) ----
    // The service's current version of a record, opened with this repository's helper; none when
    // the service has none or refuses. StateError without a client; the ready signal's error.
    Task<std::optional<CloudEntity>> fetchCloudEntity(SyncRecordType type, Uuid uuid);
    // Sends the local row (encrypted while a helper is set) to the resolve endpoint and writes a
    // successful answer back; "entity not found locally" without a local row, and nothing sent.
    Task<ResolveResponse> pushLocalEntity(SyncRecordType type, Uuid uuid);
    // Local overrides cloud, judged by this record's own result only; a task's order rows in
    // conflict or rejected follow it once it is settled.
    Task<ResolveOutcome> resolveLocalOverridesCloud(SyncRecordType type, Uuid uuid);
    // Cloud overrides local for a record read by fetchCloudEntity (applyCloudToLocal), then a
    // task's unsettled order rows the same way. The rows the record's write changed.
    Task<std::int64_t> applyCloudRecord(CloudEntity cloud);

    // ---- any synced row (row_resolution.cpp) ----
    // Settles a row of any of the ten synced tables in conflict or rejected, or a synced
    // preference (entity "userPreferences", the uuid of its meta): local overrides cloud through
    // the resolve endpoint, cloud overrides local with the service's version written as a
    // download writes it (never while that version holds values this device cannot open). A
    // task's unsettled order rows follow it. StateError without a client.
    Task<RowResolveOutcome> resolveRow(std::string entity, Uuid uuid, ResolveChoice choice);

    // ---- state ----
    ReadySignal ready() const;
    const std::optional<SyncApiClient>& client() const { return client_; }
    SyncEngine* engine() const { return engine_.get(); }
    const std::shared_ptr<const SecHelper>& secHelper() const { return secHelper_; }
    // The token store may hold a key that could not be had (unreadable text, a keyring that
    // failed): nothing goes up or down, since without the key it would go in clear, until the
    // user adds or deletes a key and the repository is configured again.
    bool keyUnreadable() const { return keyUnreadable_; }
    // The keyring was locked or not there when the token store loaded: nothing runs, and each
    // pass asked for (syncNow, requestSync) first reads the keyring again; once it answers, the
    // repository is configured afresh from it.
    bool keyringUnavailable() const { return keyringUnavailable_; }
    // No key here while the account's data is sealed on the user's other devices: passes go on
    // downloading, and this device's changes wait for the key.
    bool waitsForKey() const;
    // No key here, and the last pass could not tell whether the account's data is sealed (the
    // look failed or was cut short): this device's changes wait for the next look.
    bool waitsForLook() const;
    // Why this device's changes wait, when they do: sealed (the key), or not known (a look).
    std::optional<SyncEngine::AccountLook> heldFor() const;
    SyncStateNotifier& state() const { return state_; }
    AppDatabase& database() const { return database_; }
    bool settingsLoaded() const { return settingsLoaded_; }
    bool eventsEnabled() const { return eventsEnabled_; }
    bool eventsRunning() const;
    const std::optional<std::string>& clientId() const { return clientId_; }
    const std::string& role() const { return role_; }
    const std::vector<std::string>& tags() const { return tags_; }
    std::int64_t maxDevices() const { return maxDevices_; }
    std::int64_t storageQuota() const { return storageQuota_; }
    std::int64_t usedStorageKb() const { return usedStorageKb_; }
    std::int64_t clientCount() const { return clientCount_; }
    const std::optional<std::vector<Client>>& clients() const { return clients_; }
    // The name the account's device list gives this client id; none when it is not listed.
    std::optional<std::string> clientName(const std::string& clientId) const;
    // Client id to name for the devices the list names (the form the edit frame's "Last Modified
    // By" row takes); devices listed without a name are left out, so their id shows.
    std::map<std::string, std::string> clientNames() const;

private:
    using ReadyCompleter = Completer<std::optional<SyncApiClient>>;
    Task<void> loadSettingsOnce();
    Task<void> connect(ServerConfig config, std::shared_ptr<TokenRepository> tokens, std::uint64_t generation);
    void createEngine(std::shared_ptr<const SecHelper> helper, Logger* logger);
    // The account record for the signed-in account: made on a profile that had none (carrying
    // over what its preferences knew), and a sign-in to another account than the one this
    // device's rows were made with drops their cursor and baseline.
    Task<void> settleAccountRecord(const TokenRepository& tokens);
    // A key given by a full upload becomes the engine's at once (a new engine with it).
    void adoptKey(const std::shared_ptr<const SecHelper>& helper);
    void freshReady();
    void settleReady(Result<std::optional<SyncApiClient>> outcome);
    void startEvents(SyncApiClient client);
    bool stopped() const;
    // Reads the keyring again when it was unavailable; configures anew once it answers.
    Task<void> retryKeyring();
    // Why nothing runs while stopped: the unreadable key, else the pause.
    std::string stoppedText() const;
    // Waits for the ready signal of the newest configuration; throws its error; none when the
    // device was removed.
    Task<std::optional<SyncApiClient>> readyClient();
    Task<void> waitForPassToEnd();
    // Waits for the ready client and for a pass under way, then holds passes off; the scope that
    // follows releases the hold however the transfer ends.
    Task<std::optional<SyncApiClient>> beginTransfer();
    struct TransferScope {
        SyncRepository& repository;
        ~TransferScope() { repository.releaseHold(); }
    };
    void holdPasses();
    void releaseHold();
    Task<void> storeClientCount();
    Task<RowResolveOutcome> resolveRowOnce(SyncApiClient client, std::string entity, Uuid uuid, ResolveChoice choice);
    Task<RowResolveOutcome> resolveRowLocal(SyncApiClient client, std::string entity, Uuid uuid);
    Task<RowResolveOutcome> resolveRowCloud(SyncApiClient client, std::string entity, Uuid uuid);
    // The task's order rows in conflict or rejected, resolved as the task was.
    Task<void> followTaskOrders(Uuid task, ResolveChoice choice);
    static SyncApiClientConfig clientConfig(const ServerConfig& config, const std::shared_ptr<TokenRepository>& tokens,
                                            std::optional<std::string> clientId);

    AppDatabase& database_;
    std::shared_ptr<PreferenceStore> preferences_;
    SyncStateNotifier& state_;
    UserPrefLookup userPrefs_;
    ReadyCompleter ready_;
    // Pending signals that configure replaced: settled with the outcome of the newest one, so
    // no waiter is left hanging.
    std::vector<ReadyCompleter> replaced_;
    std::optional<SyncApiClient> client_;
    std::unique_ptr<SyncEngine> engine_;
    std::shared_ptr<const SecHelper> secHelper_;
    bool keyUnreadable_ = false;
    bool keyringUnavailable_ = false;
    // The latest configuration, for the one made again after the keyring answered.
    std::optional<ServerConfig> config_;
    std::shared_ptr<TokenRepository> tokens_;
    Logger* logger_ = nullptr;
    std::optional<SharedFuture<void>> settingsLoad_;
    bool settingsLoaded_ = false;
    bool eventsEnabled_ = true;
    std::optional<std::string> clientId_;
    std::string role_ = "user";
    std::vector<std::string> tags_;
    std::int64_t maxDevices_ = 0;
    std::int64_t storageQuota_ = 0;
    std::int64_t usedStorageKb_ = 0;
    std::int64_t clientCount_ = 0;
    std::optional<std::vector<Client>> clients_;
    // The listener of the current client, and which client it listens for.
    Job events_;
    std::optional<SyncApiClient> eventsClient_;
    // Configurations and removals so far: a connect whose configuration was replaced stops, and
    // a waiter woken after the ready signal was replaced looks again.
    std::uint64_t generation_ = 0;
    // The current ready signal is settled by a configuration (running or still to come); false
    // once this device was removed, until sync is configured again.
    bool readyAwaitsConfigure_ = true;
    // Full transfers running; while any runs the engine starts no pass.
    int transfers_ = 0;
};

// What the sync card says while a stored key could not be read.
std::string keyUnreadableText();
// What it says while the system keyring is locked or not available.
std::string keyringUnavailableText();

// The bare repository of the process over the app-wide database and preference store; renewed
// when invalidated (after this device was removed, after signing out). Starts loadSettings.
extern const Provider<std::shared_ptr<SyncRepository>> syncRepositoryBaseProvider;
// The same repository, configured once the server configuration has a sync server URL and the
// token store is there; configured again whenever either changes or the base is renewed.
extern const FutureProvider<std::shared_ptr<SyncRepository>> syncRepositoryProvider;

}  // namespace ksv
