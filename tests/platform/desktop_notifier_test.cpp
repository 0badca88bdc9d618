// The desktop notifier against the scenarios' recording notification server on a private bus:
// what a notification carries (our name, title, body, the one default action "Task
// notification"), that our id replaces only a notification still shown, that closing works by
// our id also before the server has answered, and that a click hands back that notification's
// payload.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/desktop_notifier.hpp"
#include "support/private_keyring.hpp"
#include "support/test_env.hpp"

namespace ksv {
namespace {

constexpr const char* kRecorderName = "org.freedesktop.Notifications";
constexpr const char* kRecorderPath = "/org/freedesktop/Notifications";

class DesktopNotifierTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* source = std::getenv("KSV_SOURCE_DIR");
        ASSERT_NE(source, nullptr) << "KSV_SOURCE_DIR names the source tree (ctest sets it)";
        bus_ = std::make_unique<test::PrivateKeyring>(false);
        record_ = (test::freshDir("notifications") / "record.jsonl").string();
        const std::string script = std::string(source) + "/tests/e2e/notification_server.py";
        gchar* argv[] = {const_cast<gchar*>("/usr/bin/python3"), const_cast<gchar*>(script.c_str()),
                         const_cast<gchar*>(record_.c_str()), nullptr};
        GError* error = nullptr;
        ASSERT_TRUE(g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &server_, &error))
            << (error ? error->message : "");
        control_ = g_dbus_connection_new_for_address_sync(
            bus_->busAddress().c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        ASSERT_NE(control_, nullptr) << (error ? error->message : "");
        ASSERT_TRUE(test::spinUntil([this] { return serverOwnsItsName(); }, std::chrono::seconds(15)))
            << "the recording server did not come up";
    }

    void TearDown() override {
        if (control_) g_object_unref(control_);
        if (server_ > 0) {
            kill(server_, SIGTERM);
            int status = 0;
            waitpid(server_, &status, 0);
            g_spawn_close_pid(server_);
        }
    }

    bool serverOwnsItsName() {
        GVariant* reply = g_dbus_connection_call_sync(control_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "NameHasOwner",
                                                      g_variant_new("(s)", kRecorderName), G_VARIANT_TYPE("(b)"),
                                                      G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
        if (!reply) return false;
        gboolean owned = FALSE;
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
        return owned;
    }

    // The recorded calls of this name, in order.
    std::vector<nlohmann::json> recorded(const std::string& call) const {
        std::vector<nlohmann::json> out;
        std::ifstream in(record_);
        for (std::string line; std::getline(in, line);) {
            auto entry = nlohmann::json::parse(line, nullptr, false);
            if (!entry.is_discarded() && entry.value("call", "") == call) out.push_back(std::move(entry));
        }
        return out;
    }

    std::vector<nlohmann::json> waitForRecorded(const std::string& call, std::size_t count) const {
        test::spinUntil([&] { return recorded(call).size() >= count; }, std::chrono::seconds(10));
        return recorded(call);
    }

    // The user clicks the notification the server knows by `serverId`.
    void click(std::uint32_t serverId) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(control_, kRecorderName, kRecorderPath,
                                                      "app.kestrova.test.NotificationControl", "InvokeAction",
                                                      g_variant_new("(us)", serverId, "default"), nullptr,
                                                      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        ASSERT_NE(reply, nullptr) << (error ? error->message : "");
        g_variant_unref(reply);
    }

    std::unique_ptr<test::PrivateKeyring> bus_;
    std::string record_;
    GPid server_ = 0;
    GDBusConnection* control_ = nullptr;
};

// A second show of one id must replace the first on screen, not stack a copy, also when it comes
// before the server has answered the first; another id is a notification of its own. Closing goes
// by our id, also before the server's id is known; an id never shown closes nothing.
TEST_F(DesktopNotifierTest, ReplacesAndClosesByOurId) {
    DesktopNotifier notifier(bus_->busAddress());
    notifier.show(7, "Tea", "The tea is ready", "{}");
    notifier.show(7, "Tea", "Still ready", "{}");
    auto shown = waitForRecorded("Notify", 2);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0]["app_name"], "Kestrova");
    EXPECT_EQ(shown[0]["summary"], "Tea");
    EXPECT_EQ(shown[0]["body"], "The tea is ready");
    EXPECT_EQ(shown[0]["actions"], nlohmann::json::array({"default", "Task notification"}));
    EXPECT_EQ(shown[0]["replaces_id"], 0);
    const auto teaId = shown[0]["id"].get<std::uint32_t>();
    EXPECT_EQ(shown[1]["body"], "Still ready");
    EXPECT_EQ(shown[1]["replaces_id"], teaId);
    EXPECT_EQ(shown[1]["id"], teaId);

    notifier.show(8, "Call mum at 09:30", "", "{}");
    shown = waitForRecorded("Notify", 3);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[2]["replaces_id"], 0);
    EXPECT_NE(shown[2]["id"], teaId);

    notifier.close(8);
    notifier.show(9, "Visit the bank", "", "{}");
    notifier.close(9);
    notifier.close(10);
    const auto closed = waitForRecorded("CloseNotification", 2);
    ASSERT_EQ(closed.size(), 2u);
    shown = recorded("Notify");
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(closed[0]["id"], shown[2]["id"]);
    EXPECT_EQ(closed[1]["id"], shown[3]["id"]);
    EXPECT_TRUE(closed[0]["known"].get<bool>() && closed[1]["known"].get<bool>());

    // Shown, closed and shown again before any answer: the last show stays on screen.
    notifier.show(11, "Water the plants", "first", "{}");
    notifier.close(11);
    notifier.show(11, "Water the plants", "last", "{}");
    shown = waitForRecorded("Notify", 6);
    ASSERT_EQ(shown.size(), 6u);
    EXPECT_EQ(shown[5]["body"], "last");
    EXPECT_EQ(shown[5]["replaces_id"], shown[4]["id"]);
    test::spinUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(recorded("CloseNotification").size(), 2u);
    EXPECT_EQ(recorded("Notify").size(), 6u);
}

// A click hands back the payload of the notification clicked, not another's; once the click has
// closed it, showing that id again makes a new notification instead of replacing a gone one.
TEST_F(DesktopNotifierTest, ClickHandsBackItsPayload) {
    DesktopNotifier notifier(bus_->busAddress());
    std::vector<std::string> taps;
    notifier.onTap = [&](const std::string& payload) { taps.push_back(payload); };
    notifier.show(7, "Call mum at 09:30", "", R"({"type":"task","id":"seven"})");
    notifier.show(8, "Tea", "The tea is ready", R"({"type":"task","id":"eight"})");
    const auto shown = waitForRecorded("Notify", 2);
    ASSERT_EQ(shown.size(), 2u);

    click(shown[1]["id"].get<std::uint32_t>());
    ASSERT_TRUE(test::spinUntil([&] { return !taps.empty(); }, std::chrono::seconds(10)));
    EXPECT_EQ(taps, std::vector<std::string>{R"({"type":"task","id":"eight"})"});
    // The server closes a clicked notification right after the click; let that arrive.
    test::spinUntil([] { return false; }, std::chrono::milliseconds(300));

    notifier.show(8, "Tea", "The tea is ready", R"({"type":"task","id":"eight"})");
    const auto again = waitForRecorded("Notify", 3);
    ASSERT_EQ(again.size(), 3u);
    EXPECT_EQ(again[2]["replaces_id"], 0);

    click(shown[0]["id"].get<std::uint32_t>());
    ASSERT_TRUE(test::spinUntil([&] { return taps.size() == 2; }, std::chrono::seconds(10)));
    EXPECT_EQ(taps[1], R"({"type":"task","id":"seven"})");
}

}  // namespace
}  // namespace ksv
