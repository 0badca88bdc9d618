#include "sync/connectivity.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <memory>

#include "platform/event_loop.hpp"
#include "platform/preference_store.hpp"
#include "sync/sync_state_notifier.hpp"

namespace ksv {

namespace {

using ConnectivityCore = detail::StreamCore<ConnectivityList>;

// The signal connection of one stream on the process's network monitor, owned by the stream.
struct ConnectivityWatch {
    GNetworkMonitor* monitor = nullptr;
    gulong handler = 0;
    std::weak_ptr<ConnectivityCore> out;

    ~ConnectivityWatch() { stop(); }
    void stop() {
        if (monitor && handler) g_signal_handler_disconnect(monitor, handler);
        handler = 0;
    }
    void emit(bool available) {
        auto o = out.lock();
        if (!o || o->closed) return;
        const ConnectivityList kinds = connectivityFromMonitor(available);
        o->each([&](auto& l) {
            if (l.onData) l.onData(kinds);
        });
    }
    static void onChanged(GNetworkMonitor*, gboolean available, gpointer self) {
        static_cast<ConnectivityWatch*>(self)->emit(available);
    }
};

Stream<ConnectivityList> connectivityStream() {
    auto core = std::make_shared<ConnectivityCore>();
    auto watch = std::make_shared<ConnectivityWatch>();
    watch->monitor = g_network_monitor_get_default();
    watch->out = core;
    core->attachment = watch;
    std::weak_ptr<ConnectivityWatch> weak = watch;
    core->onFirstListen = [weak] {
        auto w = weak.lock();
        if (!w || w->handler) return;
        w->handler = g_signal_connect(w->monitor, "network-changed", G_CALLBACK(&ConnectivityWatch::onChanged), w.get());
        // The present state arrives on the loop, once the listener holds its subscription.
        EventLoop::instance().post([weak] {
            if (auto w2 = weak.lock(); w2 && w2->handler)
                w2->emit(g_network_monitor_get_network_available(w2->monitor));
        });
    };
    core->onLastCancel = [weak] {
        if (auto w = weak.lock()) w->stop();
    };
    return Stream<ConnectivityList>(core);
}

}  // namespace

ConnectivityList connectivityFromMonitor(bool networkAvailable) {
    return networkAvailable ? ConnectivityList{ConnectivityKind::other} : ConnectivityList{ConnectivityKind::none};
}

const StreamProvider<ConnectivityList> connectivityProvider("connectivityProvider",
                                                            [](Ref) { return connectivityStream(); });

Task<void> handleConnectivityChange(SyncStateNotifier& state, PreferenceStore& preferences, ConnectivityList kinds) {
    if (std::find(kinds.begin(), kinds.end(), ConnectivityKind::none) == kinds.end()) {
        state.setConnected();
        co_return;
    }
    co_await preferences.setBool(kSyncServerReachableKey, false);
    state.setDisconnected();
}

}  // namespace ksv
