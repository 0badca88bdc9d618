/*
 * Keeps the countdowns in memory and carries each change to the preferences and the platform's
 * alarms. The public methods load the stored list on first use, change the entries and then await
 * a save; the handler put on a countdown asks for the same save when the countdown itself changes.
 * A write pass takes a snapshot of the entries, then has the alarms and the settle timer brought
 * in line with them. Coroutines and callbacks can outlast the service, so they hold a copy of the
 * alive flag and must check it before touching a member after a wait.
 */
#include "engine/countdown_service.hpp"

#include <algorithm>
#include <exception>

#include <nlohmann/json.hpp>

#include "database/user_pref_store.hpp"
#include "platform/errors.hpp"
#include "platform/event_loop.hpp"
#include "platform/logger.hpp"
#include "engine/task_reminders.hpp"
#include "platform/notification_service.hpp"
#include "platform/preference_store.hpp"

namespace ksv {
namespace {

constexpr std::string_view kLegacyCountdownPrefix = "countdown_";
// The settle timer looks at the wall clock at least this often, so a suspend or a clock change
// does not leave a countdown running past its end.
constexpr Duration kCountdownSettleRecheck = std::chrono::seconds(60);

std::unique_ptr<CountdownService>& countdownServiceSlot() {
    static std::unique_ptr<CountdownService> service;
    return service;
}

}  // namespace

CountdownService::CountdownService(std::shared_ptr<PreferenceStore> preferences, SyncStoreLookup syncStore)
    : preferences_(std::move(preferences)), syncStore_(std::move(syncStore)) {}

// The flag falls first, so whatever the failing completers or a late timer set going already sees
// the service as gone.
CountdownService::~CountdownService() {
    *alive_ = false;
    if (settleTimer_ && settleClock_) settleClock_->cancelTimer(*settleTimer_);
    for (auto& c : waitingForPass_) c.completeError(StateError("The countdown store was closed before saving"));
}

CountdownService& CountdownService::init(std::shared_ptr<PreferenceStore> preferences, SyncStoreLookup syncStore) {
    auto& slot = countdownServiceSlot();
    if (!slot) slot = std::make_unique<CountdownService>(std::move(preferences), std::move(syncStore));
    return *slot;
}

CountdownService& CountdownService::instance() {
    auto& slot = countdownServiceSlot();
    if (!slot) throw StateError("CountdownService not initialized. Call CountdownService.init() first.");
    return *slot;
}

bool CountdownService::exists() { return countdownServiceSlot() != nullptr; }

// References handed out by init or instance dangle after this; a later init makes a new service.
void CountdownService::shutDown() { countdownServiceSlot().reset(); }

std::shared_ptr<TaskCountdown> CountdownService::find(const Uuid& uuid) const {
    for (const auto& e : entries_)
        if (e.uuid == uuid) return e.countdown;
    return nullptr;
}

// A known task keeps its place and only its countdown is exchanged. If the stored list names one
// task twice, the later entry wins at the position of the earlier one.
void CountdownService::put(std::shared_ptr<TaskCountdown> countdown) {
    const Uuid uuid = countdown->taskUuid;
    for (auto& e : entries_) {
        if (e.uuid == uuid) {
            e.countdown = std::move(countdown);
            return;
        }
    }
    entries_.push_back({uuid, std::move(countdown)});
}

// A handler that is already set is left alone. The countdown is shared and may live longer than
// the service, hence the captured alive flag in front of any use of this.
void CountdownService::installSave(TaskCountdown& countdown) {
    if (countdown.onChanged) return;
    countdown.onChanged = [this, alive = alive_] {
        if (*alive) spawn(save(), "saving the countdowns");
    };
}

void CountdownService::ensureLoaded() {
    if (loaded_) return;
    // Set before reading, so calls made while loading or after a failed read do not start a second
    // load. Only reload clears it.
    loaded_ = true;
    std::optional<PreferenceStore::StringList> texts;
    try {
        texts = preferences_->getStringList(kTaskCountdownsKey);
    } catch (const std::exception& e) {
        // Left in place: a newer program may have written it; the next save replaces it.
        Logger::instance().warning("The stored countdowns are not a list", e.what());
        armAlarms();
        return;
    }
    // No list at all, as opposed to an empty one, is what starts the move of the earlier per-task
    // entries.
    if (!texts) {
        migrateLegacy();
        armAlarms();
        return;
    }
    for (std::size_t i = 0; i < texts->size(); ++i) {
        try {
            auto countdown = std::make_shared<TaskCountdown>(
                TaskCountdown::fromJson(nlohmann::ordered_json::parse((*texts)[i])));
            installSave(*countdown);
            put(std::move(countdown));
        } catch (const std::exception& e) {
            // One damaged entry costs only itself; the others stay and are written back.
            Logger::instance().warning("Stored countdown " + std::to_string(i + 1) + " could not be read and is skipped",
                                       e.what());
        }
    }
    armAlarms();
}

void CountdownService::migrateLegacy() {
    // The matching keys are gathered first, because the loop below removes them from the
    // preferences.
    std::vector<std::string> legacy;
    for (const auto& key : preferences_->keys())
        if (std::string_view(key).starts_with(kLegacyCountdownPrefix)) legacy.push_back(key);
    if (legacy.empty()) return;
    for (const auto& key : legacy) {
        try {
            if (auto text = preferences_->getString(key)) {
                auto countdown =
                    std::make_shared<TaskCountdown>(TaskCountdown::fromJson(nlohmann::ordered_json::parse(*text)));
                installSave(*countdown);
                put(std::move(countdown));
            }
        } catch (const std::exception& e) {
            Logger::instance().warning("An earlier stored countdown (" + key + ") could not be read", e.what());
        }
        preferences_->remove(key);
    }
    // Saved even if no entry could be read: once the list exists, later loads take it and do not
    // come back here.
    spawn(save(), "saving the moved countdowns");
}

std::shared_ptr<TaskCountdown> CountdownService::get(const Uuid& taskUuid) {
    ensureLoaded();
    return find(taskUuid);
}

std::vector<std::shared_ptr<TaskCountdown>> CountdownService::list() {
    ensureLoaded();
    std::vector<std::shared_ptr<TaskCountdown>> active;
    for (const auto& e : entries_)
        if (e.countdown->isActive()) active.push_back(e.countdown);
    return active;
}

Task<void> CountdownService::add(std::shared_ptr<TaskCountdown> countdown) {
    ensureLoaded();
    // The old and new activity are read before put, which replaces the old entry and takes over
    // the pointer. Listeners hear only of a change in activity: replacing one active countdown by
    // another is silent.
    auto old = find(countdown->taskUuid);
    const bool wasActive = old && old->isActive();
    const bool isActive = countdown->isActive();
    installSave(*countdown);
    put(std::move(countdown));
    if (wasActive != isActive) notifyListeners();
    co_await save();
}

Task<void> CountdownService::remove(Uuid taskUuid) {
    ensureLoaded();
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.uuid == taskUuid; });
    if (it != entries_.end()) {
        // Read before the erase, which invalidates the iterator and may free the countdown.
        const bool wasActive = it->countdown->isActive();
        entries_.erase(it);
        if (wasActive) notifyListeners();
    }
    co_await save();
}

Task<void> CountdownService::removeEnded() {
    ensureLoaded();
    const auto before = entries_.size();
    std::erase_if(entries_, [](const Entry& e) { return e.countdown->state == CountdownState::ended; });
    if (entries_.size() != before) co_await save();
}

// The entries become new objects, so a countdown obtained earlier is no longer the one in the
// store and has to be fetched again with get. armed_ is kept on purpose: the next alarm pass
// compares it with the new entries and withdraws what no longer fits.
void CountdownService::reload() {
    entries_.clear();
    loaded_ = false;
    ensureLoaded();
    notifyListeners();
}

Task<void> CountdownService::save() {
    Completer<void> done;
    // Queued before the writer is started, since the writer ends as soon as it finds nobody
    // waiting. A writer already running picks the request up in its next round.
    waitingForPass_.push_back(done);
    if (!writerRunning_) spawn(runWriter(), "writing the countdowns");
    co_await done.future();
}

// Saves that arrive during a pass gather in the waiting list, so three of them cost one further
// pass, not three. A failed pass fails only the saves it served and the loop goes on with the
// rest. Nothing is awaited between the last look at the list and the clearing of writerRunning_,
// so no request can slip in between and be left without a writer.
Task<void> CountdownService::runWriter() {
    writerRunning_ = true;
    auto alive = alive_;
    while (*alive && !waitingForPass_.empty()) {
        // Every save asked for so far is served by this pass, which writes the map as it is now.
        auto served = std::move(waitingForPass_);
        // A moved-from vector has no guaranteed content; clearing it makes sure that new requests
        // start from an empty list.
        waitingForPass_.clear();
        std::exception_ptr failure;
        try {
            PreferenceStore::StringList texts;
            // The texts are built without a wait in between, so they show the entries at one
            // single moment.
            for (const auto& e : entries_) texts.push_back(e.countdown->toJson().dump());
            auto written = preferences_->setStringList(kTaskCountdownsKey, std::move(texts));
            // Started before the write is awaited, so alarms follow the entries in memory even if
            // storing them is slow or fails.
            armAlarms();
            co_await written;
            if (!*alive) co_return;
            if (UserPrefStore* sync = syncStore_ ? syncStore_() : nullptr) {
                co_await sync->markLocalChange(std::string(kTaskCountdownsKey), toEpochMs(EventLoop::instance().now()));
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (!*alive) co_return;
        for (auto& c : served) {
            if (failure) c.completeError(failure);
            else c.complete();
        }
    }
    if (*alive) writerRunning_ = false;
}

std::vector<std::shared_ptr<TaskCountdown>> CountdownService::handleExpiredCountdowns() {
    std::vector<std::shared_ptr<TaskCountdown>> changed;
    // list returns a copy of the pointers, so saves or changes to the entries set off inside the
    // loop cannot disturb it.
    for (const auto& countdown : list()) {
        if (countdown->state != CountdownState::inProgress) continue;
        auto left = countdown->remaining();
        // Below one tick means zero or overdue. A countdown without a remaining time is skipped.
        if (!left || *left >= Duration(1)) continue;
        if (countdown->shouldAutoContinue) countdown->continuePositive();
        else countdown->finishAtTarget();
        changed.push_back(countdown);
    }
    return changed;
}

CountdownService::ListenerId CountdownService::addListener(std::function<void()> listener) {
    listeners_.emplace(nextListener_, std::move(listener));
    return nextListener_++;
}

void CountdownService::removeListener(ListenerId id) { listeners_.erase(id); }

void CountdownService::notifyListeners() {
    // Called from a copy, so a listener may add or remove listeners. One removed during the round
    // is still called in that round.
    auto listeners = listeners_;
    for (auto& [id, fn] : listeners) fn();
}

// One alarm pass runs at a time. A request during a pass only sets a flag, and the pass starts
// over when it is through.
void CountdownService::armAlarms() {
    armSettleTimer();
    if (alarmSyncRunning_) {
        alarmSyncAgain_ = true;
        return;
    }
    spawn(syncAlarms(), "arming the countdown alarms");
}

// Compares the wanted alarms with those in armed_, withdraws first and arms second. An alarm moved
// from 10:00 to 10:05 differs in time, so it is stale: it leaves armed_, its notification is
// cancelled, and the second loop finds it missing and schedules it for 10:05.
Task<void> CountdownService::syncAlarms() {
    alarmSyncRunning_ = true;
    auto alive = alive_;
    do {
        // Cleared before the entries are read, so a change that comes during the waits below sets
        // it again and is not lost.
        alarmSyncAgain_ = false;
        if (!NotificationService::isConfigured()) break;
        auto service = NotificationService::shared();
        const WallTime now = EventLoop::instance().now();
        // Taken now: a countdown may change while the platform is being asked.
        std::map<Uuid, ReminderRequest> wanted;
        for (const auto& e : entries_) {
            auto at = e.countdown->ringsAt();
            if (!at || *at <= now) continue;
            ReminderRequest request;
            request.kind = NotificationKind::countdownAlarm;
            request.key = e.uuid.toString();
            request.id = countdownAlarmNotificationId(e.uuid);
            request.title = e.countdown->name;
            request.body = e.countdown->detail;
            request.at = *at;
            request.payload = taskNotificationPayload(e.uuid);
            wanted[e.uuid] = std::move(request);
        }
        std::vector<std::pair<Uuid, Armed>> stale;
        for (const auto& [uuid, armed] : armed_) {
            auto w = wanted.find(uuid);
            if (w == wanted.end() || w->second.at != armed.at) stale.emplace_back(uuid, armed);
        }
        for (const auto& [uuid, armed] : stale) {
            // Forgotten before the cancel is awaited, so a failed cancel does not keep the new
            // time from being armed.
            armed_.erase(uuid);
            // One that already rang stays on screen; only alarms still ahead are withdrawn.
            if (!armed.notificationId || armed.at <= now) continue;
            try {
                co_await service->cancel(*armed.notificationId);
            } catch (const std::exception& e) {
                Logger::instance().warning("A countdown alarm could not be withdrawn", e.what());
            }
            if (!*alive) co_return;
        }
        for (const auto& [uuid, request] : wanted) {
            if (armed_.count(uuid)) continue;
            try {
                auto id = co_await service->scheduleAt(request);
                if (!*alive) co_return;
                armed_[uuid] = Armed{request.at, id};
            } catch (const std::exception& e) {
                // Not recorded, so the next pass tries again.
                if (!*alive) co_return;
                Logger::instance().warning("A countdown alarm could not be armed", e.what());
            }
        }
    } while (*alive && alarmSyncAgain_);
    if (*alive) alarmSyncRunning_ = false;
}

void CountdownService::armSettleTimer() {
    if (settleTimer_ && settleClock_) settleClock_->cancelTimer(*settleTimer_);
    settleTimer_.reset();
    std::optional<WallTime> earliest;
    for (const auto& e : entries_) {
        auto at = e.countdown->ringsAt();
        if (at && (!earliest || *at < *earliest)) earliest = at;
    }
    if (!earliest) return;
    // Kept beside the timer id, because a timer has to be cancelled on the clock that started it.
    settleClock_ = EventLoop::instance().clockPtr();
    // An end 20 s ahead waits 20 s, one 5 minutes ahead waits 60 s and is looked at again, and one
    // already past fires at once.
    const Duration delay = std::clamp(*earliest - settleClock_->now(), Duration(0), kCountdownSettleRecheck);
    settleTimer_ = settleClock_->startTimer(delay, [this, alive = alive_] {
        if (!*alive) return;
        // This timer has fired and its id is spent, so arming again must not try to cancel it.
        settleTimer_.reset();
        handleExpiredCountdowns();
        armSettleTimer();
    });
}

}  // namespace ksv
