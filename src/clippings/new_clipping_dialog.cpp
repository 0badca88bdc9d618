/*
 * Builds the dialog's widgets around a NewClippingDialogState and runs as a coroutine until the
 * dialog is answered. Edits go from a widget's signal into the state; the state calls back on a
 * change, and one render function writes the category, the message and the Add button's
 * sensitivity back. Add ends the dialog only once the state reports a stored clipping. The batch
 * button ends it with a response of its own, after which a second dialog imports one clipping per
 * line with the category and sync choice taken over.
 */
#include "clippings/new_clipping_dialog.hpp"

#include <gtkmm.h>

#include "app/app_messenger.hpp"
#include "app/widgets/accessible.hpp"
#include "app/widgets/modal_dialog.hpp"
#include "app/widgets/shared_widget_css.hpp"
#include "app/widgets/text_import_dialog.hpp"
#include "clippings/clipping_category_chooser.hpp"
#include "clippings/clipping_fields.hpp"
#include "clippings/clipping_filing.hpp"
#include "clippings/clipping_providers.hpp"
#include "clippings/clipping_title_fetcher.hpp"
#include "platform/logger.hpp"
#include "platform/texts.hpp"
#include "tasks/field_rows.hpp"

namespace ksv {

namespace {

// GTK's predefined responses are negative, so a positive number cannot be mistaken for OK or
// Cancel.
constexpr int kNewClippingBatchResponse = 1;

// The import runs inside the text dialog's callback, and this coroutine learns the outcome through
// the shared count, not through the dialog's result.
Task<void> runClippingBatchImport(Gtk::Widget* over, ProviderContainer& container, AppDatabase& db,
                                  std::optional<Uuid> category, bool enableSync) {
    auto count = std::make_shared<std::int64_t>(0);
    TextImportDialogOptions options;
    options.title = tr("Batch import", "批量导入", "一括インポート", "Importación por lotes");
    options.hint = tr("One clipping per line", "每行一条摘录", "1 行に 1 件のクリッピング", "Un recorte por línea");
    options.buttonLabel = tr("Import", "导入", "インポート", "Importar");
    options.monospace = false;
    options.allowFile = false;
    options.maxTextBytes = kClippingImportMaxBytes;
    options.tooLongText = clippingImportTooLongText();
    options.onImport = [&db, category, enableSync, count](std::string text) -> Task<std::string> {
        // Refused text is answered with its reason before anything reaches the database.
        if (auto refusal = clippingImportRefusal(text)) co_return *refusal;
        *count = co_await importClippingsFromText(db, std::move(text), category, enableSync);
        if (*count < 1) co_return tr("Nothing to import.", "没有可导入的内容。", "インポートするものがありません。", "No hay nada que importar.");
        co_return std::string("success");
    };
    const std::optional<std::string> result = co_await showTextImportDialog(over, std::move(options));
    (void)result;
    // Still zero when no import ran or none stored a clipping: no message and no title fetch then.
    if (*count <= 0) co_return;
    appMessengerKey.showMessage(tr("Added " + std::to_string(*count) + " clippings",
                                   "已添加 " + std::to_string(*count) + " 条摘录",
                                   std::to_string(*count) + " 件のクリッピングを追加しました",
                                   "Se añadieron " + std::to_string(*count) + " recortes"));
    startClippingTitleFetch(container, {});
}

}  // namespace

Task<void> showNewClippingDialog(Gtk::Widget* over, ProviderContainer& container, AppDatabase& db,
                                 NewClippingDialogParams params) {
    ensureSharedWidgetCss();
    // Declared before the dialog and the widgets, so it is destroyed after them: their handlers
    // refer to it.
    NewClippingDialogState state(db, params, [&container] { startClippingTitleFetch(container, {}); });

    Gtk::Dialog dialog;
    dialog.set_name("new-clipping-dialog");
    dialog.set_title(tr("New Clipping", "新建摘录", "新しいクリッピング", "Nuevo recorte"));
    dialog.set_default_size(480, -1);
    Gtk::Box& content = *dialog.get_content_area();
    content.set_border_width(16);
    content.set_spacing(8);

    Gtk::Label contentCaption(tr("Content", "内容", "内容", "Contenido"));
    contentCaption.set_xalign(0);
    Gtk::ScrolledWindow contentScroller;
    contentScroller.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    contentScroller.set_min_content_height(96);
    contentScroller.set_shadow_type(Gtk::SHADOW_IN);
    Gtk::TextView contentView;
    // Lines break inside a word too long for the width, since the scroller never moves sideways.
    contentView.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
    contentView.set_left_margin(6);
    contentView.set_top_margin(6);
    setAccessibleName(contentView, contentCaption.get_text());
    contentScroller.add(contentView);
    Gtk::Label errorLine;
    errorLine.set_xalign(0);
    errorLine.set_line_wrap(true);
    errorLine.get_style_context()->add_class(widget_css::kLimitWarning);
    // Keeps show_all from revealing the empty line; render alone decides when it is visible.
    errorLine.set_no_show_all(true);

    Gtk::Box fieldRow(Gtk::ORIENTATION_HORIZONTAL, 8);
    ClippingCategoryChooser chooser(container);
    chooser.set(state.selectedCategory());
    chooser.setLocked(params.lockCategory);
    Gtk::Entry number;
    number.set_text(state.numberText());
    number.set_width_chars(6);
    number.set_placeholder_text(tr("Number", "数量", "回数", "Número"));
    setAccessibleName(number, tr("Number", "数量", "回数", "Número"));
    number.set_tooltip_text(tr("Number", "数量", "回数", "Número"));
    clippingDigitsOnly(number);
    fieldRow.pack_start(chooser.widget(), Gtk::PACK_EXPAND_WIDGET);
    fieldRow.pack_start(number, Gtk::PACK_SHRINK);

    std::unique_ptr<SwitchRow> sync = newSyncSwitchTile();
    sync->set(state.enableSync());

    content.pack_start(contentCaption, Gtk::PACK_SHRINK);
    content.pack_start(contentScroller, Gtk::PACK_EXPAND_WIDGET);
    content.pack_start(errorLine, Gtk::PACK_SHRINK);
    content.pack_start(fieldRow, Gtk::PACK_SHRINK);
    content.pack_start(sync->widget(), Gtk::PACK_SHRINK);

    Gtk::Button batch(tr("Batch import", "批量导入", "一括インポート", "Importación por lotes"));
    batch.set_image_from_icon_name("list-add-symbolic", Gtk::ICON_SIZE_BUTTON);
    batch.set_always_show_image(true);
    setAccessibleName(batch, batch.get_label());
    Gtk::Button cancel(tr("Cancel", "取消", "キャンセル", "Cancelar"));
    setAccessibleName(cancel, cancel.get_label());
    Gtk::Button add(tr("Add", "添加", "追加", "Añadir"));
    setAccessibleName(add, add.get_label());
    add.get_style_context()->add_class("suggested-action");
    Gtk::Box actions(Gtk::ORIENTATION_HORIZONTAL, 8);
    actions.set_margin_top(8);
    actions.pack_start(batch, Gtk::PACK_SHRINK);
    // pack_end fills from the far edge inwards, so Add, packed first, stands outermost and Cancel
    // beside it.
    actions.pack_end(add, Gtk::PACK_SHRINK);
    actions.pack_end(cancel, Gtk::PACK_SHRINK);
    content.pack_start(actions, Gtk::PACK_SHRINK);

    // Number and the sync switch are not written back, because only their own widgets change them;
    // the category is, because the rules can move it while the user types.
    auto render = [&] {
        add.set_sensitive(state.canAdd());
        chooser.set(state.selectedCategory());
        errorLine.set_text(state.errorText().value_or(""));
        errorLine.set_visible(state.errorText().has_value());
    };
    state.setOnChange(render);
    contentView.get_buffer()->signal_changed().connect(
        [&] { state.setContent(contentView.get_buffer()->get_text()); });
    number.signal_changed().connect([&] { state.setNumberText(number.get_text()); });
    chooser.onPicked = [&](std::optional<Uuid> id) { state.pickCategory(id); };
    sync->onChanged = [&](bool on) { state.setEnableSync(on); };
    cancel.signal_clicked().connect([&] { dialog.response(Gtk::RESPONSE_CANCEL); });
    batch.signal_clicked().connect([&] { dialog.response(kNewClippingBatchResponse); });
    Job adding;
    // The completion below gets its own copy of this pointer, since it may run when the dialog has
    // been answered and this frame, with the dialog in it, is gone.
    auto alive = std::make_shared<bool>(true);
    add.signal_clicked().connect([&, alive] {
        adding = start(state.add(), [&dialog, alive](Result<bool> r) {
            if (!*alive) return;
            // The state has already put the failure's text under the content, so it is only logged
            // here and the dialog stays open.
            if (r.error()) {
                Logger::instance().error("Adding a clipping failed", r.error());
                return;
            }
            if (r.value()) dialog.response(Gtk::RESPONSE_OK);
        });
    });
    // No change has been reported yet, so the first picture is drawn by hand: with empty content
    // Add starts insensitive.
    render();
    content.show_all();
    contentView.grab_focus();

    const int response = co_await awaitDialogResponse(dialog, over);
    *alive = false;
    // Only the category and the sync choice go on to the batch import; typed content and Number
    // are left behind.
    const std::optional<Uuid> category = state.selectedCategory();
    const bool enableSync = state.enableSync();
    dialog.hide();
    if (response != kNewClippingBatchResponse) co_return;
    co_await runClippingBatchImport(over, container, db, category, enableSync);
}

}  // namespace ksv
