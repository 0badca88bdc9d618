/*
 * Builds two GTK forms over clipping categories. The add sheet is a single coroutine whose locals
 * are the widgets: it suspends until the dialog gets a response, while pressing Add starts a
 * separate job that closes the dialog once the category is stored. The editor page shows a
 * placeholder, reads its category once, then swaps in a form whose signals feed the edit
 * controller, from which saving takes its values. In both, a shared alive flag tells a late job
 * result that the widgets are gone.
 */
#include "clippings/clipping_catg_dialogs.hpp"

#include <gtkmm.h>

#include "app/widgets/accessible.hpp"
#include "app/widgets/labeled_text_field.hpp"
#include "app/widgets/entity_edit_frame.hpp"
#include "app/widgets/modal_dialog.hpp"
#include "app/widgets/shared_widget_css.hpp"
#include "clippings/clipping_catg_edit_controller.hpp"
#include "database/app_database.hpp"
#include "database/clipping_category_dao.hpp"
#include "platform/logger.hpp"
#include "platform/texts.hpp"
#include "tasks/field_rows.hpp"

namespace ksv {

namespace {

// The theme has no filter icon; a copy stands for the duplicates the switch keeps out.
constexpr const char* kDedupIcon = "edit-copy-symbolic";

std::string clippingDedupText() { return tr("Deduplicate", "去重", "重複を除く", "Sin duplicados"); }
std::string clippingFetchTitleText() { return tr("Fetch title", "获取标题", "タイトルを取得", "Obtener título"); }
std::string clippingEditCategoryText() { return tr("Edit Category", "编辑分类", "カテゴリを編集", "Editar categoría"); }

// A switch row with a muted line under it.
Gtk::Box& clippingSwitchWithSubtitle(SwitchRow& row, const std::string& subtitle) {
    // The box and the label are managed, so their containers own them. The switch row is not: it
    // remains the caller's and has to live as long as the box that shows its widget.
    auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
    auto* line = Gtk::manage(new Gtk::Label(subtitle));
    line->set_xalign(0);
    line->set_line_wrap(true);
    line->set_margin_start(48);
    line->get_style_context()->add_class("dim-label");
    box->pack_start(row.widget(), Gtk::PACK_SHRINK);
    box->pack_start(*line, Gtk::PACK_SHRINK);
    return *box;
}

}  // namespace

Task<void> showAddClippingCategoryDialog(Gtk::Widget* over, AppDatabase& db) {
    ensureSharedWidgetCss();
    // The dialog and the widgets below live in the coroutine's frame, which stays until
    // awaitDialogResponse returns. The handlers capture them by reference and depend on that.
    Gtk::Dialog dialog;
    dialog.set_name("add-clipping-category-dialog");
    dialog.set_title(tr("Add Category", "添加分类", "カテゴリを追加", "Añadir categoría"));
    dialog.set_default_size(420, -1);
    Gtk::Box& content = *dialog.get_content_area();
    content.set_border_width(16);
    content.set_spacing(8);

    Gtk::Box header(Gtk::ORIENTATION_HORIZONTAL, 8);
    Gtk::Button cancel(tr("Cancel", "取消", "キャンセル", "Cancelar"));
    cancel.set_relief(Gtk::RELIEF_NONE);
    setAccessibleName(cancel, cancel.get_label());
    Gtk::Button add;
    Gtk::Label addLabel;
    addLabel.set_markup("<b>" + Glib::Markup::escape_text(tr("Add", "添加", "追加", "Añadir")) + "</b>");
    add.add(addLabel);
    add.set_relief(Gtk::RELIEF_NONE);
    setAccessibleName(add, tr("Add", "添加", "追加", "Añadir"));
    header.pack_start(cancel, Gtk::PACK_SHRINK);
    header.pack_end(add, Gtk::PACK_SHRINK);

    LabeledTextFieldFields nameFields;
    nameFields.label = tr("Name", "名称", "名前", "Nombre");
    LabeledTextField nameField(std::move(nameFields));
    Gtk::Entry& name = nameField.field();
    // Enter in the field does not go through a default button; the activate handler connected
    // below calls pressAdd instead.
    name.set_activates_default(false);
    SwitchRow dedup(clippingDedupText(), kDedupIcon, kDedupIcon);
    SwitchRow fetch(clippingFetchTitleText(), "text-x-generic-symbolic", "text-x-generic-symbolic");
    std::unique_ptr<SwitchRow> sync = newSyncSwitchTile();
    dedup.set(true);
    fetch.set(true);
    sync->set(true);
    Gtk::Box switches(Gtk::ORIENTATION_HORIZONTAL, 8);
    switches.pack_start(dedup.widget(), Gtk::PACK_EXPAND_WIDGET);
    switches.pack_start(fetch.widget(), Gtk::PACK_EXPAND_WIDGET);
    Gtk::Label errorLine;
    errorLine.set_xalign(0);
    errorLine.set_line_wrap(true);
    errorLine.get_style_context()->add_class(widget_css::kLimitWarning);
    // Keeps the show_all below from revealing the line; it appears only when storing fails.
    errorLine.set_no_show_all(true);

    content.pack_start(header, Gtk::PACK_SHRINK);
    content.pack_start(nameField.widget(), Gtk::PACK_SHRINK);
    content.pack_start(switches, Gtk::PACK_SHRINK);
    content.pack_start(sync->widget(), Gtk::PACK_SHRINK);
    content.pack_start(errorLine, Gtk::PACK_SHRINK);

    // The result handler holds its own copy of this pointer, so it can still read the flag when
    // the sheet and its widgets no longer exist.
    auto alive = std::make_shared<bool>(true);
    Job storing;
    bool busy = false;
    // The switches' values live in the rows; they are read when Add is pressed.
    bool dedupOn = true, fetchOn = true, syncOn = true;
    // The three flags start as true to match the set(true) calls above, and these handlers keep
    // them in step afterwards. A different starting state has to be changed in both places.
    dedup.onChanged = [&](bool on) { dedupOn = on; };
    fetch.onChanged = [&](bool on) { fetchOn = on; };
    sync->onChanged = [&](bool on) { syncOn = on; };
    auto pressAdd = [&, alive] {
        // The busy flag is needed besides the disabled button, since Enter in the name field also
        // arrives here and could store the category twice. Only an entirely empty name stops at
        // this point; one made of spaces goes on and is turned down by addClippingCategory.
        if (busy || Glib::ustring(name.get_text()).empty()) return;
        busy = true;
        add.set_sensitive(false);
        // The name and the switches are read at this moment, so changes made while the job runs do
        // not reach the stored category.
        storing = start(addClippingCategory(db, name.get_text(), dedupOn, fetchOn, syncOn),
                        [&, alive](Result<std::optional<Uuid>> r) {
                            // Must stay the first step: everything after it touches widgets of the
                            // sheet.
                            if (!*alive) return;
                            busy = false;
                            add.set_sensitive(true);
                            // A failure leaves the sheet open with its input intact and the button
                            // enabled again, so the user can retry.
                            if (r.error()) {
                                Logger::instance().error("Adding a clipping category failed", r.error());
                                errorLine.set_text(describeError(r.error()));
                                errorLine.show();
                                return;
                            }
                            // No value means the name was blank once trimmed. Nothing was stored,
                            // so the sheet stays open.
                            if (r.value()) dialog.response(Gtk::RESPONSE_OK);
                        });
    };
    add.signal_clicked().connect(pressAdd);
    name.signal_activate().connect(pressAdd);
    cancel.signal_clicked().connect([&] { dialog.response(Gtk::RESPONSE_CANCEL); });
    content.show_all();
    name.grab_focus();

    // The response itself is not needed, because OK is sent only after the category is stored.
    // When the sheet is cancelled during a store, clearing the flag below makes the late result
    // return without touching the widgets.
    const int response = co_await awaitDialogResponse(dialog, over);
    (void)response;
    *alive = false;
}

// Holds everything the page owns at one stable address, so the signal handlers can capture this.
// The page has two phases: until the category is read, the controller, the frame and the switch
// rows are null and only the placeholder is in the stack; buildEditor then creates them and
// switches the stack over.
struct ClippingCatgEditPage::Parts {
    AppDatabase& db;
    Uuid categoryId;
    // May be empty, so it is tested before each call.
    std::function<void(FrameOutcome)> close;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    // Kept so that the page's destructor can cancel a read still under way.
    Job loading;

    Gtk::Stack stack;
    // While loading or when the category cannot be read: a plain page titled "Edit Category".
    Gtk::Box placeholder{Gtk::ORIENTATION_VERTICAL};
    Gtk::Box placeholderBar{Gtk::ORIENTATION_HORIZONTAL, 8};
    Gtk::Button placeholderBack;
    Gtk::Label placeholderTitle;
    Gtk::Spinner spinner;
    Gtk::Label failed;

    // Declared before the frame, which is built over a reference to it; members are destroyed in
    // reverse order, so the frame goes first.
    std::unique_ptr<ClippingCatgEditController> controller;
    std::unique_ptr<EntityEditFrame> frame;
    Gtk::ScrolledWindow scroller;
    Gtk::Box body{Gtk::ORIENTATION_VERTICAL, 12};
    Gtk::Label nameCaption;
    Gtk::Entry name;
    Gtk::Label seqCaption;
    Gtk::Entry seq;
    Gtk::Label rulesCaption;
    Gtk::ScrolledWindow rulesScroller;
    Gtk::TextView rules;
    Gtk::Label rulesHint;
    std::unique_ptr<SwitchRow> dedup;
    std::unique_ptr<SwitchRow> fetch;
    std::unique_ptr<SwitchRow> sync;

    Parts(AppDatabase& d, Uuid id, std::function<void(FrameOutcome)> c) : db(d), categoryId(id), close(std::move(c)) {}

    void buildPlaceholder() {
        placeholderBack.set_image_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_BUTTON);
        placeholderBack.set_relief(Gtk::RELIEF_NONE);
        setAccessibleName(placeholderBack, tr("Back", "返回", "戻る", "Atrás"));
        // No editor exists yet while this button is visible, so there are no edits to ask about
        // and the page just closes.
        placeholderBack.signal_clicked().connect([this] {
            if (close) close(FrameOutcome::close);
        });
        placeholderTitle.set_text(clippingEditCategoryText());
        placeholderTitle.set_xalign(0);
        placeholderBar.set_margin_start(8);
        placeholderBar.set_margin_top(4);
        placeholderBar.pack_start(placeholderBack, Gtk::PACK_SHRINK);
        placeholderBar.pack_start(placeholderTitle, Gtk::PACK_EXPAND_WIDGET);
        placeholder.pack_start(placeholderBar, Gtk::PACK_SHRINK);
        spinner.set_size_request(32, 32);
        spinner.start();
        failed.set_text(tr("Error", "错误", "エラー", "Error"));
        // Hidden from the show_all below; showFailed reveals it in place of the spinner.
        failed.set_no_show_all(true);
        placeholder.pack_start(spinner, Gtk::PACK_EXPAND_WIDGET);
        placeholder.pack_start(failed, Gtk::PACK_EXPAND_WIDGET);
        stack.add(placeholder, "loading");
        stack.show_all();
    }

    // Serves both a failed read and a category that does not exist. The placeholder stays in the
    // stack, so its Back button remains the way out.
    void showFailed() {
        spinner.stop();
        spinner.hide();
        failed.show();
    }

    // Runs once, when load has found the category. The order matters: the controller comes first,
    // then the fields are filled, then their signals are connected, and the frame is made last
    // around the finished form.
    void buildEditor(const ClippingCatg& category) {
        controller = std::make_unique<ClippingCatgEditController>(category);
        body.set_margin_start(16);
        body.set_margin_end(16);
        body.set_margin_top(16);
        body.set_margin_bottom(16);
        name.set_text(category.name);
        name.set_placeholder_text(tr("Name", "名称", "名前", "Nombre"));
        setAccessibleName(name, tr("Name", "名称", "名前", "Nombre"));
        seq.set_text(std::to_string(category.seq));
        seq.set_input_purpose(Gtk::INPUT_PURPOSE_NUMBER);
        seq.set_placeholder_text(tr("Seq", "序号", "順序", "Orden"));
        setAccessibleName(seq, tr("Seq", "序号", "順序", "Orden"));
        rulesCaption.set_text(tr("Auto category rules", "自动分类规则", "自動分類ルール", "Reglas de categoría automática"));
        rulesCaption.set_xalign(0);
        rulesCaption.get_style_context()->add_class("dim-label");
        // The words are joined here one per line; setRulesText splits the whole text again after
        // each change of the buffer.
        rules.get_buffer()->set_text(clippingRulesText(category.rules));
        rules.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
        rules.set_left_margin(6);
        rules.set_top_margin(6);
        setAccessibleName(rules, rulesCaption.get_text());
        rulesScroller.set_shadow_type(Gtk::SHADOW_IN);
        rulesScroller.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        // The box starts at this height and grows with its text, since the natural height is
        // passed on.
        rulesScroller.set_min_content_height(72);
        rulesScroller.set_propagate_natural_height(true);
        rulesScroller.add(rules);
        rulesHint.set_text(tr("One trigger word per line. New clippings whose content contains any of these are filed into this category automatically.",
                              "每行一个触发词。内容包含其中任意一个的新摘录会自动归入此分类。",
                              "1 行に 1 つのキーワード。いずれかを含む新しいクリッピングは自動的にこのカテゴリに入ります。",
                              "Una palabra por línea. Los recortes nuevos que contengan alguna se archivan en esta categoría automáticamente."));
        rulesHint.set_xalign(0);
        rulesHint.set_line_wrap(true);
        rulesHint.get_style_context()->add_class("dim-label");
        dedup = std::make_unique<SwitchRow>(clippingDedupText(), kDedupIcon, kDedupIcon);
        fetch = std::make_unique<SwitchRow>(clippingFetchTitleText(), "text-x-generic-symbolic", "text-x-generic-symbolic");
        sync = newSyncSwitchTile();
        dedup->set(category.dedup);
        fetch->set(category.shouldProcess);
        sync->set(category.sync.enableSync);
        // The sync switch only shows the stored state: it is insensitive and has no onChanged, so
        // this form never changes that value.
        sync->setSensitive(false);
        nameCaption.set_text(tr("Name", "名称", "名前", "Nombre"));
        seqCaption.set_text(tr("Seq", "序号", "順序", "Orden"));
        // Visible captions, tied to their fields, so the fields are named also once filled.
        for (auto [caption, field] : {std::pair{&nameCaption, &name}, std::pair{&seqCaption, &seq}}) {
            caption->set_xalign(0);
            caption->get_style_context()->add_class("dim-label");
            caption->set_mnemonic_widget(*field);
        }
        body.pack_start(nameCaption, Gtk::PACK_SHRINK);
        body.pack_start(name, Gtk::PACK_SHRINK);
        body.pack_start(seqCaption, Gtk::PACK_SHRINK);
        for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{&seq, &rulesCaption, &rulesScroller, &rulesHint})
            body.pack_start(*w, Gtk::PACK_SHRINK);
        body.pack_start(clippingSwitchWithSubtitle(*dedup, tr("Reject new clippings whose content already exists.",
                                                              "拒绝内容已存在的新摘录。",
                                                              "同じ内容のクリッピングは追加しません。",
                                                              "Rechaza recortes nuevos cuyo contenido ya existe.")),
                        Gtk::PACK_SHRINK);
        body.pack_start(clippingSwitchWithSubtitle(*fetch, tr("Fetch the web page title for clippings that contain a link.",
                                                              "为包含链接的摘录获取网页标题。",
                                                              "リンクを含むクリッピングのページタイトルを取得します。",
                                                              "Obtiene el título de la página para los recortes con un enlace.")),
                        Gtk::PACK_SHRINK);
        body.pack_start(sync->widget(), Gtk::PACK_SHRINK);
        scroller.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        scroller.add(body);
        scroller.show_all();

        // Connected only after the fields were filled, since set_text emits the changed signal.
        // Otherwise the stored values would be sent back through the setters before the user
        // typed: a stored name with outer spaces, for example, would be replaced by its trimmed
        // form.
        name.signal_changed().connect([this] { controller->setName(name.get_text().raw()); });
        seq.signal_changed().connect([this] { controller->setSeqText(seq.get_text().raw()); });
        rules.get_buffer()->signal_changed().connect([this] { controller->setRulesText(rules.get_buffer()->get_text().raw()); });
        dedup->onChanged = [this](bool on) { controller->setDedup(on); };
        fetch->onChanged = [this](bool on) { controller->setShouldProcess(on); };

        EntityEditFrameOptions options;
        options.title = clippingEditCategoryText();
        options.deleteTitle = tr("Delete Category", "删除分类", "カテゴリを削除", "Eliminar categoría");
        options.confirmMessage = category.name;
        EntityEditFrameActions actions;
        // The captured this lives in the lambda object, not in the coroutine's frame, so the
        // stored action has to outlive a save that is still running. The values come from the
        // controller at the time of saving, not from the widgets.
        actions.save = [this]() -> Task<void> {
            const Uuid id = co_await saveClippingCatg(db, *controller);
            (void)id;
        };
        actions.remove = [this]() -> Task<void> {
            // A category without an id has nothing to delete, and the action then completes
            // normally.
            if (const std::optional<Uuid> id = controller->current().uuid) co_await db.clippingCategoryDao().deleteCategory(*id);
        };
        EntityEditFrameHost host;
        host.close = [this](FrameOutcome outcome) {
            if (close) close(outcome);
        };
        frame = std::make_unique<EntityEditFrame>(*controller, options, std::move(actions), scroller, std::move(host));
        // The delete question names the category as it is now.
        controller->addListener([this] {
            // Works on a copy of the present options, so the titles set above are kept and only
            // the message changes. After renaming "Books" to "Films", the question names "Films"
            // even before saving.
            EntityEditFrameOptions now = frame->state().options();
            now.confirmMessage = controller->current().name;
            frame->state().setOptions(now);
        });
        stack.add(frame->widget(), "editor");
        // A stack switches only to a child that is itself visible, so the frame is shown before it
        // is selected.
        frame->widget().show();
        stack.set_visible_child("editor");
    }

    void load() {
        // The handler takes its own copy of the alive pointer, because reading the member through
        // this would already be wrong once Parts is destroyed.
        loading = start(db.clippingCategoryDao().getByUuid(categoryId),
                        [this, alive = alive](Result<std::optional<ClippingCatg>> r) {
                            if (!*alive) return;
                            if (r.error()) {
                                Logger::instance().error("The clipping category could not be read", r.error());
                                showFailed();
                                return;
                            }
                            // The read succeeded but found no category with this id, so there is
                            // nothing to log.
                            if (!r.value()) {
                                showFailed();
                                return;
                            }
                            buildEditor(*r.value());
                        });
    }
};

ClippingCatgEditPage::ClippingCatgEditPage(AppDatabase& db, Uuid categoryId, std::function<void(FrameOutcome)> close)
    : parts_(std::make_unique<Parts>(db, categoryId, std::move(close))) {
    // The placeholder has to be complete before the read starts: the result handler may stop its
    // spinner and show its error label, and building it afterwards would start the spinner again.
    parts_->buildPlaceholder();
    parts_->load();
}

ClippingCatgEditPage::~ClippingCatgEditPage() {
    *parts_->alive = false;
    // The flag above is cleared first, so a result delivered during or after the cancel returns
    // before it touches the parts about to be destroyed.
    parts_->loading.cancel();
}

// The stack stays the same widget when the editor replaces the placeholder, so a caller can insert
// it once. It belongs to the page and must not be used after it.
Gtk::Widget& ClippingCatgEditPage::widget() { return parts_->stack; }

std::string ClippingCatgEditPage::title() const {
    return parts_->frame ? parts_->frame->title() : clippingEditCategoryText();
}

bool ClippingCatgEditPage::handleBack() {
    // Once the editor exists, its frame decides whether to ask or close. Before that there can be
    // no edits, so the page closes at once.
    if (parts_->frame) return parts_->frame->handleBack();
    if (parts_->close) parts_->close(FrameOutcome::close);
    return true;
}

}  // namespace ksv
