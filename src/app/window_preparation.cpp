/*
 * Each window waits until the window manager reports it ready, then leaves odd states and is
 * sized, centred and titled. The main window's geometry restore is spawned last, so it overrides
 * the default size; the quick-add path shows and focuses its window directly.
 */
#include "app/window_preparation.hpp"

#include "platform/async.hpp"

namespace ksv {

namespace {

Task<void> untilReadyToShow(WindowManager& window) {
    Completer<void> ready;
    window.waitUntilReadyToShow([ready]() mutable { ready.complete(); });
    co_await ready.future();
}

// Independent checks, not an else-chain, since a window leaving full screen may still be
// maximised.
void leaveOddWindowState(WindowManager& window) {
    if (window.isFullScreen()) window.setFullScreen(false);
    if (window.isMaximized()) window.unmaximize();
    if (window.isMinimized()) window.restore();
}

// Takes both pointers by value: the spawned coroutine outlives prepareWindow, and its frame must
// keep them alive.
Task<void> restoreAndFocus(std::shared_ptr<WindowManager> window, std::shared_ptr<WindowGeometryListener> geometry) {
    co_await geometry->restoreWindowGeometry();
    window->focus();
}

}  // namespace

Task<void> prepareWindow(std::shared_ptr<WindowManager> window, std::shared_ptr<WindowGeometryListener> geometry) {
    geometry->attach();
    co_await untilReadyToShow(*window);
    leaveOddWindowState(*window);
    window->setSize(initialWindowSize);
    window->center();
    window->setTitle(windowTitle);
    spawn(restoreAndFocus(window, geometry), "restoring the window geometry");
}

Task<void> prepareQuickAddWindow(std::shared_ptr<WindowManager> window, std::string title, Size size) {
    co_await untilReadyToShow(*window);
    leaveOddWindowState(*window);
    window->setSize(size);
    window->center();
    window->setTitle(title);
    window->show();
    window->focus();
}

}  // namespace ksv
