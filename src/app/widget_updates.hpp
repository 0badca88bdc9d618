// The time stamp a quick add made outside a main window leaves in the preference store, and the
// main window's check of it when it comes back to the foreground: the database's live queries
// only hear of this process's own writes, so another process's insert is announced to them.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/async.hpp"

namespace ksv {

class PreferenceStore;

inline constexpr std::string_view kLastWidgetUpdateKey = "lastWidgetUpdateTs";

// Stores "lastWidgetUpdateTs" = now (the loop's clock) in epoch milliseconds, rounded down; the
// future completes once it is on disk.
Future<void> markWidgetUpdated(PreferenceStore& preferences);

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
