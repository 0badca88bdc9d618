// The small quick-add window in a real window under the test display, with a small sheet of the
// test's own (a dialog with an entry and Add/Cancel) in place of the program's add sheet: the
// sheet opens over the window for the given day, the time stamp is stored only when a task was
// added, and the window closes however the sheet ended. The last case goes through a private
// session bus as a --quick-add process would.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include <optional>

#include "app/quick_add_bus.hpp"
#include "app/quick_add_window.hpp"
#include "app/widget_updates.hpp"
#include "app/widgets/modal_dialog.hpp"
#include "platform/g_ref.hpp"
#include "platform/preference_store.hpp"
#include "platform/run.hpp"
#include "support/private_keyring.hpp"
#include "support/test_env.hpp"
#include "widget_tree.hpp"

using namespace ksv;
using namespace std::chrono_literals;

namespace {

// What the test sheet saw and how it was answered.
struct QuickAddSheetProbe {
    int opened = 0;
    Gtk::Window* parent = nullptr;
    std::optional<CivilDate> day;
    Gtk::Dialog* dialog = nullptr;
    std::vector<std::string> added;
    bool fail = false;
};

// A dialog over the parent: Add with a non-blank text adds it, anything else adds nothing.
QuickAddSheet quickAddTestSheet(QuickAddSheetProbe& probe) {
    return [&probe](Gtk::Window& parent, CivilDate day) -> Task<bool> {
        ++probe.opened;
        probe.parent = &parent;
        probe.day = day;
        if (probe.fail) throw std::runtime_error("the sheet broke");
        Gtk::Dialog dialog("New Task", parent, true);
        Gtk::Entry entry;
        dialog.get_content_area()->pack_start(entry);
        dialog.add_button("Cancel", GTK_RESPONSE_CANCEL);
        dialog.add_button("Add", GTK_RESPONSE_OK);
        dialog.show_all();
        // Cleared also when the frame is destroyed with the window that owns it.
        struct Shown {
            QuickAddSheetProbe& probe;
            ~Shown() { probe.dialog = nullptr; }
        } shown{probe};
        probe.dialog = &dialog;
        const int response = co_await awaitDialogResponse(dialog, &parent);
        if (response != GTK_RESPONSE_OK || entry.get_text().empty()) co_return false;
        probe.added.push_back(entry.get_text());
        co_return true;
    };
}

struct QuickAddWindowFixture {
    std::filesystem::path file = test::freshDir("prefs") / "shared_preferences.json";
    std::shared_ptr<PreferenceStore> preferences = std::make_shared<PreferenceStore>(file);
    QuickAddSheetProbe probe;

    QuickAddHooks hooks() {
        QuickAddHooks h;
        h.sheet = quickAddTestSheet(probe);
        h.preferences = preferences;
        h.day = [] { return CivilDate{2026, 12, 16}; };
        return h;
    }
    std::optional<std::int64_t> storedStamp() const {
        PreferenceStore reread(file);
        return reread.getInt(kLastWidgetUpdateKey);
    }
    bool sheetShown() {
        return test::spinUntil([&] { return probe.dialog && gtk_widget_get_mapped(GTK_WIDGET(probe.dialog->gobj())); }, 10s);
    }
    void answer(const std::string& text, const std::string& button) {
        ASSERT_TRUE(sheetShown());
        GtkWidget* dialog = GTK_WIDGET(probe.dialog->gobj());
        GtkWidget* entry = test::findWidget(dialog, [](GtkWidget* w) { return GTK_IS_ENTRY(w); });
        ASSERT_NE(entry, nullptr);
        gtk_entry_set_text(GTK_ENTRY(entry), text.c_str());
        GtkWidget* b = test::findButton(dialog, button);
        ASSERT_NE(b, nullptr) << button;
        gtk_button_clicked(GTK_BUTTON(b));
    }
};

}  // namespace

// The page in a window of its own (as the reduced application shows it): the sheet opens over
// that window for the hooks' day; Add stores the time stamp and closes, Cancel and a blank Add
// store nothing and close, a failing sheet closes too.
TEST(QuickAddPageScreenTest, OpensTheSheetAndClosesHoweverItEnds) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "these tests need a display";
    Gtk::Main::init_gtkmm_internals();
    struct Case {
        const char* what;
        std::string text;
        std::string button;
        bool fail;
        bool stamped;
    };
    const std::vector<Case> cases = {
        {"added", "Buy milk", "Add", false, true},
        {"cancelled", "Buy milk", "Cancel", false, false},
        {"nothing typed", "", "Add", false, false},
        {"the sheet failed", "", "", true, false},
    };
    for (const auto& c : cases) {
        QuickAddWindowFixture f;
        f.probe.fail = c.fail;
        Gtk::Window window;
        int closed = 0;
        window.add(*newQuickAddPage(f.hooks(), [&] {
            ++closed;
            window.hide();
        }));
        window.show_all();
        if (!c.fail) f.answer(c.text, c.button);
        EXPECT_TRUE(test::spinUntil([&] { return closed > 0; }, 10s)) << c.what;
        test::spinUntil([] { return false; }, 100ms);
        EXPECT_EQ(closed, 1) << c.what;
        EXPECT_EQ(f.probe.opened, 1) << c.what;
        EXPECT_EQ(f.probe.parent, &window) << c.what;
        EXPECT_EQ(f.probe.day, (CivilDate{2026, 12, 16})) << c.what;
        EXPECT_EQ(f.storedStamp().has_value(), c.stamped) << c.what;
        EXPECT_EQ(f.probe.added.size(), c.stamped ? 1u : 0u) << c.what;
    }
}

// The page says which day the task goes to, and Escape on the page itself closes the window
// (it has nothing to go back to) without storing anything.
TEST(QuickAddPageScreenTest, EscapeOnThePageCloses) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "these tests need a display";
    Gtk::Main::init_gtkmm_internals();
    QuickAddWindowFixture f;
    QuickAddHooks hooks = f.hooks();
    hooks.sheet = nullptr;  // nothing over the page, so the key reaches it
    Gtk::Window window;
    int closed = 0;
    Gtk::Widget* page = newQuickAddPage(hooks, [&] { ++closed; });
    window.add(*page);
    window.show_all();
    ASSERT_TRUE(test::spinUntil([&] {
        return test::findWidget(GTK_WIDGET(window.gobj()), [](GtkWidget* w) {
                   return GTK_IS_LABEL(w) && std::string(gtk_label_get_text(GTK_LABEL(w))).find("2026-12-16") != std::string::npos;
               }) != nullptr;
    }, 10s));
    GdkEvent* key = gdk_event_new(GDK_KEY_PRESS);
    key->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(window.gobj()))));
    key->key.keyval = GDK_KEY_Escape;
    key->key.send_event = TRUE;
    gtk_widget_event(GTK_WIDGET(page->gobj()), key);
    gdk_event_free(key);
    EXPECT_TRUE(test::spinUntil([&] { return closed == 1; }, 5s));
    EXPECT_FALSE(f.storedStamp().has_value());
}

// The main window's small windows: one at a time (a second request while it is open brings it to
// the front instead of stacking another sheet), a new one after the first closed; the window
// manager's close button on the sheet ends both and adds nothing.
TEST(QuickAddWindowsScreenTest, OneWindowAtATime) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "these tests need a display";
    Gtk::Main::init_gtkmm_internals();
    QuickAddWindowFixture f;
    QuickAddWindows windows(f.hooks());
    EXPECT_EQ(windows.window(), nullptr);

    windows.open();
    ASSERT_NE(windows.window(), nullptr);
    Gtk::Window* first = windows.window();
    ASSERT_TRUE(f.sheetShown());
    windows.open();
    test::spinUntil([] { return false; }, 200ms);
    EXPECT_EQ(windows.window(), first);
    EXPECT_EQ(f.probe.opened, 1);
    EXPECT_EQ(f.probe.parent, first);

    f.answer("Call back", "Add");
    EXPECT_TRUE(test::spinUntil([&] { return windows.window() == nullptr; }, 10s));
    EXPECT_EQ(f.probe.added, std::vector<std::string>{"Call back"});
    EXPECT_TRUE(f.storedStamp().has_value());

    windows.open();
    ASSERT_TRUE(f.sheetShown());
    EXPECT_EQ(f.probe.opened, 2);
    // The window manager's close button: on the small window it is held off by the modal sheet;
    // on the sheet it dismisses the sheet, and the window goes with it.
    const auto closeButton = [](Gtk::Window& w) {
        GdkEvent* del = gdk_event_new(GDK_DELETE);
        del->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(w.gobj()))));
        gtk_main_do_event(del);
        gdk_event_free(del);
    };
    closeButton(*windows.window());
    test::spinUntil([] { return false; }, 200ms);
    ASSERT_NE(windows.window(), nullptr);
    ASSERT_NE(f.probe.dialog, nullptr);
    closeButton(*f.probe.dialog);
    EXPECT_TRUE(test::spinUntil([&] { return windows.window() == nullptr && f.probe.dialog == nullptr; }, 10s));
    EXPECT_EQ(f.probe.added.size(), 1u);
}

// A --quick-add request over the session bus opens the running window's small window with its
// sheet, and the requesting side learns it was taken.
TEST(QuickAddWindowsScreenTest, ARequestOverTheBusOpensTheSmallWindow) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "these tests need a display";
    Gtk::Main::init_gtkmm_internals();
    test::PrivateKeyring bus(false);
    GRef<GDBusConnection> window = GRef<GDBusConnection>::adopt(runUntilComplete(sessionBusConnection(5s)));
    ASSERT_TRUE(window);
    GError* error = nullptr;
    auto caller = GRef<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(
        bus.busAddress().c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error));
    ASSERT_TRUE(caller) << (error ? error->message : "");

    QuickAddWindowFixture f;
    QuickAddWindows windows(f.hooks());
    const std::string name = quickAddBusName(test::tempRoot() / "Documents" / "kestrova.db");
    QuickAddService service(window.get(), name, [&] { windows.open(); });
    ASSERT_TRUE(test::spinUntil([&] { return service.ownsName(); }, 5s));

    EXPECT_TRUE(runUntilComplete(requestQuickAdd(caller.get(), name, 3s)));
    ASSERT_NE(windows.window(), nullptr);
    ASSERT_TRUE(f.sheetShown());
    EXPECT_EQ(f.probe.parent, windows.window());
    f.answer("Water plants", "Add");
    EXPECT_TRUE(test::spinUntil([&] { return windows.window() == nullptr; }, 10s));
    EXPECT_EQ(f.probe.added, std::vector<std::string>{"Water plants"});
}
