#include "sync/sync_repository.hpp"

#include <algorithm>

#include "app/app_providers.hpp"
#include "app/settings/update_checker.hpp"
#include "app/start_up.hpp"
#include "app/token_repository.hpp"
#include "database/all_data_document.hpp"
#include "database/all_data_import.hpp"
#include "database/app_database.hpp"
#include "database/device_dao.hpp"
#include "database/now_epoch_ms.hpp"
#include "database/sync_dao.hpp"
#include "database/user_pref_store.hpp"
#include "platform/errors.hpp"
#include "platform/logger.hpp"
#include "platform/master_key_text.hpp"
#include "platform/preference_store.hpp"
#include "platform/texts.hpp"
#include "sync/sec_helper.hpp"
#include "sync/sync_state_notifier.hpp"
#include "sync/user_pref_sync.hpp"

namespace ksv {

namespace {

using RepoJson = nlohmann::ordered_json;

// A row of the document that the device does not sync: such rows stay on this device.
bool repoRowSyncDisabled(const RepoJson& row) {
    const auto it = row.find("enable_sync");
    if (it == row.end()) return false;
    if (it->is_boolean()) return !it->get<bool>();
    if (it->is_number_integer()) return it->get<std::int64_t>() == 0;
    return false;
}

// The document as the service is to hold it: without the rows this device does not sync, and a
// row the service has never seen at version 0 (its mark here is no version the service knows).
void repoDropUnsyncedRows(RepoJson& document) {
    for (auto& [section, rows] : document.items()) {
        if (!rows.is_array()) continue;
        RepoJson kept = RepoJson::array();
        for (auto& row : rows) {
            if (row.is_object() && repoRowSyncDisabled(row)) continue;
            if (row.is_object())
                if (auto v = row.find("version"); v != row.end() && v->is_number_integer() && v->get<std::int64_t>() < 0)
                    *v = 0;
            kept.push_back(std::move(row));
        }
        rows = std::move(kept);
    }
}

// The uuids of each synced table's rows in a downloaded document that `wanted` takes; a table
// with none is listed only when `keepEmpty`.
template <typename Wanted>
std::vector<DocumentUuids> repoUuidsWhere(const RepoJson& document, Wanted wanted, bool keepEmpty) {
    std::vector<DocumentUuids> out;
    if (!document.is_object()) return out;
    for (const auto& table : kUploadResultOrder) {
        const auto it = document.find(table.entity);
        if (it == document.end() || !it->is_array()) continue;
        std::vector<Uuid> uuids;
        for (const auto& row : *it) {
            if (!row.is_object() || !wanted(row)) continue;
            const auto u = row.find("uuid");
            if (u == row.end() || !u->is_string()) continue;
            try {
                uuids.push_back(Uuid::fromJson(*u));
            } catch (const std::exception&) {
                // A uuid that does not read fails the import itself; nothing to mark.
            }
        }
        if (keepEmpty || !uuids.empty()) out.push_back({table.entity, std::move(uuids)});
    }
    return out;
}

// The uuids of each synced table's rows in a downloaded document, read before the import takes
// the document.
std::vector<DocumentUuids> repoDocumentUuids(const RepoJson& document) {
    return repoUuidsWhere(document, [](const RepoJson&) { return true; }, true);
}

// The rows of each synced table whose sealed columns came in clear.
std::vector<DocumentUuids> repoRowsInClear(const RepoJson& document) {
    return repoUuidsWhere(document, [](const RepoJson& row) { return countSealedFields(row).clear > 0; }, false);
}

std::vector<Client> repoClientsOf(const std::vector<Device>& rows) {
    std::vector<Client> out;
    for (const Device& d : rows) out.push_back(Client{d.appId, d.name});
    return out;
}

Task<void> repoReportIfPending(std::weak_ptr<SyncRepository> weak) {
    if (auto self = weak.lock()) co_await self->reportEarliestDeletedIfPending();
}

}  // namespace

std::string keyUnreadableText() {
    return tr("The encryption key could not be read. Sync is paused until you add the key again or delete it.",
              "无法读取加密密钥。在重新添加或删除密钥之前，同步已暂停。",
              "暗号化キーを読み取れませんでした。キーを追加し直すか削除するまで、同期は一時停止されます。",
              "No se pudo leer la clave de cifrado. La sincronización está en pausa hasta que vuelva a agregar la "
              "clave o la elimine.");
}

std::string keyringUnavailableText() {
    return tr("The system keyring is locked or not available. Sync waits until it can be read.",
              "系统密钥环已锁定或不可用。同步将等待，直到可以读取它。",
              "システムのキーリングがロックされているか、利用できません。読み取れるようになるまで同期は待機します。",
              "El llavero del sistema está bloqueado o no está disponible. La sincronización esperará hasta que se "
              "pueda leer.");
}

SyncRepository::SyncRepository(AppDatabase& database, std::shared_ptr<PreferenceStore> preferences,
                               SyncStateNotifier& state, UserPrefLookup userPrefs)
    : database_(database),
      preferences_(std::move(preferences)),
      state_(state),
      userPrefs_(userPrefs ? std::move(userPrefs) : UserPrefLookup(&userPrefStoreInstance)) {}

SyncRepository::~SyncRepository() {
    if (client_) client_->stopEvents();
}

// ---- settings -----------------------------------------------------------------------------------

void SyncRepository::startLoadSettings() {
    if (!settingsLoad_) settingsLoad_ = SharedFuture<void>::launch(loadSettingsOnce());
}

Task<void> SyncRepository::loadSettings() {
    startLoadSettings();
    SharedFuture<void> load = *settingsLoad_;
    co_await load;
}

Task<void> SyncRepository::loadSettingsOnce() {
    settingsLoaded_ = true;
    DeviceDao& devices = database_.deviceDao();
    const std::optional<Device> me = co_await devices.me();
    clientId_ = me ? std::optional<std::string>(me->appId) : std::nullopt;
    if (!clientId_) state_.close();
    role_ = preferences_->getString(kRoleKey).value_or("user");
    tags_ = preferences_->getStringList(kTagsKey).value_or(std::vector<std::string>{});
    maxDevices_ = preferences_->getInt(kMaxDevicesKey).value_or(0);
    storageQuota_ = preferences_->getInt(kStorageQuotaKey).value_or(0);
    usedStorageKb_ = preferences_->getInt(kUsedStorageKbKey).value_or(0);
    clientCount_ = preferences_->getInt(kClientCountKey).value_or(0);
    clients_ = repoClientsOf(co_await devices.clients());
    if (preferences_->getBool(kPausedKey).value_or(false)) state_.pause();
}

// ---- the ready signal ---------------------------------------------------------------------------

SyncRepository::ReadySignal SyncRepository::ready() const { return ready_.future(); }

void SyncRepository::freshReady() {
    if (!ready_.isCompleted()) replaced_.push_back(ready_);
    ready_ = ReadyCompleter();
}

void SyncRepository::settleReady(Result<std::optional<SyncApiClient>> outcome) {
    for (ReadyCompleter& old : replaced_) old.complete(outcome);
    replaced_.clear();
    ready_.complete(std::move(outcome));
}

Task<std::optional<SyncApiClient>> SyncRepository::readyClient() {
    for (;;) {
        const std::uint64_t generation = generation_;
        const ReadySignal signal = ready();
        std::optional<SyncApiClient> settled;
        std::exception_ptr failure;
        try {
            settled = co_await signal;
        } catch (...) {
            failure = std::current_exception();
        }
        // Waiters wake on a later turn of the loop: a configuration that started meanwhile has
        // dropped the client this signal carried, and its own outcome is the one that counts.
        if (generation != generation_) {
            if (readyAwaitsConfigure_) continue;
            co_return std::nullopt;  // this device was removed meanwhile
        }
        if (failure) std::rethrow_exception(failure);
        co_return settled ? client_ : std::nullopt;
    }
}

bool SyncRepository::stopped() const {
    if (keyUnreadable_ || keyringUnavailable_) return true;
    const SyncConnectionState c = state_.connection();
    return c == SyncConnectionState::paused || c == SyncConnectionState::closed;
}

std::string SyncRepository::stoppedText() const {
    if (keyringUnavailable_) return keyringUnavailableText();
    return keyUnreadable_ ? keyUnreadableText() : std::string(kPausedText);
}

// The record as this process last read or wrote it, when it is of the signed-in account.
static std::optional<AccountRecord> repoKnownRecord(AppDatabase& db, const std::shared_ptr<TokenRepository>& tokens) {
    const std::optional<AccountRecord>& rec = db.deviceDao().lastAccountRecord();
    if (!rec || !tokens || rec->account != tokens->username().value_or(std::string())) return std::nullopt;
    return rec;
}

bool SyncRepository::waitsForKey() const {
    if (secHelper_ || keyUnreadable_ || keyringUnavailable_) return false;
    const std::optional<AccountRecord> rec = repoKnownRecord(database_, tokens_);
    return rec && rec->sealed();
}

bool SyncRepository::waitsForLook() const {
    if (secHelper_ || keyUnreadable_ || keyringUnavailable_) return false;
    if (engine_ && engine_->heldForLook()) return true;
    // Another engine of this process (the quick add's) may have been the one held.
    const std::optional<AccountRecord> rec = repoKnownRecord(database_, tokens_);
    return rec && rec->held && !rec->sealed();
}

std::optional<SyncEngine::AccountLook> SyncRepository::heldFor() const {
    if (waitsForKey()) return SyncEngine::AccountLook::sealed;
    if (waitsForLook()) return SyncEngine::AccountLook::notKnown;
    return std::nullopt;
}

Task<void> SyncRepository::retryKeyring() {
    if (!keyringUnavailable_ || !tokens_ || !config_) co_return;
    const std::shared_ptr<TokenRepository> tokens = tokens_;
    const bool answered = co_await tokens->retryKeyring();
    // Another configuration may have come meanwhile; it read the keyring itself.
    if (!answered || !keyringUnavailable_ || tokens != tokens_) co_return;
    if (logger_) logger_->info("The keyring answers again; sync is configured anew");
    co_await configure(*config_, tokens, logger_, eventsEnabled_);
}

// ---- configuring and connecting -----------------------------------------------------------------

SyncApiClientConfig SyncRepository::clientConfig(const ServerConfig& config,
                                                 const std::shared_ptr<TokenRepository>& tokens,
                                                 std::optional<std::string> clientId) {
    SyncApiClientConfig c;
    c.baseUrl = config.syncServerUrl;
    c.clientId = std::move(clientId);
    c.appId = config.syncServerAppId;
    if (tokens) {
        std::shared_ptr<TokenRepository> t = tokens;
        c.accessToken = [t]() { return t->accessToken(); };
        c.refreshToken = [t]() { return t->freshAccessToken(); };
    }
    return c;
}

void SyncRepository::adoptKey(const std::shared_ptr<const SecHelper>& helper) {
    if (!helper || helper == secHelper_ || keyUnreadable_ || keyringUnavailable_) return;
    secHelper_ = helper;
    if (engine_) createEngine(helper, logger_);
}

void SyncRepository::createEngine(std::shared_ptr<const SecHelper> helper, Logger* logger) {
    engine_ = std::make_unique<SyncEngine>(preferences_, database_, state_, std::move(helper), logger, userPrefs_);
    // A transfer that runs on keeps holding the passes of the engine that replaced the old one.
    if (transfers_ > 0) engine_->beginHold();
}

Task<void> SyncRepository::configure(ServerConfig config, std::shared_ptr<TokenRepository> tokens, Logger* logger,
                                     bool enableEvents) {
    // The client id comes from the "me" row that loadSettings reads.
    co_await loadSettings();
    if (tokens && !tokens->keyringUnavailable()) co_await settleAccountRecord(*tokens);
    const std::uint64_t generation = ++generation_;
    readyAwaitsConfigure_ = true;
    eventsEnabled_ = enableEvents;
    logger_ = logger;
    if (client_) client_->stopEvents();
    events_ = Job();
    client_.reset();
    keyUnreadable_ = false;
    keyringUnavailable_ = false;
    config_ = config;
    tokens_ = tokens;
    freshReady();
    if (tokens && tokens->keyringUnavailable()) {
        // Signed in or not, with a key or not: nothing is known until the keyring answers. No
        // engine, so nothing goes up or down; the connection stays as it was (not closed: this
        // device is still registered).
        if (logger) logger->warning("Sync waits for the system keyring, which is locked or not available");
        keyringUnavailable_ = true;
        secHelper_.reset();
        engine_.reset();
        settleReady(Result<std::optional<SyncApiClient>>::fail(
            std::make_exception_ptr(StateError(keyringUnavailableText()))));
        co_return;
    }
    if (!tokens || !tokens->isLoggedIn()) {
        state_.close();
        settleReady(Result<std::optional<SyncApiClient>>::fail(std::make_exception_ptr(StateError(kNotLoggedInText))));
        co_return;
    }
    if (!tokens->currentAccessToken() || !tokens->refreshToken()) {
        state_.close();
        settleReady(
            Result<std::optional<SyncApiClient>>::fail(std::make_exception_ptr(StateError(kNeedAccessTokenText))));
        co_return;
    }
    std::shared_ptr<const SecHelper> helper;
    keyUnreadable_ = tokens->masterKeyUnreadable();
    if (tokens->masterKeyText() && !keyUnreadable_) {
        try {
            helper = std::make_shared<SecHelper>(masterKeyFromText(*tokens->masterKeyText()));
        } catch (const std::exception& e) {
            // The key text itself is a secret: only the reason reaches the log.
            if (logger) logger->warning("The stored master key does not read", e.what());
            keyUnreadable_ = true;
        }
    }
    secHelper_ = helper;
    // A key held here is one made or added for this account: its data is sealed from now on,
    // and stays so for this device after the key is deleted.
    if (helper) co_await SyncEngine::rememberKeyMade(database_, *preferences_);
    if (keyUnreadable_) {
        // No engine at all: a pass without the key would send every value in clear.
        if (logger) logger->warning("Sync waits for the encryption key, which could not be read");
        engine_.reset();
    } else {
        createEngine(std::move(helper), logger);
    }
    co_await connect(std::move(config), std::move(tokens), generation);
}

Task<void> SyncRepository::settleAccountRecord(const TokenRepository& tokens) {
    DeviceDao& devices = database_.deviceDao();
    const std::string account = tokens.isLoggedIn() ? tokens.username().value_or(std::string()) : std::string();
    std::optional<AccountRecord> rec = co_await devices.accountRecord();
    if (!rec) {
        // A profile from before the record: what its preferences knew of the account carries
        // over as sealed (a clear mark had no cursor, so it is looked at again), and so do sealed
        // values stored before the device remembered having seen them.
        AccountRecord first;
        first.account = account;
        first.rowsAccount = account;
        bool sealed = false;
        try {
            sealed = preferences_->getBool(kLegacySealedKey).value_or(false);
        } catch (const PreferenceKindError&) {
            sealed = true;
        }
        if (!sealed && !tokens.masterKeyText()) sealed = !(co_await database_.syncDao().storedEnvelopes(1)).empty();
        if (sealed) first.found = AccountFound::sealed;
        co_await devices.saveAccountRecord(first);
        co_await preferences_->remove(kLegacySealedKey);
        co_await preferences_->remove(kLegacyClearKey);
        co_return;
    }
    if (account.empty() || rec->rowsAccount == account) co_return;
    if (!rec->rowsAccount.empty()) {
        // Signed in to another account than the one this device's rows were made with: its
        // cursor and baseline say nothing of this one, whose changes would fall below them.
        if (logger_) logger_->info("Signed in to another account: this device starts at it without a baseline");
        co_await devices.dropBaseline();
    }
    AccountRecord next = *rec;
    if (next.account != account) next = AccountRecord{};
    next.account = account;
    next.rowsAccount = account;
    co_await devices.saveAccountRecord(next);
}

void SyncRepository::startEvents(SyncApiClient client) {
    std::weak_ptr<SyncRepository> weak = weak_from_this();
    SyncApiClient::EventCallback onForceFullDownload = [](SyncApiClient) -> Task<void> { co_return; };
    SyncApiClient::EventCallback onSyncRequired = [weak](SyncApiClient c) -> Task<void> {
        if (auto self = weak.lock())
            if (!self->stopped() && self->engine_) self->engine_->schedule(std::move(c));
        co_return;
    };
    events_ = start(client.listenEvents(std::move(onForceFullDownload), std::move(onSyncRequired)));
}

bool SyncRepository::eventsRunning() const { return events_.active(); }

Task<void> SyncRepository::connect(ServerConfig config, std::shared_ptr<TokenRepository> tokens,
                                   std::uint64_t generation) {
    for (int n = 0; n < kConnectAttempts; ++n) {
        std::exception_ptr failure;
        try {
            SyncApiClient c(clientConfig(config, tokens, clientId_));
            client_ = c;
            if (eventsEnabled_) startEvents(c);
            settleReady(Result<std::optional<SyncApiClient>>::ok(std::optional<SyncApiClient>(c)));
            state_.reopenAfterConnect();
            spawn(repoReportIfPending(weak_from_this()), "reporting the earliest deleted task");
            co_return;
        } catch (...) {
            failure = std::current_exception();
        }
        if (logger_) logger_->warning("Connecting to the sync server failed", describeError(failure));
        if (n == kConnectAttempts - 1) {
            state_.closeAfterFailedConnect();
            settleReady(Result<std::optional<SyncApiClient>>::fail(failure));
        }
        co_await sleepFor(kFirstRetryDelay * (1 << n));
        // A newer configuration took over meanwhile: its own connect goes on.
        if (generation != generation_) co_return;
    }
}

// ---- passes and events --------------------------------------------------------------------------

Task<SyncEngine::PassResult> SyncRepository::syncNow() {
    co_await retryKeyring();
    if (stopped()) {
        const std::string why = stoppedText();
        DownloadResponse down;
        down.msg = why;
        UploadResponse up;
        up.msg = why;
        co_return std::make_pair(std::move(down), std::move(up));
    }
    std::optional<SyncApiClient> c;
    try {
        c = co_await readyClient();
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
    if (!c || !engine_) co_return std::nullopt;
    SyncEngine::PassResult result = co_await engine_->syncOnce(*c);
    ensureEvents();
    co_return result;
}

Task<void> SyncRepository::requestSync() {
    co_await retryKeyring();
    if (stopped()) co_return;
    std::optional<SyncApiClient> c;
    try {
        c = co_await readyClient();
    } catch (const std::exception&) {
        co_return;
    }
    if (!c || !engine_) co_return;
    engine_->schedule(*c);
    ensureEvents();
}

void SyncRepository::ensureEvents() {
    if (!eventsEnabled_ || !client_ || client_->eventsConnected() || client_->eventsStopped() || eventsRunning())
        return;
    startEvents(*client_);
}

Task<bool> SyncRepository::reportEarliestDeleted() {
    if (stopped()) co_return false;
    std::optional<SyncApiClient> c;
    try {
        c = co_await readyClient();
    } catch (const std::exception&) {
        co_return false;
    }
    if (!c) co_return false;
    const std::optional<SyncedRecordRef> earliest = co_await database_.syncDao().earliestDeletedTask();
    if (!earliest) co_return true;
    const ReportDeletedResponse reply = co_await c->reportEarliestDeleted(earliest->entity, earliest->uuid);
    co_return reply.success;
}

Task<void> SyncRepository::reportEarliestDeletedIfPending() {
    if (!preferences_->getBool(kReportEarliestDeletedPendingKey).value_or(false)) co_return;
    const bool reported = co_await reportEarliestDeleted();
    if (reported) co_await preferences_->setBool(kReportEarliestDeletedPendingKey, false);
}

// ---- registration and the account's figures -----------------------------------------------------

Task<std::string> SyncRepository::registerClient(ServerConfig config, std::shared_ptr<TokenRepository> tokens) {
    co_await loadSettings();
    if (clientId_) co_return *clientId_;
    SyncApiClient temporary(clientConfig(config, tokens, std::nullopt));
    RegisterRequest request;
    request.appVersion = std::string(currentAppVersion);
    const RegisterResponse reply = co_await temporary.registerClient(request);
    const std::string id = reply.clientId;
    co_await database_.deviceDao().storeMyClientId(id);
    clientId_ = id;
    std::vector<Client> list = clients_.value_or(std::vector<Client>{});
    list.push_back(Client{id, std::string()});
    clients_ = std::move(list);
    co_return id;
}

Task<std::string> SyncRepository::enableSync(ServerConfig config, std::shared_ptr<TokenRepository> tokens) {
    const std::string id = co_await registerClient(config, tokens);
    co_await configure(std::move(config), std::move(tokens));
    state_.setConnected();
    co_return id;
}

Task<MeResponse> SyncRepository::fetchMe(SyncApiClient client) {
    MeResponse reply = co_await client.getMe();
    if (!reply.success) co_return reply;
    state_.setConnected();
    role_ = reply.role;
    tags_ = reply.tags.value_or(std::vector<std::string>{});
    maxDevices_ = reply.maxDevices;
    storageQuota_ = reply.storageQuota;
    usedStorageKb_ = reply.usedStorageKb;
    clientCount_ = reply.clientCount;
    co_await preferences_->setString(kRoleKey, role_);
    co_await preferences_->setStringList(kTagsKey, tags_);
    co_await preferences_->setInt(kMaxDevicesKey, maxDevices_);
    co_await preferences_->setInt(kStorageQuotaKey, storageQuota_);
    co_await preferences_->setInt(kUsedStorageKbKey, usedStorageKb_);
    co_await preferences_->setInt(kClientCountKey, clientCount_);
    co_return reply;
}

Task<MeResponse> SyncRepository::refreshMe() {
    const std::optional<SyncApiClient> c = co_await readyClient();
    if (!c) throw StateError(kNotConnectedText);
    co_return co_await fetchMe(*c);
}

Task<MeResponse> SyncRepository::fetchMeWithConfig(ServerConfig config, std::shared_ptr<TokenRepository> tokens) {
    SyncApiClient temporary(clientConfig(config, tokens, std::nullopt));
    co_return co_await fetchMe(temporary);
}

std::optional<std::string> SyncRepository::clientName(const std::string& clientId) const {
    if (!clients_) return std::nullopt;
    for (const Client& c : *clients_)
        if (c.clientId == clientId) return c.name;
    return std::nullopt;
}

std::map<std::string, std::string> SyncRepository::clientNames() const {
    std::map<std::string, std::string> out;
    if (clients_)
        for (const Client& c : *clients_)
            if (!c.name.empty()) out[c.clientId] = c.name;
    return out;
}

// ---- devices ------------------------------------------------------------------------------------

Task<void> SyncRepository::storeClientCount() { co_await preferences_->setInt(kClientCountKey, clientCount_); }

Task<ClientResponse> SyncRepository::refreshClients() {
    const std::optional<SyncApiClient> c = co_await readyClient();
    if (!c) co_return ClientResponse::failure(kNotConnectedText);
    ClientResponse reply = co_await c->getClients();
    if (!reply.success) co_return reply;
    std::vector<DeviceClientEntry> entries;
    for (const Client& d : reply.clients) entries.push_back({d.clientId, d.name});
    co_await database_.deviceDao().saveClients(std::move(entries));
    clients_ = reply.clients;
    co_return reply;
}

Task<DeleteResponse> SyncRepository::removeClient(std::string clientId) {
    const std::optional<SyncApiClient> c = co_await readyClient();
    if (!c) co_return DeleteResponse::failure(kNotConnectedText);
    DeleteResponse reply = co_await c->deleteClient(clientId);
    // A refused removal keeps the device here as well: it still holds its slot at the service.
    if (!reply.success) co_return reply;
    if (clients_) std::erase_if(*clients_, [&](const Client& d) { return d.clientId == clientId; });
    clientCount_ = std::max<std::int64_t>(0, clientCount_ - 1);
    co_await database_.deviceDao().deleteClient(clientId);
    co_await storeClientCount();
    co_return reply;
}

Task<std::optional<std::string>> SyncRepository::removeThisDevice() {
    const std::optional<std::string> id = clientId_;
    std::optional<std::string> refusal;
    if (id && client_) {
        const SyncApiClient c = *client_;
        try {
            const DeleteResponse reply = co_await c.deleteClient(*id);
            if (!reply.success) refusal = reply.msg.value_or("the sync service refused");
        } catch (const std::exception& e) {
            refusal = e.what();
        }
        if (refusal && logger_) logger_->warning("The sync service did not remove this device", *refusal);
    }
    if (id && clients_) std::erase_if(*clients_, [&](const Client& d) { return d.clientId == *id; });
    clientCount_ = std::max<std::int64_t>(0, clientCount_ - 1);
    ++generation_;
    readyAwaitsConfigure_ = false;
    if (client_) client_->stopEvents();
    events_ = Job();
    client_.reset();
    clientId_.reset();
    engine_.reset();
    if (!ready_.isCompleted()) settleReady(Result<std::optional<SyncApiClient>>::ok(std::nullopt));
    state_.close();
    ready_ = ReadyCompleter();
    co_await database_.deviceDao().deleteMe();
    co_await storeClientCount();
    co_return refusal;
}

// ---- full transfers -----------------------------------------------------------------------------

Task<void> SyncRepository::waitForPassToEnd() {
    while (engine_ && engine_->inFlight()) co_await sleepFor(std::chrono::milliseconds(20));
}

Task<std::optional<SyncApiClient>> SyncRepository::beginTransfer() {
    const std::optional<SyncApiClient> c = co_await readyClient();
    if (!c) co_return std::nullopt;
    // No pass may run beside the transfer: one under way ends first, then none starts.
    co_await waitForPassToEnd();
    holdPasses();
    co_return c;
}

void SyncRepository::holdPasses() {
    if (transfers_++ == 0 && engine_) engine_->beginHold();
}

void SyncRepository::releaseHold() {
    if (transfers_ == 0 || --transfers_ > 0 || !engine_) return;
    if (engine_->endHold() && client_ && !stopped()) engine_->schedule(*client_);
}

Task<FullUploadResponse> SyncRepository::fullUpload(std::shared_ptr<const SecHelper> helper) {
    if (stopped()) co_return FullUploadResponse::failure(stoppedText());
    // The key this upload is sealed with is the one the later delta passes use, whatever the
    // upload's outcome, and from now on, before any wait below: a pass that starts while this
    // upload waits for the ready signal or for a pass under way must not send in clear.
    adoptKey(helper);
    const std::optional<SyncApiClient> c = co_await beginTransfer();
    if (!c) co_return FullUploadResponse::failure(kNotConnectedText);
    const TransferScope scope{*this};
    adoptKey(helper);
    state_.markUploading();
    try {
        UserPrefStore* userPrefs = userPrefs_();
        // The document replaces everything at the service: what the others sent since this
        // device's cursor is taken in first, or it would be gone for every device.
        const std::optional<std::string> notTaken =
            co_await SyncEngine::takeOthersChanges(database_, *c, *preferences_, userPrefs, logger_, helper.get());
        if (notTaken) {
            state_.markFailed();
            co_return FullUploadResponse::failure(*notTaken);
        }
        const std::int64_t start = nowEpochMs();
        RepoJson document = co_await exportAllData(database_, userPrefs, AllDataForm::withSync);
        repoDropUnsyncedRows(document);
        if (helper) co_await encryptAllData(document, *helper);
        // The document replaces the account's data at the service: in clear only while this
        // device knows, now, that none of it is sealed.
        const SyncEngine::Sender sender{database_, *c, *preferences_, userPrefs, logger_, helper.get(), false};
        const SyncEngine::Verdict verdict = co_await SyncEngine::mayGoOut(sender, document);
        if (!verdict.mayGo) {
            state_.markFailed();
            co_return FullUploadResponse::failure(verdict.why);
        }
        FullUploadResponse reply = co_await c->fullUpload(std::move(document));
        if (!reply.success) {
            state_.markFailed();
            co_return reply;
        }
        // The account's data at the service is now this device's document.
        if (!helper) co_await SyncEngine::recordClearUpload(database_, *preferences_, reply.cursor);
        const std::string appId = c->appId();
        const std::int64_t cursor = reply.cursor;
        DeviceDao& devices = database_.deviceDao();
        SyncDao& rows = database_.syncDao();
        co_await database_.transaction([&](Tx& tx) {
            devices.setLastUploadAt(tx, start, "");
            devices.setLastDownloadAt(tx, start, "");
            devices.setLastDownloadAt(tx, cursor, appId);
            rows.markAllApplied(tx, start);
        });
        if (userPrefs) co_await userPrefs->markMetasApplied();
        state_.markCompleted();
        co_return reply;
    } catch (...) {
        state_.markFailed();
        throw;
    }
}

Task<FullDownloadResponse> SyncRepository::fullDownload(std::shared_ptr<const SecHelper> helper) {
    if (stopped()) co_return FullDownloadResponse::failure(stoppedText());
    const std::optional<SyncApiClient> c = co_await beginTransfer();
    if (!c) co_return FullDownloadResponse::failure(kNotConnectedText);
    const TransferScope scope{*this};
    state_.markDownloading();
    try {
        const std::int64_t start = nowEpochMs();
        FullDownloadResponse reply = co_await c->fullDownload();
        if (!reply.success) {
            state_.markFailed();
            co_return reply;
        }
        RepoJson data = reply.data;
        co_await SyncEngine::noteLookedDocument(database_, *preferences_, data, reply.cursor);
        // With the key here, rows the service holds in clear are sealed and sent again.
        const auto clearRows = helper ? repoRowsInClear(data) : std::vector<DocumentUuids>{};
        if (helper) co_await decryptAllData(data, *helper);
        const auto written = repoDocumentUuids(data);
        UserPrefStore* userPrefs = userPrefs_();
        const std::string appId = c->appId();
        const std::int64_t cursor = reply.cursor;
        DeviceDao& devices = database_.deviceDao();
        SyncDao& rows = database_.syncDao();
        std::vector<ImportedPreference> preferences;
        AppDatabase& db = database_;
        // The rows, the marks and the cursors commit together: a download cut off anywhere
        // leaves the database and its cursors as they were.
        Logger* logger = logger_;
        co_await database_.transaction([&](Tx& tx) -> Task<void> {
            preferences = co_await importAllData(db, tx, std::move(data), userPrefs != nullptr);
            if (logger) logger->debug("Full download imported; marking its rows and moving the cursors");
            devices.setLastUploadAt(tx, start, "");
            devices.setLastDownloadAt(tx, start, "");
            devices.setLastDownloadAt(tx, cursor, appId);
            for (const auto& [entity, uuids] : written) rows.markApplied(tx, entity, uuids);
            rows.markMissingFromDocument(tx, written);
            for (const auto& [entity, uuids] : clearRows) SyncEngine::markForResealing(tx, entity, uuids);
        });
        if (userPrefs) {
            co_await applyImportedPreferences(*userPrefs, preferences);
            std::vector<std::string> keys;
            for (const ImportedPreference& p : preferences) keys.push_back(p.key);
            co_await markPreferencesAfterFullDownload(*userPrefs, keys);
        }
        state_.markCompleted();
        co_return reply;
    } catch (...) {
        state_.markFailed();
        throw;
    }
}

Task<void> SyncRepository::pauseSync() {
    state_.pause();
    co_await preferences_->setBool(kPausedKey, true);
}

Task<void> SyncRepository::resumeSync() {
    state_.resume();
    co_await preferences_->setBool(kPausedKey, false);
}

// ---- providers ----------------------------------------------------------------------------------

const Provider<std::shared_ptr<SyncRepository>> syncRepositoryBaseProvider(
    "syncRepositoryBaseProvider", [](Ref ref) {
        auto repository = std::make_shared<SyncRepository>(*ref.watch(databaseProvider),
                                                           ref.watch(sharedPreferencesProvider),
                                                           SyncStateNotifier::instance());
        repository->startLoadSettings();
        return repository;
    });

const FutureProvider<std::shared_ptr<SyncRepository>> syncRepositoryProvider(
    "syncRepositoryProvider", [](Ref ref) -> Task<std::shared_ptr<SyncRepository>> {
        std::shared_ptr<SyncRepository> repository = ref.watch(syncRepositoryBaseProvider);
        const AsyncValue<ServerConfig> config = ref.watch(serverConfigProvider);
        const AsyncValue<std::shared_ptr<TokenRepository>> tokens = ref.watch(tokenRepositoryProvider);
        Logger* logger = ref.watch(loggerProvider);
        const ServerConfig* c = config.valueOrNull();
        const auto* t = tokens.valueOrNull();
        if (c && !c->syncServerUrl.empty() && t && *t) co_await repository->configure(*c, *t, logger);
        co_return repository;
    });

}  // namespace ksv
