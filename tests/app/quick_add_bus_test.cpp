// The quick add between processes over a private session bus: the main window's side owns the
// profile's name on one connection, the --quick-add side calls it on another, as two processes
// would. Each case runs in a process of its own (ctest), so each gets a bus of its own.
#include <gtest/gtest.h>

#include <gio/gio.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/quick_add_bus.hpp"
#include "platform/g_ref.hpp"
#include "platform/run.hpp"
#include "support/private_keyring.hpp"
#include "support/test_env.hpp"

using namespace ksv;
using namespace std::chrono_literals;

namespace {

GRef<GDBusConnection> quickAddBusTestConnection(const std::string& address) {
    GError* error = nullptr;
    GDBusConnection* c = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!c) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
    }
    return GRef<GDBusConnection>::adopt(c);
}

// Two processes on one bus: the window's connection and the caller's.
struct QuickAddBusPair {
    test::PrivateKeyring bus{false};
    GRef<GDBusConnection> window = quickAddBusTestConnection(bus.busAddress());
    GRef<GDBusConnection> caller = quickAddBusTestConnection(bus.busAddress());
};

bool quickAddBusOwned(const QuickAddService& service) {
    return test::spinUntil([&] { return service.ownsName(); }, 5s);
}

}  // namespace

// One name per database file: spellings of one path meet, other files (profiles) never do, and
// every path gives a name the bus accepts.
TEST(QuickAddBusName, OnePerDatabaseFile) {
    const auto dir = test::freshDir("profiles");
    std::filesystem::create_directories(dir / "a b" / "Документы");
    const std::filesystem::path db = dir / "a b" / "Документы" / "kestrova.db";

    EXPECT_EQ(quickAddBusName(db), quickAddBusName(dir / "a b" / "." / "Документы" / ".." / "Документы" / "kestrova.db"));
    EXPECT_NE(quickAddBusName(db), quickAddBusName(dir / "other" / "kestrova.db"));
    EXPECT_NE(quickAddBusName(db), quickAddBusName(dir / "a b" / "Документы" / "kestrova2.db"));
    for (const auto& path : {db, dir / "other" / "kestrova.db", std::filesystem::path("relative.db")}) {
        const std::string name = quickAddBusName(path);
        EXPECT_TRUE(g_dbus_is_name(name.c_str()) && !g_dbus_is_unique_name(name.c_str())) << name;
        EXPECT_EQ(name.rfind("app.kestrova.QuickAdd.p", 0), 0u) << name;
    }
}

// The window that owns the name runs the action once per request and the caller learns that it
// did; nobody else's request (another profile's name) reaches it.
TEST(QuickAddBus, ARequestReachesTheOwningWindowOnly) {
    QuickAddBusPair pair;
    const std::string mine = quickAddBusName("/profiles/one/kestrova.db");
    const std::string other = quickAddBusName("/profiles/two/kestrova.db");
    int opened = 0;
    QuickAddService service(pair.window.get(), mine, [&] { ++opened; });
    ASSERT_TRUE(quickAddBusOwned(service));

    EXPECT_TRUE(runUntilComplete(requestQuickAdd(pair.caller.get(), mine, 3s)));
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(runUntilComplete(requestQuickAdd(pair.caller.get(), mine, 3s)));
    EXPECT_EQ(opened, 2);

    EXPECT_FALSE(runUntilComplete(requestQuickAdd(pair.caller.get(), other, 3s)));
    EXPECT_EQ(opened, 2);
}

// Any other start of the profile asks the window to come forward with its route; the window
// tells the two requests apart, another profile's start reaches it with neither, and a window
// that takes no "open" (a quick-add process's) leaves the start to open a window of its own.
TEST(QuickAddBus, AnotherStartHandsItsRouteToTheOwningWindow) {
    QuickAddBusPair pair;
    const std::string mine = quickAddBusName("/profiles/one/kestrova.db");
    const std::string other = quickAddBusName("/profiles/two/kestrova.db");
    int quickAdds = 0;
    std::vector<std::string> routes;
    QuickAddService service(pair.window.get(), mine, [&] { ++quickAdds; },
                            [&](const std::string& route) { routes.push_back(route); });
    ASSERT_TRUE(quickAddBusOwned(service));

    EXPECT_TRUE(runUntilComplete(requestOpen(pair.caller.get(), mine, "/settings", 3s)));
    EXPECT_TRUE(runUntilComplete(requestOpen(pair.caller.get(), mine, "", 3s)));
    EXPECT_TRUE(runUntilComplete(requestQuickAdd(pair.caller.get(), mine, 3s)));
    EXPECT_EQ(routes, (std::vector<std::string>{"/settings", ""}));
    EXPECT_EQ(quickAdds, 1);

    EXPECT_FALSE(runUntilComplete(requestOpen(pair.caller.get(), other, "/settings", 3s)));
    EXPECT_FALSE(runUntilComplete(requestOpen(nullptr, mine, "/settings", 1s)));
    EXPECT_EQ(routes.size(), 2u);

    auto third = quickAddBusTestConnection(pair.bus.busAddress());
    const std::string elsewhere = quickAddBusName("/profiles/three/kestrova.db");
    QuickAddService quickAddOnly(third.get(), elsewhere, [&] { ++quickAdds; });
    ASSERT_TRUE(quickAddBusOwned(quickAddOnly));
    EXPECT_FALSE(runUntilComplete(requestOpen(pair.caller.get(), elsewhere, "/", 3s)));
    EXPECT_TRUE(runUntilComplete(requestQuickAdd(pair.caller.get(), elsewhere, 3s)));
    EXPECT_EQ(quickAdds, 2);
}

// Without a window (never started, or ended) the request fails at once rather than after the
// time limit, so a --quick-add process goes on to show its own window without delay.
TEST(QuickAddBus, NoWindowAnswersNoAtOnce) {
    QuickAddBusPair pair;
    const std::string name = quickAddBusName("/profiles/one/kestrova.db");
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(runUntilComplete(requestQuickAdd(pair.caller.get(), name, 10s)));
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);

    int opened = 0;
    {
        QuickAddService service(pair.window.get(), name, [&] { ++opened; });
        ASSERT_TRUE(quickAddBusOwned(service));
    }
    EXPECT_FALSE(runUntilComplete(requestQuickAdd(pair.caller.get(), name, 10s)));
    EXPECT_EQ(opened, 0);
    EXPECT_FALSE(runUntilComplete(requestQuickAdd(nullptr, name, 1s)));
}

// A second main window of the same profile waits for the name; when the first ends, the next
// request reaches the second.
TEST(QuickAddBus, ASecondWindowTakesOverWhenTheFirstEnds) {
    QuickAddBusPair pair;
    auto third = quickAddBusTestConnection(pair.bus.busAddress());
    const std::string name = quickAddBusName("/profiles/one/kestrova.db");
    int first = 0;
    int second = 0;
    auto one = std::make_unique<QuickAddService>(pair.window.get(), name, [&] { ++first; });
    ASSERT_TRUE(quickAddBusOwned(*one));
    QuickAddService two(third.get(), name, [&] { ++second; });
    test::spinUntil([] { return false; }, 200ms);
    EXPECT_FALSE(two.ownsName());

    EXPECT_TRUE(runUntilComplete(requestQuickAdd(pair.caller.get(), name, 3s)));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);

    one.reset();
    ASSERT_TRUE(quickAddBusOwned(two));
    EXPECT_TRUE(runUntilComplete(requestQuickAdd(pair.caller.get(), name, 3s)));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
}

// A window whose loop does not answer in time counts as none: the caller does not hang.
TEST(QuickAddBus, AWindowThatDoesNotAnswerInTimeCountsAsNone) {
    QuickAddBusPair pair;
    const std::string name = quickAddBusName("/profiles/one/kestrova.db");
    // A name owner that never answers: its action group is dispatched in a context nobody runs.
    GMainContext* silent = g_main_context_new();
    g_main_context_push_thread_default(silent);
    auto mute = quickAddBusTestConnection(pair.bus.busAddress());
    auto actions = GRef<GSimpleActionGroup>::adopt(g_simple_action_group_new());
    GSimpleAction* action = g_simple_action_new(kQuickAddActionName, nullptr);
    g_action_map_add_action(G_ACTION_MAP(actions.get()), G_ACTION(action));
    g_object_unref(action);
    const guint exported = g_dbus_connection_export_action_group(mute.get(), kQuickAddObjectPath,
                                                                 G_ACTION_GROUP(actions.get()), nullptr);
    ASSERT_NE(exported, 0u);
    bool held = false;
    guint owner = g_bus_own_name_on_connection(mute.get(), name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                                              +[](GDBusConnection*, const gchar*, gpointer data) { *static_cast<bool*>(data) = true; },
                                              nullptr, &held, nullptr);
    g_main_context_pop_thread_default(silent);
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (!held && std::chrono::steady_clock::now() < until) g_main_context_iteration(silent, FALSE);
    ASSERT_TRUE(held);

    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(runUntilComplete(requestQuickAdd(pair.caller.get(), name, 300ms)));
    EXPECT_LT(std::chrono::steady_clock::now() - before, 3s);

    g_bus_unown_name(owner);
    g_dbus_connection_unexport_action_group(mute.get(), exported);
    mute.reset();
    while (g_main_context_iteration(silent, FALSE)) {
    }
    g_main_context_unref(silent);
}

// The session bus of the process is found where the environment points.
TEST(QuickAddBus, FindsTheSessionBusOfTheEnvironment) {
    test::PrivateKeyring bus(false);
    GDBusConnection* connection = runUntilComplete(sessionBusConnection(5s));
    ASSERT_NE(connection, nullptr);
    EXPECT_FALSE(g_dbus_connection_is_closed(connection));
    g_object_unref(connection);
}
