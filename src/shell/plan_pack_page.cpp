// "planPackDetail" ("/plan-packs/:packId"): one stored package on the generic edit frame. The
// body is the bind notice, "Metadata", "Variables", "Plans", "Public Tags" and "More"; the menu
// imports a package text over the edited content or exports the edited content. Every edit
// changes the PlanPackEditController; Save writes the package and refreshes its categories in
// one transaction while the page is open. Sections are updated in place from packPageView.
// A variable row or plan card opens its editor; Alt+Up and Alt+Down on one moves it, and so does
// dragging it onto another row of its section.
#include <gtkmm.h>

#include "app/app_messenger.hpp"
#include "app/route_page.hpp"
#include "app/route_table.hpp"
#include "app/widgets/accessible.hpp"
#include "app/widgets/entity_edit_frame.hpp"
#include "app/widgets/shared_widget_css.hpp"
#include "app/widgets/text_import_dialog.hpp"
#include "database/app_database.hpp"
#include "database/plan_pack_dao.hpp"
#include "plans/pack_screens/pack_editor_request.hpp"
#include "plans/pack_screens/plan_pack_edit_controller.hpp"
#include "plans/pack_screens/plan_pack_page_state.hpp"
#include "plans/pack_screens/plan_pack_saving.hpp"
#include "plans/pack_screens/public_tag_editor_dialog.hpp"
#include "platform/clipboard.hpp"
#include "platform/logger.hpp"
#include "platform/texts.hpp"
#include "tasks/task_edit_page_loading.hpp"

namespace ksv {

namespace {

// Loads one package behind a loading view, then puts it into a single PlanPackEditController that
// the fields, rows, tag dialog, import and pushed entry editors work on. A change reaches the
// screen through the controller's listener, which calls render(); that takes a fresh packPageView
// and writes it into the existing widgets. The name and description fields are the exception:
// fillMetadata() fills them, and they report typing back to the controller. The order matters:
// load() creates the controller before build(), and build() creates the frame before the listener,
// renderTexts() and render() need it. Work that can finish after the page is gone shares the
// alive_ flag.
void ensurePackPageCss() {
    static bool added = false;
    if (added) return;
    // The result is kept in the flag, so a call that returns false is tried again when the next
    // page is built.
    added = addScreenCss(
        ".ksv-pack-heading { font-weight: bold; margin-top: 8px; }\n"
        ".ksv-pack-badge { background-color: @ksv_primaryContainer; color: @ksv_onPrimaryContainer;"
        " border-radius: 14px; min-width: 28px; min-height: 28px; font-weight: bold; }\n"
        ".ksv-pack-add { color: @ksv_primary; }\n"
        ".ksv-pack-chip { border-radius: 8px; font-family: monospace; }\n");
}

// Wraps an answer that is already known in the Task that onImport has to return. The text is taken
// by value, so it lives in the coroutine's own frame and not in the caller's local variable.
Task<std::string> importAnswer(std::string answer) { co_return answer; }

// Created on the first call and kept until the program ends. The export holds a pointer to it and
// may still run after its page is closed, so it cannot be a member of the page.
Clipboard& packPageClipboard() {
    static SystemClipboard clipboard;
    return clipboard;
}

// The "Add ..." control of a section: an add icon and the text in the primary colour, on a flat
// button. Variables, plans and public tags share it, so their icons and texts line up.
class PackAddButton {
public:
    // The label stays empty here; the text arrives through setText(), which also runs again after
    // a language change.
    explicit PackAddButton(std::function<void()> onClick) {
        icon_.set_from_icon_name("list-add-symbolic", Gtk::ICON_SIZE_BUTTON);
        box_.pack_start(icon_, Gtk::PACK_SHRINK);
        box_.pack_start(label_, Gtk::PACK_SHRINK);
        box_.get_style_context()->add_class("ksv-pack-add");
        button_.set_relief(Gtk::RELIEF_NONE);
        button_.add(box_);
        button_.signal_clicked().connect(std::move(onClick));
    }
    Gtk::Button& widget() { return button_; }
    // The button's child is a box with an icon and a label, so the accessible name is set on the
    // button itself together with the visible text.
    void setText(const std::string& text) {
        label_.set_text(text);
        setAccessibleName(button_, text);
    }

private:
    Gtk::Button button_;
    Gtk::Box box_{Gtk::ORIENTATION_HORIZONTAL, 8};
    Gtk::Image icon_;
    Gtk::Label label_;
};

// A row of a section: a letter badge, a title and a details line. Alt+Up / Alt+Down move it, and
// so does a drag onto another row of its section (`drop` gets what the drag carries).
class PackEntryRow {
public:
    // `move` gets a step of -1 or 1 and not an index: the row does not know its own position. The
    // section's lambdas add the index.
    PackEntryRow(const char* badge, std::function<void(int)> move, const std::string& dragTarget,
                 std::function<std::string()> dragData, std::function<bool(const std::string&)> drop)
        : move_(std::move(move)) {
        badge_.set_text(badge);
        badge_.get_style_context()->add_class("ksv-pack-badge");
        badge_.set_valign(Gtk::ALIGN_CENTER);
        title_.set_xalign(0);
        title_.set_line_wrap(true);
        title_.set_ellipsize(Pango::ELLIPSIZE_END);
        subtitle_.set_xalign(0);
        subtitle_.set_line_wrap(true);
        subtitle_.set_lines(2);
        subtitle_.set_ellipsize(Pango::ELLIPSIZE_END);
        subtitle_.get_style_context()->add_class("dim-label");
        // Keeps the show_all() at the end of this constructor, and later ones from a parent, from
        // revealing an empty details line. From then on show() alone decides whether it is
        // visible.
        subtitle_.set_no_show_all(true);
        texts_.pack_start(title_, Gtk::PACK_SHRINK);
        texts_.pack_start(subtitle_, Gtk::PACK_SHRINK);
        box_.pack_start(badge_, Gtk::PACK_SHRINK);
        box_.pack_start(texts_, Gtk::PACK_EXPAND_WIDGET);
        button_.set_relief(Gtk::RELIEF_NONE);
        button_.add(box_);
        // The `false` at the end connects the handler ahead of the button's default one, so
        // returning true can stop the key before GTK uses the arrow to move the focus.
        button_.signal_key_press_event().connect(
            [this](GdkEventKey* e) {
                // Tests the Alt bit alone, so other modifiers may be held as well. Without Alt the
                // key goes on to its normal handling.
                if (!(e->state & GDK_MOD1_MASK)) return false;
                if (e->keyval == GDK_KEY_Up) move_(-1);
                else if (e->keyval == GDK_KEY_Down) move_(1);
                else return false;
                // The key counts as used even when the section has nowhere to move the row, such
                // as Alt+Up on the first one. The focus then stays where it is.
                return true;
            },
            false);
        // Only rows of the same section take the drop: each section drags its own kind.
        const std::vector<Gtk::TargetEntry> targets{Gtk::TargetEntry(dragTarget, Gtk::TARGET_SAME_APP)};
        button_.drag_source_set(targets, Gdk::BUTTON1_MASK, Gdk::ACTION_MOVE);
        button_.drag_source_set_icon("list-drag-handle-symbolic");
        // DEST_DEFAULT_ALL makes GTK check the offered target, highlight the row and request the
        // data on a drop, so the row only has to handle the data it receives.
        button_.drag_dest_set(targets, Gtk::DEST_DEFAULT_ALL, Gdk::ACTION_MOVE);
        button_.signal_drag_data_get().connect(
            [dragTarget, dragData = std::move(dragData)](const Glib::RefPtr<Gdk::DragContext>&,
                                                          Gtk::SelectionData& data, guint, guint) {
                // dragData() runs when the data is requested, not when the row is built.
                data.set(dragTarget, dragData());
            });
        button_.signal_drag_data_received().connect(
            [drop = std::move(drop)](const Glib::RefPtr<Gdk::DragContext>& context, int, int,
                                     const Gtk::SelectionData& data, guint, guint time) {
                context->drag_finish(drop(data.get_data_as_string()), false, time);
            });
        button_.show_all();
    }
    Gtk::Widget& widget() { return button_; }
    void show(const PackRowView& view, int titleLines) {
        // The line limit takes effect because the constructor turned on both wrapping and
        // ellipsizing for this label.
        title_.set_lines(titleLines);
        title_.set_text(view.title);
        subtitle_.set_text(view.subtitle);
        // An empty details line is hidden and not just blank, so it takes no height or spacing
        // under the title.
        subtitle_.set_visible(!view.subtitle.empty());
        setAccessibleName(button_, view.title);
    }

private:
    std::function<void(int)> move_;
    Gtk::Button button_;
    Gtk::Box box_{Gtk::ORIENTATION_HORIZONTAL, 12};
    Gtk::Box texts_{Gtk::ORIENTATION_VERTICAL, 2};
    Gtk::Label badge_;
    Gtk::Label title_;
    Gtk::Label subtitle_;
};

// A titled section: heading, rows kept by index and updated in place, the "Add ..." row last.
class PackRowsSection {
public:
    // `move` takes the old and the new index, `drop` takes the dragged text and the index of the
    // row it landed on. Both are used by the row lambdas created in show().
    PackRowsSection(PackRowSection section, const char* badge, int titleLines, std::function<void()> add,
                    std::function<void(std::size_t, std::size_t)> move,
                    std::function<bool(std::string_view, std::size_t)> drop)
        : section_(section), badge_(badge), titleLines_(titleLines), move_(std::move(move)), drop_(std::move(drop)),
          add_(std::move(add)) {
        heading_.set_xalign(0);
        heading_.get_style_context()->add_class("ksv-pack-heading");
        column_.pack_start(heading_, Gtk::PACK_SHRINK);
        column_.pack_start(rows_, Gtk::PACK_SHRINK);
        column_.pack_start(add_.widget(), Gtk::PACK_SHRINK);
        column_.show_all();
    }
    Gtk::Widget& widget() { return column_; }
    void setTexts(const std::string& heading, const std::string& add) {
        heading_.set_text(heading);
        add_.setText(add);
    }
    // Matches the number of rows to the views at the end of the list, then rewrites the contents
    // of them all. With 3 rows and 2 views the last row goes, and rows 0 and 1 get the new texts,
    // whichever entry was deleted. A move likewise changes the texts while the widgets stay in
    // place.
    void show(const std::vector<PackRowView>& views) {
        while (entries_.size() > views.size()) {
            // Taken out of the box first, because pop_back() destroys the row and its widget.
            rows_.remove(entries_.back()->widget());
            entries_.pop_back();
        }
        while (entries_.size() < views.size()) {
            // The index can be captured for the row's whole life, since rows are added and removed
            // only at the end and so never shift.
            const std::size_t index = entries_.size();
            entries_.push_back(std::make_unique<PackEntryRow>(
                badge_,
                [this, index](int step) {
                    // Read at the key press, not when the row is made, so rows added later count.
                    // With 3 rows, index 2 and step 1 the test is 3 < 3, so the last row does not
                    // move; index 1 and step 1 moves 1 to 2.
                    const std::size_t count = entries_.size();
                    if (step < 0 && index > 0) move_(index, index - 1);
                    if (step > 0 && index + 1 < count) move_(index, index + 1);
                },
                section_ == PackRowSection::variables ? "ksv-pack-variable-row" : "ksv-pack-plan-row",
                [this, index] { return packRowDragData(section_, index); },
                [this, index](const std::string& data) { return drop_(data, index); }));
            rows_.pack_start(entries_.back()->widget(), Gtk::PACK_SHRINK);
        }
        for (std::size_t i = 0; i < views.size(); ++i) entries_[i]->show(views[i], titleLines_);
    }
    // The null past the last row is what ends the loop in hookEntryEditors().
    Gtk::Widget* row(std::size_t index) { return index < entries_.size() ? &entries_[index]->widget() : nullptr; }

private:
    PackRowSection section_;
    // Only the pointer is kept, so the text must outlive the section; the page passes string
    // literals.
    const char* badge_;
    int titleLines_;
    std::function<void(std::size_t, std::size_t)> move_;
    std::function<bool(std::string_view, std::size_t)> drop_;
    Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 4};
    Gtk::Label heading_;
    Gtk::Box rows_{Gtk::ORIENTATION_VERTICAL, 2};
    PackAddButton add_;
    // Held by pointer because each row's key handler captures the row's `this`. The address must
    // not change when the vector grows.
    std::vector<std::unique_ptr<PackEntryRow>> entries_;
};

// Has two stages. Until a package is loaded, root_ holds loading_, and controller_ and frame_ are
// null; afterwards root_ holds the frame. Methods that can be called in either stage test frame_
// first.
class PlanPackPage : public RoutePage {
public:
    explicit PlanPackPage(const RoutePageContext& c)
        : router_(c.router), db_(c.database), location_(c.location), loading_([this] {
              if (router_.canPop()) router_.pop();
          }) {
        ensureSharedWidgetCss();
        ensurePackPageCss();
        root_.set_name("plan-pack-page");
        RoutePageState state = initialRoutePage(location_);
        root_.pack_start(loading_.widget(), Gtk::PACK_EXPAND_WIDGET);
        loading_.render(state);
        root_.show_all();
        // Kept so that languageChanged() can draw the same state again in the new language while
        // there is no frame.
        loadedState_ = state;
        // Another state than loading is final: it stays as drawn and no read is started.
        if (state.kind == RoutePageKind::loading) loadJob_ = start(load(state));
    }

    ~PlanPackPage() override {
        *alive_ = false;
        // Both jobs work with members of this page, so they are cancelled before any of those is
        // destroyed.
        loadJob_.cancel();
        actionJob_.cancel();
        // A listener_ of 0 means build() has not registered one. It is removed before the frame
        // goes, because render() uses the frame.
        if (controller_ && listener_) controller_->removeListener(listener_);
        // The frame was built on *controller_ and scroller_, so it is dropped while both still
        // exist.
        frame_.reset();
    }

    Gtk::Widget& widget() override { return root_; }
    std::string title() const override { return frame_ ? frame_->title() : loading_.title(); }
    bool showsAppBar() const override { return false; }
    // While the loading view is shown there are no edits to ask about, so the page does not handle
    // the step back itself.
    bool handleBack() override { return frame_ ? frame_->handleBack() : false; }

    void languageChanged() override {
        if (!frame_) {
            loading_.render(loadedState_);
            return;
        }
        // renderTexts() covers the fixed captions and the menu, render() the texts that come from
        // the view and the frame options. The frame's own texts follow last.
        renderTexts();
        render();
        frame_->languageChanged();
    }

private:
    Task<void> load(RoutePageState state) {
        const auto param = location_.params.find("packId");
        // A missing parameter is decoded as empty text, so it takes the same path as an id that
        // cannot be read.
        std::optional<Uuid> id = decodeRouteId(param == location_.params.end() ? "" : param->second);
        std::optional<PlanPack> pack;
        try {
            // Without a decoded id nothing is read, `pack` stays empty and the page ends as
            // notFound.
            if (id) pack = co_await db_.planPackDao().getPlanPackByUuid(*id);
        } catch (const std::exception& e) {
            Logger::instance().error("The plan pack of a page could not be read", e.what());
            state.kind = RoutePageKind::failed;
            state.error = e.what();
        }
        // A failed read keeps its kind and error text. Otherwise an empty `pack` would turn it
        // into notFound and hide the reason.
        if (state.kind != RoutePageKind::failed) {
            state.kind = pack ? RoutePageKind::page : RoutePageKind::notFound;
            state.missingThing = "Plan Pack";
        }
        loadedState_ = state;
        // Covers both failed and notFound: the loading view stays and draws the message, and the
        // controller and frame are never made.
        if (!pack) {
            loading_.render(state);
            co_return;
        }
        controller_ = std::make_unique<PlanPackEditController>(std::move(*pack));
        // The loading view gives up its place before build() packs the frame into the same box.
        root_.remove(loading_.widget());
        build();
    }

    // Called once, from load(), when controller_ is set. It wires the widgets first, then creates
    // the frame around scroller_, and only then starts listening for changes.
    void build() {
        notice_.pack_start(noticeIcon_, Gtk::PACK_SHRINK);
        noticeIcon_.set_from_icon_name("dialog-information-symbolic", Gtk::ICON_SIZE_BUTTON);
        noticeText_.set_xalign(0);
        noticeText_.set_line_wrap(true);
        notice_.pack_start(noticeText_, Gtk::PACK_EXPAND_WIDGET);
        notice_.set_no_show_all(true);
        // show_all() skips the notice with its children because of the line above, so they are
        // shown here by hand. After that set_visible() on the notice is enough.
        noticeIcon_.show();
        noticeText_.show();

        metadataHeading_.set_xalign(0);
        metadataHeading_.get_style_context()->add_class("ksv-pack-heading");
        nameCaption_.set_xalign(0);
        descCaption_.set_xalign(0);
        name_.get_style_context()->add_class(widget_css::kOutlinedField);
        desc_.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
        desc_.set_size_request(-1, 64);
        desc_.set_left_margin(6);
        desc_.set_top_margin(6);
        descFrame_.add(desc_);
        // Filled before the handlers below are connected, so the stored values are not reported as
        // edits.
        fillMetadata();
        name_.signal_changed().connect([this] {
            if (!filling_) controller_->setName(name_.get_text().raw());
        });
        desc_.get_buffer()->signal_changed().connect([this] {
            if (!filling_) controller_->setDescription(desc_.get_buffer()->get_text().raw());
        });

        tagsHeading_.set_xalign(0);
        tagsHeading_.get_style_context()->add_class("ksv-pack-heading");
        chips_.set_selection_mode(Gtk::SELECTION_NONE);
        passFocusToFlowBoxControls(chips_);
        chips_.set_column_spacing(8);
        chips_.set_row_spacing(8);
        chips_.set_max_children_per_line(12);

        column_.set_border_width(16);
        column_.set_spacing(8);
        column_.pack_start(notice_, Gtk::PACK_SHRINK);
        column_.pack_start(metadataHeading_, Gtk::PACK_SHRINK);
        column_.pack_start(nameCaption_, Gtk::PACK_SHRINK);
        column_.pack_start(name_, Gtk::PACK_SHRINK);
        column_.pack_start(descCaption_, Gtk::PACK_SHRINK);
        column_.pack_start(descFrame_, Gtk::PACK_SHRINK);
        column_.pack_start(variables_.widget(), Gtk::PACK_SHRINK);
        column_.pack_start(plans_.widget(), Gtk::PACK_SHRINK);
        column_.pack_start(tagsHeading_, Gtk::PACK_SHRINK);
        column_.pack_start(chips_, Gtk::PACK_SHRINK);
        column_.pack_start(addTagRow_, Gtk::PACK_SHRINK);
        addTagRow_.pack_start(addTag_.widget(), Gtk::PACK_SHRINK);
        column_.pack_start(more_.widget(), Gtk::PACK_SHRINK);
        scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        scroller_.add(column_);
        scroller_.show_all();

        EntityEditFrameHost host = routeFrameHost(router_, location_.serial);
        EntityEditFrameActions actions;
        const PlanPack& stored = controller_->storedPack();
        // This lambda is a coroutine and reads `this` from the lambda object, so the stored action
        // has to stay alive while a save is running. The returned id is not needed, as the page
        // stays on the same package.
        actions.save = [this]() -> Task<void> {
            const Uuid id = co_await savePlanPack(db_, *controller_);
            (void)id;
        };
        // Without a stored uuid there is no row to delete or restore, so the three actions stay
        // empty. frameOptions() hides the delete control by the same test.
        if (stored.uuid) {
            // A copy for the lambdas, which then do not depend on the controller's stored package
            // when they run.
            const Uuid id = *stored.uuid;
            actions.remove = [this, id] { return db_.planPackDao().softDelete(id); };
            actions.restore = [this, id] { return db_.planPackDao().restore(id); };
            actions.deleteForever = [this, id] { return db_.planPackDao().deleteForever(id); };
        }
        frame_ = std::make_unique<EntityEditFrame>(*controller_, frameOptions(), std::move(actions), scroller_,
                                                   std::move(host));
        root_.pack_start(frame_->widget(), Gtk::PACK_EXPAND_WIDGET);
        root_.show_all();
        // Registered after the frame exists, because render() calls frame_->setOptions().
        listener_ = controller_->addListener([this] { render(); });
        renderTexts();
        render();
    }

    // The title, the delete control and the conflict flag come from the stored package, the name
    // in the confirmation from the edited one. render() asks for the options again on each change,
    // so the confirmation follows an unsaved new name.
    EntityEditFrameOptions frameOptions() const {
        const PlanPack& stored = controller_->storedPack();
        // No copy is offered: a package is never copied from its page.
        return {.title = planPackPageTitle(stored.uuid.has_value()),
                .deleteTitle = tr("Delete Plan Pack", "删除计划包", "プランパックを削除", "Eliminar paquete de planes"),
                .confirmMessage = controller_->current().name,
                .copyText = tr("Copy", "复制", "コピー", "Copiar"),
                .showDelete = stored.uuid.has_value(),
                .showActions = true,
                .inConflict = stored.sync.syncStatus == SyncStatus::conflict};
    }

    // Copies the controller's name and description into the fields, at the start and after an
    // import. It is not part of render(), which also runs for changes made by typing and would
    // then rewrite the field under the cursor.
    void fillMetadata() {
        // Setting a text emits the changed signals. Without the flag the handlers would send the
        // text, or an emptied state in between, back to the controller as an edit.
        filling_ = true;
        name_.set_text(controller_->current().name);
        desc_.get_buffer()->set_text(controller_->current().description);
        filling_ = false;
    }

    // Needs frame_, since it also sets the menu.
    void renderTexts() {
        noticeText_.set_text(planPackBindNotice());
        metadataHeading_.set_text(tr("Metadata", "元数据", "メタデータ", "Metadatos"));
        const std::string nameText = tr("Name", "名称", "名前", "Nombre");
        nameCaption_.set_text(nameText);
        setAccessibleName(name_, nameText);
        const std::string descText = tr("Description", "描述", "説明", "Descripción");
        descCaption_.set_text(descText);
        setAccessibleName(desc_, descText);
        variables_.setTexts(tr("Variables", "变量", "変数", "Variables"),
                            tr("Add Variable", "添加变量", "変数を追加", "Añadir variable"));
        plans_.setTexts(tr("Plans", "计划", "プラン", "Planes"), tr("Add Plan", "添加计划", "プランを追加", "Añadir plan"));
        tagsHeading_.set_text(tr("Public Tags", "公开标签", "公開タグ", "Etiquetas públicas"));
        addTag_.setText(publicTagDialogTitle(false));
        more_.languageChanged();
        // Each menu entry pairs a fixed value with a translated label. menuChosen() compares the
        // value, so the language does not affect the choice.
        frame_->setMenu({{std::string(kPackMenuImport), planPackMenuLabel(kPackMenuImport)},
                         {std::string(kPackMenuExport), planPackMenuLabel(kPackMenuExport)}},
                        [this](const std::string& value) { menuChosen(value); });
    }

    void render() {
        const PackPageView view = packPageView(*controller_);
        notice_.set_visible(view.showBindNotice);
        variables_.show(view.variables);
        plans_.show(view.plans);
        renderChips(view.publicTags);
        more_.show(view.more);
        frame_->setOptions(frameOptions());
        // Comes after the sections are updated, because rows just added have no click handler yet.
        hookEntryEditors();
    }

    // A variable row or plan card opens its editor over this page, on this page's form.
    void hookEntryEditors() {
        const std::string base = "/plan-packs/" + location_.params.at("packId");
        for (auto [section, path] : {std::pair{&variables_, "/variables/"}, std::pair{&plans_, "/plans/"}}) {
            for (std::size_t i = 0; Gtk::Widget* row = section->row(i); ++i) {
                auto* button = dynamic_cast<Gtk::Button*>(row);
                // render() runs this again on each change. Without the mark every pass would
                // connect one more handler, and after three passes a single click would push three
                // editors.
                if (!button || button->get_data("ksv-editor-hooked")) continue;
                // Only the presence of a pointer is tested, so the button's own address serves. A
                // row removed and created again is a new widget without the mark and gets hooked
                // anew.
                button->set_data("ksv-editor-hooked", button);
                // The target holds the position counted from 0: the second variable opens the base
                // path plus "/variables/1". It stays right because a row keeps its index.
                button->signal_clicked().connect([this, target = base + path + std::to_string(i)] {
                    // The editor gets a plain pointer to this page's controller, which is valid
                    // only while the shared flag is true.
                    router_.push(target, PackEditorRequest{controller_.get(), alive_});
                });
            }
        }
    }

    void renderChips(const std::vector<std::string>& labels) {
        while (chipButtons_.size() > labels.size()) {
            // A FlowBox wraps each added button in a child of its own. The wrapper is what must be
            // removed, or an empty cell would stay behind.
            chips_.remove(*chipButtons_.back()->get_parent());
            chipButtons_.pop_back();
        }
        while (chipButtons_.size() < labels.size()) {
            // As with the rows, chips come and go only at the end, so the captured index keeps
            // naming the same position.
            const std::size_t index = chipButtons_.size();
            auto* chip = Gtk::make_managed<Gtk::Button>();
            chip->get_style_context()->add_class("ksv-pack-chip");
            chip->signal_clicked().connect([this, index] { editPublicTag(index); });
            chips_.add(*chip);
            chipButtons_.push_back(chip);
        }
        for (std::size_t i = 0; i < labels.size(); ++i) {
            chipButtons_[i]->set_label(labels[i]);
            setAccessibleName(*chipButtons_[i], labels[i]);
        }
        chips_.set_visible(!labels.empty());
        chips_.show_all();
    }

    // An index comes from a chip and edits that tag; no index comes from the add button and means
    // a new one. The result is applied with the same index.
    void editPublicTag(std::optional<std::size_t> index) {
        // actionJob_ is shared with the import dialog, so only one of the two can be open at a
        // time.
        if (actionJob_.active()) return;
        std::optional<PlanPackPublicTag> tag;
        if (index && *index < controller_->current().publicTags.size()) tag = controller_->current().publicTags[*index];
        const std::vector<std::string> names = collectUsedTags(controller_->current());
        actionJob_ = start(showPublicTagEditorDialog(&root_, tag, names),
                           [this, index, alive = alive_](Result<std::optional<PublicTagEditResult>> r) {
                               // The flag is tested first: `this` may be gone by now, and
                               // *controller_ with it.
                               if (!*alive || r.error()) return;
                               applyPublicTagResult(*controller_, index, r.value());
                           });
    }

    void menuChosen(const std::string& value) {
        if (value == kPackMenuImport) openImport();
        if (value == kPackMenuExport) startExport();
    }

    void openImport() {
        if (actionJob_.active()) return;
        TextImportDialogOptions options;
        options.title = planPackMenuLabel(kPackMenuImport);
        options.hint = tr("Paste plan pack JSON or YAML here", "在此粘贴计划包 JSON 或 YAML",
                          "ここにプランパックの JSON または YAML を貼り付け",
                          "Pega aquí el JSON o YAML del paquete de planes");
        options.buttonLabel = tr("Import", "导入", "インポート", "Importar");
        options.monospace = true;
        options.allowFile = true;
        options.extensions = {"yaml", "yml", "json"};
        options.onImport = [this, alive = alive_](std::string text) {
            // Stays "success" when the page is gone; the text is then dropped without touching the
            // controller.
            std::string answer = "success";
            if (*alive) {
                answer = importPlanPackText(*controller_, text);
                // The metadata fields start again from the imported name and description.
                if (answer == "success") fillMetadata();
            }
            return importAnswer(std::move(answer));
        };
        // The result needs no handling, since onImport has already applied the text to the
        // controller.
        actionJob_ = start(showTextImportDialog(&root_, std::move(options)), [](Result<std::optional<std::string>>) {});
    }

    // Exports what is being edited, saved or not. The job is spawned and not kept in a member, so
    // closing the page does not cancel it.
    void startExport() {
        FullDataTarget target;
        target.database = &db_;
        target.clipboard = &packPageClipboard();
        target.downloadsPath = [] { return downloadsPath(); };
        // The lambda captures nothing and takes the model and target as parameters, which are
        // copied into the coroutine's frame. It therefore needs nothing of the page, only the
        // database and clipboard that the target points to.
        spawn(
            [](PlanPackModel cleaned, FullDataTarget t) -> Task<void> {
                const std::vector<std::string> lines = co_await exportPlanPack(std::move(cleaned), t);
                std::string text;
                // Puts the line break before every line but the first, so "a" and "b" become "a",
                // a break and "b" with none at the end.
                for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
                appMessengerKey.showMessage(text);
            }(controller_->cleanedModel(), target),
            "the export of a plan pack");
    }

    Router& router_;
    AppDatabase& db_;
    RouteLocation location_;
    // Copied into callbacks and editor requests. The destructor sets it to false, and the copies
    // keep the flag itself readable after the page is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    Gtk::Box root_{Gtk::ORIENTATION_VERTICAL};
    TaskEditLoadingView loading_;
    RoutePageState loadedState_;
    std::unique_ptr<PlanPackEditController> controller_;
    std::size_t listener_ = 0;
    bool filling_ = false;

    Gtk::ScrolledWindow scroller_;
    Gtk::Box column_{Gtk::ORIENTATION_VERTICAL};
    Gtk::Box notice_{Gtk::ORIENTATION_HORIZONTAL, 8};
    Gtk::Image noticeIcon_;
    Gtk::Label noticeText_;
    Gtk::Label metadataHeading_;
    Gtk::Label nameCaption_;
    Gtk::Entry name_;
    Gtk::Label descCaption_;
    Gtk::Frame descFrame_;
    Gtk::TextView desc_;
    // The callbacks look up controller_ when they run, so the section can be built while it is
    // still null. They are reached only through widgets that build() puts on the page.
    PackRowsSection variables_{PackRowSection::variables, "V", 2, [this] { controller_->addVariable(); },
                               [this](std::size_t from, std::size_t to) { controller_->moveVariable(from, to); },
                               [this](std::string_view data, std::size_t onto) {
                                   return dropPackRow(*controller_, PackRowSection::variables, data, onto);
                               }};
    PackRowsSection plans_{PackRowSection::plans, "P", 4, [this] { controller_->addPlan(); },
                           [this](std::size_t from, std::size_t to) { controller_->movePlan(from, to); },
                           [this](std::string_view data, std::size_t onto) {
                               return dropPackRow(*controller_, PackRowSection::plans, data, onto);
                           }};
    Gtk::Label tagsHeading_;
    Gtk::FlowBox chips_;
    // Plain pointers in the order of the tags; the buttons are managed and belong to chips_.
    std::vector<Gtk::Button*> chipButtons_;
    Gtk::Box addTagRow_{Gtk::ORIENTATION_HORIZONTAL};
    PackAddButton addTag_{[this] { editPublicTag(std::nullopt); }};
    RecordInfoSection more_;
    std::unique_ptr<EntityEditFrame> frame_;
    Job loadJob_;
    // The open tag editor or import dialog. The export does not use it, so it can be started while
    // one is open.
    Job actionJob_;
};

}  // namespace

// Makes a new page, with its own controller and edits, on each call.
KSV_ROUTE_PAGE(planPackDetail, [](const RoutePageContext& c) { return std::make_unique<PlanPackPage>(c); })

}  // namespace ksv
