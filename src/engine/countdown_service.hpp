// The running countdowns of all tasks, one per task, in memory in insertion order and stored as
// one list of JSON texts under "ksvTaskCountdowns" (synced as a user preference). Each save goes
// through one writer that runs one pass at a time and always writes the map as it is when the
// pass starts, so the last state wins however saves overlap; the list's sync record is then
// marked pending and a local change announced.
//
// The service also keeps the end-of-countdown alarms: every countdown counting down with a
// running clock has a notification asked for at its end (title its name, body its detail, the
// task's payload), re-armed after each load and save; one loop timer (at most a minute ahead, so
// a clock change is noticed) settles the countdowns that ran out.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/uuid.hpp"
#include "platform/async.hpp"
#include "platform/clock.hpp"
#include "platform/task.hpp"
#include "engine/task_countdown.hpp"

namespace ksv {

class PreferenceStore;
class UserPrefStore;

class CountdownService {
public:
    using SyncStoreLookup = std::function<UserPrefStore*()>;

    // `syncStore` gives the preference-sync store at save time (none: the list is written only).
    CountdownService(std::shared_ptr<PreferenceStore> preferences, SyncStoreLookup syncStore);
    ~CountdownService();
    CountdownService(const CountdownService&) = delete;
    CountdownService& operator=(const CountdownService&) = delete;

    // The process's service, made on the first call (later calls return it unchanged).
    static CountdownService& init(std::shared_ptr<PreferenceStore> preferences, SyncStoreLookup syncStore);
    // StateError "CountdownService not initialized. Call CountdownService.init() first." before init.
    static CountdownService& instance();
    static bool exists();
    // Drops the process's service (tests, and the end of the process).
    static void shutDown();

    void ensureLoaded();
    std::shared_ptr<TaskCountdown> get(const Uuid& taskUuid);
    // The active countdowns in store order.
    std::vector<std::shared_ptr<TaskCountdown>> list();
    Task<void> add(std::shared_ptr<TaskCountdown> countdown);
    Task<void> remove(Uuid taskUuid);
    // Drops the ended countdowns; saves only when one was dropped.
    Task<void> removeEnded();
    // Reads the stored list again (after a downloaded list replaced it) and tells the listeners.
    void reload();
    // Completes when a write of the map as it is now (or later) is stored.
    Task<void> save();
    // Finishes or continues the countdowns that ran out while counting down; returns them in order.
    std::vector<std::shared_ptr<TaskCountdown>> handleExpiredCountdowns();

    using ListenerId = std::uint64_t;
    ListenerId addListener(std::function<void()> listener);
    void removeListener(ListenerId id);

private:
    struct Entry {
        Uuid uuid;
        std::shared_ptr<TaskCountdown> countdown;
    };
    struct Armed {
        WallTime at;
        std::optional<std::int64_t> notificationId;
    };
    std::shared_ptr<TaskCountdown> find(const Uuid& uuid) const;
    void put(std::shared_ptr<TaskCountdown> countdown);
    void installSave(TaskCountdown& countdown);
    void migrateLegacy();
    void notifyListeners();
    Task<void> runWriter();
    void writePass();
    void armAlarms();
    Task<void> syncAlarms();
    void armSettleTimer();

    std::shared_ptr<PreferenceStore> preferences_;
    SyncStoreLookup syncStore_;
    std::vector<Entry> entries_;
    bool loaded_ = false;
    std::map<ListenerId, std::function<void()>> listeners_;
    ListenerId nextListener_ = 1;

    // The writer: a request made while a pass runs is served by the next pass.
    bool writeRequested_ = false;
    bool writerRunning_ = false;
    std::vector<Completer<void>> waitingForPass_;

    std::map<Uuid, Armed> armed_;
    bool alarmSyncRunning_ = false;
    bool alarmSyncAgain_ = false;
    std::optional<Clock::TimerId> settleTimer_;
    std::shared_ptr<Clock> settleClock_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ksv
