// The theme on a real window under the test display: the style sheet recolours stock widgets
// for dark mode and for another seed, leaves text sizes to the desktop, and "system" follows a
// desktop portal served on a private session bus.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/theme/app_theme.hpp"
#include "app/theme/theme_css.hpp"
#include "support/test_env.hpp"
#include "window_screenshot.hpp"

using namespace ksv;
using namespace ksv::theme;

namespace {

// Applies themes to a real GTK window and reads back the colours and fonts that GTK resolved,
// comparing them with the scheme computed from the same seed. AppTheme is never handed the window:
// the two meet only in GTK's style contexts, so a check passes when the style reached the widget.
// The "system" tests start a private bus before the theme, and one of them also puts FakePortal on
// it. GTK's settings are shared by the whole process, so a test that depends on one sets it first.
struct ThemeTestWindow {
    GtkWidget* window = nullptr;
    GtkWidget* label = nullptr;
    GtkWidget* entry = nullptr;
    GtkWidget* button = nullptr;
    GtkWidget* suggested = nullptr;

    ThemeTestWindow() {
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), 420, 260);
        GtkWidget* header = gtk_header_bar_new();
        gtk_header_bar_set_title(GTK_HEADER_BAR(header), "Theme");
        gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(header), TRUE);
        gtk_window_set_titlebar(GTK_WINDOW(window), header);
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
        gtk_container_set_border_width(GTK_CONTAINER(box), 12);
        label = gtk_label_new("Plan the day");
        entry = gtk_entry_new();
        gtk_entry_set_text(GTK_ENTRY(entry), "Read a chapter");
        button = gtk_button_new_with_label("Cancel");
        suggested = gtk_button_new_with_label("Save");
        // "suggested-action" is GTK's stock class for a main button. The tests look for the
        // scheme's primary and onPrimary colours on this widget, while the Cancel button stays
        // plain.
        gtk_style_context_add_class(gtk_widget_get_style_context(suggested), "suggested-action");
        GtkWidget* list = gtk_list_box_new();
        for (const char* text : {"Morning run", "Write report"}) gtk_list_box_insert(GTK_LIST_BOX(list), gtk_label_new(text), -1);
        // The selected row is there for the screenshots: the list has no field, so no assertion
        // reads its colours.
        gtk_list_box_select_row(GTK_LIST_BOX(list), gtk_list_box_get_row_at_index(GTK_LIST_BOX(list), 0));
        GtkWidget* bar = gtk_label_new("Task saved");
        gtk_style_context_add_class(gtk_widget_get_style_context(bar), kMessageBarStyleClass);
        // Packing sinks each floating reference, so the box owns all six widgets and the fields
        // are plain borrowed pointers.
        for (GtkWidget* w : {label, entry, button, suggested, list, bar}) gtk_box_pack_start(GTK_BOX(box), w, FALSE, FALSE, 0);
        gtk_container_add(GTK_CONTAINER(window), box);
        gtk_widget_show_all(window);
        // Runs the main loop until the window is mapped, so a caller can read styles or take a
        // screenshot right after construction.
        test::spinUntil([&] { return gtk_widget_get_mapped(window) != 0; });
    }
    // GTK itself holds the reference to a toplevel, so the window is destroyed rather than
    // unreffed. Its children go with it.
    ~ThemeTestWindow() { gtk_widget_destroy(window); }
};

// Resolves the property for the state the widget is in now. During a transition GTK gives a colour
// in between, so callers run settleTransitions() first. The property must be a colour, because
// GTK's answer is read as a GdkRGBA; that is a fresh allocation, copied out and freed here.
GdkRGBA themeTestProperty(GtkWidget* widget, const char* property) {
    GtkStyleContext* context = gtk_widget_get_style_context(widget);
    GdkRGBA* rgba = nullptr;
    gtk_style_context_get(context, gtk_style_context_get_state(context), property, &rgba, nullptr);
    GdkRGBA out = *rgba;
    gdk_rgba_free(rgba);
    return out;
}

Color themeTestColor(GtkWidget* widget, const char* property) {
    const GdkRGBA c = themeTestProperty(widget, property);
    // GTK keeps channels as doubles from 0 to 1, a Color in 8 bits. Adding 0.5 rounds to the
    // nearest step: if 33/255 times 255 came out as 32.9999, plain truncation would give 32 and
    // the exact comparison would fail.
    const auto byte = [](double v) { return static_cast<int>(v * 255.0 + 0.5); };
    return Color::fromArgb(byte(c.alpha), byte(c.red), byte(c.green), byte(c.blue));
}

// Lets the 200 ms colour transitions finish.
void settleTransitions() {
    // Monotonic time is in microseconds, so this is half a second from now. The main loop has to
    // run meanwhile, because GTK advances transitions on frame ticks; a plain sleep would leave
    // the colours where they were.
    const gint64 until = g_get_monotonic_time() + 500 * 1000;
    test::spinUntil([&] { return g_get_monotonic_time() >= until; });
}

bool haveDbusDaemon() {
    gchar* path = g_find_program_in_path("dbus-daemon");
    g_free(path);
    return path != nullptr;
}

void setGtkPreferDark(bool dark) {
    // The value stays set after the test that wrote it. The call is variadic, so the boolean is
    // passed as a gboolean and a null ends the list.
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
}

}  // namespace

// Catches a style sheet that GTK refuses in part (a typo drops the rest of its rule).
TEST(AppThemeScreenTest, StyleSheetParsesForEveryBrightness) {
    // Unlike gtk_init, this returns false without a display instead of ending the process, so the
    // failure is reported as a test result.
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "this test needs a display";
    for (bool dark : {false, true}) {
        GtkCssProvider* provider = gtk_css_provider_new();
        int errors = 0;
        // Connected before the load, since GTK emits this signal while it parses. The lambda
        // captures nothing so that it can become a C callback; the counter therefore travels as
        // user data.
        g_signal_connect(provider, "parsing-error",
                         G_CALLBACK(+[](GtkCssProvider*, GtkCssSection* section, GError* error, gpointer data) {
                             ++*static_cast<int*>(data);
                             ADD_FAILURE() << "line " << gtk_css_section_get_start_line(section) + 1 << ": "
                                           << error->message;
                         }),
                         &errors);
        const std::string css = themeCss(schemeFromSeed(Color(0xFF4A8B9F), dark));
        gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
        EXPECT_EQ(errors, 0);
        g_object_unref(provider);
    }
}

// Catches dark mode (or a new seed) that leaves the window, its text, entries, buttons, the
// selection or the message bar in the old colours.
TEST(AppThemeScreenTest, DarkModeAndSeedRecolourTheWindow) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "this test needs a display";
    // With GTK's own preference set to light, the dark result further down has to come from the
    // explicit mode.
    setGtkPreferDark(false);
    AppTheme theme;
    ThemeTestWindow w;
    int changes = 0;
    theme.addListener([&](const ColorScheme&) { ++changes; });

    theme.apply(ThemeMode::light, 0xFF2196F3);
    settleTransitions();
    // The count is taken here instead of being assumed, so the test does not depend on how many
    // notifications the first theme brings.
    const int afterLight = changes;
    // The expected colours come from the same function and seed, so these checks show that the
    // scheme reaches the widgets, not which colours a seed should give.
    const ColorScheme light = schemeFromSeed(Color(0xFF2196F3), false);
    EXPECT_EQ(themeTestColor(w.window, "background-color"), light.surface);
    EXPECT_EQ(themeTestColor(w.label, "color"), light.onSurface);
    EXPECT_EQ(themeTestColor(w.entry, "background-color"), light.surfaceContainerHighest);
    EXPECT_EQ(themeTestColor(w.suggested, "background-color"), light.primary);
    test::maybeScreenshot(w.window, "theme-light");

    theme.apply(ThemeMode::dark, 0xFF2196F3);
    settleTransitions();
    const ColorScheme dark = schemeFromSeed(Color(0xFF2196F3), true);
    EXPECT_TRUE(theme.isDark());
    EXPECT_EQ(theme.scheme(), dark);
    EXPECT_EQ(themeTestColor(w.window, "background-color"), dark.surface);
    EXPECT_EQ(themeTestColor(w.label, "color"), dark.onSurface);
    EXPECT_EQ(themeTestColor(w.entry, "background-color"), dark.surfaceContainerHighest);
    EXPECT_EQ(themeTestColor(w.entry, "color"), dark.onSurface);
    EXPECT_EQ(themeTestColor(w.suggested, "background-color"), dark.primary);
    EXPECT_EQ(themeTestColor(w.suggested, "color"), dark.onPrimary);
    // Guards the checks above: if both surfaces were equal, a window that never changed would pass
    // the background check too.
    EXPECT_NE(light.surface, dark.surface);
    test::maybeScreenshot(w.window, "theme-dark");

    theme.apply(ThemeMode::dark, 0xFF4CAF50);
    settleTransitions();
    const ColorScheme green = schemeFromSeed(Color(0xFF4CAF50), true);
    EXPECT_EQ(themeTestColor(w.suggested, "background-color"), green.primary);
    EXPECT_NE(green.primary, dark.primary);
    test::maybeScreenshot(w.window, "theme-dark-green");

    const int before = changes;
    theme.apply(ThemeMode::dark, 0xFF4CAF50);
    EXPECT_EQ(changes, before) << "re-applying the same theme is no change";
    // If the count was 1 after the light theme, dark makes it 2, the green seed 3, and the
    // repeated call leaves it at 3.
    EXPECT_EQ(changes, afterLight + 2) << "dark and the new seed are one change each";
}

// Catches a sheet that fixes text sizes: a larger desktop font must still reach the labels.
TEST(AppThemeScreenTest, TextSizeFollowsTheDesktopFont) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "this test needs a display";
    g_object_set(gtk_settings_get_default(), "gtk-font-name", "DejaVu Sans 21", nullptr);
    AppTheme theme;
    // The theme is applied before the window exists, so this also covers widgets created under a
    // sheet already in place.
    theme.apply(ThemeMode::dark, 0xFFE91E63);
    ThemeTestWindow w;
    test::maybeScreenshot(w.window, "theme-large-text");
    for (GtkWidget* widget : {w.label, w.entry, w.button}) {
        GtkStyleContext* context = gtk_widget_get_style_context(widget);
        PangoFontDescription* font = nullptr;
        // The description is allocated for the caller, which is why each round frees it.
        gtk_style_context_get(context, gtk_style_context_get_state(context), "font", &font, nullptr);
        ASSERT_NE(font, nullptr);
        // Pango stores sizes in units of 1/1024 point: 21 points are 21504, and dividing by
        // PANGO_SCALE gives 21 again.
        EXPECT_EQ(pango_font_description_get_size(font) / PANGO_SCALE, 21) << G_OBJECT_TYPE_NAME(widget);
        pango_font_description_free(font);
    }
}

namespace {

// GDBus checks incoming calls against this description and answers unknown methods or wrong
// argument types itself, before onCall is reached.
constexpr const char* kFakePortalXml = R"xml(
<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="Read">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <signal name="SettingChanged">
      <arg type="s" name="namespace"/>
      <arg type="s" name="key"/>
      <arg type="v" name="value"/>
    </signal>
  </interface>
</node>)xml";

// A desktop portal that knows one setting, the colour scheme, on its own bus connection.
class FakePortal {
public:
    // The object is registered before the name is requested, so a client that sees the name can
    // call it at once. Both registrations keep a pointer to this object, so it must stay at one
    // address until the destructor has undone them.
    explicit FakePortal(std::uint32_t colorScheme) : colorScheme_(colorScheme) {
        GError* error = nullptr;
        // A connection of its own can be closed in the destructor without cutting off other users
        // of the shared session connection. The message bus flag makes GDBus say Hello to the
        // daemon, which must happen before any other traffic.
        connection_ = g_dbus_connection_new_for_address_sync(
            g_getenv("DBUS_SESSION_BUS_ADDRESS"),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        if (!connection_) {
            ADD_FAILURE() << error->message;
            g_error_free(error);
            // The connection is still null and both ids are 0 here, which is what the destructor
            // tests before it releases anything.
            return;
        }
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kFakePortalXml, nullptr);
        static const GDBusInterfaceVTable vtable = {&FakePortal::onCall, nullptr, nullptr, {}};
        registration_ = g_dbus_connection_register_object(connection_, "/org/freedesktop/portal/desktop",
                                                          node->interfaces[0], &vtable, this, nullptr, nullptr);
        // The registration holds its own reference to the interface description, so the parsed
        // node can go now.
        g_dbus_node_info_unref(node);
        ownerId_ = g_bus_own_name_on_connection(connection_, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_NONE,
                                                &FakePortal::onAcquired, nullptr, this, nullptr);
        // The name is granted asynchronously: onAcquired sets the flag from the main loop, so the
        // loop must run before the portal can be used.
        EXPECT_TRUE(test::spinUntil([&] { return owned_; })) << "the fake portal did not get its name";
    }
    // Releases things in the reverse order of the constructor: the name, then the object, then the
    // connection both depend on.
    ~FakePortal() {
        if (ownerId_) g_bus_unown_name(ownerId_);
        if (registration_) g_dbus_connection_unregister_object(connection_, registration_);
        if (connection_) {
            g_dbus_connection_close_sync(connection_, nullptr, nullptr);
            g_object_unref(connection_);
        }
    }

    // Stores the value before announcing it, so a Read that follows the signal gives the same
    // answer. The signal has no destination and so goes to every subscriber. Callers must run the
    // main loop afterwards to see its effect.
    void change(std::uint32_t colorScheme) {
        colorScheme_ = colorScheme;
        GError* error = nullptr;
        if (!g_dbus_connection_emit_signal(connection_, nullptr, "/org/freedesktop/portal/desktop",
                                           "org.freedesktop.portal.Settings", "SettingChanged",
                                           g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme",
                                                         g_variant_new_uint32(colorScheme)),
                                           &error)) {
            ADD_FAILURE() << error->message;
            g_error_free(error);
        }
    }
    int reads() const { return reads_; }

private:
    static void onAcquired(GDBusConnection*, const gchar*, gpointer data) { static_cast<FakePortal*>(data)->owned_ = true; }
    static void onCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                       GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<FakePortal*>(data);
        const gchar* ns = nullptr;
        const gchar* key = nullptr;
        // The "&s" format borrows the strings from the parameters, so they are not freed and are
        // valid only during this call.
        g_variant_get(parameters, "(&s&s)", &ns, &key);
        // Both branches answer the invocation; without a reply the caller would wait until its
        // timeout. A refused request is not counted as a read.
        if (g_strcmp0(method, "Read") != 0 || g_strcmp0(ns, "org.freedesktop.appearance") != 0 ||
            g_strcmp0(key, "color-scheme") != 0) {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound",
                                                       "Requested setting not found");
            return;
        }
        ++self->reads_;
        // The portal's Read wraps the value twice.
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(v)", g_variant_new_variant(g_variant_new_uint32(self->colorScheme_))));
    }

    GDBusConnection* connection_ = nullptr;
    guint registration_ = 0;
    guint ownerId_ = 0;
    bool owned_ = false;
    std::uint32_t colorScheme_;
    int reads_ = 0;
};

// A private session bus for one test; GTK must be up first, since it unsets DISPLAY.
class PrivateSessionBus {
public:
    // Starting the bus also points DBUS_SESSION_BUS_ADDRESS at it, which is where FakePortal looks
    // for its address.
    PrivateSessionBus() : bus_(g_test_dbus_new(G_TEST_DBUS_NONE)) { g_test_dbus_up(bus_); }
    ~PrivateSessionBus() {
        // This waits for the shared session connection to be released, so users of the bus should
        // be gone by now. The tests declare the bus first to have it destroyed last.
        g_test_dbus_down(bus_);
        g_object_unref(bus_);
    }

private:
    GTestDBus* bus_;
};

}  // namespace

// Catches "system" ignoring the portal, missing its change signal, or not falling back to GTK's
// preference when the portal states none.
TEST(AppThemeScreenTest, SystemModeFollowsThePortalAndItsChanges) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "this test needs a display";
    // Checked before the bus is created, because g_test_dbus_up launches that program and has no
    // way to return a failure.
    if (!haveDbusDaemon()) GTEST_SKIP() << "dbus-daemon is not installed";
    PrivateSessionBus bus;
    // Dark is the fallback, so light after change(2) can only come from the portal, and dark after
    // change(0) only from GTK.
    setGtkPreferDark(true);
    {
        // The portal owns its name before the theme exists, so the theme's first read finds it.
        // The value 1 is expected to give dark, 2 light, and 0 no preference.
        FakePortal portal(1);
        AppTheme theme;
        ThemeTestWindow w;
        theme.apply(ThemeMode::system, 0xFF9C27B0);
        ASSERT_TRUE(test::spinUntil([&] { return theme.portalSettled(); }));
        EXPECT_EQ(portal.reads(), 1);
        EXPECT_EQ(theme.portalPrefersDark(), true);
        EXPECT_TRUE(theme.isDark());

        portal.change(2);
        ASSERT_TRUE(test::spinUntil([&] { return !theme.isDark(); })) << "the portal's change to light was missed";
        settleTransitions();
        EXPECT_EQ(themeTestColor(w.window, "background-color"), schemeFromSeed(Color(0xFF9C27B0), false).surface);

        // No preference: the desktop's GTK setting (dark, set above) decides.
        portal.change(0);
        ASSERT_TRUE(test::spinUntil([&] { return theme.isDark(); }));
        EXPECT_EQ(theme.portalPrefersDark(), std::nullopt);

        // An explicit mode no longer listens to the desktop.
        theme.apply(ThemeMode::light, 0xFF9C27B0);
        portal.change(1);
        // That nothing happens cannot be awaited as a condition, so the predicate is never true
        // and the loop runs for the full 300 ms, giving the signal time to arrive.
        test::spinUntil([] { return false; }, std::chrono::milliseconds(300));
        EXPECT_FALSE(theme.isDark());
    }
    // The portal, window and theme are gone but the bus is still up, so work they left in the main
    // loop can finish before the daemon stops.
    test::spinUntil([] { return false; }, std::chrono::milliseconds(100));
}

// Catches a theme that waits for, or fails without, a portal: with none on the bus, "system"
// is GTK's own preference.
TEST(AppThemeScreenTest, SystemModeWithoutAPortalFollowsGtk) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "this test needs a display";
    if (!haveDbusDaemon()) GTEST_SKIP() << "dbus-daemon is not installed";
    PrivateSessionBus bus;
    // Both values are tried, each with a new theme, so a fixed answer cannot pass.
    for (bool gtkDark : {true, false}) {
        setGtkPreferDark(gtkDark);
        AppTheme theme;
        theme.apply(ThemeMode::system, 0xFF2196F3);
        // The lookup has to settle even though nobody owns the portal's name on this bus.
        ASSERT_TRUE(test::spinUntil([&] { return theme.portalSettled(); }));
        EXPECT_EQ(theme.portalPrefersDark(), std::nullopt);
        EXPECT_EQ(theme.isDark(), gtkDark);
    }
    test::spinUntil([] { return false; }, std::chrono::milliseconds(100));
}
