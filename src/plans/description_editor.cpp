/*
 * Edits a plan's description in one of three forms: a single text, a list of lines, or a linked
 * source with a format text. The edit form holds the truth: render reads its current plan, shows
 * the matching body and fills it, while the widgets' handlers write changes back through the
 * description operations. The syncing flag of a text area stops render's own writes from coming
 * back as edits. The second half is a dialog that collects a new source choice in its own state
 * and applies it to the form only on confirmation. Both halves rebuild their rows from state
 * instead of patching them.
 */
#include "plans/description_editor.hpp"

#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/dialog.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/textview.h>

#include "app/clipping_catgs_provider.hpp"
#include "app/widgets/accessible.hpp"
#include "app/widgets/modal_dialog.hpp"
#include "app/widgets/number_stepper_tile.hpp"
#include "app/widgets/shared_widget_css.hpp"
#include "app/widgets/text_import_dialog.hpp"
#include "plans/description_ops.hpp"
#include "plans/description_source_state.hpp"
#include "plans/plan_edit_controller.hpp"
#include "platform/provider.hpp"
#include "platform/router.hpp"
#include "platform/text_reading.hpp"
#include "platform/texts.hpp"

namespace ksv {

namespace {

// A list of five lines has no expand button; six lines bring it up.
constexpr std::size_t kDescCollapsedEntries = 5;
// Height limit in pixels of the collapsed list, and also the least limit of the expanded one.
constexpr int kDescCollapsedHeight = 105;

const char* kDescriptionCss = R"css(
.ksv-desc-box { border: 1px solid @ksv_outlineVariant; border-radius: 8px; }
.ksv-desc-heading { font-weight: bold; }
button.ksv-desc-source { border: 1px solid @ksv_outlineVariant; border-radius: 8px; padding: 8px 12px; background-image: none; background-color: transparent; }
.ksv-desc-hint { color: alpha(@ksv_onSurface, 0.5); }
.ksv-desc-subtitle { font-size: smaller; }
button.ksv-source-row { border-radius: 0; background-image: none; background-color: transparent; border-color: transparent; padding: 8px; }
button.ksv-source-row.ksv-source-selected { background-color: alpha(@ksv_primary, 0.12); }
button.ksv-source-row image { color: @ksv_primary; }
)css";

// Called by both the editor and the source dialog, as either may come first. The flag stays false
// until addScreenCss succeeds, so a failed attempt is repeated on the next call.
void ensureDescriptionCss() {
    ensureSharedWidgetCss();
    static bool installed = false;
    if (!installed) installed = addScreenCss(kDescriptionCss);
}

std::string descTextOf(Gtk::TextView& view) { return view.get_buffer()->get_text(); }

// A multi-line outlined text field with a faded hint while it is empty.
struct DescTextArea {
    Gtk::Overlay overlay;
    Gtk::ScrolledWindow scroller;
    Gtk::TextView view;
    Gtk::Label hint;
    // True while sync writes the model's text into the buffer. The owner's change handlers test it
    // and skip their write to the form.
    bool syncing = false;

    explicit DescTextArea(const std::string& name) {
        scroller.get_style_context()->add_class("ksv-outlined-field");
        // With scrolling off in both directions the field grows with its text instead of showing
        // bars.
        scroller.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_NEVER);
        view.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
        view.set_left_margin(12);
        view.set_right_margin(12);
        view.set_top_margin(12);
        view.set_bottom_margin(12);
        view.set_size_request(-1, 64);
        setAccessibleName(view, name);
        scroller.add(view);
        overlay.add(scroller);
        hint.get_style_context()->add_class("ksv-desc-hint");
        hint.set_halign(Gtk::ALIGN_START);
        hint.set_valign(Gtk::ALIGN_START);
        hint.set_margin_start(14);
        hint.set_margin_top(12);
        overlay.add_overlay(hint);
        // Lets a click on the hint reach the text view below it and place the cursor there.
        overlay.set_overlay_pass_through(hint, true);
        hint.show();
        // From here only the buffer's handler decides whether the hint shows; a parent's show_all
        // would otherwise lay it over existing text.
        hint.set_no_show_all(true);
        view.get_buffer()->signal_changed().connect([this] { hint.set_visible(view.get_buffer()->size() == 0); });
    }
    // Set from the model only when it differs, so typing that already matches keeps the cursor.
    void sync(const std::string& text) {
        if (descTextOf(view) == text) return;
        // set_text signals the change before it returns, and can do so once for the removal and
        // once for the insertion. Without the flag, the empty text in between could be written to
        // the form.
        syncing = true;
        view.get_buffer()->set_text(text);
        syncing = false;
    }
};

}  // namespace

// Holds all three bodies for the editor's whole life and switches their visibility, so the signal
// connections are made once. The container and form are references that must outlive it; the
// router may be null, and then the source tile does nothing.
struct DescriptionEditor::Parts {
    ProviderContainer& container;
    Router* router;
    PlanEditController& form;
    Gtk::Box box{Gtk::ORIENTATION_VERTICAL, 8};
    Gtk::Box header{Gtk::ORIENTATION_HORIZONTAL, 8};
    Gtk::Label heading, count;
    Gtk::Button edit;
    // single text
    DescTextArea single{"Description"};
    // source
    Gtk::Box sourceBox{Gtk::ORIENTATION_VERTICAL, 0};
    Gtk::Button sourceTile;
    Gtk::Box sourceRow{Gtk::ORIENTATION_HORIZONTAL, 12};
    Gtk::Box sourceTexts{Gtk::ORIENTATION_VERTICAL, 2};
    Gtk::Label sourceTitle, sourceName, formatLabel;
    DescTextArea format{"Format"};
    // list
    Gtk::Box listBox{Gtk::ORIENTATION_VERTICAL, 0};
    Gtk::ScrolledWindow listScroller;
    Gtk::Box listEntries{Gtk::ORIENTATION_VERTICAL, 0};
    // Owns the line labels, while listEntries only displays them; render replaces the whole set.
    std::vector<std::unique_ptr<Gtk::Label>> entryLabels;
    Gtk::Button expand;
    bool expanded = false;
    std::unique_ptr<NumberStepperTile> current;
    // Shared with a running editLines, which can still be waiting for its dialog when this object
    // is destroyed.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    // When false, the "Current" stepper stays hidden for every form of description.
    bool offersIndex = true;

    Parts(ProviderContainer& c, Router* r, PlanEditController& f, bool index)
        : container(c), router(r), form(f), offersIndex(index) {
        ensureDescriptionCss();
        heading.get_style_context()->add_class("ksv-desc-heading");
        edit.set_image_from_icon_name("document-edit-symbolic");
        edit.set_always_show_image(true);
        edit.set_relief(Gtk::RELIEF_NONE);
        // The edit waits for a dialog, so it runs as a spawned task and the click handler returns
        // at once.
        edit.signal_clicked().connect([this] { spawn(editLines(), "editing the description lines"); });
        header.pack_start(heading, Gtk::PACK_SHRINK);
        header.pack_start(count, Gtk::PACK_SHRINK);
        header.pack_end(edit, Gtk::PACK_SHRINK);
        box.pack_start(header, Gtk::PACK_SHRINK);

        // Typing goes to the form on each change, with no render afterwards, as the field already
        // shows the text.
        single.view.get_buffer()->signal_changed().connect([this] {
            if (!single.syncing) setDescText(form, descTextOf(single.view));
        });
        box.pack_start(single.overlay, Gtk::PACK_SHRINK);

        auto* link = Gtk::make_managed<Gtk::Image>();
        link->set_from_icon_name("insert-link-symbolic", Gtk::ICON_SIZE_BUTTON);
        auto* chevron = Gtk::make_managed<Gtk::Image>();
        chevron->set_from_icon_name("go-next-symbolic", Gtk::ICON_SIZE_BUTTON);
        sourceTitle.set_xalign(0);
        sourceName.set_xalign(0);
        sourceName.get_style_context()->add_class("ksv-desc-subtitle");
        sourceTexts.pack_start(sourceTitle, Gtk::PACK_SHRINK);
        sourceTexts.pack_start(sourceName, Gtk::PACK_SHRINK);
        sourceRow.pack_start(*link, Gtk::PACK_SHRINK);
        sourceRow.pack_start(sourceTexts, Gtk::PACK_EXPAND_WIDGET);
        sourceRow.pack_start(*chevron, Gtk::PACK_SHRINK);
        sourceTile.add(sourceRow);
        sourceTile.get_style_context()->add_class("ksv-desc-source");
        sourceTile.signal_clicked().connect([this] { openSource(); });
        formatLabel.set_xalign(0);
        formatLabel.set_margin_top(12);
        format.overlay.set_margin_top(8);
        format.view.get_buffer()->signal_changed().connect([this] {
            if (!format.syncing) setDescFormat(form, descTextOf(format.view));
        });
        sourceBox.pack_start(sourceTile, Gtk::PACK_SHRINK);
        sourceBox.pack_start(formatLabel, Gtk::PACK_SHRINK);
        sourceBox.pack_start(format.overlay, Gtk::PACK_SHRINK);
        box.pack_start(sourceBox, Gtk::PACK_SHRINK);

        listScroller.get_style_context()->add_class("ksv-desc-box");
        listScroller.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        // A short list takes just the height it needs; a longer one grows up to the limit set in
        // render and then scrolls.
        listScroller.set_propagate_natural_height(true);
        listEntries.set_margin_top(4);
        listEntries.set_margin_bottom(4);
        listScroller.add(listEntries);
        expand.set_relief(Gtk::RELIEF_NONE);
        expand.set_halign(Gtk::ALIGN_END);
        expand.signal_clicked().connect([this] {
            expanded = !expanded;
            render();
        });
        listBox.pack_start(listScroller, Gtk::PACK_SHRINK);
        listBox.pack_start(expand, Gtk::PACK_SHRINK);
        box.pack_start(listBox, Gtk::PACK_SHRINK);

        // The titles stay empty until texts() fills them. onStep stores the step in the form and
        // renders, so the tile shows the index the form holds afterwards, not merely the one
        // requested.
        current = std::make_unique<NumberStepperTile>(NumberStepperFields{
            .iconName = "", .title = "", .value = std::nullopt, .noneLabel = "",
            .onStep = [this](std::optional<int> step) { setDescIndex(form, step); render(); }});
        box.pack_start(current->widget(), Gtk::PACK_SHRINK);
        // Comes after the stepper is created, because texts() also sets the stepper's title.
        texts();
        // Shows the contents of all bodies once, before the flags below shut the bodies themselves
        // out of show_all; later, making a body visible is enough to show what it contains.
        box.show_all();
        // The page shows its sections with show_all: only the body of the desc's form shows.
        for (Gtk::Widget* w : {static_cast<Gtk::Widget*>(&count), static_cast<Gtk::Widget*>(&edit),
                               static_cast<Gtk::Widget*>(&single.overlay), static_cast<Gtk::Widget*>(&sourceBox),
                               static_cast<Gtk::Widget*>(&listBox), static_cast<Gtk::Widget*>(&expand), &current->widget()})
            w->set_no_show_all(true);
        render();
    }
    // Tells a waiting editLines that `this` is gone.
    ~Parts() { *alive = false; }

    // Sets the labels that depend on the language alone. Those that also depend on the plan, such
    // as the line count and "Expand", are set in render, so a language change needs both calls.
    void texts() {
        heading.set_text(tr("Description", "描述", "説明", "Descripción"));
        edit.set_label(tr("Edit", "编辑", "編集", "Editar"));
        single.hint.set_text(tr("Enter description", "输入描述", "説明を入力", "Introduce la descripción"));
        formatLabel.set_text(tr("Format", "格式", "書式", "Formato"));
        format.hint.set_text(tr("e.g. prefix text {{ content }}", "例如 前缀文本 {{ content }}", "例: 接頭辞 {{ content }}",
                                "p. ej. texto previo {{ content }}"));
        current->setTexts(tr("Current", "当前", "現在", "Actual"), "");
    }

    // Brings the widgets in line with the form's current plan and may be called at any time. A
    // source takes precedence over a list, and a plan with neither gets the single text, so
    // exactly one body is visible.
    void render() {
        const PlanModel& plan = form.current();
        const bool source = hasDescSource(plan);
        const bool list = !source && isTextListDesc(plan);
        count.set_visible(list);
        edit.set_visible(list);
        single.overlay.set_visible(!source && !list);
        sourceBox.set_visible(source);
        listBox.set_visible(list);
        // An index only matters where there are several entries to step through, so a single text
        // never shows the stepper.
        current->widget().set_visible(offersIndex && (source || list));
        current->set(plan.index);
        if (!source && !list) {
            single.sync(descTextOrPlaceholder(plan));
            // A desc that is not a string is shown read-only, so typing cannot replace it with a
            // text.
            single.view.set_editable(plan.desc.is_string());
        }
        if (source) {
            const std::optional<DescSource> s = plan.descSource();
            // Only the "clipping" source has a translated title; another kind appears under its
            // stored name.
            sourceTitle.set_text(s->source == "clipping" ? tr("Clippings", "摘录", "クリッピング", "Recortes") : s->source);
            sourceName.set_text(s->name);
            setAccessibleName(sourceTile, sourceTitle.get_text() + " " + s->name);
            format.sync(descFormatText(plan));
        }
        if (list) {
            const std::vector<std::string> lines = descLinesOrPlaceholder(plan);
            count.set_text(descCountText(lines.size()));
            // The labels leave the box before clear() destroys them, and the new ones are then
            // added in the order of the lines.
            for (auto& label : entryLabels) listEntries.remove(*label);
            entryLabels.clear();
            for (const std::string& line : lines) {
                auto label = std::make_unique<Gtk::Label>(line);
                label->set_xalign(0);
                label->set_line_wrap(true);
                label->set_margin_start(8);
                label->set_margin_end(8);
                label->set_margin_top(3);
                label->set_margin_bottom(3);
                listEntries.pack_start(*label, Gtk::PACK_SHRINK);
                entryLabels.push_back(std::move(label));
            }
            listEntries.show_all();
            const bool long_ = lines.size() > kDescCollapsedEntries;
            expand.set_visible(long_);
            expand.set_label(expanded ? tr("Collapse", "收起", "折りたたむ", "Contraer") : tr("Expand", "展开", "展開", "Expandir"));
            // Collapsed, the limit is 105. Expanded, it is half the window height but never below
            // 105: a 900 pixel window gives 450, one of 180 gives 105 instead of 90, and without a
            // window the assumed 800 gives 400.
            int maxHeight = kDescCollapsedHeight;
            if (expanded) {
                int w = 0, h = 800;
                if (Gtk::Window* window = windowOf(box)) window->get_size(w, h);
                maxHeight = std::max(kDescCollapsedHeight, h / 2);
            }
            listScroller.set_max_content_height(maxHeight);
        }
    }

    // Opens the category that the description is linked to; without a source or a router the click
    // has no effect.
    void openSource() {
        const std::optional<DescSource> s = form.current().descSource();
        if (!s || !router) return;
        router->pushNamed("clippingsCategory", {{"catId", s->id.toBase64Url()}});
    }

    // Lets the user edit the whole list as one text, a line per entry, and stores it back through
    // setDescLines. The form may change or the editor may vanish while the dialog is open, so the
    // conditions are tested again after the wait.
    Task<void> editLines() {
        if (!isTextListDesc(form.current())) co_return;
        // A copy in the coroutine's frame, so the flag can still be read once Parts no longer
        // exists.
        auto watch = alive;
        // Carries the text out of the import callback, since the dialog's own result does not hold
        // it. It stays nullopt until the callback runs, which keeps a cancelled dialog apart from
        // a confirmed empty text.
        auto confirmed = std::make_shared<std::optional<std::string>>();
        TextImportDialogOptions options;
        options.title = tr("Import Multiple", "批量导入", "まとめて読み込む", "Importar varios");
        options.hint = tr("One description per line...", "每行一个描述...", "1 行に 1 つの説明...", "Una descripción por línea...");
        options.buttonLabel = tr("Confirm", "确认", "確定", "Confirmar");
        options.initialText = descAsText(form.current());
        options.monospace = false;
        options.allowFile = false;
        options.onImport = [confirmed](std::string text) -> Task<std::string> {
            *confirmed = std::string(trimmed(text));
            co_return std::string("success");
        };
        const std::optional<std::string> result = co_await showTextImportDialog(&box, std::move(options));
        // The order matters: *watch comes first because `form` is reached through `this`. A
        // confirmed empty text passes, as the optional then holds "", while a desc that stopped
        // being a list is left alone.
        if (!*watch || !result || !*confirmed || !isTextListDesc(form.current())) co_return;
        setDescLines(form, **confirmed);
        // Changing the form does not redraw the editor by itself.
        render();
    }
};

DescriptionEditor::DescriptionEditor(ProviderContainer& container, Router* router, PlanEditController& form, bool offersIndex)
    : parts_(std::make_unique<Parts>(container, router, form, offersIndex)) {}
// Destroying Parts clears its alive flag, so an edit still waiting for its dialog ends without
// touching the form.
DescriptionEditor::~DescriptionEditor() = default;
Gtk::Widget& DescriptionEditor::widget() { return parts_->box; }
// For changes made to the form elsewhere; a text area whose text already matches keeps its cursor.
void DescriptionEditor::refresh() { parts_->render(); }
void DescriptionEditor::languageChanged() {
    parts_->texts();
    parts_->render();
}

// ---- the source dialog -----------------------------------------------------------------------

namespace {

// The dialog's widgets and its pending choice. Taps change only `state`, and the form stays as it
// was until changeDescriptionSource applies that state.
struct DescSourceDialogParts {
    DescriptionSourceState state;
    std::vector<DescSourceOption> offered;
    Gtk::Dialog dialog;
    Gtk::Box columns{Gtk::ORIENTATION_HORIZONTAL, 0};
    Gtk::Box left{Gtk::ORIENTATION_VERTICAL, 0};
    Gtk::Box right{Gtk::ORIENTATION_VERTICAL, 0};
    Gtk::Label leftHeading, rightHeading;
    Gtk::ScrolledWindow rightScroller;
    Gtk::Box leftRows{Gtk::ORIENTATION_VERTICAL, 0};
    Gtk::Box rightRows{Gtk::ORIENTATION_VERTICAL, 0};
    // Owns the row buttons of both columns; the boxes only display them.
    std::vector<std::unique_ptr<Gtk::Button>> rows;
    // Belongs to the dialog and is null until its button is added, which is why render tests it.
    Gtk::Button* confirm = nullptr;
    // Guards the idle redraw, which can fall due after the dialog's parts are destroyed.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    explicit DescSourceDialogParts(const PlanModel& plan) : state(plan) {}
    ~DescSourceDialogParts() { *alive = false; }

    // Adds one selectable row to a column. The selected look is fixed when the row is built, so a
    // new choice shows only after render has rebuilt the rows.
    Gtk::Button& row(Gtk::Box& into, const std::string& label, bool selected, std::function<void()> onTap) {
        auto button = std::make_unique<Gtk::Button>();
        auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
        auto* text = Gtk::make_managed<Gtk::Label>(label);
        text->set_xalign(0);
        text->set_ellipsize(Pango::ELLIPSIZE_END);
        content->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
        if (selected) {
            auto* check = Gtk::make_managed<Gtk::Image>();
            check->set_from_icon_name("object-select-symbolic", Gtk::ICON_SIZE_BUTTON);
            check->set_pixel_size(18);
            content->pack_end(*check, Gtk::PACK_SHRINK);
        }
        button->add(*content);
        button->get_style_context()->add_class("ksv-source-row");
        if (selected) button->get_style_context()->add_class("ksv-source-selected");
        setAccessibleName(*button, label);
        // The choice is stored at once and only the redraw is put off; rebuilding here would
        // destroy the button, and this handler with it, in the middle of its own signal.
        button->signal_clicked().connect([this, onTap = std::move(onTap)] {
            onTap();
            // The row pressed is rebuilt: let its click finish first.
            Glib::signal_idle().connect_once([this, watch = alive] {
                if (*watch) render();
            });
        });
        into.pack_start(*button, Gtk::PACK_SHRINK);
        rows.push_back(std::move(button));
        return *rows.back();
    }

    void render() {
        // Rows of both columns share one vector, so each is removed through its own parent rather
        // than a fixed box.
        for (auto& r : rows) static_cast<Gtk::Container*>(r->get_parent())->remove(*r);
        rows.clear();
        row(leftRows, tr("Internal", "内部", "内部", "Interno"), !state.clipping(), [this] { state.chooseInternal(); });
        row(leftRows, tr("Clippings", "摘录", "クリッピング", "Recortes"), state.clipping(), [this] { state.chooseClippings(); });
        // The right column depends on the left choice: the clipping categories for "Clippings",
        // otherwise single line or multi-line.
        if (state.clipping()) {
            rightHeading.set_text(tr("Category", "分类", "カテゴリ", "Categoría"));
            for (const DescSourceOption& option : offered) {
                // Copied for the tap handler, because `offered` can be replaced while the row
                // still exists.
                const Uuid id = option.id;
                row(rightRows, option.name, state.category() == id, [this, id] { state.chooseCategory(id); });
            }
        } else {
            rightHeading.set_text(tr("Format", "格式", "書式", "Formato"));
            row(rightRows, tr("Switch to Single Line", "切换为单行", "1 行に切り替え", "Cambiar a una línea"), !state.multiLine(),
                [this] { state.chooseMultiLine(false); });
            row(rightRows, tr("Switch to Multi-line", "切换为多行", "複数行に切り替え", "Cambiar a varias líneas"), state.multiLine(),
                [this] { state.chooseMultiLine(true); });
        }
        // The rebuilt rows start out hidden, as GTK 3 widgets do, so each render has to show them.
        leftRows.show_all();
        rightRows.show_all();
        if (confirm) confirm->set_sensitive(state.canConfirm());
    }
};

// The heading stays owned by the caller, while the managed separator is destroyed along with the
// column.
void headingInto(Gtk::Box& column, Gtk::Label& heading) {
    heading.set_xalign(0);
    heading.set_margin_start(8);
    heading.set_margin_top(4);
    heading.set_margin_bottom(4);
    heading.get_style_context()->add_class("ksv-desc-subtitle");
    column.pack_start(heading, Gtk::PACK_SHRINK);
    column.pack_start(*Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL), Gtk::PACK_SHRINK);
}

}  // namespace

// Completes with true only if the form's plan really changed, so a caller can tell a new source
// from a cancelled or unchanged choice.
Task<bool> changeDescriptionSource(ProviderContainer& container, Gtk::Widget& anchor, PlanEditController& form) {
    ensureDescriptionCss();
    // The signal handlers and the subscription below keep pointers into this object, so it gets a
    // fixed address of its own.
    auto parts = std::make_unique<DescSourceDialogParts>(form.current());
    DescSourceDialogParts& p = *parts;
    const auto offeredOf = [](const AsyncValue<std::vector<ClippingCatg>>& value) {
        const auto* list = value.valueOrNull();
        // A provider value that holds no list yet gives no options, so the category column starts
        // empty and fills when the listener runs.
        return list ? descSourceOptions(*list) : std::vector<DescSourceOption>{};
    };
    p.offered = offeredOf(container.read(clippingCatgsProvider));
    // Keeps the offered categories current while the dialog is open; the pending choice lives in
    // `state`, so a rebuild does not lose it.
    ProviderSubscription watch = container.listen(
        clippingCatgsProvider,
        [&p, offeredOf](const auto&, const AsyncValue<std::vector<ClippingCatg>>& next) {
            p.offered = offeredOf(next);
            p.render();
        },
        [](std::exception_ptr) {});
    p.dialog.set_name("description-source-dialog");
    p.dialog.set_title(tr("Change Description Source", "更改描述来源", "説明の取得元を変更", "Cambiar origen de la descripción"));
    p.leftHeading.set_text(tr("Source", "来源", "取得元", "Origen"));
    headingInto(p.left, p.leftHeading);
    p.left.pack_start(p.leftRows, Gtk::PACK_SHRINK);
    headingInto(p.right, p.rightHeading);
    p.rightScroller.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    p.rightScroller.add(p.rightRows);
    p.right.pack_start(p.rightScroller, Gtk::PACK_EXPAND_WIDGET);
    p.left.set_size_request(144, 280);
    p.right.set_size_request(216, 280);
    p.columns.pack_start(p.left, Gtk::PACK_SHRINK);
    p.columns.pack_start(*Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_VERTICAL), Gtk::PACK_SHRINK);
    p.columns.pack_start(p.right, Gtk::PACK_EXPAND_WIDGET);
    p.dialog.get_content_area()->pack_start(p.columns, Gtk::PACK_EXPAND_WIDGET);
    p.dialog.add_button(tr("Cancel", "取消", "キャンセル", "Cancelar"), Gtk::RESPONSE_CANCEL);
    p.confirm = p.dialog.add_button(tr("Confirm", "确认", "確定", "Confirmar"), Gtk::RESPONSE_OK);
    // Runs once the Confirm button exists, so that its first sensitivity already follows the
    // state.
    p.render();
    p.dialog.get_content_area()->show_all();
    const int response = co_await awaitDialogResponse(p.dialog, &anchor);
    // Ends the updates before the result is used, so `offered` stays as it was when the dialog
    // closed.
    watch.close();
    // Tested again besides the button's sensitivity, so that an OK response with an incomplete
    // choice changes nothing.
    if (response != Gtk::RESPONSE_OK || !p.state.canConfirm()) co_return false;
    // A full copy to compare with afterwards: confirming the source the plan already has can leave
    // it equal, and the result is then false.
    const PlanModel before = form.current();
    p.state.apply(form, p.offered);
    co_return !(form.current() == before);
}

}  // namespace ksv
