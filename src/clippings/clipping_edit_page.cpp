/*
 * Builds the form of one clipping and connects it to the generic edit frame. Typing and picking go
 * through the widget signals to the controller, whose listener calls render() to bring the buttons
 * and the title row up to date. Saving, deleting and restoring are coroutines given to the frame,
 * which end in calls of the clipping DAO. The footer buttons start the frame's own press functions
 * through runFrameAction(), one at a time. Callbacks that may run late hold a shared flag, which
 * the destructor clears.
 */
#include "clippings/clipping_edit_page.hpp"

#include <gtkmm.h>

#include "app/app_messenger.hpp"
#include "app/widgets/accessible.hpp"
#include "app/widgets/entity_edit_frame.hpp"
#include "app/widgets/plugin_lookup.hpp"
#include "clippings/clipping_category_chooser.hpp"
#include "clippings/clipping_fields.hpp"
#include "clippings/clipping_edit_controller.hpp"
#include "clippings/clipping_providers.hpp"
#include "clippings/clipping_title_fetcher.hpp"
#include "database/app_database.hpp"
#include "database/clipping_dao.hpp"
#include "platform/embedder/url_launcher.hpp"
#include "platform/logger.hpp"
#include "platform/text_reading.hpp"
#include "platform/texts.hpp"

namespace ksv {

namespace {


// The box and the label are managed, so the container that takes the box owns them. The field
// stays with the caller, here as a member of Parts, and the returned box has to be packed by the
// caller.
Gtk::Box& clippingCaptioned(const std::string& caption, Gtk::Widget& field) {
    auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2));
    auto* label = Gtk::manage(new Gtk::Label(caption));
    label->set_xalign(0);
    label->get_style_context()->add_class("dim-label");
    box->pack_start(*label, Gtk::PACK_SHRINK);
    box->pack_start(field, Gtk::PACK_SHRINK);
    return *box;
}

}  // namespace

// Signal handlers and frame actions capture this, so a Parts must stay at one address; the page
// keeps it behind a unique_ptr. The controller is declared before the frame that works on it, and
// is therefore destroyed after it.
struct ClippingEditPage::Parts {
    ProviderContainer& container;
    AppDatabase& db;
    ClippingEditController controller;
    std::function<void(FrameOutcome)> close;
    // The last category picked in the chooser; the save puts it into the controller once more
    // before the record is prepared.
    std::optional<Uuid> selectedCategory;
    std::unique_ptr<EntityEditFrame> frame;

    Gtk::ScrolledWindow scroller;
    Gtk::Box body{Gtk::ORIENTATION_VERTICAL, 12};
    Gtk::Overlay contentOverlay;
    Gtk::ScrolledWindow contentScroller;
    Gtk::TextView content;
    Gtk::Button openLink;
    Gtk::Box titleRow{Gtk::ORIENTATION_HORIZONTAL, 6};
    Gtk::Image titleIcon;
    Gtk::Label pageTitle;
    Gtk::Box fields{Gtk::ORIENTATION_HORIZONTAL, 8};
    ClippingCategoryChooser chooser;
    Gtk::Entry number;
    Gtk::Entry used;
    RecordInfoSection info;
    Gtk::Box footer{Gtk::ORIENTATION_HORIZONTAL, 8};
    Gtk::Button remove;
    Gtk::Button deleteForever;
    Gtk::Button restore;

    // The clipping is copied into the controller, not moved, because selectedCategory is
    // initialised from the same parameter afterwards.
    Parts(ProviderContainer& c, AppDatabase& d, Clipping clipping, std::function<void(FrameOutcome)> cl)
        : container(c), db(d), controller(clipping), close(std::move(cl)), selectedCategory(clipping.categoryId),
          chooser(c) {}

    // Called once, by the page's constructor. The order matters: the fields are filled first, then
    // their signals are connected, so loading the stored values does not count as an edit. The
    // frame comes after the widgets it is given, and the listener and the first render() come
    // last.
    void build() {
        const Clipping& clip = controller.current();
        body.set_margin_start(16);
        body.set_margin_end(16);
        body.set_margin_top(16);
        body.set_margin_bottom(16);
        content.get_buffer()->set_text(clip.content);
        content.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
        content.set_left_margin(6);
        // Wider than the left margin to leave room for the openLink button, which the overlay lays
        // over the end corner of the text.
        content.set_right_margin(40);
        content.set_top_margin(6);
        content.set_bottom_margin(6);
        setAccessibleName(content, tr("Content", "内容", "内容", "Contenido"));
        contentScroller.set_shadow_type(Gtk::SHADOW_IN);
        // Without horizontal scrolling the text has to wrap. The field starts at a height of 110
        // and asks for more as the text grows, while the outer scroller takes care of a form that
        // is too tall.
        contentScroller.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        contentScroller.set_min_content_height(110);
        contentScroller.set_propagate_natural_height(true);
        contentScroller.add(content);
        openLink.set_image_from_icon_name("send-to-symbolic", Gtk::ICON_SIZE_BUTTON);
        openLink.set_relief(Gtk::RELIEF_NONE);
        openLink.set_tooltip_text(tr("Open link", "打开链接", "リンクを開く", "Abrir enlace"));
        setAccessibleName(openLink, tr("Open link", "打开链接", "リンクを開く", "Abrir enlace"));
        openLink.set_halign(Gtk::ALIGN_END);
        openLink.set_valign(Gtk::ALIGN_END);
        // Keeps scroller.show_all() below from showing the button for a content without a link;
        // render() alone decides.
        openLink.set_no_show_all(true);
        contentOverlay.add(contentScroller);
        contentOverlay.add_overlay(openLink);
        body.pack_start(clippingCaptioned(tr("Content", "内容", "内容", "Contenido"), contentOverlay), Gtk::PACK_SHRINK);

        titleIcon.set_from_icon_name("text-x-generic-symbolic", Gtk::ICON_SIZE_MENU);
        pageTitle.set_xalign(0);
        pageTitle.set_line_wrap(true);
        pageTitle.set_selectable(true);
        pageTitle.get_style_context()->add_class("dim-label");
        titleRow.pack_start(titleIcon, Gtk::PACK_SHRINK);
        titleRow.pack_start(pageTitle, Gtk::PACK_EXPAND_WIDGET);
        titleRow.set_no_show_all(true);
        body.pack_start(titleRow, Gtk::PACK_SHRINK);

        chooser.set(selectedCategory);
        number.set_text(std::to_string(clip.number));
        used.set_text(std::to_string(clip.used));
        number.set_width_chars(6);
        used.set_width_chars(6);
        setAccessibleName(number, tr("Number", "数量", "回数", "Número"));
        setAccessibleName(used, tr("Used", "已用", "使用済み", "Usado"));
        // Attached after the stored figures are set, so the filter applies to later input and not
        // to what was loaded.
        clippingDigitsOnly(number);
        clippingDigitsOnly(used);
        fields.set_homogeneous(false);
        fields.pack_start(clippingCaptioned(tr("Category", "分类", "カテゴリ", "Categoría"), chooser.widget()),
                          Gtk::PACK_EXPAND_WIDGET);
        fields.pack_start(clippingCaptioned(tr("Number", "数量", "回数", "Número"), number), Gtk::PACK_SHRINK);
        fields.pack_start(clippingCaptioned(tr("Used", "已用", "使用済み", "Usado"), used), Gtk::PACK_SHRINK);
        body.pack_start(fields, Gtk::PACK_SHRINK);
        body.pack_start(info.widget(), Gtk::PACK_SHRINK);
        info.show(recordInfoRows(clip.updatedAt, clip.createdAt, clip.sync));
        scroller.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        scroller.add(body);
        scroller.show_all();

        // raw() hands over the UTF-8 bytes as a std::string, the form the controller's setters
        // take.
        content.get_buffer()->signal_changed().connect([this] { controller.setContent(content.get_buffer()->get_text().raw()); });
        number.signal_changed().connect([this] { controller.setNumberText(number.get_text().raw()); });
        used.signal_changed().connect([this] { controller.setUsedText(used.get_text().raw()); });
        chooser.onPicked = [this](std::optional<Uuid> id) {
            selectedCategory = id;
            controller.setCategory(id);
        };
        openLink.signal_clicked().connect([this] { launchLink(); });

        remove.set_label(tr("Delete", "删除", "削除", "Eliminar"));
        remove.set_image_from_icon_name("user-trash-symbolic", Gtk::ICON_SIZE_BUTTON);
        remove.set_always_show_image(true);
        deleteForever.set_label(tr("Del Forever", "永久删除", "完全に削除", "Eliminar para siempre"));
        restore.set_label(tr("Restore", "恢复", "復元", "Restaurar"));
        for (Gtk::Button* b : {&remove, &deleteForever}) b->get_style_context()->add_class("ksv-edit-frame-danger");
        restore.get_style_context()->add_class("ksv-edit-frame-filled");
        for (Gtk::Button* b : {&remove, &deleteForever, &restore}) setAccessibleName(*b, b->get_label());
        footer.set_margin_start(16);
        footer.set_margin_end(16);
        footer.set_margin_top(24);
        footer.set_margin_bottom(24);
        footer.pack_start(remove, Gtk::PACK_SHRINK);
        footer.pack_start(deleteForever, Gtk::PACK_SHRINK);
        footer.pack_end(restore, Gtk::PACK_SHRINK);
        // This shows all three buttons for the moment; the render() at the end of build() hides
        // those that do not fit the clipping's state.
        footer.show_all();

        EntityEditFrameOptions options;
        options.title = tr("Edit Clipping", "编辑摘录", "クリッピングを編集", "Editar recorte");
        options.deleteTitle = tr("Delete", "删除", "削除", "Eliminar");
        // The text as it was when the page opened; runFrameAction() replaces it with the current
        // one at each press.
        options.confirmMessage = std::string(trimmed(clip.content));
        options.inConflict = clip.sync.syncStatus == SyncStatus::conflict;
        EntityEditFrameActions actions;
        // A coroutine lambda reads its captured this from the closure, so the closure has to live
        // until the task has ended. That holds for the three actions below too.
        actions.save = [this]() -> Task<void> {
            controller.setCategory(selectedCategory);
            Clipping prepared = controller.preparedForSave();
            Task<void> writing = db.clippingDao().updateClipping(std::move(prepared));
            co_await std::move(writing);
            // Reached only when the write did not throw, so the fetch starts after a reset title
            // state has been stored.
            startClippingTitleFetch(container, {});
        };
        // This action and the next two dereference the uuid without a test, so the page must be
        // opened with a stored clipping, never with a new one.
        actions.remove = [this]() -> Task<void> { co_await db.clippingDao().softDelete(*controller.current().uuid); };
        actions.restore = [this]() -> Task<void> { co_await db.clippingDao().restore(*controller.current().uuid); };
        actions.deleteForever = [this]() -> Task<void> {
            co_await db.clippingDao().deletePermanently(*controller.current().uuid);
        };
        EntityEditFrameHost host;
        host.close = [this](FrameOutcome outcome) {
            if (close) close(outcome);
        };
        host.resolveConflict = {};
        frame = std::make_unique<EntityEditFrame>(controller, options, std::move(actions), scroller, std::move(host));
        frame->setFooter(&footer);
        remove.signal_clicked().connect([this] { runFrameAction(&EntityEditFrameState::pressDelete); });
        restore.signal_clicked().connect([this] { runFrameAction(&EntityEditFrameState::pressRestore); });
        deleteForever.signal_clicked().connect([this] { runFrameAction(&EntityEditFrameState::pressDeleteForever); });
        // The listener reports later changes only, hence the direct render() after it for the
        // state at opening.
        controller.addListener([this] { render(); });
        render();
    }

    // The footer action under way; while it is active, further presses are ignored.
    Job action;
    // Callbacks keep their own copy of this pointer, so they can still read the flag after Parts
    // is gone.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    // The footer's buttons go through the frame's questions and its failure message.
    void runFrameAction(Task<FrameOutcome> (EntityEditFrameState::*press)()) {
        if (action.active()) return;
        EntityEditFrameOptions now = frame->state().options();
        // Built at each press, since the content may have been edited since the last one. A live
        // clipping with the content " Run " gives the full question about "Run"; one in the trash
        // gives the trimmed content alone.
        now.confirmMessage = controller.current().deleted
                                 ? std::string(trimmed(controller.current().content))
                                 : tr("Are you sure you want to delete \"" + std::string(trimmed(controller.current().content)) + "\"?",
                                      "确定要删除“" + std::string(trimmed(controller.current().content)) + "”吗？",
                                      "「" + std::string(trimmed(controller.current().content)) + "」を削除しますか？",
                                      "¿Seguro que quieres eliminar \"" + std::string(trimmed(controller.current().content)) + "\"?");
        frame->state().setOptions(now);
        action = start((frame->state().*press)(), [this, alive = alive](Result<FrameOutcome> r) {
            // Must come before any use of a member: when the flag is false, this points to a
            // destroyed Parts.
            if (!*alive) return;
            // Done before the error is looked at, so the frame is brought up to date after a
            // failed action too.
            frame->refresh();
            if (r.error()) {
                Logger::instance().error("A clipping action failed", r.error());
                return;
            }
            if (r.value() != FrameOutcome::stay) {
                const FrameOutcome outcome = r.value();
                // Closing may destroy the page, and with it the job whose callback is running
                // here. The idle call lets this callback return first, and tests the flag again
                // because the page may have gone in the meantime.
                Glib::signal_idle().connect_once([this, alive = alive, outcome] {
                    if (*alive && close) close(outcome);
                });
            }
        });
    }

    // The link button follows the content as it is typed. The page title comes from the record the
    // controller holds, so it stays the same while the text is edited, even if the link in it
    // changes.
    void render() {
        const Clipping& clip = controller.current();
        openLink.set_visible(controller.link().has_value());
        const std::string title = clip.info.title.value_or("");
        pageTitle.set_text(title);
        titleRow.set_visible(!title.empty());
        if (!title.empty()) titleRow.show_all();
        remove.set_visible(!clip.deleted);
        deleteForever.set_visible(clip.deleted);
        restore.set_visible(clip.deleted);
    }

    // Reads the link anew at the click, then stops at the first obstacle: no link, no launcher, or
    // a refused address. All but the first are told to the user.
    void launchLink() {
        const std::optional<std::string> link = controller.link();
        if (!link) return;
        std::shared_ptr<UrlLauncher> launcher = findPluginOf<UrlLauncher>(content, UrlLauncher::pluginName);
        if (!launcher) {
            appMessengerKey.showMessage(tr("Cannot open the link", "无法打开链接", "リンクを開けません", "No se puede abrir el enlace"));
            return;
        }
        // An empty answer means that the address is accepted; any other is the message to show,
        // and the launch is not tried.
        if (const std::string refusal = launcher->checkUrl(*link); !refusal.empty()) {
            appMessengerKey.showMessage(refusal);
            return;
        }
        // The callback captures nothing, so it can still report a failure after the page has been
        // closed.
        launcher->launch(*link, [](PluginResult<void> r) {
            if (!r.succeeded()) appMessengerKey.showMessage(r.error);
        });
    }
};

ClippingEditPage::ClippingEditPage(ProviderContainer& container, AppDatabase& db, Clipping clipping,
                                   std::function<void(FrameOutcome)> close)
    : parts_(std::make_unique<Parts>(container, db, std::move(clipping), std::move(close))) {
    // Run once Parts is complete, because build() hands its address to the handlers.
    parts_->build();
}

// The flag is cleared before the job is cancelled, so a callback run by the cancelling, or an idle
// call still waiting, returns without touching Parts.
ClippingEditPage::~ClippingEditPage() {
    *parts_->alive = false;
    parts_->action.cancel();
}

Gtk::Widget& ClippingEditPage::widget() { return parts_->frame->widget(); }
std::string ClippingEditPage::title() const { return parts_->frame->title(); }
bool ClippingEditPage::handleBack() { return parts_->frame->handleBack(); }

}  // namespace ksv
