/*
 * Implements a GTK container widget that hosts the application's root widget, paired with a View
 * object holding its state. Realizing the widget schedules the application's start on an idle; the
 * entry point receives the View as its host and can pass a root to runApp. Once a root is both
 * realized and allocated, another idle emits "first-frame" and runs the callbacks held until then;
 * a start-up failure emits "engine-failed". Disposing the widget drops plugins, signal handlers
 * and held callbacks, and finalizing it deletes the View, after which idles still queued do
 * nothing.
 */
#include "platform/embedder/view.hpp"

#include <algorithm>
#include <exception>

namespace ksv {
struct ViewAccess;
}

namespace {

struct KsvView {
    GtkBin parent;
    ksv::View* view;
};

struct KsvViewClass {
    GtkBinClass parentClass;
};

enum { signalFirstFrame, signalEngineFailed, signalCount };
guint viewSignals[signalCount];

GType ksvViewGetType();
#define KSV_VIEW(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), ksvViewGetType(), KsvView))
#define KSV_IS_VIEW(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), ksvViewGetType()))

gpointer ksvViewParentClass = nullptr;

}  // namespace

namespace ksv {

// The GObject side reaches the View's private members through here.
struct ViewAccess {
    static void realized(View* v) { v->onRealized(); }
    static void disposed(View* v) { v->onDisposed(); }
    static void attach(KsvView* self, View* v) { self->view = v; }
};

}  // namespace ksv

namespace {

// The parent class realizes the widget first, so the View is told only once the widget really is
// realized.
void ksvViewRealize(GtkWidget* widget) {
    GTK_WIDGET_CLASS(ksvViewParentClass)->realize(widget);
    if (auto* v = KSV_VIEW(widget)->view) ksv::ViewAccess::realized(v);
}

// The widget has no window of its own, so its child shares the same coordinates and gets the
// allocation unchanged, offset included.
void ksvViewSizeAllocate(GtkWidget* widget, GtkAllocation* allocation) {
    gtk_widget_set_allocation(widget, allocation);
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
    if (child && gtk_widget_get_visible(child)) gtk_widget_size_allocate(child, allocation);
}

// An empty view or a hidden child asks for zero, so the view by itself never forces its window to
// a size.
void ksvViewPreferredWidth(GtkWidget* widget, gint* minimum, gint* natural) {
    *minimum = *natural = 0;
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
    if (child && gtk_widget_get_visible(child)) gtk_widget_get_preferred_width(child, minimum, natural);
}

void ksvViewPreferredHeight(GtkWidget* widget, gint* minimum, gint* natural) {
    *minimum = *natural = 0;
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
    if (child && gtk_widget_get_visible(child)) gtk_widget_get_preferred_height(child, minimum, natural);
}

// The background has to be painted before the parent's draw, which draws the child on top of it.
gboolean ksvViewDraw(GtkWidget* widget, cairo_t* cr) {
    if (auto* v = KSV_VIEW(widget)->view) {
        gdk_cairo_set_source_rgba(cr, &v->backgroundColor());
        cairo_paint(cr);
    }
    return GTK_WIDGET_CLASS(ksvViewParentClass)->draw(widget, cr);
}

// GObject may run dispose more than once; the View ignores repeats. It is told before the parent's
// dispose destroys the child, while the root's handlers can still be disconnected.
void ksvViewDispose(GObject* object) {
    if (auto* v = KSV_VIEW(object)->view) ksv::ViewAccess::disposed(v);
    G_OBJECT_CLASS(ksvViewParentClass)->dispose(object);
}

void ksvViewFinalize(GObject* object) {
    // The pointer is cleared before the View's destructor runs, so fromWidget can no longer return
    // a View that is being destroyed.
    delete std::exchange(KSV_VIEW(object)->view, nullptr);
    G_OBJECT_CLASS(ksvViewParentClass)->finalize(object);
}

void ksvViewClassInit(gpointer klass, gpointer) {
    ksvViewParentClass = g_type_class_peek_parent(klass);
    auto* objectClass = G_OBJECT_CLASS(klass);
    objectClass->dispose = ksvViewDispose;
    objectClass->finalize = ksvViewFinalize;
    auto* widgetClass = GTK_WIDGET_CLASS(klass);
    widgetClass->realize = ksvViewRealize;
    widgetClass->size_allocate = ksvViewSizeAllocate;
    widgetClass->get_preferred_width = ksvViewPreferredWidth;
    widgetClass->get_preferred_height = ksvViewPreferredHeight;
    widgetClass->draw = ksvViewDraw;
    viewSignals[signalFirstFrame] = g_signal_new("first-frame", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0,
                                                 nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
    viewSignals[signalEngineFailed] = g_signal_new("engine-failed", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0,
                                                   nullptr, nullptr, nullptr, G_TYPE_NONE, 1, G_TYPE_STRING);
}

void ksvViewInit(GTypeInstance* instance, gpointer) {
    gtk_widget_set_has_window(GTK_WIDGET(instance), FALSE);
    // Not focusable itself: a focusable container takes Tab for itself and never hands it on,
    // so the window's one focus chain runs through the hosted root's controls.
    gtk_widget_set_can_focus(GTK_WIDGET(instance), FALSE);
    // Stays null until View::create attaches the View, which is why the widget's handlers check
    // it.
    KSV_VIEW(instance)->view = nullptr;
}

GType ksvViewGetType() {
    static GType type = 0;
    // Registers the type once even if several threads arrive together; the others wait until
    // g_once_init_leave publishes it.
    if (g_once_init_enter(&type)) {
        GType t = g_type_register_static_simple(GTK_TYPE_BIN, g_intern_static_string("KsvView"), sizeof(KsvViewClass),
                                                ksvViewClassInit, sizeof(KsvView), ksvViewInit, GTypeFlags(0));
        g_once_init_leave(&type, t);
    }
    return type;
}

// Runs `fn` on the next idle unless the View is gone by then.
void onIdle(const std::shared_ptr<bool>& alive, std::function<void()> fn) {
    struct Call {
        std::weak_ptr<bool> alive;
        std::function<void()> fn;
    };
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer data) -> gboolean {
            auto* call = static_cast<Call*>(data);
            // Both checks run on the GTK main loop, right before the call. The weak pointer keeps
            // a queued call from extending the flag's life.
            if (auto a = call->alive.lock(); a && *a) call->fn();
            return G_SOURCE_REMOVE;
        },
        new Call{alive, std::move(fn)}, [](gpointer data) { delete static_cast<Call*>(data); });
}

}  // namespace

namespace ksv {

// The widget owns the View and deletes it on finalize, so callers keep the View alive by holding
// the widget, not by deleting the View.
View* View::create(std::shared_ptr<Project> project) {
    GtkWidget* widget = GTK_WIDGET(g_object_new(ksvViewGetType(), nullptr));
    auto* view = new View(widget, std::move(project));
    ViewAccess::attach(KSV_VIEW(widget), view);
    return view;
}

View* View::fromWidget(GtkWidget* widget) {
    return widget && KSV_IS_VIEW(widget) ? KSV_VIEW(widget)->view : nullptr;
}

View::View(GtkWidget* widget, std::shared_ptr<Project> project)
    : widget_(widget), project_(std::move(project)), registry_(std::make_unique<PluginRegistry>(this)) {}

View::~View() { *alive_ = false; }

void View::setBackgroundColor(const GdkRGBA& color) {
    background_ = color;
    gtk_widget_queue_draw(widget_);
}

const std::vector<std::string>& View::entrypointArguments() const { return project_->entrypointArguments(); }

// A widget can be unrealized and realized again, so the flag limits the start to one. Waiting for
// an idle lets GTK finish realizing before application code runs.
void View::onRealized() {
    if (startScheduled_ || disposed_) return;
    startScheduled_ = true;
    onIdle(alive_, [this] { startApplication(); });
}

// Exceptions end here as failures, since they must not unwind through the C frames of the main
// loop that called this idle.
void View::startApplication() {
    if (started_ || disposed_) return;
    started_ = true;
    try {
        AppEntryPoint entry = project_->entryPoint();
        const auto& arguments = project_->entrypointArguments();
        std::vector<const char*> argv;
        for (const auto& a : arguments) argv.push_back(a.c_str());
        // The closing null is not counted: two arguments give argc 2 and three entries in argv.
        // The pointers borrow the project's strings.
        argv.push_back(nullptr);
        int status = entry(this, static_cast<int>(arguments.size()), argv.data());
        if (status != 0) fail("The application's entry point ended with status " + std::to_string(status));
    } catch (const std::exception& e) {
        fail(e.what());
    } catch (...) {
        fail("The application's entry point failed");
    }
}

// Passing null just removes the current root. The old root's handlers go before its removal,
// because the container may hold the last reference to it.
void View::runApp(GtkWidget* root) {
    if (disposed_ || root == root_) return;
    if (root_) {
        g_signal_handlers_disconnect_by_data(root_, this);
        gtk_container_remove(GTK_CONTAINER(widget_), root_);
    }
    root_ = root;
    rootAllocated_ = false;
    if (!root) return;
    gtk_container_add(GTK_CONTAINER(widget_), root);
    g_signal_connect(root, "size-allocate", G_CALLBACK(+[](GtkWidget* w, GdkRectangle*, gpointer data) {
                         auto* self = static_cast<View*>(data);
                         if (w != self->root_) return;
                         self->rootAllocated_ = true;
                         self->checkFirstFrame();
                     }),
                     this);
    g_signal_connect(root, "realize", G_CALLBACK(+[](GtkWidget* w, gpointer data) {
                         auto* self = static_cast<View*>(data);
                         if (w == self->root_) self->checkFirstFrame();
                     }),
                     this);
    // Forgets a root that is destroyed from elsewhere, so root_ does not dangle.
    g_signal_connect(root, "destroy", G_CALLBACK(+[](GtkWidget* w, gpointer data) {
                         auto* self = static_cast<View*>(data);
                         if (w == self->root_) self->root_ = nullptr;
                     }),
                     this);
    gtk_widget_show(root);
    layOutHidden();
    checkFirstFrame();
}

// A window that is not shown is never laid out by GTK, so the view lays out its content itself,
// in the place the window's own layout gave the view when it was realised.
void View::layOutHidden() {
    GtkWidget* top = gtk_widget_get_toplevel(widget_);
    if (!gtk_widget_get_realized(widget_) || !GTK_IS_WINDOW(top) || gtk_widget_get_visible(top)) return;
    GtkAllocation allocation;
    gtk_widget_get_allocation(widget_, &allocation);
    // GTK starts widgets at 1 by 1, so such a size means no real layout has happened yet. The
    // window's size is used then: a window of 800 by 600 gives an allocation of 800 by 600 at the
    // origin.
    if (allocation.width <= 1 || allocation.height <= 1) {
        int width = 0, height = 0;
        gtk_window_get_size(GTK_WINDOW(top), &width, &height);
        allocation = GtkAllocation{0, 0, std::max(width, 1), std::max(height, 1)};
    }
    // The sizes are discarded; GTK expects a widget to be measured before it is allocated.
    gtk_widget_get_preferred_size(widget_, nullptr, nullptr);
    gtk_widget_size_allocate(widget_, &allocation);
}

// Called from the root's handlers and from runApp, so realization and allocation may come in
// either order; the call that finds both done schedules the frame.
void View::checkFirstFrame() {
    if (firstFrame_ || firstFrameScheduled_ || disposed_) return;
    if (!root_ || !gtk_widget_get_realized(root_) || !rootAllocated_) return;
    firstFrameScheduled_ = true;
    onIdle(alive_, [this] { emitFirstFrame(); });
}

void View::emitFirstFrame() {
    if (firstFrame_ || disposed_) return;
    firstFrame_ = true;
    g_debug("First frame at %" G_GINT64_FORMAT " ms since the epoch", g_get_real_time() / 1000);
    // A handler or held callback may destroy the widget, and finalizing it would delete this View
    // in mid-loop. The reference delays that until the end.
    g_object_ref(widget_);
    g_signal_emit(widget_, viewSignals[signalFirstFrame], 0);
    // Moved out first, so disposal during a callback can clear held_ without disturbing the list
    // being walked.
    auto held = std::move(held_);
    held_.clear();
    for (auto& fn : held) {
        if (disposed_) break;
        fn();
    }
    g_object_unref(widget_);
}

// After the first frame the function runs inside this call; before it, it waits in held_, in order
// of arrival. On a disposed view it is dropped.
void View::afterFirstFrame(std::function<void()> fn) {
    if (disposed_) return;
    if (firstFrame_) fn();
    else held_.push_back(std::move(fn));
}

void View::fail(const std::string& message) {
    if (failed_) return;  // the first failure is the one worth reporting
    // Set before the signal is emitted, so a failure raised by one of its handlers does not report
    // again.
    failed_ = true;
    g_warning("Kestrova could not start: %s", message.c_str());
    if (disposed_) return;
    g_signal_emit(widget_, viewSignals[signalEngineFailed], 0, message.c_str());
}

void View::onDisposed() {
    if (disposed_) return;
    disposed_ = true;
    held_.clear();
    // The root may outlive the view when someone else holds it; its handlers must not.
    if (root_) g_signal_handlers_disconnect_by_data(root_, this);
    registry_.reset();
    // An empty registry replaces the old one, so plugins are released at disposal while registry_
    // stays non-null until the View is deleted.
    registry_ = std::make_unique<PluginRegistry>(this);
    root_ = nullptr;
}

}  // namespace ksv
