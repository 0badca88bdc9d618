// The time stamp a quick add made outside a main window leaves in the preference store, and the
// main window's check of it when it comes back to the foreground: the database's live queries
// only hear of this process's own writes, so another process's insert is announced to them.
// Also the home-widget bridge: what a home-screen widget is told when today's list changed.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/async.hpp"
#include "platform/task.hpp"

namespace ksv {

class PreferenceStore;

inline constexpr std::string_view kLastWidgetUpdateKey = "lastWidgetUpdateTs";

// Stores "lastWidgetUpdateTs" = now (the loop's clock) in epoch milliseconds, rounded down; the
// future completes once it is on disk.
Future<void> markWidgetUpdated(PreferenceStore& preferences);

// The platform's home-widget bridge: asks the widget to show today's list again. The Linux
// desktop has no home-screen widget, so the program installs none there; a platform with one
// (and tests) installs its bridge once.
using HomeWidgetBridge = std::function<Task<void>()>;
void installHomeWidgetBridge(HomeWidgetBridge bridge);
// Runs the installed bridge; does nothing without one (the desktop). A failing bridge is logged,
// never thrown: a widget that cannot be told must not fail the change that was made.
Task<void> refreshHomeWidget();

// What one main window has seen of the stamp (nothing at start).
class WidgetUpdateCheck {
public:
    // Re-reads the store; when its stamp is newer than the last one seen, remembers it and calls
    // `tasksInserted` (once per new stamp). True when it did.
    bool check(PreferenceStore& preferences, const std::function<void()>& tasksInserted);
    std::int64_t lastSeen() const { return lastSeen_; }

private:
    std::int64_t lastSeen_ = 0;
};

}  // namespace ksv
