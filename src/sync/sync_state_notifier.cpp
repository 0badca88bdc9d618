/*
 * Keeps two loosely coupled states, the connection and the run with its direction, and calls the
 * listeners when a move changes them. A mark for a transfer or a finished pass first tries to
 * raise disconnected to connected, then records the run. Paused and closed withstand those marks:
 * only resume leaves paused for connected, and only reopenAfterConnect leaves closed.
 */
#include "sync/sync_state_notifier.hpp"

#include <vector>

namespace ksv {

SyncStateNotifier& SyncStateNotifier::instance() {
    // Never destroyed: screens and background syncs may still hold it while the process ends.
    static SyncStateNotifier* notifier = new SyncStateNotifier();
    return *notifier;
}

SyncStateNotifier::ListenerId SyncStateNotifier::addListener(std::function<void()> listener) {
    const ListenerId id = nextId_++;
    listeners_.emplace(id, std::move(listener));
    return id;
}

void SyncStateNotifier::removeListener(ListenerId id) { listeners_.erase(id); }

void SyncStateNotifier::notify() {
    // A listener may add or remove listeners; those present now are called once each.
    std::vector<ListenerId> ids;
    // Ids are collected first because a callback may change the map during the loop; a listener
    // added meanwhile waits for the next notification.
    for (const auto& [id, fn] : listeners_) ids.push_back(id);
    for (ListenerId id : ids) {
        auto it = listeners_.find(id);
        if (it == listeners_.end()) continue;
        // The copy keeps the callable alive when the listener removes itself while running.
        auto fn = it->second;
        fn();
    }
}

void SyncStateNotifier::setConnected() {
    if (connection_ != SyncConnectionState::disconnected) return;
    connection_ = SyncConnectionState::connected;
    notify();
}

void SyncStateNotifier::setDisconnected() {
    if (connection_ != SyncConnectionState::connected) return;
    connection_ = SyncConnectionState::disconnected;
    notify();
}

void SyncStateNotifier::pause() {
    if (connection_ == SyncConnectionState::closed || connection_ == SyncConnectionState::paused) return;
    // With the timer cancelled, the run status stays as it was while paused, until a later mark or
    // reset.
    resetTimer_.cancel();
    connection_ = SyncConnectionState::paused;
    notify();
}

void SyncStateNotifier::resume() {
    if (connection_ != SyncConnectionState::paused) return;
    connection_ = SyncConnectionState::connected;
    notify();
}

void SyncStateNotifier::close() {
    if (connection_ == SyncConnectionState::closed) return;
    connection_ = SyncConnectionState::closed;
    notify();
}

bool SyncStateNotifier::setRun(SyncRunStatus status, SyncTransferDirection direction) {
    // Compared before the assignment, so repeated marks of the same direction cause no further
    // notifications.
    const bool changed = runStatus_ != status || direction_ != direction;
    runStatus_ = status;
    direction_ = direction;
    return changed;
}

void SyncStateNotifier::markTransfer(SyncTransferDirection direction) {
    // A pass that starts 2 s after a completed one would otherwise be set to idle at 3 s, while
    // still running.
    resetTimer_.cancel();
    setConnected();
    if (setRun(SyncRunStatus::running, direction)) notify();
}

void SyncStateNotifier::markUploading() { markTransfer(SyncTransferDirection::upload); }
void SyncStateNotifier::markDownloading() { markTransfer(SyncTransferDirection::download); }

void SyncStateNotifier::markFinished(SyncRunStatus status, Duration resetDelay) {
    setConnected();
    if (setRun(status, SyncTransferDirection::none)) notify();
    scheduleReset(resetDelay);
}

void SyncStateNotifier::markCompleted() { markFinished(SyncRunStatus::completed, kCompletedResetDelay); }
void SyncStateNotifier::markFailed() { markFinished(SyncRunStatus::failed, kFailedResetDelay); }

void SyncStateNotifier::scheduleReset(Duration delay) {
    resetTimer_ = Timer::once(delay, [this] { resetToIdle(); });
}

void SyncStateNotifier::resetToIdle() {
    resetTimer_.cancel();
    runStatus_ = SyncRunStatus::idle;
    // May notify by itself, with the status already idle but the old direction still set; the
    // notification below follows once both are cleared.
    setConnected();
    direction_ = SyncTransferDirection::none;
    notify();
}

void SyncStateNotifier::reopenAfterConnect() {
    if (connection_ != SyncConnectionState::closed) return;
    // Goes to disconnected, not connected, so that the next setConnected takes effect; from closed
    // it does nothing.
    connection_ = SyncConnectionState::disconnected;
    notify();
}

void SyncStateNotifier::closeAfterFailedConnect() { close(); }

}  // namespace ksv
