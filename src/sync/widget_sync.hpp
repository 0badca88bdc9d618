// One sync pass for a change made where no main window runs (the window of a `kestrova
// --quick-add` process): a repository of its own over the process's state, events off, bounded
// waits (5 s for the configuration and for the token store, 15 s for the pass). It never fails
// towards its caller; what went wrong is logged.
#pragma once
#include "platform/clock.hpp"
#include "platform/task.hpp"

namespace ksv {

class ProviderContainer;

inline constexpr Duration kWidgetSyncLoadLimit = std::chrono::seconds(5);
inline constexpr Duration kWidgetSyncPassLimit = std::chrono::seconds(15);

Task<void> syncAfterWidgetChange(ProviderContainer& container);

}  // namespace ksv
