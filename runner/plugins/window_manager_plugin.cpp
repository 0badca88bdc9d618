/*
 * Controls the GTK window around a view and tells listeners about its changes. Commands go to the
 * window directly, except show() and focus(), which are handed to the view to run after its first
 * frame. Signal handlers queue events or ask for a geometry check, and one idle run of flush()
 * delivers what has gathered. The window and the view widget are held weakly, so calls made after
 * the window is destroyed do nothing or return empty values. The alive_ flag stops deferred calls
 * from reaching a manager that is gone.
 */
#include "window_manager_plugin.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <map>
#include <vector>

#include <gtk/gtk.h>

#include "platform/embedder/view.hpp"
#include "platform/errors.hpp"

namespace ksv {

namespace {

// NaN and the infinities become 0, since lround() has no usable result for them. Other values are
// limited before rounding so that they fit an int: 40000 becomes 32767, and 99.5 becomes 100.
int toPixels(double v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<int>(std::lround(std::clamp(v, -32767.0, 32767.0)));
}

class GtkWindowManager final : public WindowManager, public std::enable_shared_from_this<GtkWindowManager> {
public:
    explicit GtkWindowManager(View& view) : viewWidget_(view.widget()) {
        GtkWidget* top = gtk_widget_get_toplevel(view.widget());
        // Thrown before any weak pointer or signal is set up, so there is nothing to undo. The
        // view must be in its window before the manager is built.
        if (!GTK_IS_WINDOW(top)) throw StateError("The view is not inside a window");
        window_ = GTK_WINDOW(top);
        // GObject sets these members to null when the window or the view widget goes; the null
        // tests throughout the class rely on it.
        g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
        g_object_add_weak_pointer(G_OBJECT(viewWidget_), reinterpret_cast<gpointer*>(&viewWidget_));
        connect("configure-event", G_CALLBACK(onConfigure));
        connect("window-state-event", G_CALLBACK(onWindowState));
        connect("focus-in-event", G_CALLBACK(onFocusIn));
        connect("focus-out-event", G_CALLBACK(onFocusOut));
        connect("delete-event", G_CALLBACK(onDelete));
        connect("map-event", G_CALLBACK(onMap));
        connect("notify::title", G_CALLBACK(onTitle));
    }

    ~GtkWindowManager() override {
        *alive_ = false;
        // The handlers carry a raw pointer to this object, so a window that outlives it must lose
        // them. If the window went first, its handlers went with it and the ids no longer mean
        // anything.
        if (window_) {
            for (gulong id : handlers_) g_signal_handler_disconnect(window_, id);
            g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
        }
        if (viewWidget_) g_object_remove_weak_pointer(G_OBJECT(viewWidget_), reinterpret_cast<gpointer*>(&viewWidget_));
    }

    void waitUntilReadyToShow(std::function<void()> ready) override {
        if (!window_) return;
        // A realized window does not emit "realize" for a new waiter, so the callback is put on an
        // idle directly. Otherwise it waits for onRealize(). In neither case does it run inside
        // this call.
        if (gtk_widget_get_realized(GTK_WIDGET(window_))) {
            later([ready = std::move(ready)] { ready(); });
            return;
        }
        readyWaiters_.push_back(std::move(ready));
        // One handler serves all waiters; its id also goes into handlers_ so that the destructor
        // disconnects it.
        if (!realizeHandler_) {
            realizeHandler_ = g_signal_connect(window_, "realize", G_CALLBACK(onRealize), this);
            handlers_.push_back(realizeHandler_);
        }
    }

    bool isFullScreen() override { return hasState(GDK_WINDOW_STATE_FULLSCREEN); }
    void setFullScreen(bool on) override {
        if (!window_) return;
        if (on) gtk_window_fullscreen(window_);
        else gtk_window_unfullscreen(window_);
    }
    bool isMaximized() override { return window_ && gtk_window_is_maximized(window_); }
    void maximize() override {
        if (window_) gtk_window_maximize(window_);
    }
    void unmaximize() override {
        if (window_) gtk_window_unmaximize(window_);
    }
    bool isMinimized() override { return hasState(GDK_WINDOW_STATE_ICONIFIED); }
    void restore() override {
        if (window_) gtk_window_deiconify(window_);
    }

    Size getSize() override {
        if (!window_) return {};
        int w = 0, h = 0;
        gtk_window_get_size(window_, &w, &h);
        return Size{double(w), double(h)};
    }
    void setSize(Size size) override {
        // GTK requires a width and height of at least 1, so zero, negative and non-finite sizes
        // become 1.
        if (window_) gtk_window_resize(window_, std::max(1, toPixels(size.width)), std::max(1, toPixels(size.height)));
    }
    Point getPosition() override {
        if (!window_) return {};
        int x = 0, y = 0;
        gtk_window_get_position(window_, &x, &y);
        return Point{double(x), double(y)};
    }
    void setPosition(Point position) override {
        if (window_) gtk_window_move(window_, toPixels(position.x), toPixels(position.y));
    }
    Rect getBounds() override {
        Point p = getPosition();
        Size s = getSize();
        return Rect{p.x, p.y, s.width, s.height};
    }
    // Falls through a series of choices: the monitor a visible window is on, the pointer's, the
    // primary one, then the first. With no monitors the window stays where it is.
    void center() override {
        if (!window_) return;
        GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
        GdkMonitor* monitor = nullptr;
        if (GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window_)); gdkWindow && gtk_widget_get_visible(GTK_WIDGET(window_)))
            monitor = gdk_display_get_monitor_at_window(display, gdkWindow);
        // A window not shown yet comes up where the user is looking: on the pointer's screen.
        if (GdkSeat* seat = gdk_display_get_default_seat(display); !monitor && seat) {
            if (GdkDevice* pointer = gdk_seat_get_pointer(seat)) {
                int px = 0, py = 0;
                gdk_device_get_position(pointer, nullptr, &px, &py);
                monitor = gdk_display_get_monitor_at_point(display, px, py);
            }
        }
        if (!monitor) monitor = gdk_display_get_primary_monitor(display);
        if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
        if (!monitor) return;
        GdkRectangle area;
        // The work area keeps the window clear of panels. Its x and y are desktop coordinates, so
        // centring also works on a monitor that does not begin at 0, 0.
        gdk_monitor_get_workarea(monitor, &area);
        setPosition(centredInside(Rect{double(area.x), double(area.y), double(area.width), double(area.height)}, getSize()));
    }

    std::string getTitle() override {
        const char* title = window_ ? gtk_window_get_title(window_) : nullptr;
        return title ? title : "";
    }
    void setTitle(const std::string& title) override {
        if (!window_) return;
        gtk_window_set_title(window_, title.c_str());
        // A custom title bar shows its own title, not the window's.
        if (GtkWidget* bar = gtk_window_get_titlebar(window_); bar && GTK_IS_HEADER_BAR(bar))
            gtk_header_bar_set_title(GTK_HEADER_BAR(bar), title.c_str());
    }
    void show() override {
        afterFirstFrame([](GtkWindow* w) {
            gtk_widget_show(GTK_WIDGET(w));
            gtk_window_present(w);
        });
    }
    void focus() override {
        afterFirstFrame([](GtkWindow* w) { gtk_window_present(w); });
    }
    void destroy() override {
        // Destroying the widget emits no delete-event, so preventClose_ does not hold it back. A
        // listener can use this to finish a close that was held.
        if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
    }

    void setPreventClose(bool on) override { preventClose_ = on; }

    ListenerId addListener(Listener listener) override {
        // Ids count up from 1 and are not reused, so a late removal with an old id cannot hit a
        // newer listener. They also make the map's order the order of registration.
        ListenerId id = nextListener_++;
        listeners_.emplace(id, std::move(listener));
        return id;
    }
    void removeListener(ListenerId id) override { listeners_.erase(id); }

private:
    void connect(const char* signal, GCallback callback) {
        handlers_.push_back(g_signal_connect(window_, signal, callback, this));
    }

    bool hasState(GdkWindowState state) const {
        if (!window_) return false;
        // The GdkWindow exists only once the widget is realized; until then each state reads as
        // off.
        GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window_));
        return gdkWindow && (gdk_window_get_state(gdkWindow) & state);
    }

    // Runs `fn` on an idle of its own unless the plugin is gone by then.
    void later(std::function<void()> fn) {
        // The flag is reached through the call's own weak pointer and not through the manager,
        // which may be gone when the idle runs. The function runs only if the flag still exists
        // and is true.
        struct Call {
            std::weak_ptr<bool> alive;
            std::function<void()> fn;
        };
        g_idle_add_full(
            G_PRIORITY_DEFAULT_IDLE,
            [](gpointer data) -> gboolean {
                auto* call = static_cast<Call*>(data);
                if (auto a = call->alive.lock(); a && *a) call->fn();
                return G_SOURCE_REMOVE;
            },
            new Call{alive_, std::move(fn)}, [](gpointer data) { delete static_cast<Call*>(data); });
    }

    // Drops the request if there is no window or view. The window is tested again when the frame
    // arrives, as it may have been destroyed in between. Since `action` is a plain function
    // pointer, it can capture nothing and gets the window as its argument.
    void afterFirstFrame(void (*action)(GtkWindow*)) {
        if (!viewWidget_ || !window_) return;
        std::weak_ptr<bool> alive = alive_;
        View* view = View::fromWidget(viewWidget_);
        if (!view) return;
        view->afterFirstFrame([this, alive, action] {
            if (auto a = alive.lock(); a && *a && window_) action(window_);
        });
    }

    // Events are handed on from an idle, once GTK has taken in the change that caused them (a
    // configure's new size, a state change), and in the order they happened.
    void queue(WindowEvent event) {
        pending_.push_back(event);
        // One idle serves a whole burst: three events in a row schedule a single flush().
        if (flushScheduled_) return;
        flushScheduled_ = true;
        later([this] { flush(); });
    }

    void queueGeometryCheck() {
        // Notes only that the bounds may have changed. However many configure events arrive before
        // the flush, they give at most one move and one resize.
        geometryCheck_ = true;
        if (flushScheduled_) return;
        flushScheduled_ = true;
        later([this] { flush(); });
    }

    void flush() {
        // Cleared before any listener runs, so an event queued by a listener schedules a flush of
        // its own instead of being left waiting.
        flushScheduled_ = false;
        std::vector<WindowEvent> events;
        // For an unmapped window the request stays set, and onMap() schedules a flush that can
        // carry it out.
        if (geometryCheck_ && window_ && gtk_widget_get_mapped(GTK_WIDGET(window_))) {
            geometryCheck_ = false;
            Rect bounds = getBounds();
            // The first check has nothing to compare with and reports both move and resize.
            // Afterwards, going from (10, 10) to (30, 10) at the same size reports only move.
            if (!lastBounds_ || lastBounds_->x != bounds.x || lastBounds_->y != bounds.y) events.push_back(WindowEvent::move);
            if (!lastBounds_ || lastBounds_->width != bounds.width || lastBounds_->height != bounds.height)
                events.push_back(WindowEvent::resize);
            lastBounds_ = bounds;
        }
        // Move and resize go ahead of the pending events, which keep their own order. pending_ is
        // emptied before delivery, so events queued by listeners wait for the next flush.
        events.insert(events.end(), pending_.begin(), pending_.end());
        pending_.clear();
        for (WindowEvent event : events) {
            // Copied afresh for each event: a listener removed during one event may still get that
            // event, but not the next one.
            auto listeners = listeners_;  // a listener may remove itself
            for (auto& [id, listener] : listeners) listener(event);
        }
    }

    static gboolean onConfigure(GtkWidget*, GdkEvent*, gpointer self) {
        static_cast<GtkWindowManager*>(self)->queueGeometryCheck();
        // FALSE lets GTK's own handling continue. The other event handlers do the same, except
        // onDelete(), which may return TRUE to hold a close.
        return FALSE;
    }
    static gboolean onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
        auto* self = static_cast<GtkWindowManager*>(data);
        // The mask holds the bits that changed and the new state those now set, so a bit in the
        // mask alone means the state ended. One signal can carry several changes, hence the
        // separate tests.
        auto changed = event->changed_mask;
        auto now = event->new_window_state;
        if (changed & GDK_WINDOW_STATE_MAXIMIZED)
            self->queue(now & GDK_WINDOW_STATE_MAXIMIZED ? WindowEvent::maximize : WindowEvent::unmaximize);
        if (changed & GDK_WINDOW_STATE_ICONIFIED)
            self->queue(now & GDK_WINDOW_STATE_ICONIFIED ? WindowEvent::minimize : WindowEvent::restore);
        if (changed & GDK_WINDOW_STATE_FULLSCREEN)
            self->queue(now & GDK_WINDOW_STATE_FULLSCREEN ? WindowEvent::enterFullScreen : WindowEvent::leaveFullScreen);
        return FALSE;
    }
    static gboolean onFocusIn(GtkWidget*, GdkEvent*, gpointer self) {
        static_cast<GtkWindowManager*>(self)->queue(WindowEvent::focus);
        return FALSE;
    }
    static gboolean onFocusOut(GtkWidget*, GdkEvent*, gpointer self) {
        static_cast<GtkWindowManager*>(self)->queue(WindowEvent::blur);
        return FALSE;
    }
    static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer data) {
        auto* self = static_cast<GtkWindowManager*>(data);
        // Queued whether or not the close is held. If it is not held, the window closes first, and
        // listeners hear of it only if the manager still exists when the idle runs.
        self->queue(WindowEvent::close);
        // Only a listener can finish a held close, so without one the window closes as usual.
        return self->preventClose_ && !self->listeners_.empty() ? TRUE : FALSE;
    }
    static gboolean onMap(GtkWidget*, GdkEvent*, gpointer data) {
        auto* self = static_cast<GtkWindowManager*>(data);
        View* view = self->viewWidget_ ? View::fromWidget(self->viewWidget_) : nullptr;
        g_debug("Window shown after the first frame: %s; %s", view && view->hasFirstFrame() ? "yes" : "no",
                self->describeTitleBar().c_str());
        self->queueGeometryCheck();
        return FALSE;
    }
    static void onTitle(GObject*, GParamSpec*, gpointer data) {
        auto* self = static_cast<GtkWindowManager*>(data);
        g_debug("Window title set; %s", self->describeTitleBar().c_str());
    }
    static void onRealize(GtkWidget*, gpointer data) {
        auto* self = static_cast<GtkWindowManager*>(data);
        // Taken out of the member as a whole and passed to later(), so each waiter runs after GTK
        // has finished realizing the window.
        auto waiters = std::move(self->readyWaiters_);
        // A moved-from vector has no guaranteed content, so it is emptied explicitly.
        self->readyWaiters_.clear();
        for (auto& ready : waiters) self->later(std::move(ready));
    }

    // What the user sees at the top of the window, for the log.
    std::string describeTitleBar() const {
        if (!window_) return "no window";
        std::string title = gtk_window_get_title(window_) ? gtk_window_get_title(window_) : "";
        GtkWidget* bar = gtk_window_get_titlebar(window_);
        if (bar && GTK_IS_HEADER_BAR(bar)) {
            // Read separately because a header bar's title can differ from the window's; the log
            // then shows both.
            const char* shown = gtk_header_bar_get_title(GTK_HEADER_BAR(bar));
            return "title \"" + title + "\" in a header bar showing \"" + (shown ? shown : "") + "\" " +
                   (gtk_header_bar_get_show_close_button(GTK_HEADER_BAR(bar)) ? "with" : "without") + " a close button";
        }
        return "title \"" + title + "\" in the desktop's plain title bar";
    }

    GtkWidget* viewWidget_;
    GtkWindow* window_ = nullptr;
    // Ids of the handlers connected to window_, usable only while window_ is not null.
    std::vector<gulong> handlers_;
    // 0 means not connected yet; GObject does not give out 0 as a handler id.
    gulong realizeHandler_ = 0;
    std::vector<std::function<void()>> readyWaiters_;
    std::map<ListenerId, Listener> listeners_;
    ListenerId nextListener_ = 1;
    std::vector<WindowEvent> pending_;
    bool geometryCheck_ = false;
    bool flushScheduled_ = false;
    // The bounds found by the last geometry check that ran; empty before the first.
    std::optional<Rect> lastBounds_;
    bool preventClose_ = false;
    // Deferred calls keep only weak pointers to this flag, so it does not outlive the manager on
    // their account.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::shared_ptr<WindowManager> createGtkWindowManager(View& view) { return std::make_shared<GtkWindowManager>(view); }

void registerWindowManagerPlugin(PluginRegistrar& registrar) {
    // Tested here because the manager takes a reference and uses the view at once in its
    // constructor.
    if (!registrar.view()) throw StateError("The window manager needs a view");
    registrar.publish(createGtkWindowManager(*registrar.view()));
}

}  // namespace ksv
