// A window manager that records what the application asks of it and lets a test play the
// window's events, for the window start-up and geometry tests.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/embedder/screen_retriever.hpp"
#include "platform/embedder/window_manager.hpp"

namespace ksv::test {

// Keeps the window's state in plain fields. Its setters log the call and update the field, so a
// later getter reports the new value, but they send no events: a test that wants a listener to
// hear of a change calls emit itself.
class FakeWindowManager final : public WindowManager {
public:
    // The window as the desktop would report it.
    bool fullScreen = false;
    // A test may write these fields directly to prepare a situation, and nothing is then added to
    // `calls`.
    bool maximized = false;
    bool minimized = false;
    Size size{1280, 720};
    Point position{0, 0};
    std::string title = "kestrova";
    // Kept as state only; setPreventClose does not appear in `calls`.
    bool preventClose = false;
    bool destroyed = false;
    // Every call that changes the window, in order: "setSize 1150x750", "show", ...
    std::vector<std::string> calls;
    // Callbacks wait here until the test calls becomeReady, which lets it check what happens
    // before and after that moment.
    std::vector<std::function<void()>> readyWaiters;

    void waitUntilReadyToShow(std::function<void()> ready) override {
        calls.push_back("waitUntilReadyToShow");
        readyWaiters.push_back(std::move(ready));
    }
    void becomeReady() {
        // The list is emptied before the callbacks run, so one that waits again is queued for the
        // next becomeReady and does not change the vector being walked.
        auto waiters = std::move(readyWaiters);
        readyWaiters.clear();
        for (auto& w : waiters) w();
    }
    bool isFullScreen() override { return fullScreen; }
    void setFullScreen(bool on) override {
        calls.push_back(on ? "setFullScreen on" : "setFullScreen off");
        fullScreen = on;
    }
    bool isMaximized() override { return maximized; }
    void maximize() override {
        calls.push_back("maximize");
        maximized = true;
    }
    void unmaximize() override {
        calls.push_back("unmaximize");
        maximized = false;
    }
    bool isMinimized() override { return minimized; }
    void restore() override {
        calls.push_back("restore");
        minimized = false;
    }
    Size getSize() override { return size; }
    void setSize(Size s) override {
        // Sizes go through num, so 1150.0 by 750.0 is logged as "setSize 1150x750".
        calls.push_back("setSize " + num(s.width) + "x" + num(s.height));
        size = s;
    }
    Point getPosition() override { return position; }
    void setPosition(Point p) override {
        calls.push_back("setPosition " + num(p.x) + "," + num(p.y));
        position = p;
    }
    // Computed from the two fields, so it cannot disagree with getPosition and getSize.
    Rect getBounds() override { return Rect{position.x, position.y, size.width, size.height}; }
    // Only logged: `position` keeps its old value.
    void center() override { calls.push_back("center"); }
    std::string getTitle() override { return title; }
    void setTitle(const std::string& t) override {
        calls.push_back("setTitle " + t);
        title = t;
    }
    void show() override { calls.push_back("show"); }
    void focus() override { calls.push_back("focus"); }
    void destroy() override {
        calls.push_back("destroy");
        destroyed = true;
    }
    void setPreventClose(bool on) override { preventClose = on; }
    ListenerId addListener(Listener l) override {
        // Ids count up and are not reused after a removal, so a stale id cannot remove a newer
        // listener.
        listeners[next] = std::move(l);
        return next++;
    }
    void removeListener(ListenerId id) override { listeners.erase(id); }

    void emit(WindowEvent e) {
        // Walks a copy, so a listener may add or remove listeners while it is called. One removed
        // during the event still hears this event, but not the next.
        auto copy = listeners;
        for (auto& [id, l] : copy) l(e);
    }
    std::size_t listenerCount() const { return listeners.size(); }

    // std::to_string gives six decimals, so 1150 becomes "1150.000000". Cutting the zeros stops at
    // the point and leaves "1150.", and dropping the point leaves "1150"; 12.5 ends as "12.5" and
    // 0 as "0".
    static std::string num(double v) {
        std::string s = std::to_string(v);
        s.erase(s.find_last_not_of('0') + 1);
        if (!s.empty() && s.back() == '.') s.pop_back();
        return s;
    }

private:
    std::map<ListenerId, Listener> listeners;
    ListenerId next = 1;
};

// A desktop with one 1600 by 1000 display, unless a test replaces `list`.
class FakeScreens final : public ScreenRetriever {
public:
    std::vector<Display> list{Display{"main", Rect{0, 0, 1600, 1000}, Rect{0, 0, 1600, 1000}, 1, true}};
    std::vector<Display> displays() override { return list; }
    // Takes the first entry whatever its flags say, so `list` must not be empty and the primary
    // display belongs at the front.
    Display primaryDisplay() override { return list.front(); }
    Point cursorScreenPoint() override { return {}; }
};

}  // namespace ksv::test
