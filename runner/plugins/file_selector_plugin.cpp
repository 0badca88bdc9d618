/*
 * Shows GTK's native dialogs for opening files, choosing a save location and choosing a folder,
 * and answers through callbacks. The three requests differ in their action and in a Finish
 * function that turns the chooser into paths. run() builds and shows the dialog and returns
 * without waiting; onResponse() later calls the Finish and releases both. A cancelled dialog is a
 * successful result with an empty list or path, not a failure.
 */
#include "file_selector_plugin.hpp"

#include <gtk/gtk.h>

#include "platform/embedder/view.hpp"

namespace ksv {

namespace fs = std::filesystem;

namespace {

// Decided once, before the first dialog: GTK reads the variable when it first needs a portal.
void preferPortalWhenRunning() {
    // Set before the bus is asked, so a failed lookup is not repeated for later dialogs.
    static bool decided = false;
    if (decided) return;
    decided = true;
    // Any value already in the environment, even "0", is left as it is.
    if (g_getenv("GTK_USE_PORTAL")) return;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return;
    // NameHasOwner does not start a service, so a portal that is installed but not running counts
    // as absent. The call blocks the first dialog for up to 1000 ms.
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner",
                                                  g_variant_new("(s)", "org.freedesktop.portal.Desktop"),
                                                  G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
    if (reply) {
        gboolean owned = FALSE;
        g_variant_get(reply, "(b)", &owned);
        if (owned) g_setenv("GTK_USE_PORTAL", "1", FALSE);
        g_variant_unref(reply);
    }
    g_object_unref(bus);
}

class NativeFileSelector final : public FileSelector {
public:
    explicit NativeFileSelector(View* view) : viewWidget_(view ? view->widget() : nullptr) {
        // GObject sets viewWidget_ to null when the widget goes, and later dialogs then have no
        // parent. The member's address is registered, so this object must stay where it is in
        // memory.
        if (viewWidget_) g_object_add_weak_pointer(G_OBJECT(viewWidget_), reinterpret_cast<gpointer*>(&viewWidget_));
    }
    ~NativeFileSelector() override {
        // Without this, a widget that outlives the selector would write null into freed memory.
        if (viewWidget_) g_object_remove_weak_pointer(G_OBJECT(viewWidget_), reinterpret_cast<gpointer*>(&viewWidget_));
    }

    void openFiles(const FileDialogOptions& options, PluginCallback<Paths> done) override {
        run(GTK_FILE_CHOOSER_ACTION_OPEN, options, [done = std::move(done)](GtkFileChooser* chooser) {
            Paths paths;
            if (chooser) {
                // The caller owns both the list and the names in it, so the names are copied and
                // then freed along with the list.
                GSList* files = gtk_file_chooser_get_filenames(chooser);
                for (GSList* f = files; f; f = f->next) paths.emplace_back(static_cast<char*>(f->data));
                g_slist_free_full(files, g_free);
            }
            done(PluginResult<Paths>::ok(std::move(paths)));
        });
    }

    void saveLocation(const FileDialogOptions& options, PluginCallback<fs::path> done) override {
        run(GTK_FILE_CHOOSER_ACTION_SAVE, options, single(std::move(done)));
    }

    void directory(const FileDialogOptions& options, PluginCallback<fs::path> done) override {
        run(GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, options, single(std::move(done)));
    }

private:
    using Finish = std::function<void(GtkFileChooser*)>;  // null chooser: cancelled

    // Adapts a one-path callback to the Finish that run() expects. GTK gives a null name when the
    // choice has no local file; the path then stays empty, as it does on cancelling.
    static Finish single(PluginCallback<fs::path> done) {
        return [done = std::move(done)](GtkFileChooser* chooser) {
            fs::path path;
            if (chooser) {
                if (char* name = gtk_file_chooser_get_filename(chooser)) {
                    path = name;
                    g_free(name);
                }
            }
            done(PluginResult<fs::path>::ok(std::move(path)));
        };
    }

    void run(GtkFileChooserAction action, const FileDialogOptions& options, Finish finish) {
        preferPortalWhenRunning();
        GtkWindow* parent = nullptr;
        if (viewWidget_) {
            // For a widget that is in no window this returns its topmost ancestor or the widget
            // itself, hence the type test before the cast.
            GtkWidget* top = gtk_widget_get_toplevel(viewWidget_);
            if (GTK_IS_WINDOW(top)) parent = GTK_WINDOW(top);
        }
        // A null label makes GTK use its own default text for the button.
        const char* accept = options.acceptLabel.empty() ? nullptr : options.acceptLabel.c_str();
        GtkFileChooserNative* dialog =
            gtk_file_chooser_native_new(options.title.c_str(), parent, action, accept, nullptr);
        auto* chooser = GTK_FILE_CHOOSER(dialog);
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
        if (action == GTK_FILE_CHOOSER_ACTION_OPEN) gtk_file_chooser_set_select_multiple(chooser, options.multiple);
        if (action == GTK_FILE_CHOOSER_ACTION_SAVE) {
            gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
            if (!options.suggestedName.empty()) gtk_file_chooser_set_current_name(chooser, options.suggestedName.c_str());
        }
        if (!options.initialDirectory.empty())
            gtk_file_chooser_set_current_folder(chooser, options.initialDirectory.c_str());
        else if (action == GTK_FILE_CHOOSER_ACTION_OPEN)
            // Not the desktop's "Recent" view, which lists no file the program was not told of and
            // leaves a typed location unanswered: the home folder, as a user looks for a file there.
            gtk_file_chooser_set_current_folder(chooser, g_get_home_dir());
        for (const auto& group : options.types) {
            GtkFileFilter* filter = gtk_file_filter_new();
            gtk_file_filter_set_name(filter, group.label.c_str());
            for (const auto& pattern : group.patterns) gtk_file_filter_add_pattern(filter, pattern.c_str());
            // The chooser takes over the new filter's floating reference, so nothing is released
            // here.
            gtk_file_chooser_add_filter(chooser, filter);
        }
        // The answer comes after run() has returned, so the Finish moves to the heap and
        // onResponse() becomes its owner. The reference to the dialog is kept until then too.
        g_signal_connect(dialog, "response", G_CALLBACK(onResponse), new Finish(std::move(finish)));
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    }

    static void onResponse(GtkNativeDialog* dialog, gint response, gpointer data) {
        auto* finish = static_cast<Finish*>(data);
        // Disconnected first, so no further response can reach the Finish once it is deleted. The
        // dialog is released last because the Finish reads the chosen names from it.
        g_signal_handlers_disconnect_by_data(dialog, data);
        (*finish)(response == GTK_RESPONSE_ACCEPT ? GTK_FILE_CHOOSER(dialog) : nullptr);
        delete finish;
        g_object_unref(dialog);
    }

    GtkWidget* viewWidget_;
};

}  // namespace

std::shared_ptr<FileSelector> createNativeFileSelector(View* view) { return std::make_shared<NativeFileSelector>(view); }

void registerFileSelectorPlugin(PluginRegistrar& registrar) {
    registrar.publish(createNativeFileSelector(registrar.view()));
}

}  // namespace ksv
