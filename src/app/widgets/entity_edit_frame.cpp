/*
 * Builds the page around an edit form, with a title bar, the form's body, a message area and a row
 * of actions or a footer in its place, and runs the actions behind the buttons. The frame state
 * supplies a task for most presses; Parts runs one task at a time and redraws through render()
 * when the controller, the options or a task change something. An outcome other than stay goes
 * through closeWith to the host, which leaves the page. RecordInfoSection is a separate folding
 * table that shares the styles.
 */
#include "app/widgets/entity_edit_frame.hpp"

#include <gtkmm.h>

#include "app/widgets/accessible.hpp"
#include "app/widgets/confirm_dialog.hpp"
#include "app/widgets/shared_widget_css.hpp"
#include "app/widgets/unsaved_changes_dialog.hpp"
#include "platform/logger.hpp"
#include "platform/router.hpp"
#include "platform/texts.hpp"

namespace ksv {

namespace {

void installEditFrameCss() {
    // The filled Copy and Restore are styled there, with the other filled buttons.
    ensureSharedWidgetCss();
    // The provider serves the whole screen, so it is added once however many frames and info
    // sections are built.
    static bool installed = false;
    if (installed) return;
    installed = true;
    auto css = Gtk::CssProvider::create();
    css->load_from_data(R"(
.ksv-edit-frame-bar { background-color: @ksv_primary; padding: 4px 8px; }
.ksv-edit-frame-bar > label, .ksv-edit-frame-bar > button, .ksv-edit-frame-bar > button > label { color: @ksv_onPrimary; }
.ksv-edit-frame-bar > button { background: transparent; border: none; box-shadow: none; }
.ksv-edit-frame-bar > button:hover { background-color: alpha(@ksv_onPrimary, 0.12); }
.ksv-edit-frame-title { font-size: 1.25em; }
.ksv-edit-frame-message { color: @ksv_error; }
.ksv-edit-frame-danger { color: @ksv_error; border: 1px solid @ksv_error; background: transparent; border-radius: 20px; padding: 6px 16px; }
.ksv-record-info-caption { color: @ksv_onSurfaceVariant; }
)");
    // One step above the application priority lets these rules win over providers added at that
    // priority, whatever the order of installation. Without a display there is no screen to add
    // them to.
    if (auto screen = Gdk::Screen::get_default())
        Gtk::StyleContext::add_provider_for_screen(screen, css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

// The button is managed, so the container it is packed into destroys it. Its image is forced on
// because a GTK setting can hide button images, and there is no text to fall back on.
Gtk::Button* frameIconButton(const char* icon) {
    auto* b = Gtk::manage(new Gtk::Button());
    b->set_image_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
    b->set_always_show_image(true);
    return b;
}

}  // namespace

// Ties the frame to one route entry. An action may end after another page has been opened on top,
// and a pop without the serial check would then take away that page instead. The kind of outcome
// makes no difference here, and the router must outlive the host because it is captured by
// reference.
EntityEditFrameHost routeFrameHost(Router& router, std::size_t serial) {
    EntityEditFrameHost host;
    host.close = [&router, serial](FrameOutcome) {
        if (router.depth() > 0 && router.current().serial == serial && router.canPop()) router.pop();
    };
    host.resolveConflict = [&router](const std::map<std::string, std::string>& params) {
        router.pushNamed("syncResolve", params);
    };
    return host;
}

// Lives behind a pointer so that its address stays fixed: the button handlers, the controller's
// listener and the dialog callbacks all refer to this object. The state starts with its last
// argument empty, and the frame's constructor supplies the dialogs through setAsk.
struct EntityEditFrame::Parts {
    Parts(EditControllerBase& controller, EntityEditFrameOptions options, EntityEditFrameActions actions,
          Gtk::Widget& body, EntityEditFrameHost h)
        : state(controller, std::move(options), std::move(actions), {}), host(std::move(h)), body(body) {}

    EntityEditFrameState state;
    EntityEditFrameHost host;
    Gtk::Widget& body;
    // Callbacks of tasks and idle calls keep a copy of this pointer. The destructor sets the value
    // to false, and they check it before they touch the frame, which may be gone by then.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    std::size_t listener = 0;
    // True while a task started by run() is under way. Further presses are then dropped, and
    // render() greys out Save and the action row.
    bool busy = false;
    Job job;

    Gtk::Box root{Gtk::ORIENTATION_VERTICAL};
    Gtk::Box bar{Gtk::ORIENTATION_HORIZONTAL, 4};
    Gtk::Button* back = nullptr;
    Gtk::Label titleLabel;
    Gtk::Button conflict;
    Gtk::Button cancel;
    Gtk::Button save;
    Gtk::MenuButton menuButton;
    Gtk::Menu menu;
    std::vector<FrameMenuEntry> menuEntries;
    std::function<void(const std::string&)> menuChosen;
    Gtk::ScrolledWindow messageScroller;
    Gtk::Label message;
    Gtk::Box footerSlot{Gtk::ORIENTATION_VERTICAL};
    // Borrowed from the caller. While it is set, the action row stays hidden.
    Gtk::Widget* footer = nullptr;
    Gtk::Box actionRow{Gtk::ORIENTATION_HORIZONTAL, 8};
    Gtk::Button removeButton;
    Gtk::Button copyButton;
    Gtk::Button deleteForeverButton;
    Gtk::Button restoreButton;
    Gtk::Label deletedNotice;

    void build() {
        installEditFrameCss();
        root.set_name("entity-edit-frame");
        bar.get_style_context()->add_class("ksv-edit-frame-bar");
        back = frameIconButton("go-previous-symbolic");
        back->signal_clicked().connect([this] { requestClose(); });
        bar.pack_start(*back, Gtk::PACK_SHRINK);
        titleLabel.set_xalign(0);
        titleLabel.set_ellipsize(Pango::ELLIPSIZE_END);
        titleLabel.get_style_context()->add_class("ksv-edit-frame-title");
        bar.pack_start(titleLabel, Gtk::PACK_EXPAND_WIDGET);
        conflict.signal_clicked().connect([this] {
            // The parameters are asked for again at the click, since the button's visibility only
            // reflects the last render. A host without a resolver ignores the click.
            if (auto params = state.resolveConflictParams(); params && host.resolveConflict) host.resolveConflict(*params);
        });
        // Cancel closes without asking the state for a task, and it works even while an action is
        // running. Back differs: it runs the state's requestClose() and is dropped while busy.
        cancel.signal_clicked().connect([this] { closeWith(FrameOutcome::close); });
        save.signal_clicked().connect([this] { run(state.pressSave()); });
        menuButton.set_image_from_icon_name("view-more-symbolic", Gtk::ICON_SIZE_BUTTON);
        menuButton.set_popup(menu);
        // The button sits at the bar's end: the menu (its halign is what the button reads) opens
        // leftwards from the button's right edge, inside the window.
        menu.set_halign(Gtk::ALIGN_END);
        for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{&conflict, &cancel, &save, &menuButton}) {
            // These widgets opt out of the show_all in build(), so that render() alone decides
            // which of them appear. The children of the action row do the same further down.
            w->set_no_show_all(true);
            bar.pack_start(*w, Gtk::PACK_SHRINK);
        }
        root.pack_start(bar, Gtk::PACK_SHRINK);
        body.set_vexpand(true);
        root.pack_start(body, Gtk::PACK_EXPAND_WIDGET);

        message.set_xalign(0);
        message.set_line_wrap(true);
        message.set_selectable(true);
        message.set_margin_start(16);
        message.set_margin_end(16);
        message.set_margin_top(16);
        message.get_style_context()->add_class("ksv-edit-frame-message");
        messageScroller.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        messageScroller.set_propagate_natural_height(true);
        messageScroller.add(message);
        messageScroller.set_no_show_all(true);
        root.pack_start(messageScroller, Gtk::PACK_SHRINK);
        // No taller than half the page.
        root.signal_size_allocate().connect([this](Gtk::Allocation& a) {
            messageScroller.set_max_content_height(std::max(1, a.get_height() / 2));
        });

        actionRow.set_margin_start(16);
        actionRow.set_margin_end(16);
        actionRow.set_margin_top(24);
        actionRow.set_margin_bottom(24);
        removeButton.get_style_context()->add_class("ksv-edit-frame-danger");
        deleteForeverButton.get_style_context()->add_class("ksv-edit-frame-danger");
        copyButton.get_style_context()->add_class("ksv-edit-frame-filled");
        restoreButton.get_style_context()->add_class("ksv-edit-frame-filled");
        removeButton.signal_clicked().connect([this] { run(state.pressDelete()); });
        copyButton.signal_clicked().connect([this] { run(state.pressCopy()); });
        deleteForeverButton.signal_clicked().connect([this] { run(state.pressDeleteForever()); });
        restoreButton.signal_clicked().connect([this] { run(state.pressRestore()); });
        deletedNotice.set_xalign(0);
        for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{&removeButton, &deleteForeverButton, &deletedNotice})
            actionRow.pack_start(*w, Gtk::PACK_SHRINK);
        actionRow.pack_end(copyButton, Gtk::PACK_SHRINK);
        actionRow.pack_end(restoreButton, Gtk::PACK_SHRINK);
        for (Gtk::Widget* w : actionRow.get_children()) w->set_no_show_all(true);
        footerSlot.pack_start(actionRow, Gtk::PACK_SHRINK);
        root.pack_start(footerSlot, Gtk::PACK_SHRINK);

        // The listener redraws the frame on each change of the form. Its id is kept because the
        // destructor must take it off the controller again.
        listener = state.controller().addListener([this] { render(); });
        // The order matters: show_all reveals the fixed parts, and render() then shows those that
        // opted out of it and hides the action row again if it is not wanted.
        renderTexts();
        root.show_all();
        render();
    }

    // Sets the captions that depend on the language alone. The title and the delete label come
    // from the state and are set in render(), so a change of language needs both calls.
    void renderTexts() {
        setAccessibleName(*back, tr("Back", "返回", "戻る", "Atrás"));
        back->set_tooltip_text(tr("Back", "返回", "戻る", "Atrás"));
        conflict.set_label(tr("Resolve Conflict", "解决冲突", "競合を解決", "Resolver conflicto"));
        cancel.set_label(tr("Cancel", "取消", "キャンセル", "Cancelar"));
        save.set_label(tr("Save", "保存", "保存", "Guardar"));
        setAccessibleName(menuButton, tr("More actions", "更多操作", "その他の操作", "Más acciones"));
        copyButton.set_label(tr("Copy", "复制", "コピー", "Copiar"));
        restoreButton.set_label(tr("Restore", "恢复", "復元", "Restaurar"));
        deleteForeverButton.set_label(frameDelForeverText());
        deletedNotice.set_text(frameDeletedNoticeText());
    }

    // Draws everything that can change from the state, the menu entries, the footer and busy, and
    // keeps nothing from the previous drawing. It can therefore be called after any change, and
    // more than once.
    void render() {
        titleLabel.set_text(state.title());
        conflict.set_visible(state.resolveConflictParams().has_value());
        cancel.set_visible(true);
        save.set_visible(true);
        save.set_sensitive(!busy);
        menuButton.set_visible(!menuEntries.empty());
        const auto& text = state.message();
        message.set_text(text.value_or(""));
        messageScroller.set_visible(text.has_value());
        // show_all skipped the scroller together with its content, so the label inside has to be
        // shown by itself.
        if (text) message.show();
        const FrameActionRow row = state.actionRow();
        using Kind = FrameActionRow::Kind;
        // A footer takes the place of the row even when the state offers actions.
        actionRow.set_visible(!footer && row.kind != Kind::none);
        removeButton.set_label(row.deleteLabel);
        // A live record shows Delete and Copy, each by its own flag. A deleted one shows either
        // the pair of permanent delete and Restore or just the notice, depending on the kind.
        removeButton.set_visible(row.kind == Kind::live && row.showDelete);
        copyButton.set_visible(row.kind == Kind::live && row.showCopy);
        deleteForeverButton.set_visible(row.kind == Kind::deletedActions);
        restoreButton.set_visible(row.kind == Kind::deletedActions);
        deletedNotice.set_visible(row.kind == Kind::deletedNotice);
        for (Gtk::Widget* w : actionRow.get_children()) w->set_sensitive(!busy);
    }

    void requestClose() { run(state.requestClose()); }

    // One action at a time; the page closes on a later turn, since closing drops this frame.
    void run(Task<FrameOutcome> action) {
        if (busy) return;
        // Raised before the task starts, so that a callback that came at once would still leave
        // busy false at the end.
        busy = true;
        render();
        job = start(std::move(action), [this, alive = alive](Result<FrameOutcome> r) {
            // The frame may have been destroyed while the task ran, so not even busy may be
            // touched before this check.
            if (!*alive) return;
            busy = false;
            // A failed action keeps this value: the error is logged, the page stays open with its
            // edits, and the buttons work again after the render.
            FrameOutcome outcome = FrameOutcome::stay;
            if (r.error()) Logger::instance().error("An edit page action failed", r.error());
            else outcome = r.value();
            render();
            if (outcome != FrameOutcome::stay) closeWith(outcome);
        });
    }

    void closeWith(FrameOutcome outcome) {
        // The idle call is not withdrawn when the frame goes, so it carries its own copy of alive.
        // If two closes are queued and the first destroys the frame, the second does nothing.
        Glib::signal_idle().connect_once([this, alive = alive, outcome] {
            if (*alive && host.close) host.close(outcome);
        });
    }

    void rebuildMenu() {
        // The old items go first, or each call would append the entries to those already there.
        for (Gtk::Widget* w : menu.get_children()) menu.remove(*w);
        for (const FrameMenuEntry& entry : menuEntries) {
            auto* item = Gtk::manage(new Gtk::MenuItem(entry.label));
            // The item keeps its own copy of the value, so it does not depend on menuEntries,
            // which setMenu replaces. menuChosen is looked up at the click instead, so the latest
            // callback is the one that runs.
            const std::string value = entry.value;
            item->signal_activate().connect([this, value] {
                if (menuChosen) menuChosen(value);
            });
            menu.append(*item);
        }
        menu.show_all();
    }
};

EntityEditFrame::EntityEditFrame(EditControllerBase& controller, EntityEditFrameOptions options,
                                 EntityEditFrameActions actions, Gtk::Widget& body, EntityEditFrameHost host)
    : parts_(std::make_unique<Parts>(controller, std::move(options), std::move(actions), body, std::move(host))) {
    Parts& p = *parts_;
    // The questions are put in place before build() connects the buttons whose tasks may ask them.
    // Their dialogs open over the frame's root, and the captured reference stays valid because
    // Parts does not move.
    EntityEditFrameAsk ask;
    ask.unsavedChanges = [&p](bool createCopy) { return showUnsavedChangesDialog(&p.root, createCopy); };
    ask.confirm = [&p](FrameConfirm c) {
        return showConfirmDialog(&p.root, std::move(c.title), std::move(c.message), std::move(c.confirmLabel),
                                 c.showCancel);
    };
    p.state.setAsk(std::move(ask));
    p.build();
}

EntityEditFrame::~EntityEditFrame() {
    *parts_->alive = false;
    parts_->state.controller().removeListener(parts_->listener);
    parts_->job.cancel();
    // The body is the owner's: it leaves with the frame, not with its widgets.
    if (parts_->body.get_parent() == &parts_->root) parts_->root.remove(parts_->body);
}

Gtk::Widget& EntityEditFrame::widget() { return parts_->root; }
std::string EntityEditFrame::title() const { return parts_->state.title(); }
EntityEditFrameState& EntityEditFrame::state() { return parts_->state; }

// The press counts as handled in every case, since whether the page closes is known only when the
// task ends. While another action is running, the press has no effect.
bool EntityEditFrame::handleBack() {
    parts_->requestClose();
    return true;
}

void EntityEditFrame::languageChanged() {
    parts_->renderTexts();
    parts_->render();
}

void EntityEditFrame::setOptions(EntityEditFrameOptions options) {
    parts_->state.setOptions(std::move(options));
    parts_->render();
}

void EntityEditFrame::setMenu(std::vector<FrameMenuEntry> entries, std::function<void(const std::string&)> chosen) {
    parts_->menuEntries = std::move(entries);
    parts_->menuChosen = std::move(chosen);
    parts_->rebuildMenu();
    parts_->render();
}

// Null takes the footer away and lets the action row return. The caller keeps ownership and must
// keep a footer alive while it is set, because the next call removes it through the stored
// pointer.
void EntityEditFrame::setFooter(Gtk::Widget* footer) {
    Parts& p = *parts_;
    if (p.footer) p.footerSlot.remove(*p.footer);
    p.footer = footer;
    if (footer) {
        p.footerSlot.pack_start(*footer, Gtk::PACK_SHRINK);
        footer->show();
    }
    p.render();
}

void EntityEditFrame::refresh() { parts_->render(); }

struct RecordInfoSection::Parts {
    Gtk::Expander expander;
    Gtk::Box column{Gtk::ORIENTATION_VERTICAL, 4};
    Gtk::Grid grid;
    // Borrowed from the caller, and null until setLeading() is called.
    Gtk::Widget* leading = nullptr;
};

RecordInfoSection::RecordInfoSection() : parts_(std::make_unique<Parts>()) {
    installEditFrameCss();
    parts_->expander.set_expanded(false);
    keepFoldedChildHidden(parts_->expander);
    parts_->grid.set_row_spacing(8);
    parts_->grid.set_column_spacing(12);
    parts_->grid.set_margin_top(8);
    // Packed from the end, so that a leading row added later from the start stands above the grid.
    parts_->column.pack_end(parts_->grid, Gtk::PACK_SHRINK);
    parts_->expander.add(parts_->column);
    parts_->expander.show_all();
    languageChanged();
}

RecordInfoSection::~RecordInfoSection() {
    // The row is the caller's, so it leaves the column before the column is destroyed.
    if (parts_->leading) parts_->column.remove(*parts_->leading);
}

void RecordInfoSection::setLeading(Gtk::Widget& row) {
    if (parts_->leading) parts_->column.remove(*parts_->leading);
    parts_->leading = &row;
    // The row is not shown here, so its visibility stays with the caller.
    parts_->column.pack_start(row, Gtk::PACK_SHRINK);
}

void RecordInfoSection::languageChanged() { parts_->expander.set_label(tr("More", "更多", "その他", "Más")); }

Gtk::Widget& RecordInfoSection::widget() { return parts_->expander; }

void RecordInfoSection::show(const std::vector<RecordInfoRow>& rows) {
    Gtk::Grid& grid = parts_->grid;
    // The cells of the last call are managed, so removing them from the grid also frees them. An
    // empty list leaves an empty grid.
    for (Gtk::Widget* w : grid.get_children()) grid.remove(*w);
    int line = 0;
    for (const RecordInfoRow& row : rows) {
        auto* icon = Gtk::manage(new Gtk::Image());
        icon->set_from_icon_name(row.icon, Gtk::ICON_SIZE_BUTTON);
        auto* caption = Gtk::manage(new Gtk::Label(row.caption));
        caption->set_xalign(0);
        caption->get_style_context()->add_class("ksv-record-info-caption");
        auto* value = Gtk::manage(new Gtk::Label(row.value));
        value->set_xalign(0);
        value->set_selectable(true);
        setAccessibleName(*value, row.caption);
        grid.attach(*icon, 0, line);
        grid.attach(*caption, 1, line);
        grid.attach(*value, 2, line);
        ++line;
    }
    // New widgets start hidden, and the show_all in the constructor came before these cells
    // existed.
    grid.show_all();
}

}  // namespace ksv
