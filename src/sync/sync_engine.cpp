#include "sync/sync_engine.hpp"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "app/start_up.hpp"
#include "database/app_database.hpp"
#include "database/now_epoch_ms.hpp"
#include "platform/async.hpp"
#include "platform/http_error.hpp"
#include "platform/logger.hpp"
#include "platform/preference_store.hpp"
#include "sync/sync_state_notifier.hpp"

namespace ksv {

struct SyncEngine::State {
    std::shared_ptr<PreferenceStore> prefs;
    AppDatabase* db = nullptr;
    SyncStateNotifier* state = nullptr;
    std::shared_ptr<const SecHelper> secHelper;
    Logger* logger = nullptr;
    UserPrefLookup userPrefs;
    Steps steps;
    bool inFlight = false;
    bool heldForLook = false;
    // The wait before the next try of a failed look; zero while none is due.
    Duration lookRetry{};
    // The retries of a failed look asked for by a pass on demand; the engine's destructor ends it.
    Job retry;
    bool pending = false;
    bool looping = false;
    int holds = 0;
    bool wantedDuringHold = false;
    std::int64_t lastStartMs = 0;

    void info(std::string_view m) const {
        if (logger) logger->info(m);
    }
    void debug(std::string_view m) const {
        if (logger) logger->debug(m);
    }
    void error(std::string_view m) const {
        if (logger) logger->error(m);
    }
    bool stopped() const {
        const SyncConnectionState c = state->connection();
        return c == SyncConnectionState::paused || c == SyncConnectionState::closed;
    }
};

namespace {

using EngineState = SyncEngine::State;

// Clears a flag however the frame that set it ends: returned, thrown or destroyed with its job.
struct SyncEngineFlagGuard {
    bool& flag;
    ~SyncEngineFlagGuard() { flag = false; }
};

bool syncEngineIsSocketErrno(int code) {
    switch (code) {
        case ECONNREFUSED:
        case ECONNRESET:
        case ECONNABORTED:
        case ENETDOWN:
        case ENETUNREACH:
        case ENETRESET:
        case EHOSTUNREACH:
        case EHOSTDOWN:
        case ETIMEDOUT:
        case ENOTCONN:
        case EPIPE:
            return true;
        default:
            return false;
    }
}

Task<SyncEngine::PassResult> syncEnginePass(std::shared_ptr<EngineState> s, SyncApiClient client, bool reachable) {
    // A key held here is one made or added for this account: its data is sealed from now on,
    // and stays so for this device after the key is deleted.
    if (s->secHelper) co_await SyncEngine::rememberKeyMade(*s->db, *s->prefs);
    s->state->markUploading();
    UploadResponse up =
        co_await s->steps.upload(*s->db, client, *s->prefs, s->userPrefs(), s->logger, s->secHelper.get());
    s->heldForLook = up.success && co_await SyncEngine::heldForLook(*s->db, *s->prefs);
    // A look that failed is tried again by the loop, each time after a longer wait.
    if (!s->heldForLook) {
        s->lookRetry = Duration{};
    } else {
        s->lookRetry = s->lookRetry == Duration{} ? SyncEngine::kFirstLookRetry
                                                  : std::min<Duration>(s->lookRetry * 2, SyncEngine::kLastLookRetry);
    }
    if (!up.success) {
        s->error("upload failed");
        s->state->markFailed();
        co_return std::make_pair(DownloadResponse::uploadFailed(), std::move(up));
    }
    s->state->markDownloading();
    DownloadResponse down =
        co_await s->steps.download(*s->db, client, *s->prefs, s->userPrefs(), s->logger, s->secHelper.get());
    if (!down.success) {
        // The service did not answer either: that failure has its own ways back (the next
        // trigger, the network returning, the probe), so no retry of the look is started for it.
        s->lookRetry = Duration{};
        s->error("download failed");
        s->state->markFailed();
        co_return std::make_pair(std::move(down), std::move(up));
    }
    // A reset answer means nothing was exchanged: this device needs a full upload or download
    // first. Reporting it as a completed sync would tell the user their data is in step.
    if (up.reset || down.reset) {
        s->error("Sync needs a full upload or download");
        s->state->markFailed();
        co_return std::make_pair(std::move(down), std::move(up));
    }
    if (!reachable) {
        co_await s->prefs->setBool(SyncEngine::kReachableKey, true);
        s->state->setConnected();
    }
    s->state->markCompleted();
    s->debug("Sync success");
    co_return std::make_pair(std::move(down), std::move(up));
}

bool syncEngineShouldCheck(EngineState& s) {
    const std::optional<std::int64_t> last = s.prefs->getInt(SyncEngine::kLastCheckKey);
    const std::int64_t now = nowEpochMs();
    if (last && now - *last <= SyncEngine::kProbeIntervalMs) return false;
    // Stored without waiting: the check counts from now even when the probe fails.
    (void)s.prefs->setInt(SyncEngine::kLastCheckKey, now);
    return true;
}

// How long a trigger must wait for the next probe while the service was found unreachable; 0
// when a pass may start now.
std::int64_t syncEngineProbeWait(const EngineState& s) {
    if (s.prefs->getBool(SyncEngine::kReachableKey).value_or(true)) return 0;
    const std::optional<std::int64_t> last = s.prefs->getInt(SyncEngine::kLastCheckKey);
    if (!last) return 0;
    const std::int64_t wait = SyncEngine::kProbeIntervalMs - (nowEpochMs() - *last) + 1;
    return wait > 0 ? wait : 0;
}

Task<void> syncEngineRetryLoop(std::shared_ptr<EngineState> s, SyncApiClient client);

Task<SyncEngine::PassResult> syncEngineOnce(std::shared_ptr<EngineState> s, SyncApiClient client) {
    if (s->stopped()) co_return std::nullopt;
    if (s->holds > 0) {
        s->info("Skip sync: full transfer");
        s->wantedDuringHold = true;
        co_return std::nullopt;
    }
    if (s->inFlight) {
        s->info("Skip sync: in flight");
        co_return std::nullopt;
    }
    if (nowEpochMs() - s->lastStartMs < SyncEngine::kMinPassSpacingMs) {
        s->info("Skip sync: too frequent");
        co_return std::nullopt;
    }
    const bool reachable = s->prefs->getBool(SyncEngine::kReachableKey).value_or(true);
    if (!reachable && !syncEngineShouldCheck(*s)) {
        s->info("Skip sync: server unreachable");
        co_return std::nullopt;
    }

    s->inFlight = true;
    SyncEngineFlagGuard inFlight{s->inFlight};
    s->debug("Sync start");
    s->lastStartMs = nowEpochMs();
    std::exception_ptr failure;
    try {
        SyncEngine::PassResult result = co_await syncEnginePass(s, client, reachable);
        // Held for a look that failed, outside the loop: the retries go on by themselves.
        if (s->heldForLook && s->lookRetry > Duration{} && !s->looping && !s->retry.active())
            s->retry = start(syncEngineRetryLoop(s, client), [](Result<void>) {});
        co_return result;
    } catch (...) {
        failure = std::current_exception();
    }
    if (s->logger) s->logger->error("Sync failed", failure);
    s->state->markFailed();
    if (!isSyncNetworkError(failure)) std::rethrow_exception(failure);
    s->state->setDisconnected();
    co_await s->prefs->setBool(SyncEngine::kReachableKey, false);
    co_return std::nullopt;
}

Task<void> syncEngineLoop(std::shared_ptr<EngineState> s, SyncApiClient client) {
    if (s->looping) co_return;
    s->looping = true;
    SyncEngineFlagGuard looping{s->looping};
    while (s->pending) {
        if (s->stopped()) break;
        s->pending = false;
        co_await sleepFor(SyncEngine::kTriggerDelay);
        if (s->stopped()) break;
        // A pass that cannot start now (one on demand still running, or begun less than 3 s ago)
        // would drop the trigger, and the change behind it would wait for some later one: it
        // stays wanted, for the pass after the spacing.
        const bool deferred = s->inFlight || nowEpochMs() - s->lastStartMs < SyncEngine::kMinPassSpacingMs;
        // Likewise a trigger inside the probe window of an unreachable service: it waits for
        // the window to pass instead of being dropped, so offline changes go up once it is back.
        const std::int64_t probeWait = syncEngineProbeWait(*s);
        (void)co_await syncEngineOnce(s, client);
        if (deferred) s->pending = true;
        if (probeWait > 0) {
            s->pending = true;
            co_await sleepFor(std::chrono::milliseconds(probeWait));
            continue;
        }
        const std::int64_t remaining = SyncEngine::kMinPassSpacingMs - (nowEpochMs() - s->lastStartMs);
        if (remaining > 0) co_await sleepFor(std::chrono::milliseconds(remaining));
        // Held for a look that failed: nothing else may come to trigger the next one.
        if (!s->pending && s->heldForLook && s->lookRetry > Duration{}) {
            co_await sleepFor(s->lookRetry);
            if (s->heldForLook) s->pending = true;
        }
    }
}

// The loop, started by a pass on demand that was held for a failed look: it waits for the retry
// first, then runs as the loop does.
Task<void> syncEngineRetryLoop(std::shared_ptr<EngineState> s, SyncApiClient client) {
    if (s->looping) co_return;
    co_await sleepFor(s->lookRetry);
    if (!s->heldForLook) co_return;
    s->pending = true;
    co_await syncEngineLoop(s, std::move(client));
}

}  // namespace

bool isSyncNetworkError(std::exception_ptr error) {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const HttpError& e) {
        // A refused certificate was a connection failure before it had a kind of its own.
        return e.kind() == HttpError::Kind::connection || e.kind() == HttpError::Kind::connectTimeout ||
               e.kind() == HttpError::Kind::badCertificate || e.kind() == HttpError::Kind::unknown;
    } catch (const std::system_error& e) {
        const auto& category = e.code().category();
        return (category == std::system_category() || category == std::generic_category()) &&
               syncEngineIsSocketErrno(e.code().value());
    } catch (...) {
        return false;
    }
}

SyncEngine::SyncEngine(std::shared_ptr<PreferenceStore> prefs, AppDatabase& db, SyncStateNotifier& state,
                       std::shared_ptr<const SecHelper> secHelper, Logger* logger, UserPrefLookup userPrefs)
    : SyncEngine(std::move(prefs), db, state, std::move(secHelper), logger, std::move(userPrefs), Steps{}) {}

SyncEngine::SyncEngine(std::shared_ptr<PreferenceStore> prefs, AppDatabase& db, SyncStateNotifier& state,
                       std::shared_ptr<const SecHelper> secHelper, Logger* logger, UserPrefLookup userPrefs,
                       Steps steps)
    : s_(std::make_shared<State>()) {
    s_->prefs = std::move(prefs);
    s_->db = &db;
    s_->state = &state;
    s_->secHelper = std::move(secHelper);
    s_->logger = logger;
    s_->userPrefs = userPrefs ? std::move(userPrefs) : UserPrefLookup(&userPrefStoreInstance);
    s_->steps = std::move(steps);
    if (!s_->steps.upload) s_->steps.upload = &SyncEngine::upload;
    if (!s_->steps.download) s_->steps.download = &SyncEngine::download;
}

SyncEngine::~SyncEngine() {
    // The retries hold the shared state while they run; they stop with the engine.
    s_->retry = Job();
}

void SyncEngine::schedule(SyncApiClient client) {
    s_->pending = true;
    if (s_->looping) return;
    std::weak_ptr<State> weak = s_;
    loop_ = start(syncEngineLoop(s_, std::move(client)), [weak](Result<void> r) {
        if (!r.error()) return;
        // The loop ends with the pass that threw; the next trigger starts a new one.
        if (auto s = weak.lock(); s && s->logger) s->logger->error("Sync loop stopped", r.error());
    });
}

Task<void> SyncEngine::runLoop(SyncApiClient client) { return syncEngineLoop(s_, std::move(client)); }

Task<SyncEngine::PassResult> SyncEngine::syncOnce(SyncApiClient client) { return syncEngineOnce(s_, std::move(client)); }

bool SyncEngine::shouldCheckServer() { return syncEngineShouldCheck(*s_); }

bool SyncEngine::inFlight() const { return s_->inFlight; }
bool SyncEngine::heldForLook() const { return s_->heldForLook; }
Duration SyncEngine::lookRetryDelay() const { return s_->lookRetry; }
bool SyncEngine::pending() const { return s_->pending; }
bool SyncEngine::looping() const { return s_->looping; }
std::int64_t SyncEngine::lastStartMs() const { return s_->lastStartMs; }

void SyncEngine::beginHold() { ++s_->holds; }

bool SyncEngine::endHold() {
    if (s_->holds > 0) --s_->holds;
    if (s_->holds > 0) return false;
    return std::exchange(s_->wantedDuringHold, false);
}

bool SyncEngine::held() const { return s_->holds > 0; }

}  // namespace ksv
