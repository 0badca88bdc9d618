// The main window as the application drives it: readiness, size, position, state, title,
// focus, showing, closing and the window's events. Sizes and positions are logical pixels; a
// position is the window's outer top-left corner, as the desktop places it.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/embedder/plugin.hpp"
#include "platform/embedder/screen_retriever.hpp"

namespace ksv {

enum class WindowEvent {
    focus,
    blur,
    move,
    resize,
    maximize,
    unmaximize,
    minimize,
    restore,
    enterFullScreen,
    leaveFullScreen,
    close,
};

// "move", "resize", "maximize", "enter-full-screen", ...
std::string_view windowEventName(WindowEvent event);

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

// Where a window of `size` stands centred in the work area `area`, moved in so that it lies fully
// inside; a window larger than the area keeps its top-left corner in it.
Point centredInside(const Rect& area, Size size);

class WindowManager : public Plugin {
public:
    static constexpr const char* pluginName = "window_manager";
    using ListenerId = std::uint64_t;
    using Listener = std::function<void(WindowEvent)>;
    ~WindowManager() override;

    // Calls `ready` once the window can take size, position and title (soon, never inline).
    virtual void waitUntilReadyToShow(std::function<void()> ready) = 0;

    virtual bool isFullScreen() = 0;
    virtual void setFullScreen(bool on) = 0;
    virtual bool isMaximized() = 0;
    virtual void maximize() = 0;
    virtual void unmaximize() = 0;
    virtual bool isMinimized() = 0;
    // Brings a minimised window back.
    virtual void restore() = 0;

    virtual Size getSize() = 0;
    virtual void setSize(Size size) = 0;
    virtual Point getPosition() = 0;
    virtual void setPosition(Point position) = 0;
    virtual Rect getBounds() = 0;
    // Centres the window on the work area of the screen it is on (one not shown yet: the screen
    // that has the pointer), wholly inside it.
    virtual void center() = 0;

    virtual std::string getTitle() = 0;
    virtual void setTitle(const std::string& title) = 0;
    // Shows the window and makes it the active one. A show asked for before the view's first
    // frame is held until that frame, so the window never appears empty.
    virtual void show() = 0;
    // Gives the window the input focus; held like show().
    virtual void focus() = 0;
    virtual void destroy() = 0;

    // While on, closing the window only reports WindowEvent::close and leaves the window to the
    // listener, which destroys it when it is done. Off (the default), the window closes at once.
    virtual void setPreventClose(bool on) = 0;

    // Events arrive after the window has settled (its new size or state can be read), in the
    // order they happened.
    virtual ListenerId addListener(Listener listener) = 0;
    virtual void removeListener(ListenerId id) = 0;
};

}  // namespace ksv
