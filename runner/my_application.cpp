/*
 * Takes over the command line, keeps the arguments for the engine's project, and builds a window
 * that stays hidden until the view draws. GApplication drives the order: the command line handler
 * registers, which runs startup, and then activates, which creates the project, the view and the
 * window. Failures after that point destroy the window and set failure_status, since the exit
 * status of the command line is already 0 by then.
 */
#include "my_application.hpp"

#include <string>
#include <vector>

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include "plugin_registrant.hpp"
#include "platform/embedder/project.hpp"
#include "platform/embedder/view.hpp"

namespace {
constexpr const char* applicationId = "app.kestrova";
constexpr const char* runnerTitle = "kestrova";
}  // namespace

struct _MyApplication {
    GtkApplication parent_instance;
    // An owned, NULL-terminated copy, replaced with each command line and freed on dispose.
    char** entrypoint_arguments;
    int failure_status;
};

G_DEFINE_TYPE(MyApplication, my_application, GTK_TYPE_APPLICATION)

namespace {

void onFirstFrame(GtkWidget* view, gpointer) { gtk_widget_show(gtk_widget_get_toplevel(view)); }

void onEngineFailed(GtkWidget* view, const char*, gpointer data) {
    MY_APPLICATION(data)->failure_status = 1;
    // For a widget outside any window GTK returns the topmost ancestor or the widget itself, hence
    // the type check. Destroying the last window lets the application's main loop end.
    GtkWidget* top = gtk_widget_get_toplevel(view);
    if (GTK_IS_WINDOW(top)) gtk_widget_destroy(top);
}

// A header bar everywhere except where the desktop draws a plain title bar that fits: X11 under
// a window manager other than GNOME Shell.
bool usePlainTitleBar(GtkWindow* window) {
#ifdef GDK_WINDOWING_X11
    GdkScreen* screen = gtk_window_get_screen(window);
    // A build with X11 support can still run on another display backend, so this is decided at run
    // time.
    if (GDK_IS_X11_SCREEN(screen)) {
        const gchar* wm = gdk_x11_screen_get_window_manager_name(screen);
        return g_strcmp0(wm, "GNOME Shell") != 0;
    }
#else
    (void)window;
#endif
    // Reached on other backends such as Wayland, which get the header bar.
    return false;
}

}  // namespace

static void my_application_activate(GApplication* application) {
    MyApplication* self = MY_APPLICATION(application);
    GtkWindow* window = GTK_WINDOW(gtk_application_window_new(GTK_APPLICATION(application)));

    if (usePlainTitleBar(window)) {
        gtk_window_set_title(window, runnerTitle);
    } else {
        GtkHeaderBar* header = GTK_HEADER_BAR(gtk_header_bar_new());
        // The window is later shown with gtk_widget_show, which does not show children, so the
        // header bar and the view are each made visible on their own.
        gtk_widget_show(GTK_WIDGET(header));
        gtk_header_bar_set_title(header, runnerTitle);
        gtk_header_bar_set_show_close_button(header, TRUE);
        gtk_window_set_titlebar(window, GTK_WIDGET(header));
    }
    gtk_window_set_default_size(window, 1280, 720);

    std::shared_ptr<ksv::Project> project;
    // Without a project there is nothing to show: the window goes away, the main loop has nothing
    // left to hold it, and the process ends with status 1.
    try {
        project = ksv::Project::forInstalledApplication();
    } catch (const std::exception& e) {
        g_warning("%s", e.what());
        self->failure_status = 1;
        gtk_widget_destroy(GTK_WIDGET(window));
        return;
    }
    std::vector<std::string> arguments;
    // The vector pointer may be null when no command line was stored, so it is tested before its
    // entries.
    for (char** a = self->entrypoint_arguments; a && *a; ++a) arguments.emplace_back(*a);
    project->setEntrypointArguments(std::move(arguments));

    ksv::View* view = ksv::View::create(project);
    GdkRGBA background;
    gdk_rgba_parse(&background, "#000000");
    view->setBackgroundColor(background);
    gtk_widget_show(view->widget());
    gtk_container_add(GTK_CONTAINER(window), view->widget());
    // Both handlers are connected before the view is realized, so a signal raised during
    // realization is not missed.
    g_signal_connect(view->widget(), "first-frame", G_CALLBACK(onFirstFrame), self);
    g_signal_connect(view->widget(), "engine-failed", G_CALLBACK(onEngineFailed), self);
    // The window is still hidden, so realization is requested here instead of following from
    // showing it. The view must already be inside the window, because GTK realizes a widget
    // through its parents.
    gtk_widget_realize(view->widget());

    registerPlugins(view->pluginRegistry());

    // The view holds the project from here on.
    project.reset();
}

static gboolean my_application_local_command_line(GApplication* application, gchar*** arguments, int* exit_status) {
    MyApplication* self = MY_APPLICATION(application);
    // The program name is not an argument of the application.
    g_strfreev(self->entrypoint_arguments);
    gchar** all = *arguments;
    // For "kestrova a b" this stores a and b; an empty vector is copied as it is, so the pointer
    // never steps past the terminator.
    self->entrypoint_arguments = g_strdupv(all && all[0] ? all + 1 : all);

    g_autoptr(GError) error = nullptr;
    // This handler replaces the default one, which would parse options, register and activate.
    // Options therefore reach the application unparsed, and registration has to come before
    // activation.
    if (!g_application_register(application, nullptr, &error)) {
        g_warning("Failed to register: %s", error->message);
        *exit_status = 1;
        return TRUE;
    }
    g_application_activate(application);
    *exit_status = 0;
    // TRUE says the command line is fully handled; the main loop still runs afterwards for as long
    // as a window keeps the application alive.
    return TRUE;
}

static void my_application_startup(GApplication* application) {
    // GTK is initialized in the parent's startup, so the call must be passed on.
    G_APPLICATION_CLASS(my_application_parent_class)->startup(application);
}

static void my_application_shutdown(GApplication* application) {
    G_APPLICATION_CLASS(my_application_parent_class)->shutdown(application);
}

static void my_application_dispose(GObject* object) {
    MyApplication* self = MY_APPLICATION(object);
    // Dispose can run more than once on an object; clearing the pointer makes a second run
    // harmless.
    g_clear_pointer(&self->entrypoint_arguments, g_strfreev);
    G_OBJECT_CLASS(my_application_parent_class)->dispose(object);
}

static void my_application_class_init(MyApplicationClass* klass) {
    G_APPLICATION_CLASS(klass)->activate = my_application_activate;
    G_APPLICATION_CLASS(klass)->local_command_line = my_application_local_command_line;
    G_APPLICATION_CLASS(klass)->startup = my_application_startup;
    G_APPLICATION_CLASS(klass)->shutdown = my_application_shutdown;
    G_OBJECT_CLASS(klass)->dispose = my_application_dispose;
}

static void my_application_init(MyApplication* self) {
    self->entrypoint_arguments = nullptr;
    self->failure_status = 0;
}

MyApplication* my_application_new() {
    // Set before GTK starts, because GDK takes the window class, or the application id on Wayland,
    // from the program name.
    g_set_prgname(applicationId);
    return MY_APPLICATION(g_object_new(my_application_get_type(), "application-id", applicationId, "flags",
                                       G_APPLICATION_NON_UNIQUE, nullptr));
}

int my_application_failure_status(MyApplication* self) { return self->failure_status; }
