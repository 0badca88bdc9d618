// Delta synchronisation passes: one pass uploads the pending local rows and then downloads and
// applies what the account's other devices sent since the stored cursor. Triggers come in bursts
// (local writes, "sync_required" events, changed synced preferences), so `schedule` only marks a
// pass as wanted and one loop per engine runs the passes: 800 ms after the trigger, and starts at
// least 3 s apart. A pass refuses to start while sync is paused or closed, while another runs,
// too soon after the last one and, once the service was found unreachable, more often than one
// probe every 30 s.
//
// The engine is a handle over shared state: a pass on demand keeps what it needs alive even when
// the repository replaces the engine meanwhile. Destroying the engine stops its loop.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database/device_dao.hpp"
#include "platform/task.hpp"
#include "sync/change_batch.hpp"
#include "sync/sync_api_client.hpp"
#include "sync/sync_records.hpp"

namespace ksv {

class AppDatabase;
class Logger;
class PreferenceStore;
class SecHelper;
class SyncStateNotifier;
class Tx;
class UserPrefStore;

// True for the failures that mean the service cannot be reached now: the HTTP layer's connection
// errors, connect time-outs and unclassified transport failures, and socket errors of the system.
bool isSyncNetworkError(std::exception_ptr error);

class SyncEngine {
public:
    static constexpr Duration kTriggerDelay = std::chrono::milliseconds(800);
    static constexpr std::int64_t kMinPassSpacingMs = 3000;
    static constexpr std::int64_t kProbeIntervalMs = 30000;
    // Pages of a download fetched by one pass; the rest waits for the next pass at its cursor,
    // so one pass never runs unbounded behind a long backlog.
    static constexpr int kMaxPagesPerPass = 50;
    static constexpr const char* kReachableKey = "sync_server_reachable";
    static constexpr const char* kLastCheckKey = "sync_last_check_at";

    using PassResult = std::optional<std::pair<DownloadResponse, UploadResponse>>;
    // The process's synced-preference store when there is one (none in the quick-add window);
    // userPrefStoreInstance unless another is given.
    using UserPrefLookup = std::function<UserPrefStore*()>;

    // The two halves of a pass. The engine's own are upload and download below; tests hand in
    // others to shape a pass's outcome.
    using Half = Task<UploadResponse>(AppDatabase&, SyncApiClient, PreferenceStore&, UserPrefStore*, Logger*,
                                      const SecHelper*);
    using DownloadHalf = Task<DownloadResponse>(AppDatabase&, SyncApiClient, PreferenceStore&, UserPrefStore*, Logger*,
                                                const SecHelper*);
    struct Steps {
        std::function<Half> upload;
        std::function<DownloadHalf> download;
    };

    // `logger` and `secHelper` may be absent: nothing is logged, payloads travel in clear.
    SyncEngine(std::shared_ptr<PreferenceStore> prefs, AppDatabase& db, SyncStateNotifier& state,
               std::shared_ptr<const SecHelper> secHelper, Logger* logger, UserPrefLookup userPrefs = {});
    SyncEngine(std::shared_ptr<PreferenceStore> prefs, AppDatabase& db, SyncStateNotifier& state,
               std::shared_ptr<const SecHelper> secHelper, Logger* logger, UserPrefLookup userPrefs, Steps steps);
    ~SyncEngine();
    SyncEngine(const SyncEngine&) = delete;
    SyncEngine& operator=(const SyncEngine&) = delete;

    // Marks a pass as wanted and starts the loop when none runs; returns at once.
    void schedule(SyncApiClient client);
    // Runs passes while one is wanted; returns at once when a loop already runs.
    Task<void> runLoop(SyncApiClient client);
    // One pass: none when it was skipped or ended on a network error, else both answers.
    // Exceptions other than network errors reach the caller.
    Task<PassResult> syncOnce(SyncApiClient client);
    // True when a probe may run now (and records the time of the check).
    bool shouldCheckServer();

    // The pending rows and synced preferences to the service, and the verdicts written back
    // (uploadPendingChanges). `userPrefs`, `logger` and `secHelper` may be null.
    static Task<UploadResponse> upload(AppDatabase& db, SyncApiClient client, PreferenceStore& prefs,
                                       UserPrefStore* userPrefs, Logger* logger, const SecHelper* secHelper);
    // The changes after the stored cursor, page after page while the service has more (at most
    // kMaxPagesPerPass), each page applied as it arrives. A page that does not apply ends the
    // download with a failure whose `msg` names the change (entity and uuid, never values); the
    // pages before it stay applied. The answer holds every applied change and the last page's
    // cursor and flags.
    static Task<DownloadResponse> download(AppDatabase& db, SyncApiClient client, PreferenceStore& prefs,
                                           UserPrefStore* userPrefs, Logger* logger, const SecHelper* secHelper);
    // Before a full upload replaces the account's data at the service: every page after the stored
    // cursor, to the end (no kMaxPagesPerPass cut), applied as `download` applies them, so what the
    // others sent is in the document. None when they are all in, or when there is no cursor (a
    // new device has nothing to catch up on); else why the upload must not start:
    // othersChangesNotFetchedText(), with the service's or the apply's words when there are any.
    static Task<std::optional<std::string>> takeOthersChanges(AppDatabase& db, SyncApiClient client,
                                                              PreferenceStore& prefs, UserPrefStore* userPrefs,
                                                              Logger* logger, const SecHelper* secHelper);
    // One page into the database and the cursors, in one transaction: the rows, the marks of
    // `reseal`, the sync server's cursor and this device's download time commit together, so a
    // page that fails moves nothing (today's generation waits for this device's download time).
    // The page's synced preferences (and their marks) are recorded inside that transaction and
    // applied after the commit, so a crash between the two applies them at the next pass.
    static Task<void> applyDownloadedChanges(AppDatabase& db, std::int64_t downloadStart,
                                             std::vector<DownloadChange> changes, std::int64_t nextCursor,
                                             std::string appId, PreferenceStore& prefs, UserPrefStore* userPrefs,
                                             const ResealMarks& reseal = {});

    // A full transfer holds passes off while it runs: no pass starts between beginHold and the
    // last endHold. endHold is true when a pass was asked for meanwhile (the caller schedules it).
    void beginHold();
    bool endHold();
    bool held() const;

    // ---- what leaves the device (sync_engine_guard.cpp) ----
    // What this device knows of the values of the signed-in account's data at the service: the
    // record beside the device rows (DeviceDao::accountRecord), read afresh at every check so
    // that every process and engine of the profile goes by the same.
    using AccountLook = AccountFound;
    // A key is expected when this device remembers holding one (the token repository's
    // fingerprint, kept while the key is set), or its record of the signed-in account says the
    // account is sealed or that a key was made or added here for it.
    static Task<bool> keyExpected(AppDatabase& db, const PreferenceStore& prefs);
    // Sealed while a key is expected; clear while the record of the signed-in account holds a
    // complete look and every page after it; otherwise not known. A record of another account
    // says nothing.
    static Task<AccountLook> accountLook(AppDatabase& db, const PreferenceStore& prefs);
    // The last check of what may leave the device held values back since it did not know whether
    // the signed-in account is sealed (and still does not).
    static Task<bool> heldForLook(AppDatabase& db, const PreferenceStore& prefs);

    // The sending side a check of what leaves the device works for.
    struct Sender {
        AppDatabase& db;
        SyncApiClient client;
        PreferenceStore& prefs;
        UserPrefStore* userPrefs = nullptr;
        Logger* logger = nullptr;
        // The key the caller sealed with; none when it holds none.
        const SecHelper* helper = nullptr;
        // The delta upload applies the pages it reads while catching up (they are its pass's
        // download, which then goes on from where they ended); the other senders only read them.
        bool applyCatchUp = false;
    };
    // The one answer to "may these values go": yes when no value of a sealed column is in clear,
    // and otherwise only while this device holds no key, never made or added one for this
    // account, and knows now that the account's data at the service holds no sealed value. That
    // is known from a complete look and from every page read after it, in order, so a device
    // that knows reads the pages after its record's cursor first, to the end. A look that fails
    // or does not reach the end leaves it not known. A refusal says why (`heldFor`, and the text
    // sealedAccountText() or accountNotKnownText()); the caller then sends nothing.
    struct Verdict {
        bool mayGo = false;
        std::string why;
        std::optional<AccountLook> heldFor;
    };
    static Task<Verdict> mayGoOut(Sender sender, const std::vector<UploadChange>& changes);
    static Task<Verdict> mayGoOut(Sender sender, const std::vector<ResolveItem>& items);
    // The all-data document of a full upload.
    static Task<Verdict> mayGoOut(Sender sender, const SyncJson& document);
    // The look behind that answer, for a device without a key: what it knows now. Not known
    // yet: the account's whole document is read for envelopes (never applied); known clear: the
    // pages after the record's cursor. A catch-up that finds the knowledge broken (a reset, a
    // cursor that goes back, a page that does not move on, a gap) looks at the document at once.
    static Task<AccountLook> lookAtAccount(Sender sender);

    // What a look at the account's whole document found: whether it read to the end, whether
    // any value had the whole envelope form, and the service cursor the document is at.
    struct LookResult {
        bool complete = false;
        bool sealed = false;
        std::optional<std::int64_t> cursor;
    };
    // A complete look is recorded: sealed when it saw an envelope, otherwise known clear up to
    // its cursor (unless a key is expected). A look that did not finish changes nothing.
    static Task<void> recordLook(AppDatabase& db, const PreferenceStore& prefs, const LookResult& look);
    // One page of the others' changes, read after `from`: an envelope in it makes the account
    // sealed; a reset, a cursor that goes back, a page with changes that does not move past
    // `from`, or a record whose cursor lies before `from` makes a known clear account not known;
    // otherwise the record's cursor moves to the page's.
    static Task<void> notePage(AppDatabase& db, const PreferenceStore& prefs, std::int64_t from,
                               const DownloadResponse& page);
    static Task<void> noteSealedRow(AppDatabase& db, const PreferenceStore& prefs, const SyncJson& row);
    // The account's whole document as a full download received it, at its cursor: a complete look.
    static Task<void> noteLookedDocument(AppDatabase& db, const PreferenceStore& prefs, const SyncJson& document,
                                         std::int64_t cursor);
    // A key made or added for this account: its data is sealed from now on.
    static Task<void> rememberKeyMade(AppDatabase& db, const PreferenceStore& prefs);
    // A full upload in clear replaced the account's data at the service with this device's:
    // known clear at the upload's cursor.
    static Task<void> recordClearUpload(AppDatabase& db, const PreferenceStore& prefs, std::int64_t cursor);
    // Whoever is signed in changed: nothing is known of the next account, which is looked at
    // before anything goes out in clear.
    static Task<void> forgetAccount(AppDatabase& db);
    // Rows received with a sealed column in clear by a device that holds the key: they become
    // pending (only while applied, so nothing local is overridden) and go up sealed with the next
    // upload, so that once a key exists nothing of the account stays in clear at the service.
    static std::int64_t markForResealing(Tx& tx, std::string_view entity, std::span<const Uuid> uuids);

    // After a look that failed the engine tries again by itself, waiting this long first and
    // twice as long after each further failure, up to the last figure.
    static constexpr Duration kFirstLookRetry = std::chrono::seconds(5);
    static constexpr Duration kLastLookRetry = std::chrono::minutes(5);

    bool inFlight() const;
    // The last pass held its upload since it could not tell whether the account is sealed.
    bool heldForLook() const;
    // The wait before the next try of a look that failed; zero while none is due.
    Duration lookRetryDelay() const;
    bool pending() const;
    bool looping() const;
    std::int64_t lastStartMs() const;

    struct State;

private:
    std::shared_ptr<State> s_;
    Job loop_;
};

// What a device without the key says once the account's data is encrypted elsewhere: its
// changes wait until the key is added here.
std::string sealedAccountText();
// What a device without a key says while it could not tell whether the account's data is
// encrypted elsewhere (the look failed or was cut short): its changes wait for the next try.
std::string accountNotKnownText();
// What a full upload says when it could not take the others' changes first and so replaced
// nothing at the service.
std::string othersChangesNotFetchedText();

}  // namespace ksv
