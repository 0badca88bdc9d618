// The sync state: its transitions and notifications, the resets after a pass on the loop's
// clock, and the connectivity hooks (the reachability flag stored before the state turns
// disconnected).
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/preference_store.hpp"
#include "platform/run.hpp"
#include "support/test_env.hpp"
#include "sync/connectivity.hpp"
#include "sync/sync_state_notifier.hpp"

using namespace ksv;
using namespace std::chrono_literals;
using Conn = SyncConnectionState;
using RunSt = SyncRunStatus;
using Dir = SyncTransferDirection;

namespace {

// The three parts of the sync state taken together, so that one comparison also catches a call
// that moves a part it should have left alone.
struct Observed {
    RunSt run;
    Conn connection;
    Dir direction;
    bool operator==(const Observed&) const = default;
};

// The test framework prints a failed comparison through this operator, so a mismatch reads as
// state names instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Observed& o) {
    return os << enumText(o.run) << " " << enumText(o.connection) << " " << enumText(o.direction);
}

Observed observe(const SyncStateNotifier& n) { return {n.runStatus(), n.connection(), n.direction()}; }

// Brings a fresh notifier to a connection state by its own operations.
void bringTo(SyncStateNotifier& n, Conn c) {
    // Works only from a fresh notifier, which is already disconnected and so needs no call for
    // that case. On one that is already paused, setConnected would change nothing and the
    // requested state would not be reached.
    switch (c) {
        case Conn::disconnected: break;
        case Conn::connected: n.setConnected(); break;
        case Conn::paused: n.pause(); break;
        case Conn::closed: n.close(); break;
    }
}

TEST(SyncStateNotifierTest, AFreshNotifierIsIdleDisconnectedAndConnectsWithOneNotification) {
    SyncStateNotifier n;
    int calls = 0;
    n.addListener([&] { ++calls; });
    EXPECT_EQ(observe(n), (Observed{RunSt::idle, Conn::disconnected, Dir::none}));
    n.setConnected();
    EXPECT_EQ(n.connection(), Conn::connected);
    EXPECT_EQ(calls, 1);
}

TEST(SyncStateNotifierTest, ConnectionTransitions) {
    // One row: the state to start from, the call to make, and the state and number of
    // notifications expected afterwards.
    struct Case {
        Conn from;
        std::function<void(SyncStateNotifier&)> op;
        const char* what;
        Conn to;
        int notifications;
    };
    const auto setConnected = [](SyncStateNotifier& n) { n.setConnected(); };
    const auto setDisconnected = [](SyncStateNotifier& n) { n.setDisconnected(); };
    const auto pause = [](SyncStateNotifier& n) { n.pause(); };
    const auto resume = [](SyncStateNotifier& n) { n.resume(); };
    const auto close = [](SyncStateNotifier& n) { n.close(); };
    const auto reopen = [](SyncStateNotifier& n) { n.reopenAfterConnect(); };
    // Paused and closed hold against network events: setConnected and setDisconnected leave both
    // as they are. Resume leads from paused to connected, while reopenAfterConnect leads from
    // closed only to disconnected. A row whose state does not change expects 0 notifications, and
    // a row that changes it expects exactly 1.
    const std::vector<Case> cases{
        {Conn::disconnected, setConnected, "setConnected", Conn::connected, 1},
        {Conn::connected, setConnected, "setConnected", Conn::connected, 0},
        {Conn::paused, setConnected, "setConnected", Conn::paused, 0},
        {Conn::closed, setConnected, "setConnected", Conn::closed, 0},
        {Conn::connected, setDisconnected, "setDisconnected", Conn::disconnected, 1},
        {Conn::disconnected, setDisconnected, "setDisconnected", Conn::disconnected, 0},
        {Conn::paused, setDisconnected, "setDisconnected", Conn::paused, 0},
        {Conn::closed, setDisconnected, "setDisconnected", Conn::closed, 0},
        {Conn::connected, pause, "pause", Conn::paused, 1},
        {Conn::disconnected, pause, "pause", Conn::paused, 1},
        {Conn::paused, pause, "pause", Conn::paused, 0},
        {Conn::closed, pause, "pause", Conn::closed, 0},
        {Conn::paused, resume, "resume", Conn::connected, 1},
        {Conn::disconnected, resume, "resume", Conn::disconnected, 0},
        {Conn::connected, close, "close", Conn::closed, 1},
        {Conn::paused, close, "close", Conn::closed, 1},
        {Conn::closed, close, "close", Conn::closed, 0},
        {Conn::closed, reopen, "reopenAfterConnect", Conn::disconnected, 1},
        {Conn::connected, reopen, "reopenAfterConnect", Conn::connected, 0},
    };
    for (const auto& c : cases) {
        SyncStateNotifier n;
        // The start state is reached before the listener is added, so the setup's own notification
        // is not counted. For close from paused, counting from the beginning would give 2 instead
        // of 1.
        bringTo(n, c.from);
        int calls = 0;
        n.addListener([&] { ++calls; });
        c.op(n);
        EXPECT_EQ(n.connection(), c.to) << c.what << " from " << enumText(c.from);
        EXPECT_EQ(calls, c.notifications) << c.what << " from " << enumText(c.from);
    }
}

TEST(SyncStateNotifierTest, APassMovesRunAndDirectionAndResetsAfterItsDelay) {
    // The reset delays run on this fake clock, so the test steps through seconds without waiting
    // for them.
    test::FakeClockScope fakeTime;
    struct Case {
        const char* what;
        std::function<void(SyncStateNotifier&)> finish;
        RunSt finished;
        // How long the finished status stays visible before it falls back to idle; a failure stays
        // longer than a success.
        Duration resetAfter;
    };
    const std::vector<Case> cases{
        {"completed", [](SyncStateNotifier& n) { n.markCompleted(); }, RunSt::completed, 3s},
        {"failed", [](SyncStateNotifier& n) { n.markFailed(); }, RunSt::failed, 5s},
    };
    for (const auto& c : cases) {
        SyncStateNotifier n;
        int calls = 0;
        n.addListener([&] { ++calls; });
        // Starting a transfer on a disconnected notifier also makes it connected, with no
        // setConnected call.
        n.markUploading();
        EXPECT_EQ(observe(n), (Observed{RunSt::running, Conn::connected, Dir::upload})) << c.what;
        n.markDownloading();
        EXPECT_EQ(observe(n), (Observed{RunSt::running, Conn::connected, Dir::download})) << c.what;
        // A network error during the pass.
        n.setDisconnected();
        // Finishing the pass turns the connection back to connected despite the error just before,
        // and clears the direction.
        c.finish(n);
        EXPECT_EQ(observe(n), (Observed{c.finished, Conn::connected, Dir::none})) << c.what;
        const int before = calls;
        // Checks both sides of the limit: for a completed pass the status still stands at 2999 ms
        // and is idle at 3000 ms.
        fakeTime.clock().advance(c.resetAfter - 1ms);
        EXPECT_EQ(n.runStatus(), c.finished) << c.what;
        // Disconnects once more so that the reset has a connection to restore. This call itself
        // accounts for one notification after the count was saved, which is why the check below
        // asks for more than before + 1: the reset has to notify as well.
        n.setDisconnected();
        fakeTime.clock().advance(1ms);
        EXPECT_EQ(observe(n), (Observed{RunSt::idle, Conn::connected, Dir::none})) << c.what;
        EXPECT_GT(calls, before + 1) << c.what;
        EXPECT_FALSE(n.resetPending()) << c.what;
    }
}

TEST(SyncStateNotifierTest, ANewTransferOrAPauseCancelsThePendingReset) {
    test::FakeClockScope fakeTime;
    SyncStateNotifier n;
    // The reset would be due at 3 s. The upload starts at 2 s and the clock then runs to 7 s, so a
    // reset that was still pending would have turned the running pass idle.
    n.markCompleted();
    fakeTime.clock().advance(2s);
    n.markUploading();
    fakeTime.clock().advance(5s);
    EXPECT_EQ(observe(n), (Observed{RunSt::running, Conn::connected, Dir::upload}));

    SyncStateNotifier paused;
    // A failure would reset after 5 s; the pause drops that reset, so the failed status is still
    // there after 10 s.
    paused.markFailed();
    paused.pause();
    fakeTime.clock().advance(10s);
    EXPECT_EQ(observe(paused), (Observed{RunSt::failed, Conn::paused, Dir::none}));
    // A transfer on a paused notifier runs, the connection stays paused.
    paused.markUploading();
    EXPECT_EQ(observe(paused), (Observed{RunSt::running, Conn::paused, Dir::upload}));
}

TEST(SyncStateNotifierTest, ResetToIdleAlwaysNotifiesAndLeavesPausedAndClosedAlone) {
    for (Conn c : {Conn::connected, Conn::paused, Conn::closed}) {
        SyncStateNotifier n;
        bringTo(n, c);
        int calls = 0;
        n.addListener([&] { ++calls; });
        // The notifier is already idle and its connection stays the same, yet listeners are still
        // told once. This differs from the connection calls, which stay silent when nothing
        // changes.
        n.resetToIdle();
        EXPECT_EQ(calls, 1) << enumText(c);
        EXPECT_EQ(n.connection(), c);
    }
}

TEST(SyncStateNotifierTest, ListenersCanLeave) {
    SyncStateNotifier n;
    int calls = 0;
    const auto id = n.addListener([&] { ++calls; });
    n.setConnected();
    n.removeListener(id);
    // Going from connected to disconnected would notify a listener that was still registered, so a
    // count that stays at 1 shows the removal worked.
    n.setDisconnected();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(&SyncStateNotifier::instance(), &SyncStateNotifier::instance());
}

TEST(ConnectivityTest, NoNetworkStoresUnreachableBeforeDisconnecting) {
    PreferenceStore prefs(test::freshDir("connectivity") / "prefs.json");
    SyncStateNotifier n;
    // Connected before the listener is added, so the trace holds only what the connectivity
    // handling causes.
    n.setConnected();
    std::vector<std::string> trace;
    // The flag is read at the moment of the notification, which makes the order visible: if the
    // state changed before the flag was stored, the entry would end in "reachable=unset".
    n.addListener([&] {
        trace.push_back(std::string(enumName(n.connection())) + " reachable=" +
                        (prefs.getBool(kSyncServerReachableKey) == false ? "false" : "unset"));
    });
    // A single none in the list counts as no network, even next to wifi.
    runUntilComplete(handleConnectivityChange(n, prefs, {ConnectivityKind::wifi, ConnectivityKind::none}));
    EXPECT_EQ(trace, (std::vector<std::string>{"disconnected reachable=false"}));
    EXPECT_EQ(prefs.getBool(kSyncServerReachableKey), false);

    // Some network: connected, and the flag is left as it is.
    runUntilComplete(handleConnectivityChange(n, prefs, {ConnectivityKind::ethernet}));
    EXPECT_EQ(n.connection(), Conn::connected);
    EXPECT_EQ(prefs.getBool(kSyncServerReachableKey), false);
    // The second entry comes from the reconnect.
    EXPECT_EQ(trace.size(), 2u);

    // The monitor only tells whether a network is available, so an available one is reported as
    // other, without a more exact kind.
    EXPECT_EQ(connectivityFromMonitor(false), ConnectivityList{ConnectivityKind::none});
    EXPECT_EQ(connectivityFromMonitor(true), ConnectivityList{ConnectivityKind::other});

    // Provider values without a list change nothing; one with a list is handled.
    runUntilComplete(handleConnectivityValue(n, prefs, AsyncValue<ConnectivityList>::loading()));
    runUntilComplete(handleConnectivityValue(
        n, prefs, AsyncValue<ConnectivityList>::error(std::make_exception_ptr(StateError("no monitor")))));
    EXPECT_EQ(n.connection(), Conn::connected);
    EXPECT_EQ(trace.size(), 2u);
    runUntilComplete(handleConnectivityValue(n, prefs, AsyncValue<ConnectivityList>::data({ConnectivityKind::none})));
    EXPECT_EQ(n.connection(), Conn::disconnected);
}

// The provider gives the monitor's present state to its first listener.
TEST(ConnectivityTest, TheProviderReportsThePresentState) {
    ProviderContainer c;
    std::vector<ConnectivityList> seen;
    auto sub = c.listen(connectivityProvider, [&](const auto&, const AsyncValue<ConnectivityList>& v) {
        // Loading and error values carry no list and are skipped, so the first entry is the first
        // real report.
        if (const auto* kinds = v.valueOrNull()) seen.push_back(*kinds);
    });
    // Has to stop the test on a timeout, because front() on an empty vector is undefined.
    ASSERT_TRUE(test::spinUntil([&] { return !seen.empty(); }, std::chrono::seconds(5)));
    const bool available = g_network_monitor_get_network_available(g_network_monitor_get_default());
    EXPECT_EQ(seen.front(), connectivityFromMonitor(available));
}

}  // namespace
