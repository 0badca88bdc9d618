/*
 * Checks the drawer first, then the pop, then the time: after a hint at 0 ms, a back action at
 * 2000 ms exits and one at 2001 ms hints anew.
 */
#include "shell/back_action_controller.hpp"

#include "platform/event_loop.hpp"

namespace ksv {

BackOutcome BackActionController::onBack(bool drawerOpen, bool routerCanPop) {
    if (drawerOpen) return BackOutcome::closeDrawer;
    if (canPop_ && routerCanPop) return BackOutcome::popRoute;
    const WallTime now = EventLoop::instance().clock().now();
    if (lastBackAt_ && now - *lastBackAt_ <= kDoubleBackWindow) {
        lastBackAt_.reset();
        return BackOutcome::exitApp;
    }
    lastBackAt_ = now;
    return BackOutcome::showHint;
}

}  // namespace ksv
