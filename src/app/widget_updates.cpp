/*
 * Writes and compares the time stamp that announces inserts made elsewhere, and runs the installed
 * home-widget bridge. markWidgetUpdated leaves the stamp in the preference store, and
 * WidgetUpdateCheck compares it with the last one it saw.
 */
#include "app/widget_updates.hpp"

#include "platform/event_loop.hpp"
#include "platform/logger.hpp"
#include "platform/preference_store.hpp"

namespace ksv {

Future<void> markWidgetUpdated(PreferenceStore& preferences) {
    // For example -1001 gives -(2000 / 1000) = -2, where plain division would give -1.
    const auto micros = EventLoop::instance().now().time_since_epoch().count();
    // Rounded down also before 1970, where plain division would round up.
    const std::int64_t ms = micros >= 0 ? micros / 1000 : -((-micros + 999) / 1000);
    return preferences.setInt(kLastWidgetUpdateKey, ms);
}

namespace {
HomeWidgetBridge& installedHomeWidgetBridge() {
    static HomeWidgetBridge bridge;
    return bridge;
}
}  // namespace

void installHomeWidgetBridge(HomeWidgetBridge bridge) { installedHomeWidgetBridge() = std::move(bridge); }

Task<void> refreshHomeWidget() {
    // A copy, so the callable stays alive across the await even if another bridge is installed
    // meanwhile.
    const HomeWidgetBridge bridge = installedHomeWidgetBridge();
    if (!bridge) co_return;
    try {
        co_await bridge();
    } catch (...) {
        Logger::instance().warning("The home widget could not be refreshed", describeError(std::current_exception()));
    }
}

bool WidgetUpdateCheck::check(PreferenceStore& preferences, const std::function<void()>& tasksInserted) {
    preferences.reload();
    std::int64_t stamp = 0;
    try {
        stamp = preferences.getInt(kLastWidgetUpdateKey).value_or(0);
    } catch (const PreferenceKindError& e) {
        // A stamp of another kind cannot be compared; the lists stay as they are.
        Logger::instance().warning("The quick-add time stamp is not a number", e.what());
        return false;
    }
    // A missing stamp reads as 0 and is never new; with lastSeen_ still 0, any positive stamp is.
    // It is remembered before the callback, so a nested check does not report it twice.
    if (stamp <= lastSeen_) return false;
    lastSeen_ = stamp;
    if (tasksInserted) tasksInserted();
    return true;
}

}  // namespace ksv
