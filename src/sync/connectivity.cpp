/*
 * Turns the signals of GIO's network monitor into connectivity lists on one shared stream, and
 * turns such a list into a state of the sync connection. The first listener connects the signal
 * and is sent the present state through the event loop; the last cancel disconnects it again. The
 * two handlers at the end keep no state of their own and act on what the caller passes.
 */
#include "sync/connectivity.hpp"

#include <gio/gio.h>

#include <algorithm>

#include "platform/event_loop.hpp"
#include "platform/preference_store.hpp"
#include "sync/sync_state_notifier.hpp"

namespace ksv {

namespace {

// The process's one watch on the network monitor. Streams hold their sources only weakly, so
// the watch lives for the process; it is connected to the monitor while someone listens.
struct ConnectivityWatch {
    GNetworkMonitor* monitor = nullptr;
    gulong handler = 0;
    StreamController<ConnectivityList> controller;

    // Allocated and not freed, so the `this` held by the signal handler and by posted tasks stays
    // valid until the process ends.
    static ConnectivityWatch& instance() {
        static ConnectivityWatch* watch = new ConnectivityWatch();
        return *watch;
    }
    ConnectivityWatch() {
        controller.onFirstListen([this] { start(); });
        controller.onLastCancel([this] { stop(); });
    }
    void start() {
        if (handler) return;
        if (!monitor) monitor = g_network_monitor_get_default();
        handler = g_signal_connect(monitor, "network-changed", G_CALLBACK(&ConnectivityWatch::onChanged), this);
        // The present state arrives on the loop, once the listener holds its subscription.
        EventLoop::instance().post([this] {
            // Checked again because the last listener may cancel before the loop gets here; the
            // network is read now, not when posting.
            if (handler) controller.add(connectivityFromMonitor(g_network_monitor_get_network_available(monitor)));
        });
    }
    void stop() {
        if (monitor && handler) g_signal_handler_disconnect(monitor, handler);
        handler = 0;
    }
    static void onChanged(GNetworkMonitor*, gboolean available, gpointer self) {
        static_cast<ConnectivityWatch*>(self)->controller.add(connectivityFromMonitor(available));
    }
};

Stream<ConnectivityList> connectivityStream() { return ConnectivityWatch::instance().controller.stream(); }

}  // namespace

ConnectivityList connectivityFromMonitor(bool networkAvailable) {
    return networkAvailable ? ConnectivityList{ConnectivityKind::other} : ConnectivityList{ConnectivityKind::none};
}

const StreamProvider<ConnectivityList> connectivityProvider("connectivityProvider",
                                                            [](Ref) { return connectivityStream(); });

Task<void> handleConnectivityChange(SyncStateNotifier& state, PreferenceStore& preferences, ConnectivityList kinds) {
    // One `none` anywhere decides for disconnected; an empty list has none and so counts as
    // connected.
    if (std::find(kinds.begin(), kinds.end(), ConnectivityKind::none) == kinds.end()) {
        state.setConnected();
        co_return;
    }
    co_await preferences.setBool(kSyncServerReachableKey, false);
    state.setDisconnected();
}

Task<void> handleConnectivityValue(SyncStateNotifier& state, PreferenceStore& preferences,
                                   AsyncValue<ConnectivityList> value) {
    // `kinds` points into `value`, which lives in this coroutine's frame until the awaited call is
    // done.
    if (const ConnectivityList* kinds = value.valueOrNull()) co_await handleConnectivityChange(state, preferences, *kinds);
}

}  // namespace ksv
