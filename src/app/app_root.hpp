// The roots the engine's view shows: the main window's root (app bar, the page of the router's
// top location, the message-bar host) and the quick-add window's root. Both follow the settings'
// language and theme; the main root re-renders its page in place when they change, so the
// navigation stack survives.
#pragma once

#include <functional>

#include "app/quick_add_window.hpp"

typedef struct _GtkWidget GtkWidget;

namespace ksv {

class AppDatabase;
class ProviderContainer;
class Router;
struct SettingsModel;

// A new floating widget. The container, router and database must outlive it. Once its first
// frame is drawn it starts the start-up jobs (StartupJobs::instance()), once per root.
GtkWidget* createAppRoot(ProviderContainer& container, Router& router, AppDatabase& database);

// The quick-add window's root over the settings read at start-up (it does not follow changes):
// the quick-add page, which opens the sheet once shown and then calls `close` to end the window.
GtkWidget* createQuickAddRoot(const SettingsModel& settings, QuickAddHooks hooks, std::function<void()> close);

// The settings' theme mode and colour handed to the program's one theme (app/theme/app_theme.hpp),
// which makes the colour scheme from the colour and restyles the screen when it changes.
void applyAppTheme(const SettingsModel& settings);

}  // namespace ksv
