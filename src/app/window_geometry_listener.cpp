/*
 * Keeps the window's size, position and maximized state in the preferences and puts them back at
 * start. attach() subscribes to the window's events, and restoreWindowGeometry() checks the stored
 * numbers, applies them and shows the window. Until that is done, events other than close are
 * ignored. Afterwards moves and resizes are written as they come, unless the window is maximized,
 * and close() stores the state once more before it destroys the window.
 */
#include "app/window_geometry_listener.hpp"

#include <cmath>
#include <cstdio>

#include "platform/logger.hpp"

namespace ksv {

namespace {
// X11 keeps window coordinates and sizes in 16 bits; nothing outside that is a real geometry.
constexpr double coordinateLimit = 32767;
// Positions further left or up than this are taken as a window that was pushed off the screens.
constexpr double farOffLimit = -1000;
// A restored window must show at least this much of its top edge, where the title bar is, on a
// screen, or the user could not grab it.
constexpr double grabWidth = 64;
constexpr double grabHeight = 16;
constexpr double titleStrip = 32;
}  // namespace

WindowGeometryListener::WindowGeometryListener(std::shared_ptr<WindowManager> window, PreferenceStore& preferences,
                                               std::shared_ptr<ScreenRetriever> screens)
    : window_(std::move(window)), preferences_(preferences), screens_(std::move(screens)) {}

WindowGeometryListener::~WindowGeometryListener() {
    // The listener captures this, so it must not stay registered beyond the object's life.
    if (subscription_) window_->removeListener(*subscription_);
}

void WindowGeometryListener::attach() {
    // A second call does nothing, so events are not handled twice.
    if (subscription_) return;
    window_->setPreventClose(true);
    subscription_ = window_->addListener([this](WindowEvent event) {
        spawn(handle(event), "window event \"" + std::string(windowEventName(event)) + "\"");
    });
}

// A missing key gives none silently; a value of the wrong kind or out of range gives none with a
// warning. Integers are accepted as well as doubles.
std::optional<double> WindowGeometryListener::readNumber(const char* key, double minimum, double maximum) const {
    auto value = preferences_.get(key);
    if (!value) return std::nullopt;
    double number;
    if (auto* d = std::get_if<double>(&*value)) number = *d;
    else if (auto* i = std::get_if<std::int64_t>(&*value)) number = static_cast<double>(*i);
    else {
        Logger::instance().warning(std::string("Stored ") + key + " is not a number; it is not applied");
        return std::nullopt;
    }
    // The finite check is needed for NaN, which compares false with both bounds and would
    // otherwise pass.
    if (!std::isfinite(number) || number < minimum || number > maximum) {
        char shown[32];
        std::snprintf(shown, sizeof shown, "%g", number);
        Logger::instance().warning(std::string("Stored ") + key + " = " + shown + " is out of range; it is not applied");
        return std::nullopt;
    }
    return number;
}

bool WindowGeometryListener::isOnSomeScreen(Point position, Size size) const {
    std::vector<Display> displays;
    if (screens_) {
        try {
            // If this throws, the list stays empty and the coarse rule below decides.
            displays = screens_->displays();
        } catch (const std::exception& e) {
            Logger::instance().warning("Cannot read the screens", e.what());
        }
    }
    // Without screens to compare with, the coarse rule is all there is.
    if (displays.empty()) return position.x >= farOffLimit && position.y >= farOffLimit;
    Rect top{position.x, position.y, size.width, std::min(size.height, titleStrip)};
    for (const auto& display : displays) {
        Rect seen = top.intersection(display.bounds);
        // On a screen spanning 0 to 1920, an 800 wide window at x 1900 shows only 20 of the 64
        // needed and fails; at 1850 it shows 70 and passes if enough of its height is seen too.
        // The minimums let windows smaller than the limits qualify when they are fully visible.
        if (seen.width >= std::min(grabWidth, size.width) && seen.height >= std::min(grabHeight, top.height)) return true;
    }
    return false;
}

Task<void> WindowGeometryListener::restoreWindowGeometry() {
    auto width = readNumber(widthKey, 1, coordinateLimit);
    auto height = readNumber(heightKey, 1, coordinateLimit);
    auto x = readNumber(xKey, -coordinateLimit, coordinateLimit);
    auto y = readNumber(yKey, -coordinateLimit, coordinateLimit);
    bool maximized = false;
    try {
        maximized = preferences_.getBool(maximizedKey).value_or(false);
    } catch (const PreferenceKindError& e) {
        Logger::instance().warning("Stored window_maximized is not a flag; it is not applied", e.what());
    }

    // Width and height count only as a pair, as do x and y, so half a stored geometry is not mixed
    // with the window's current one.
    if (width && height) window_->setSize(Size{*width, *height});
    if (x && y) {
        Point position{*x, *y};
        Size size = (width && height) ? Size{*width, *height} : window_->getSize();
        if (isOnSomeScreen(position, size)) window_->setPosition(position);
        else Logger::instance().info("The stored window position lies off the screens; the window stays centred");
    }
    // Size and position are applied even to a maximized window, since the stored ones are from
    // when it was last not maximized.
    if (maximized) window_->maximize();
    if (window_->isMinimized()) window_->restore();
    window_->show();
    // Set last: handle() drops moves and resizes reported before this, so they cannot replace the
    // stored values.
    restored_ = true;
    co_return;
}

Task<void> WindowGeometryListener::handle(WindowEvent event) {
    // Checked ahead of restored_, so the window can be closed even if the restore has not
    // finished.
    if (event == WindowEvent::close) {
        co_await close();
        co_return;
    }
    if (!restored_) co_return;
    switch (event) {
        case WindowEvent::move: co_await storeMove(); break;
        case WindowEvent::resize: co_await storeResize(); break;
        case WindowEvent::maximize: co_await preferences_.setBool(maximizedKey, true); break;
        case WindowEvent::unmaximize: co_await preferences_.setBool(maximizedKey, false); break;
        default: break;
    }
}

Task<void> WindowGeometryListener::storeMove() {
    // The bounds of a maximized window would overwrite the normal geometry that the next start
    // needs.
    if (window_->isMaximized()) co_return;
    // Read once before the first await, so that x and y belong to the same moment.
    Rect bounds = window_->getBounds();
    co_await preferences_.setDouble(xKey, bounds.x);
    co_await preferences_.setDouble(yKey, bounds.y);
}

Task<void> WindowGeometryListener::storeResize() {
    if (window_->isMaximized()) co_return;
    Size size = window_->getSize();
    co_await preferences_.setDouble(widthKey, size.width);
    co_await preferences_.setDouble(heightKey, size.height);
}

Task<void> WindowGeometryListener::storeOnClose() {
    // All window values are read before the first write is awaited. When maximized, only the flag
    // is written and the earlier size and position stay stored.
    bool maximized = window_->isMaximized();
    if (!maximized) {
        Size size = window_->getSize();
        Point position = window_->getPosition();
        co_await preferences_.setDouble(widthKey, size.width);
        co_await preferences_.setDouble(heightKey, size.height);
        co_await preferences_.setDouble(xKey, position.x);
        co_await preferences_.setDouble(yKey, position.y);
    }
    co_await preferences_.setBool(maximizedKey, maximized);
}

// The window closes whatever happens to the geometry: a failed write is logged, never a reason to
// keep a window open that the user asked to close.
Task<void> WindowGeometryListener::close() {
    // Before a restore the window still has its startup geometry, which must not replace the
    // stored one.
    if (restored_) {
        try {
            co_await storeOnClose();
        } catch (const std::exception& e) {
            Logger::instance().error("Storing the window geometry on close failed", e.what());
        }
    }
    // Runs after the awaited writes have ended or failed.
    window_->destroy();
}

}  // namespace ksv
