/*
 * Builds the import dialog, connects it to a TextImportDialogState and waits until it is closed or
 * an import succeeds. A button press starts a job, the job changes the state, and the state's
 * change callback updates the busy row, the error line and the buttons. Widgets, callbacks and
 * state are all locals of one coroutine and refer to each other, so the callbacks have to be cut
 * off before the function returns.
 */
#include "app/widgets/text_import_dialog.hpp"

#include <gtkmm.h>

#include <algorithm>
#include <functional>

#include "app/widgets/accessible.hpp"
#include "app/widgets/modal_dialog.hpp"
#include "app/widgets/plugin_lookup.hpp"
#include "platform/async.hpp"
#include "platform/embedder/file_selector.hpp"
#include "platform/errors.hpp"
#include "platform/logger.hpp"
#include "platform/texts.hpp"

namespace ksv {

namespace {

// The dialog's answer ids beyond GTK's own.
constexpr int kImportDialogFromFile = 1;
constexpr int kImportDialogImport = 2;

// Asks for a file and gives back the first path, or none when the selection comes back empty. A
// lacking file selector or a failed call is thrown as a StateError, which the dialog shows in its
// error line.
Task<std::optional<std::filesystem::path>> chooseImportFile(Gtk::Widget& over, const TextImportDialogOptions& options) {
    auto selector = findPluginOf<FileSelector>(over, FileSelector::pluginName);
    if (!selector) throw StateError(tr("No file dialog is available", "没有可用的文件对话框",
                                       "ファイルダイアログを利用できません", "No hay diálogo de archivos disponible"));
    FileDialogOptions dialog;
    dialog.title = options.title;
    FileTypeGroup group;
    for (const auto& ext : options.extensions) group.patterns.push_back("*." + ext);
    // Without extensions no type group is added. With "json" and "yaml" the patterns are "*.json"
    // and "*.yaml", and the label reads "*.json, *.yaml".
    if (!group.patterns.empty()) {
        for (const auto& p : group.patterns) group.label += (group.label.empty() ? "" : ", ") + p;
        dialog.types.push_back(group);
    }
    Completer<PluginResult<FileSelector::Paths>> done;
    // Bridges the selector's callback to co_await: the callback completes the future that the next
    // line waits for.
    selector->openFiles(dialog, [done](PluginResult<FileSelector::Paths> r) mutable { done.complete(std::move(r)); });
    PluginResult<FileSelector::Paths> result = co_await done.future();
    if (!result.succeeded()) throw StateError(result.error);
    if (result.value->empty()) co_return std::nullopt;
    co_return result.value->front();
}

}  // namespace

Task<std::optional<std::string>> showTextImportDialog(Gtk::Widget* over, TextImportDialogOptions options) {
    // The options move into the state here; from now on they are read through opts, which refers
    // to the state's copy.
    TextImportDialogState state(std::move(options));
    const auto& opts = state.options();

    Gtk::Dialog dialog(opts.title, true);
    setAccessibleName(dialog, opts.title);
    dialog.set_default_size(720, 560);
    Gtk::Button* fromFile = nullptr;
    if (opts.allowFile) fromFile = dialog.add_button(tr("From File", "从文件", "ファイルから", "Desde archivo"), kImportDialogFromFile);
    Gtk::Button* importButton = dialog.add_button(opts.buttonLabel, kImportDialogImport);
    importButton->get_style_context()->add_class("suggested-action");

    Gtk::Box busyRow(Gtk::ORIENTATION_VERTICAL, 8);
    Gtk::Spinner spinner;
    Gtk::Label busyLabel(opts.buttonLabel);
    busyRow.pack_start(spinner, Gtk::PACK_SHRINK);
    busyRow.pack_start(busyLabel, Gtk::PACK_SHRINK);
    // Keeps the later show_all from showing the busy row before any import runs. It also keeps
    // show_all from reaching the spinner and label inside, so the change callback shows those two
    // itself.
    busyRow.set_no_show_all(true);

    Gtk::TextView view;
    view.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
    view.set_monospace(opts.monospace);
    view.set_left_margin(12);
    view.set_right_margin(12);
    view.set_top_margin(12);
    view.set_bottom_margin(12);
    // Filled before the size guard is connected, so the initial text is not measured against
    // maxTextBytes.
    view.get_buffer()->set_text(state.text());
    setAccessibleName(view, opts.hint);
    view.set_tooltip_text(opts.hint);
    Gtk::ScrolledWindow scroller;
    scroller.set_shadow_type(Gtk::SHADOW_IN);
    scroller.add(view);
    Gtk::Label hint(opts.hint);
    hint.set_xalign(0);
    hint.get_style_context()->add_class("dim-label");

    Gtk::Label error;
    error.set_xalign(0);
    error.set_line_wrap(true);
    error.set_selectable(true);
    error.get_style_context()->add_class("ksv-error-text");
    error.set_no_show_all(true);

    auto* content = dialog.get_content_area();
    content->set_spacing(8);
    content->set_border_width(16);
    content->pack_start(busyRow, Gtk::PACK_SHRINK);
    content->pack_start(hint, Gtk::PACK_SHRINK);
    content->pack_start(scroller, Gtk::PACK_EXPAND_WIDGET);
    content->pack_start(error, Gtk::PACK_SHRINK);
    content->show_all();

    // The text is taken from the field when Import is pressed, not copied on every change.
    struct PasteGuard {
        // Handed to the C signal handler as a plain pointer, so it has to stay in place until that
        // handler is disconnected at the end.
        std::size_t maxBytes;
        std::function<void()> refuse;
    } guard{opts.maxTextBytes, [&] {
                // Written straight to the label and not to the state, so the next state change,
                // such as the start of an import, replaces it.
                error.set_text(opts.tooLongText);
                error.set_visible(true);
                setAccessibleName(error, opts.tooLongText);
            }};
    if (guard.maxBytes > 0)
        g_signal_connect(view.get_buffer()->gobj(), "insert-text",
                         G_CALLBACK(+[](GtkTextBuffer* buffer, GtkTextIter*, gchar*, gint length, gpointer data) {
                             auto* g = static_cast<PasteGuard*>(data);
                             // Characters are no more than bytes: the count is a cheap lower bound
                             // of the text's size, and the import checks the exact bound anyway.
                             const auto held = static_cast<std::size_t>(gtk_text_buffer_get_char_count(buffer));
                             // With a limit of 10 and 8 characters held, an insertion of 2 bytes
                             // passes and one of 3 is refused. A negative length counts as 0,
                             // since the cast would turn it into a huge number.
                             if (held + static_cast<std::size_t>(std::max(length, 0)) <= g->maxBytes) return;
                             // The buffer inserts the text in the signal's default handler, which
                             // runs after this one; stopping the emission here keeps the text out.
                             g_signal_stop_emission_by_name(buffer, "insert-text");
                             g->refuse();
                         }),
                         &guard);
    // Mirrors the whole state each time instead of tracking what changed. The field and both
    // buttons are locked while busy, so the text cannot be edited during an import.
    state.setOnChange([&] {
        const bool busy = state.busy();
        busyRow.set_visible(busy);
        spinner.set_visible(busy);
        busyLabel.set_visible(busy);
        if (busy) spinner.start();
        else spinner.stop();
        view.set_sensitive(!busy);
        importButton->set_sensitive(!busy);
        if (fromFile) fromFile->set_sensitive(!busy);
        error.set_text(state.error().value_or(""));
        error.set_visible(state.error().has_value());
        if (state.error()) setAccessibleName(error, *state.error());
    });

    // The dialog stays up while an import runs: its answers start work instead of closing it.
    // Only closing it (Escape, the window's close) or a successful import ends the wait.
    Completer<void> finished;
    Job work;
    // Shows failures that never reach the state, such as an unavailable file dialog; runImport
    // catches the errors of the import itself and keeps them in the state.
    auto failChoosing = [&](const std::string& why) {
        error.set_text(why);
        error.set_visible(true);
        setAccessibleName(error, why);
    };
    auto runWork = [&](Task<void> task) {
        // Runs when the job ends. Only a result ends the wait; after a failed import or a
        // cancelled file choice there is none, and the dialog stays open for another try.
        work = start(std::move(task), [&](Result<void> r) {
            if (r.error()) failChoosing(describeError(r.error()));
            if (state.result()) finished.complete();
        });
    };
    sigc::connection onResponse = dialog.signal_response().connect([&](int answer) {
        // A press while an import runs must not replace (and so cancel) the running one.
        if (state.busy() && (answer == kImportDialogImport || answer == kImportDialogFromFile)) return;
        if (answer == kImportDialogImport) {
            state.setText(view.get_buffer()->get_text());
            runWork(state.submit());
        } else if (answer == kImportDialogFromFile) {
            // The lambda captures nothing and takes references as parameters: parameters are kept
            // in the coroutine's frame, while captures would vanish with the temporary lambda at
            // the first suspension.
            runWork([](TextImportDialogState& st, Gtk::Dialog& d) -> Task<void> {
                auto chosen = co_await chooseImportFile(d, st.options());
                co_await st.importFile(chosen);
            }(state, dialog));
        } else {
            finished.complete();
        }
    });
    belongToWindow(dialog, over ? windowOf(*over) : nullptr);
    dialog.present();
    co_await finished.future();
    // The response handler and the size guard point at locals of this function, so both are
    // disconnected before those locals are destroyed.
    onResponse.disconnect();
    g_signal_handlers_disconnect_by_data(view.get_buffer()->gobj(), &guard);
    work.cancel();
    dialog.hide();
    std::optional<std::string> result = state.result();
    // Lowers the flag that a running import tests after each wait, so that it does not touch the
    // state once this function has returned.
    state.close();
    co_return result;
}

}  // namespace ksv
