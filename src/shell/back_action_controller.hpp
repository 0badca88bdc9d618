// What a back action does on a top-level page: pop the route where the page lets it, close the
// drawer when it is open, and otherwise guard the exit behind a second back action within two
// seconds, so that one stray Escape never closes the window. Display-free; time comes from the
// loop's clock, so tests move it with a FakeClock.
#pragma once

#include <optional>

#include "platform/clock.hpp"

namespace ksv {

// How long the hint stays, and how soon the second back action must follow it.
inline constexpr Duration kDoubleBackWindow = std::chrono::milliseconds(2000);

enum class BackOutcome {
    closeDrawer,  // the drawer was open: only closed
    popRoute,     // the page lets the router pop it
    showHint,     // the first back action: "Press back again to exit"
    exitApp,      // the second one within the window
};

class BackActionController {
public:
    // `canPop`: the page may be popped by a back action (where the router has a page below).
    explicit BackActionController(bool canPop = false) : canPop_(canPop) {}

    void setCanPop(bool canPop) { canPop_ = canPop; }
    bool canPop() const { return canPop_; }

    // Decides one back action. A page at the bottom of the stack has nothing to pop to, so its
    // back action is guarded like that of a page that may not be popped.
    BackOutcome onBack(bool drawerOpen, bool routerCanPop);

    // The moment of the last hint; none before the first and after an exit.
    std::optional<WallTime> lastBackAt() const { return lastBackAt_; }

private:
    bool canPop_;
    std::optional<WallTime> lastBackAt_;
};

}  // namespace ksv
