// The one observable state of synchronisation: whether a pass runs, finished or failed, which way
// data moves, and whether the service counts as connected, disconnected, paused by the user or
// closed (no usable account or client). One instance per process, never disposed; listeners are
// called synchronously by every notification. The reset to idle after a pass runs on a timer of
// the loop's clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>

#include "model/enums.hpp"
#include "platform/async.hpp"
#include "platform/clock.hpp"

namespace ksv {

class SyncStateNotifier {
public:
    using ListenerId = std::uint64_t;
    static constexpr Duration kCompletedResetDelay = std::chrono::seconds(3);
    static constexpr Duration kFailedResetDelay = std::chrono::seconds(5);

    // The process's notifier, created on first use.
    static SyncStateNotifier& instance();

    SyncStateNotifier() = default;
    SyncStateNotifier(const SyncStateNotifier&) = delete;
    SyncStateNotifier& operator=(const SyncStateNotifier&) = delete;

    SyncRunStatus runStatus() const { return runStatus_; }
    SyncConnectionState connection() const { return connection_; }
    SyncTransferDirection direction() const { return direction_; }
    bool resetPending() const { return resetTimer_.active(); }

    ListenerId addListener(std::function<void()> listener);
    void removeListener(ListenerId id);

    void setConnected();
    void setDisconnected();
    void pause();
    void resume();
    void close();
    void markUploading();
    void markDownloading();
    void markCompleted();
    void markFailed();
    void scheduleReset(Duration delay);
    void resetToIdle();

    // The repository's own moves on connecting: a closed connection opens as disconnected after
    // a successful connect; the last failed attempt closes it.
    void reopenAfterConnect();
    void closeAfterFailedConnect();

private:
    void notify();
    // Sets run status and direction; true when either changed.
    bool setRun(SyncRunStatus status, SyncTransferDirection direction);
    void markTransfer(SyncTransferDirection direction);
    void markFinished(SyncRunStatus status, Duration resetDelay);

    SyncRunStatus runStatus_ = SyncRunStatus::idle;
    SyncConnectionState connection_ = SyncConnectionState::disconnected;
    SyncTransferDirection direction_ = SyncTransferDirection::none;
    Timer resetTimer_;
    std::map<ListenerId, std::function<void()>> listeners_;
    ListenerId nextId_ = 1;
};

}  // namespace ksv
