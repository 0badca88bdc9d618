// "Plan Packs" ("/plan-packs"): the stored packages as tiles in their order (the trash too while
// the filter includes deleted items), "New Plan Pack" in the bar's menu, and a tap that opens a
// package's page. Tiles are kept by uuid and updated in place.
#include <gtkmm.h>

#include <algorithm>
#include <map>

#include "app/plan_packs_provider.hpp"
#include "app/widgets/accessible.hpp"
#include "app/widgets/focus_rules.hpp"
#include "app/widgets/labeled_text_field.hpp"
#include "app/widgets/modal_dialog.hpp"
#include "app/widgets/shared_widget_css.hpp"
#include "database/app_database.hpp"
#include "plans/pack_screens/plan_pack_page_state.hpp"
#include "plans/pack_screens/plan_pack_saving.hpp"
#include "platform/logger.hpp"
#include "platform/text_reading.hpp"
#include "platform/texts.hpp"
#include "shell/shell_page.hpp"
#include "tasks/field_rows.hpp"

namespace ksv {

namespace {

// Shows the value of planPacksProvider as one of four stack pages: loading, error, empty or list.
// The subscription stores each new value in packs_ and calls renderList(), which a language change
// also uses to draw the same value again. A tile hands its route to openPack(), and the menu
// starts the sheet for a new package as a job. The sheet only stores the package; it does not
// touch the tiles, which follow the provider. Both ways out of the page wait for the idle loop and
// check alive_ first.
void ensurePackListCss() {
    static bool added = false;
    if (added) return;
    // The flag takes the call's result, so a false result leads to another attempt with the next
    // page.
    added = addScreenCss(
        ".ksv-pack-icon { color: @ksv_primary; }\n"
        ".ksv-pack-error { color: @ksv_error; }\n"
        ".ksv-pack-tile { padding: 10px 16px; }\n");
}

std::string newPlanPackText() { return tr("New Plan Pack", "新建计划包", "新しいプランパック", "Nuevo paquete de planes"); }

// One package row: icon, name, description, the stored idempotence flag.
class PlanPackTile {
public:
    explicit PlanPackTile(std::function<void(const std::string&)> open) : open_(std::move(open)) {
        icon_.set_from_icon_name("package-x-generic-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
        icon_.get_style_context()->add_class("ksv-pack-icon");
        title_.set_xalign(0);
        title_.set_line_wrap(true);
        title_.set_lines(2);
        title_.set_ellipsize(Pango::ELLIPSIZE_END);
        subtitle_.set_xalign(0);
        subtitle_.set_line_wrap(true);
        subtitle_.set_lines(2);
        subtitle_.set_ellipsize(Pango::ELLIPSIZE_END);
        subtitle_.get_style_context()->add_class("dim-label");
        // Keeps show_all() from revealing the line for a package without a description; update()
        // sets its visibility.
        subtitle_.set_no_show_all(true);
        texts_.pack_start(title_, Gtk::PACK_SHRINK);
        texts_.pack_start(subtitle_, Gtk::PACK_SHRINK);
        box_.pack_start(icon_, Gtk::PACK_SHRINK);
        box_.pack_start(texts_, Gtk::PACK_EXPAND_WIDGET);
        box_.pack_end(flag_, Gtk::PACK_SHRINK);
        box_.get_style_context()->add_class("ksv-pack-tile");
        button_.set_relief(Gtk::RELIEF_NONE);
        button_.add(box_);
        // Reads view_ at the click, so a tile that was updated in place opens the route of its
        // latest package data.
        button_.signal_clicked().connect([this] {
            if (view_.route) open_(*view_.route);
        });
        button_.show_all();
    }
    Gtk::Widget& widget() { return button_; }

    // Rewrites everything the tile shows, because the same tile serves its uuid for as long as
    // that stays in the list.
    void update(const PlanPack& pack) {
        view_ = planPackTileView(pack);
        title_.set_text(view_.title);
        subtitle_.set_text(view_.subtitle.value_or(""));
        subtitle_.set_visible(view_.subtitle.has_value());
        flag_.set_from_icon_name(view_.idempotent ? "emblem-ok-symbolic" : "dialog-error-symbolic", Gtk::ICON_SIZE_BUTTON);
        auto style = flag_.get_style_context();
        // The opposite class goes first, as the tile is reused. A flag that changes from false to
        // true would otherwise carry both colour classes.
        style->remove_class(view_.idempotent ? "ksv-pack-error" : "ksv-pack-icon");
        style->add_class(view_.idempotent ? "ksv-pack-icon" : "ksv-pack-error");
        // The flag is only a picture, so its meaning is given as an accessible name and a tooltip.
        setAccessibleName(flag_, view_.idempotenceLabel);
        flag_.set_tooltip_text(view_.idempotenceLabel);
        setAccessibleName(button_, view_.title);
        // Without a route there is nothing to open, so the tile is greyed out and takes no clicks.
        button_.set_sensitive(view_.route.has_value());
    }

private:
    std::function<void(const std::string&)> open_;
    PlanPackTileView view_;
    Gtk::Button button_;
    Gtk::Box box_{Gtk::ORIENTATION_HORIZONTAL, 16};
    Gtk::Box texts_{Gtk::ORIENTATION_VERTICAL, 2};
    Gtk::Image icon_;
    Gtk::Label title_;
    Gtk::Label subtitle_;
    Gtk::Image flag_;
};

// "New Plan Pack": Cancel, the title, Add; the name and the sync switch. Add does nothing for a
// blank name and stays disabled while the insert runs; a failed insert is shown in the sheet.
Task<void> showNewPlanPackDialog(Gtk::Widget* over, AppDatabase& db) {
    ensureSharedWidgetCss();
    // The dialog and its widgets are locals of this coroutine. They stay alive in its frame while
    // it waits for the response, which is why the handlers below may capture them by reference.
    Gtk::Dialog dialog;
    dialog.set_name("new-plan-pack-sheet");
    dialog.set_title(newPlanPackText());
    dialog.set_default_size(440, -1);
    Gtk::Box& content = *dialog.get_content_area();
    content.set_border_width(16);
    content.set_spacing(12);
    Gtk::Box header(Gtk::ORIENTATION_HORIZONTAL, 8);
    Gtk::Button cancel(tr("Cancel", "取消", "キャンセル", "Cancelar"));
    cancel.set_relief(Gtk::RELIEF_NONE);
    setAccessibleName(cancel, cancel.get_label());
    const std::string addText = tr("Add", "添加", "追加", "Añadir");
    Gtk::Button add;
    Gtk::Label addLabel;
    // The translated text goes into markup, so characters such as "&" or "<" must be escaped.
    addLabel.set_markup("<b>" + Glib::Markup::escape_text(addText) + "</b>");
    add.add(addLabel);
    add.set_relief(Gtk::RELIEF_NONE);
    setAccessibleName(add, addText);
    header.pack_start(cancel, Gtk::PACK_SHRINK);
    header.pack_end(add, Gtk::PACK_SHRINK);
    LabeledTextFieldFields nameFields;
    nameFields.label = tr("Name", "名称", "名前", "Nombre");
    LabeledTextField nameField(std::move(nameFields));
    Gtk::Entry& name = nameField.field();
    std::unique_ptr<SwitchRow> sync = newSyncSwitchTile();
    sync->set(true);
    // Must match the value set on the switch above: onChanged is attached afterwards and reports
    // later changes only.
    bool syncOn = true;
    sync->onChanged = [&syncOn](bool on) { syncOn = on; };
    Gtk::Label errorLine;
    errorLine.set_xalign(0);
    errorLine.set_line_wrap(true);
    errorLine.get_style_context()->add_class(widget_css::kLimitWarning);
    // Hidden from the show_all() below; the line appears only after a failed insert.
    errorLine.set_no_show_all(true);
    content.pack_start(header, Gtk::PACK_SHRINK);
    content.pack_start(nameField.widget(), Gtk::PACK_SHRINK);
    content.pack_start(sync->widget(), Gtk::PACK_SHRINK);
    content.pack_start(errorLine, Gtk::PACK_SHRINK);

    // The result handler keeps its own copy, so the flag can still be read once the dialog and the
    // other locals are gone.
    auto alive = std::make_shared<bool>(true);
    Job storing;
    auto pressAdd = [&, alive] {
        const std::string_view typed = trimmed(name.get_text().raw());
        if (typed.empty() || storing.active()) return;
        add.set_sensitive(false);
        errorLine.hide();
        storing = start(createPlanPackFromDialog(db, std::string(typed), syncOn), [&, alive](Result<Uuid> r) {
            if (!*alive) return;
            // Set back before the error test, so that after a failure the name is still there and
            // Add can be pressed again.
            add.set_sensitive(true);
            if (r.error()) {
                Logger::instance().error("A new plan pack could not be stored", r.error());
                errorLine.set_text(describeError(r.error()));
                errorLine.show();
                return;
            }
            // Only a stored package closes the sheet from here; a failure returns above and leaves
            // it open.
            dialog.response(Gtk::RESPONSE_OK);
        });
    };
    add.signal_clicked().connect(pressAdd);
    // Enter in the name field takes the same path. Disabling the Add button does not stop it, so
    // the storing.active() test is what prevents a second insert.
    name.signal_activate().connect(pressAdd);
    cancel.signal_clicked().connect([&] { dialog.response(Gtk::RESPONSE_CANCEL); });
    content.show_all();
    name.grab_focus();
    // Waits until the sheet is closed. The response is not used, because the insert has already
    // been done by pressAdd.
    const int response = co_await awaitDialogResponse(dialog, over);
    (void)response;
    *alive = false;
}

// Keeps the last provider value and one tile per uuid. What is visible follows from packs_ alone,
// so renderList() may be called at any time after the constructor has built the stack.
class PlanPacksPage final : public ShellPage {
public:
    explicit PlanPacksPage(const RoutePageContext& c) : ShellPage(c, {.canPop = false}) {
        ensureSharedWidgetCss();
        ensurePackListCss();
        menuButton_.set_image_from_icon_name("view-more-symbolic", Gtk::ICON_SIZE_BUTTON);
        menuButton_.set_relief(Gtk::RELIEF_NONE);
        menuButton_.signal_clicked().connect([this] { openMenu(); });
        setActions(menuButton_);
        spinner_.set_size_request(32, 32);
        spinner_.set_halign(Gtk::ALIGN_CENTER);
        spinner_.set_valign(Gtk::ALIGN_CENTER);
        error_.set_line_wrap(true);
        error_.get_style_context()->add_class("ksv-pack-error");
        emptyIcon_.set_from_icon_name("package-x-generic-symbolic", Gtk::ICON_SIZE_DIALOG);
        emptyIcon_.set_pixel_size(64);
        empty_.set_valign(Gtk::ALIGN_CENTER);
        empty_.pack_start(emptyIcon_, Gtk::PACK_SHRINK);
        empty_.pack_start(emptyText_, Gtk::PACK_SHRINK);
        emptyText_.set_line_wrap(true);
        list_.set_margin_top(8);
        scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        scroller_.add(list_);
        // These names are the ones renderList() selects by.
        body_.add(spinner_, "loading");
        body_.add(error_, "error");
        body_.add(empty_, "empty");
        body_.add(scroller_, "list");
        // A GTK stack switches only to a child that is itself visible, so all four are shown
        // before the first choice is made.
        body_.show_all();
        setBody(body_);
        subscription_ = container().listen(
            planPacksProvider,
            [this](const std::optional<AsyncValue<std::vector<PlanPack>>>&, const AsyncValue<std::vector<PlanPack>>& v) {
                packs_ = v;
                renderList();
            },
            [](std::exception_ptr e) { Logger::instance().error("The plan packs could not be read", e); }, true);
        // Sets the texts for the first time and draws packs_, which starts as loading.
        languageChanged();
    }

    // Idle callbacks still queued see the false flag and do nothing. The sheet was opened over
    // this page's widget, so its job is cancelled along with the page.
    ~PlanPacksPage() override {
        *alive_ = false;
        dialog_.cancel();
    }

    std::string title() const override { return tr("Plan Packs", "计划包", "プランパック", "Paquetes de planes"); }

    void languageChanged() override {
        ShellPage::languageChanged();
        const std::string more = tr("More", "更多", "その他", "Más");
        setAccessibleName(menuButton_, more);
        menuButton_.set_tooltip_text(more);
        emptyText_.set_text(tr("No plan packs yet. Use the top-right menu to create one.",
                               "还没有计划包。使用右上角的菜单创建一个。",
                               "プランパックはまだありません。右上のメニューから作成してください。",
                               "Aún no hay paquetes de planes. Usa el menú de arriba a la derecha para crear uno."));
        // The error line has a translated prefix put together in renderList(), so the list is
        // drawn again as well.
        renderList();
        renderShell();
    }

private:
    // Loading and error return early and leave the tiles alone, so they are reused when the next
    // list arrives.
    void renderList() {
        if (packs_.isLoading()) {
            spinner_.start();
            body_.set_visible_child("loading");
            return;
        }
        spinner_.stop();
        if (packs_.hasError()) {
            error_.set_text(tr("Error: ", "错误：", "エラー：", "Error: ") + describeError(packs_.error()));
            body_.set_visible_child("error");
            return;
        }
        const std::vector<PlanPack>& packs = *packs_.valueOrNull();
        // Tiles from an earlier list may remain in the hidden list page here. The next list with
        // entries drops those it does not contain.
        if (packs.empty()) {
            body_.set_visible_child("empty");
            return;
        }
        // The uuids of the new list, used below to find tiles whose package is gone. Packages
        // without a uuid are left out here and in the second loop, as tiles are keyed by it.
        std::vector<Uuid> order;
        for (const PlanPack& p : packs)
            if (p.uuid) order.push_back(*p.uuid);
        for (auto it = tiles_.begin(); it != tiles_.end();) {
            if (std::find(order.begin(), order.end(), it->first) == order.end()) {
                list_.remove(it->second->widget());
                // erase() destroys the tile and returns the next iterator; the old one is no
                // longer valid. The widget was taken out of the box just before.
                it = tiles_.erase(it);
            } else {
                ++it;
            }
        }
        // Counts tiles, not packages, so a skipped package leaves no gap. With tiles A, B and C
        // and a new list C, A the loop above drops B, then C goes to position 0 and A to 1.
        int position = 0;
        for (const PlanPack& p : packs) {
            if (!p.uuid) continue;
            auto found = tiles_.find(*p.uuid);
            if (found == tiles_.end()) {
                auto tile = std::make_unique<PlanPackTile>([this](const std::string& route) { openPack(route); });
                list_.pack_start(tile->widget(), Gtk::PACK_SHRINK);
                found = tiles_.emplace(*p.uuid, std::move(tile)).first;
            }
            // New and existing tiles are filled by the same call, so a new one is never shown
            // blank.
            found->second->update(p);
            list_.reorder_child(found->second->widget(), position++);
        }
        body_.set_visible_child("list");
    }

    // The route is copied into the callback: the reference points into the tile's view, which an
    // update may replace before the idle loop runs.
    void openPack(const std::string& route) {
        // After the click has finished: the push builds the next page while this one is shown.
        Glib::signal_idle().connect_once([this, route, alive = alive_] {
            if (*alive) router().push(route);
        });
    }

    void openMenu() {
        // The menu is built again each time it opens, so its label is in the current language.
        // Deleting the old items also takes them out of the menu.
        for (Gtk::Widget* item : menu_.get_children()) delete item;
        auto* item = Gtk::manage(new Gtk::MenuItem(newPlanPackText()));
        setAccessibleName(*item, newPlanPackText());
        item->signal_activate().connect([this] {
            // Starts the sheet from the idle loop, after the menu's own activation handling has
            // finished.
            Glib::signal_idle().connect_once([this, alive = alive_] {
                // The test runs when the callback does, so two quick choices still open a single
                // sheet.
                if (*alive && !dialog_.active()) dialog_ = start(showNewPlanPackDialog(&ShellPage::widget(), database()));
            });
        });
        menu_.append(*item);
        menu_.show_all();
        popupMenu(menu_, menuButton_, nullptr, MenuAlign::end);
    }

    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Starts as loading, so renderList() has a valid state before the provider has reported
    // anything.
    AsyncValue<std::vector<PlanPack>> packs_ = AsyncValue<std::vector<PlanPack>>::loading();
    ProviderSubscription subscription_;
    Job dialog_;
    Gtk::Button menuButton_;
    Gtk::Menu menu_;
    Gtk::Stack body_;
    Gtk::Spinner spinner_;
    Gtk::Label error_;
    Gtk::Box empty_{Gtk::ORIENTATION_VERTICAL, 12};
    Gtk::Image emptyIcon_;
    Gtk::Label emptyText_;
    Gtk::ScrolledWindow scroller_;
    Gtk::Box list_{Gtk::ORIENTATION_VERTICAL, 0};
    // Owns the tiles. The map is sorted by uuid, which is not the order on screen; that comes from
    // reorder_child().
    std::map<Uuid, std::unique_ptr<PlanPackTile>> tiles_;
};

}  // namespace

// Makes a new page on each call, so tiles and the provider subscription belong to one visit.
KSV_ROUTE_PAGE(planPacks, [](const RoutePageContext& c) { return std::make_unique<PlanPacksPage>(c); })

}  // namespace ksv
