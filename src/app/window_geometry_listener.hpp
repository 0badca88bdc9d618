// The main window comes back with the size, position and maximised state it had when it was
// last moved, resized, maximised or closed.
//
// restoreWindowGeometry() applies what the preference store holds; from then on every move,
// resize, maximise, un-maximise and close is written back. Nothing is written before the restore
// has completed, so the start-up's own sizing and centring never replace the user's geometry.
// Size and position are never stored while the window is maximised, so un-maximising after a
// restart returns to the last normal geometry. Stored values that are not usable (not numbers,
// out of range, or a position that would put the window off every screen) are left alone in
// the store and not applied.
#pragma once

#include <memory>
#include <optional>

#include "platform/embedder/screen_retriever.hpp"
#include "platform/embedder/window_manager.hpp"
#include "platform/preference_store.hpp"
#include "platform/task.hpp"

namespace ksv {

class WindowGeometryListener {
public:
    static constexpr const char* widthKey = "window_width";
    static constexpr const char* heightKey = "window_height";
    static constexpr const char* xKey = "window_x";
    static constexpr const char* yKey = "window_y";
    static constexpr const char* maximizedKey = "window_maximized";

    // `screens` may be null; then only the coarse rule for far-off positions applies.
    WindowGeometryListener(std::shared_ptr<WindowManager> window, PreferenceStore& preferences,
                           std::shared_ptr<ScreenRetriever> screens);
    ~WindowGeometryListener();
    WindowGeometryListener(const WindowGeometryListener&) = delete;
    WindowGeometryListener& operator=(const WindowGeometryListener&) = delete;

    // Starts listening to the window's events and takes over its closing.
    void attach();
    Task<void> restoreWindowGeometry();
    bool hasRestored() const { return restored_; }

    // One window event, each step awaited before the next.
    Task<void> handle(WindowEvent event);

private:
    std::optional<double> readNumber(const char* key, double minimum, double maximum) const;
    bool isOnSomeScreen(Point position, Size size) const;
    Task<void> storeMove();
    Task<void> storeResize();
    Task<void> storeOnClose();
    Task<void> close();

    std::shared_ptr<WindowManager> window_;
    PreferenceStore& preferences_;
    std::shared_ptr<ScreenRetriever> screens_;
    std::optional<WindowManager::ListenerId> subscription_;
    bool restored_ = false;
};

}  // namespace ksv
