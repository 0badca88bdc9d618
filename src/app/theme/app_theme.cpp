/*
 * Keeps the GTK style sheet and the current colour scheme in step with the chosen mode, the seed
 * colour and the desktop's dark preference. Construction starts an asynchronous portal query; its
 * answer, later portal signals, theme-name changes and apply lead to Impl::update, which rebuilds
 * the scheme, reloads the sheet if its text changed and calls the listeners if the scheme changed.
 * Until the first apply, desktop answers are only recorded. GLib callbacks hold a raw Impl
 * pointer, so the destructor has to cancel or disconnect them.
 */
#include "app/theme/app_theme.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "app/theme/theme_css.hpp"
#include "platform/g_ref.hpp"
#include "model/settings_model.hpp"
#include "platform/logger.hpp"

namespace ksv {

namespace {

// The signal subscription and the Read call share these names, so both speak of the same setting.
constexpr const char* kPortalBusName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kPortalSettings = "org.freedesktop.portal.Settings";
constexpr const char* kAppearanceNamespace = "org.freedesktop.appearance";
constexpr const char* kColorSchemeKey = "color-scheme";

// The portal wraps the value in one or two variants, by version; look through all of them.
std::optional<std::uint32_t> appThemeUnwrapUint32(GVariant* value) {
    // Takes a reference of its own, so the loop can release each layer while the caller's value
    // stays valid. A uint32 of 1 inside two variants takes two turns and gives 1; a value of
    // another type gives none.
    GVariant* v = g_variant_ref(value);
    while (g_variant_is_of_type(v, G_VARIANT_TYPE_VARIANT)) {
        GVariant* inner = g_variant_get_variant(v);
        g_variant_unref(v);
        v = inner;
    }
    std::optional<std::uint32_t> out;
    if (g_variant_is_of_type(v, G_VARIANT_TYPE_UINT32)) out = g_variant_get_uint32(v);
    g_variant_unref(v);
    return out;
}

// Looks only at the ending, ignoring case: "Adwaita-dark" counts as dark, "Darkly" does not.
bool appThemeNameIsDark(const std::string& name) {
    std::string lower = name;
    // tolower is undefined for negative character values, so bytes outside ASCII must pass through
    // as unsigned char.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    const auto endsWith = [&](const std::string& suffix) {
        return lower.size() >= suffix.size() && lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    return endsWith("-dark") || endsWith(":dark") || endsWith("_dark");
}

}  // namespace

bool themeIsDark(ThemeMode mode, std::optional<bool> portalPrefersDark, bool gtkPrefersDark) {
    switch (mode) {
    case ThemeMode::light: return false;
    case ThemeMode::dark: return true;
    case ThemeMode::system: break;
    }
    // A portal answer wins even when it says light: false from the portal with a dark GTK theme
    // gives a light result.
    return portalPrefersDark ? *portalPrefersDark : gtkPrefersDark;
}

// Other numbers, 0 among them, state no preference and leave the choice to GTK.
std::optional<bool> portalColorSchemePrefersDark(std::uint32_t value) {
    if (value == 1) return true;
    if (value == 2) return false;
    return std::nullopt;
}

struct AppTheme::Impl {
    ThemeMode mode = ThemeMode::system;
    std::int64_t seed = SettingsModel::kDefaultThemeColor;
    // While false, mode and seed are only defaults, so answers from the desktop must not restyle
    // anything yet.
    bool applied = false;
    // Starts as the light scheme of the default seed, so a first update that arrives at the same
    // scheme calls no listener.
    theme::ColorScheme scheme = theme::schemeFromSeed(Color(static_cast<std::uint32_t>(SettingsModel::kDefaultThemeColor)), false);
    std::string loadedCss;

    std::optional<bool> portalDark;
    // Also true after a failed query, which tells "no preference" apart from "not answered yet";
    // portalDark is empty in both cases.
    bool portalSettled = false;
    GRef<GCancellable> cancellable = GRef<GCancellable>::adopt(g_cancellable_new());
    GRef<GDBusConnection> bus;
    guint signalId = 0;

    // What the desktop asked of GTK before this program set its own dark preference.
    bool gtkDark = false;
    bool gtkRead = false;
    bool gtkPreferDarkAtStart = false;
    GtkCssProvider* provider = nullptr;
    // Remembered so that the provider is removed from the same screen it was added to.
    GdkScreen* providerScreen = nullptr;
    gulong themeNameHandler = 0;

    int nextListenerId = 1;
    std::vector<std::pair<int, Listener>> listeners;

    void startPortal() {
        g_bus_get(G_BUS_TYPE_SESSION, cancellable.get(), &Impl::onBus, this);
    }

    static void onBus(GObject*, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        GDBusConnection* connection = g_bus_get_finish(result, &error);
        if (!connection) {
            // A cancelled call may report back after the destructor has run, so on this path data
            // must not be touched.
            const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
            g_error_free(error);
            if (cancelled) return;
            auto* self = static_cast<Impl*>(data);
            self->settlePortal(std::nullopt);
            return;
        }
        auto* self = static_cast<Impl*>(data);
        // The finish call hands over a reference, which is adopted here without adding another.
        self->bus = GRef<GDBusConnection>::adopt(connection);
        // Subscribed before the Read below is sent, so a change made between the two is not
        // missed.
        self->signalId = g_dbus_connection_signal_subscribe(
            connection, kPortalBusName, kPortalSettings, "SettingChanged", kPortalPath, kAppearanceNamespace,
            G_DBUS_SIGNAL_FLAGS_NONE, &Impl::onSettingChanged, self, nullptr);
        // Without auto-start an absent portal produces an error instead of being launched. The
        // limit is 3000 milliseconds, after which GTK's preference decides.
        g_dbus_connection_call(connection, kPortalBusName, kPortalPath, kPortalSettings, "Read",
                               g_variant_new("(ss)", kAppearanceNamespace, kColorSchemeKey), G_VARIANT_TYPE("(v)"),
                               G_DBUS_CALL_FLAGS_NO_AUTO_START, 3000, self->cancellable.get(), &Impl::onRead, self);
    }

    static void onRead(GObject* source, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (!reply) {
            // As in onBus, cancellation means the Impl may be gone; only a real failure may settle
            // the portal.
            const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
            if (!cancelled) Logger::instance().debug(std::string("No colour preference from the desktop portal: ") + error->message);
            g_error_free(error);
            if (!cancelled) static_cast<Impl*>(data)->settlePortal(std::nullopt);
            return;
        }
        GVariant* value = g_variant_get_child_value(reply, 0);
        const std::optional<std::uint32_t> raw = appThemeUnwrapUint32(value);
        g_variant_unref(value);
        g_variant_unref(reply);
        static_cast<Impl*>(data)->settlePortal(raw ? portalColorSchemePrefersDark(*raw) : std::nullopt);
    }

    static void onSettingChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                 GVariant* parameters, gpointer data) {
        // g_variant_get needs a matching type, so a signal of another shape is dropped first.
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
        const gchar* ns = nullptr;
        const gchar* key = nullptr;
        GVariant* value = nullptr;
        // The two strings are borrowed from parameters, but value is a new reference and is
        // released below whether or not the key is ours.
        g_variant_get(parameters, "(&s&sv)", &ns, &key, &value);
        const bool ours = g_strcmp0(ns, kAppearanceNamespace) == 0 && g_strcmp0(key, kColorSchemeKey) == 0;
        const std::optional<std::uint32_t> raw = ours ? appThemeUnwrapUint32(value) : std::nullopt;
        g_variant_unref(value);
        if (ours) static_cast<Impl*>(data)->settlePortal(raw ? portalColorSchemePrefersDark(*raw) : std::nullopt);
    }

    // Runs for the first answer, for a failure and for each later change of the setting.
    void settlePortal(std::optional<bool> dark) {
        portalDark = dark;
        portalSettled = true;
        if (applied) update();
    }

    // Reads the desktop's GTK preference once, before this program writes its own.
    void readGtkPreference(GtkSettings* settings) {
        // A second reading could return the value update has written and take it for the desktop's
        // wish. With no settings yet the flag stays false, so a later update tries again.
        if (gtkRead || !settings) return;
        gtkRead = true;
        gboolean preferDark = FALSE;
        gchar* themeName = nullptr;
        g_object_get(settings, "gtk-application-prefer-dark-theme", &preferDark, "gtk-theme-name", &themeName, nullptr);
        gtkPreferDarkAtStart = preferDark;
        gtkDark = preferDark || (themeName && appThemeNameIsDark(themeName));
        g_free(themeName);
        themeNameHandler = g_signal_connect(settings, "notify::gtk-theme-name", G_CALLBACK(&Impl::onThemeName), this);
    }

    static void onThemeName(GObject* settings, GParamSpec*, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        gchar* themeName = nullptr;
        g_object_get(settings, "gtk-theme-name", &themeName, nullptr);
        // Only the name is read here, because the dark preference may by now hold what update
        // wrote.
        self->gtkDark = themeName && appThemeNameIsDark(themeName);
        g_free(themeName);
        if (self->applied) self->update();
    }

    // Without a screen the style sheet part is skipped, but the scheme is still computed and
    // listeners still hear of a change.
    void update() {
        GdkScreen* screen = gdk_screen_get_default();
        GtkSettings* settings = screen ? gtk_settings_get_for_screen(screen) : nullptr;
        // Has to precede the write of the dark preference below, or the desktop's own value would
        // be lost.
        readGtkPreference(settings);
        const bool dark = themeIsDark(mode, portalDark, gtkDark);
        theme::ColorScheme next = theme::schemeFromSeed(Color(static_cast<std::uint32_t>(seed)), dark);
        // Compared before scheme is overwritten; afterwards the difference could no longer be
        // seen.
        const bool changed = !(next == scheme);
        scheme = next;
        if (screen) {
            if (!provider) {
                provider = gtk_css_provider_new();
                providerScreen = screen;
                gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider),
                                                          GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
            }
            // The base theme's own dark variant covers whatever the sheet does not restyle.
            gboolean currentDark = FALSE;
            g_object_get(settings, "gtk-application-prefer-dark-theme", &currentDark, nullptr);
            if (static_cast<bool>(currentDark) != dark)
                g_object_set(settings, "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
            std::string css = theme::themeCss(scheme);
            // Loading a sheet restyles the widgets on the screen, so an identical text is not
            // loaded again.
            if (css != loadedCss) {
                GError* error = nullptr;
                if (!gtk_css_provider_load_from_data(provider, css.c_str(), static_cast<gssize>(css.size()), &error)) {
                    Logger::instance().error("The theme's style sheet did not load", error->message);
                    g_error_free(error);
                }
                // Recorded after a failed load as well, so the same bad sheet is not retried and
                // logged at every update.
                loadedCss = std::move(css);
            }
        }
        if (!changed) return;
        // A listener may add or remove listeners; walk a copy.
        const auto current = listeners;
        // Because of the copy, a listener removed during the walk is still called this time, and
        // one added waits for the next change.
        for (const auto& [id, listener] : current) listener(scheme);
    }

    ~Impl() {
        // Comes first, so that calls still pending end as cancelled and their callbacks leave this
        // object alone.
        g_cancellable_cancel(cancellable.get());
        if (signalId && bus) g_dbus_connection_signal_unsubscribe(bus.get(), signalId);
        // If the preference was never read, nothing in the GTK settings was changed and there is
        // nothing to restore.
        if (GdkScreen* screen = gtkRead ? gdk_screen_get_default() : nullptr) {
            GtkSettings* settings = gtk_settings_get_for_screen(screen);
            if (themeNameHandler) g_signal_handler_disconnect(settings, themeNameHandler);
            // Hand the desktop's own preference back.
            g_object_set(settings, "gtk-application-prefer-dark-theme", gtkPreferDarkAtStart ? TRUE : FALSE, nullptr);
        }
        if (provider) {
            if (providerScreen) gtk_style_context_remove_provider_for_screen(providerScreen, GTK_STYLE_PROVIDER(provider));
            g_object_unref(provider);
        }
    }
};

AppTheme::AppTheme() : impl_(std::make_unique<Impl>()) { impl_->startPortal(); }

AppTheme::~AppTheme() = default;

// Takes effect before it returns. Repeating the same values calls no listener unless the desktop's
// preference changes the scheme.
void AppTheme::apply(ThemeMode mode, std::int64_t seedArgb) {
    impl_->mode = mode;
    impl_->seed = seedArgb;
    impl_->applied = true;
    impl_->update();
}

// Refers to the live member, which the next update overwrites; copy it to keep a scheme.
const theme::ColorScheme& AppTheme::scheme() const { return impl_->scheme; }

std::optional<bool> AppTheme::portalPrefersDark() const { return impl_->portalDark; }

bool AppTheme::portalSettled() const { return impl_->portalSettled; }

// Ids count upwards and are not handed out again after a removal, so an old id cannot remove a
// newer listener.
int AppTheme::addListener(Listener listener) {
    const int id = impl_->nextListenerId++;
    impl_->listeners.emplace_back(id, std::move(listener));
    return id;
}

// An id that is not registered removes nothing.
void AppTheme::removeListener(int id) {
    auto& ls = impl_->listeners;
    ls.erase(std::remove_if(ls.begin(), ls.end(), [id](const auto& entry) { return entry.first == id; }), ls.end());
}

AppTheme& appTheme() {
    static AppTheme* theme = new AppTheme();  // lives as long as the process; never torn down mid-signal
    return *theme;
}

// The first use creates the theme and so starts the portal query; a system-mode scheme may
// therefore change once the answer arrives.
void applyAppTheme(ThemeMode mode, std::int64_t seedArgb) { appTheme().apply(mode, seedArgb); }

// Before any apply this is the light scheme of the default seed.
const theme::ColorScheme& currentColorScheme() { return appTheme().scheme(); }

}  // namespace ksv
