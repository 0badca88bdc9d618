#include "plans/plan_list.hpp"

#include <gtkmm.h>

#include <algorithm>
#include <map>

#include "app/app_messenger.hpp"
#include "app/app_providers.hpp"
#include "app/date_locale_names.hpp"
#include "app/filter_providers.hpp"
#include "app/logical_day.hpp"
#include "app/widgets/accessible.hpp"
#include "app/widgets/filter_banner.hpp"
#include "app/widgets/focus_rules.hpp"
#include "app/widgets/list_row.hpp"
#include "app/widgets/shared_widget_css.hpp"
#include "app/widgets/swipe_row.hpp"
#include "database/app_database.hpp"
#include "plans/plan_edit_controller.hpp"
#include "plans/plan_list_model.hpp"
#include "plans/plan_providers.hpp"
#include "plans/plan_saving.hpp"
#include "plans/plan_tile.hpp"
#include "platform/logger.hpp"
#include "platform/provider.hpp"
#include "platform/router.hpp"
#include "platform/texts.hpp"
#include "tasks/item_list_header.hpp"
#include "tasks/task_relations_state.hpp"

namespace ksv {

namespace {

// Room under the last row of the multi-select page for its bar.
constexpr int kPlanSelectionBottomRoom = 96;

// How long one step of making and placing rows may hold the loop before it gives it back.
constexpr gint64 kPlanListStepUs = 6'000;

// The end of the current step. The lists of one page (the groups of the grouped list) render in
// the same turn, so they share one step's time rather than taking one each.
gint64 planListStepEnd() {
    static gint64 end = 0;
    const gint64 now = g_get_monotonic_time();
    if (now >= end) end = now + kPlanListStepUs;
    return end;
}

const std::vector<Gtk::TargetEntry>& planRowTargets() {
    static const std::vector<Gtk::TargetEntry> targets{Gtk::TargetEntry("ksv-plan-row", Gtk::TARGET_SAME_APP, 0)};
    return targets;
}

void ensurePlanListCss() {
    static bool added = false;
    if (added) return;
    added = addScreenCss(
        ".ksv-plan-list-error { color: @ksv_error; }\n"
        ".ksv-category-section-header { font-weight: bold; font-size: 1.1em; margin: 14px 14px 4px 14px; }\n"
        "list.ksv-plan-list, list.ksv-plan-list row { background-color: transparent; }\n"
        "list.ksv-plan-list row { padding: 2px 8px; }\n");
}

// A copy from the tile's menu or pane is a new record ("Clone - " before its description): no
// identity, order key or sync state of the original, which may still exist here or on a peer.
Plan planTileClone(const Plan& plan) {
    Plan clone = clonePlan(plan);
    clone.uuid = Uuid{};
    const bool enableSync = clone.sync.enableSync;
    clone.sync = SyncModel{};
    clone.sync.enableSync = enableSync;
    clone.deleted = false;
    clone.subs.reset();
    clone.numberOfSubs.reset();
    clone.updatedAt.reset();
    clone.createdAt = DateTime::now();
    return clone;
}

void reportPlanListFailure(const char* what, std::exception_ptr error) {
    Logger::instance().error(what, error);
    appMessengerKey.showMessage(describeError(error));
}

}  // namespace

std::string planListErrorText(std::exception_ptr error) {
    return tr("Error: ", "错误：", "エラー：", "Error: ") + describeError(error);
}

// ---- PlanListView ----------------------------------------------------------------------------

struct PlanListView::Parts {
    // The row is the plan's keyboard stop: named by its title, Return or Space (or the screen
    // reader's action) opens the plan, Alt+Up / Alt+Down move it, Shift+F10 opens its menu.
    struct Row {
        Uuid uuid;
        ActivatableListRow row;
        std::unique_ptr<PlanTile> tile;
        // What the row was rendered with (the plan is the tile's), so an unchanged plan costs no
        // widget work.
        bool rendered = false;
        bool selected = false;
        unsigned generation = 0;  // the list's context generation it was rendered in
        bool draggable = false;
        std::optional<bool> describedReorderable;
    };

    ProviderContainer& container;
    Router& router;
    AppDatabase& db;
    PlanListOptions options;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    Gtk::ScrolledWindow scroller;
    Gtk::Box content{Gtk::ORIENTATION_VERTICAL, 0};
    FilterBanner banner;
    Gtk::ListBox list;
    ItemListHeader footer;
    Gtk::Box bottomRoom;
    SwipeRowGroup swipeGroup;  // one open pane in the list; it outlives the rows
    std::map<Uuid, std::unique_ptr<Row>> rows;  // every row made, placed in the list or waiting to be
    std::vector<Row*> placed;                   // the rows in the list, in its order
    std::vector<Plan> plans;
    SearchModel filter;
    PlanListLayout layout;
    PlanTileContext baseContext;  // the context of every row but its selection mark
    UuidSet selection;            // the ticked plans, in selection mode
    unsigned generation = 0;      // raised when the language or baseContext changes: every row renders again
    std::size_t cursor = 0;       // rows of layout.shown before it stand in their places
    sigc::connection pendingStep;
    Gtk::Widget* focusFallback = nullptr;  // the page's add control

    Parts(ProviderContainer& c, Router& r, AppDatabase& d, PlanListOptions o)
        : container(c), router(r), db(d), options(o),
          banner([&c] { c.notifier(filterProvider).clear(); }),
          footer(c, WhichItem::plan) {
        ensurePlanListCss();
        list.set_selection_mode(Gtk::SELECTION_NONE);
        list.get_style_context()->add_class("ksv-plan-list");
        setAccessibleName(list, tr("Plans", "计划", "プラン", "Planes"));
        content.pack_start(banner.widget(), Gtk::PACK_SHRINK);
        content.pack_start(list, Gtk::PACK_SHRINK);
        content.pack_start(footer.widget(), Gtk::PACK_SHRINK);
        bottomRoom.set_size_request(-1, kPlanSelectionBottomRoom);
        content.pack_start(bottomRoom, Gtk::PACK_SHRINK);
        content.show_all();
        banner.widget().set_no_show_all(true);
        footer.widget().set_no_show_all(true);
        bottomRoom.set_no_show_all(true);
        banner.widget().hide();
        footer.widget().hide();
        bottomRoom.set_visible(options.selectionMode);
        if (!options.embedded) {
            scroller.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
            // The rows are the keyboard's stops: an empty list would make the scroller an
            // unnamed one of its own.
            scroller.set_can_focus(false);
            scroller.add(content);
            scroller.show_all();
        }
    }

    ~Parts() {
        *alive = false;
        pendingStep.disconnect();
    }

    Gtk::Widget& root() { return options.embedded ? static_cast<Gtk::Widget&>(content) : scroller; }

    PlanTileContext readBaseContext() const {
        PlanTileContext context;
        context.today = container.read(dayClockProvider).calendarToday;
        context.zone = container.read(settingsProvider).timezone.value_or("");
        context.dateNames = container.read(dateLocaleNamesProvider);
        return context;
    }

    static bool sameContext(const PlanTileContext& a, const PlanTileContext& b) {
        return a.selected == b.selected && a.today == b.today && a.zone == b.zone && a.dateNames == b.dateNames;
    }

    std::unique_ptr<Row> makeRow(const Plan& plan) {
        auto r = std::make_unique<Row>();
        r->uuid = plan.uuid;
        PlanTileOptions tileOptions;
        tileOptions.selectable = options.selectionMode;
        PlanTileHandlers handlers;
        handlers.open = [this](const Plan& p) {
            if (options.selectionMode) container.notifier(selectedPlansProvider).toggle(p);
            else router.push(planEditRoute(p.uuid));
        };
        handlers.toggleSelected = [this](const Plan& p) { container.notifier(selectedPlansProvider).toggle(p); };
        handlers.act = [this](const Plan& p, PlanTileAction action) { runTileAction(p, action); };
        r->tile = std::make_unique<PlanTile>(tileOptions, std::move(handlers), RowFocus::listRow);
        r->tile->setSwipeGroup(&swipeGroup);
        r->row.add(r->tile->widget());
        r->row.set_activatable(false);
        const Uuid uuid = plan.uuid;
        Row* made = r.get();
        r->row.activated = [this, made] {
            const Plan& p = made->tile->plan();
            if (options.selectionMode) container.notifier(selectedPlansProvider).toggle(p);
            else router.push(planEditRoute(p.uuid));
        };
        r->row.signal_key_press_event().connect(
            [this, uuid, made](GdkEventKey* key) {
                const bool shift = (key->state & GDK_SHIFT_MASK) != 0;
                if (key->keyval == GDK_KEY_Menu || (shift && key->keyval == GDK_KEY_F10)) {
                    made->tile->openMenu();
                    return true;
                }
                if ((key->state & GDK_MOD1_MASK) == 0 || !layout.reorderable) return false;
                const std::optional<std::size_t> index = shownIndex(uuid);
                if (!index) return false;
                if (key->keyval == GDK_KEY_Up && *index > 0) {
                    moveRow(*index, *index - 1);
                    return true;
                }
                if (key->keyval == GDK_KEY_Down && *index + 1 < layout.shown.size()) {
                    moveRow(*index, *index + 1);
                    return true;
                }
                return false;
            },
            false);
        r->tile->widget().signal_drag_data_get().connect(
            [uuid](const Glib::RefPtr<Gdk::DragContext>&, Gtk::SelectionData& data, guint, guint) {
                const std::string id = uuid.toString();
                data.set(data.get_target(), 8, reinterpret_cast<const guint8*>(id.data()), static_cast<int>(id.size()));
            });
        // The place a drop lands on is the row's place in the shown order, which is its index in
        // the list only once every row stands in the list.
        r->row.signal_drag_data_received().connect(
            [this, uuid](const Glib::RefPtr<Gdk::DragContext>& context, int, int, const Gtk::SelectionData& data, guint,
                         guint time) {
                const std::string id = data.get_data_as_string();
                context->drag_finish(true, false, time);
                if (const std::optional<std::size_t> onto = shownIndex(uuid)) dropOnto(id, *onto);
            });
        r->row.show_all();
        return r;
    }

    void setDraggable(Row& r, bool on) {
        if (r.draggable == on) return;
        r.draggable = on;
        if (on) {
            r.tile->widget().drag_source_set(planRowTargets(), Gdk::BUTTON1_MASK, Gdk::ACTION_MOVE);
            r.row.drag_dest_set(planRowTargets(), Gtk::DEST_DEFAULT_ALL, Gdk::ACTION_MOVE);
        } else {
            r.tile->widget().drag_source_unset();
            r.row.drag_dest_unset();
        }
    }

    std::optional<std::size_t> shownIndex(const Uuid& uuid) const {
        for (std::size_t i = 0; i < layout.shown.size(); ++i)
            if (layout.shown[i].uuid == uuid) return i;
        return std::nullopt;
    }

    void dropOnto(const std::string& id, std::size_t target) {
        std::optional<std::size_t> from;
        for (std::size_t i = 0; i < layout.shown.size(); ++i)
            if (layout.shown[i].uuid.toString() == id) from = i;
        // A row of another list (another group) is not moved here.
        if (!from) return;
        moveRow(*from, target);
    }

    void moveRow(std::size_t from, std::size_t to) {
        if (!layout.reorderable || from == to || from >= layout.shown.size() || to >= layout.shown.size()) return;
        start(reorderPlan(db, layout.shown, from, to), [](Result<std::optional<std::int64_t>> r) {
            if (r.error()) reportPlanListFailure("Moving a plan failed", r.error());
        }).detach();
    }

    void runTileAction(const Plan& plan, PlanTileAction action) {
        Task<void> work = [](AppDatabase& d, Plan p, PlanTileAction a) -> Task<void> {
            switch (a) {
                case PlanTileAction::softDelete: co_await deletePlan(d, p.uuid); break;
                case PlanTileAction::restore: co_await restorePlan(d, p.uuid); break;
                case PlanTileAction::deleteForever: co_await deletePlanForever(d, p.uuid); break;
                case PlanTileAction::copy: {
                    const Uuid id = co_await insertPlanCopy(d, planTileClone(p), p.uuid);
                    (void)id;
                    break;
                }
            }
        }(db, plan, action);
        start(std::move(work), [](Result<void> r) {
            if (r.error()) reportPlanListFailure("A plan row's action failed", r.error());
        }).detach();
    }

    void render() {
        layout = planListLayout(plans, filter, options.selectionMode, options.embedded);
        PlanTileContext context = readBaseContext();
        if (!sameContext(context, baseContext)) ++generation;
        baseContext = std::move(context);
        if (options.selectionMode) selection = container.read(selectedPlansProvider);
        if (layout.banner) banner.setFilter(filter);
        banner.widget().set_visible(layout.banner);
        if (layout.footer) footer.update(layout.footerText, std::nullopt);
        footer.widget().set_visible(layout.footer);
        settle();
    }

    // Brings the list to layout.shown with the fewest widget moves: a row that is gone leaves
    // (no other row moves), rows that keep their relative order stay where they are, and the
    // rest move to their places among them. Rendering the rows and making new ones then goes in
    // steps that give the loop back, the first one now.
    void settle() {
        std::map<Uuid, std::size_t> places;
        for (std::size_t i = 0; i < layout.shown.size(); ++i) places.emplace(layout.shown[i].uuid, i);
        // A focused row that leaves hands the focus to a neighbour that stays, not to the top of
        // the page: the rows as they stood are kept until it has.
        std::optional<std::size_t> focusLeaves;
        std::vector<Uuid> before;
        if (holdsFocus(list))
            for (std::size_t i = 0; i < placed.size(); ++i)
                if (!places.count(placed[i]->uuid) && holdsFocus(placed[i]->row)) focusLeaves = i;
        if (focusLeaves)
            for (const Row* r : placed) before.push_back(r->uuid);
        for (auto it = rows.begin(); it != rows.end();) {
            if (places.count(it->first)) {
                ++it;
                continue;
            }
            std::erase(placed, it->second.get());
            it = rows.erase(it);  // a row still in the list leaves it as it goes
        }
        std::vector<std::size_t> order;
        order.reserve(placed.size());
        for (Row* r : placed) order.push_back(places.at(r->uuid));
        const std::vector<bool> stays = longestRisingRun(order);
        // Each row out of the run is moved at once to its place among the rows that stay, so no
        // row is missing from the list meanwhile and a moved row keeps the keyboard (Alt+Up and
        // Alt+Down can move it on and on).
        std::vector<Row*> kept;
        std::vector<Row*> moved;
        kept.reserve(placed.size());
        for (std::size_t i = 0; i < placed.size(); ++i) (stays[i] ? kept : moved).push_back(placed[i]);
        Gtk::Window* window = dynamic_cast<Gtk::Window*>(list.get_toplevel());
        Gtk::Widget* focus = window ? window->get_focus() : nullptr;
        Row* focused = nullptr;
        for (Row* r : moved) {
            if (focus && (focus == &r->row || focus->is_ancestor(r->row))) focused = r;
            list.remove(r->row);
        }
        for (Row* r : moved) {
            const std::size_t place = places.at(r->uuid);
            const auto at = std::lower_bound(kept.begin(), kept.end(), place,
                                             [&](const Row* k, std::size_t p) { return places.at(k->uuid) < p; });
            list.insert(r->row, static_cast<int>(at - kept.begin()));
            kept.insert(at, r);
        }
        if (focused) focus->grab_focus();
        placed = std::move(kept);
        if (focusLeaves) {
            const std::optional<std::size_t> at = rowTakingFocus(
                before.size(), *focusLeaves, [&](std::size_t i) { return places.count(before[i]) > 0; });
            handFocusOn(at ? &rows.at(before[*at])->row : nullptr, {&footer.widget(), focusFallback});
        }
        cursor = 0;
        pendingStep.disconnect();
        step();
    }

    // The positions of a longest rising run of `order` (those rows need not move).
    static std::vector<bool> longestRisingRun(const std::vector<std::size_t>& order) {
        std::vector<std::size_t> tails;  // index into order of the last element of each run length
        std::vector<std::ptrdiff_t> previous(order.size(), -1);
        for (std::size_t i = 0; i < order.size(); ++i) {
            const auto at = std::lower_bound(tails.begin(), tails.end(), order[i],
                                             [&](std::size_t t, std::size_t value) { return order[t] < value; });
            if (at != tails.begin()) previous[i] = static_cast<std::ptrdiff_t>(*(at - 1));
            if (at == tails.end()) tails.push_back(i);
            else *at = i;
        }
        std::vector<bool> stays(order.size(), false);
        for (std::ptrdiff_t i = tails.empty() ? -1 : static_cast<std::ptrdiff_t>(tails.back()); i >= 0; i = previous[i])
            stays[static_cast<std::size_t>(i)] = true;
        return stays;
    }

    // One step: rows put in place and rendered until the step has used its time, then the rest
    // on a later turn of the loop, after the frame. Rows come in their order, so Tab and the
    // accessibility tree always see the list's head as it will stay.
    void step() {
        const gint64 until = planListStepEnd();
        while (cursor < layout.shown.size()) {
            place(cursor);
            ++cursor;
            if (g_get_monotonic_time() >= until) break;
        }
        if (cursor >= layout.shown.size()) return;
        pendingStep = Glib::signal_idle().connect(
            [this] {
                step();
                return false;
            },
            Glib::PRIORITY_DEFAULT_IDLE);
    }

    void place(std::size_t index) {
        const Plan& p = layout.shown[index];
        Row* r = nullptr;
        if (index < placed.size() && placed[index]->uuid == p.uuid) {
            r = placed[index];
        } else {
            auto it = rows.find(p.uuid);
            if (it == rows.end()) it = rows.emplace(p.uuid, makeRow(p)).first;
            r = it->second.get();
            list.insert(r->row, static_cast<int>(index));
            placed.insert(placed.begin() + static_cast<std::ptrdiff_t>(index), r);
        }
        const bool selected = options.selectionMode && selection.count(p.uuid) > 0;
        if (!r->rendered || r->generation != generation || r->selected != selected || !(r->tile->plan() == p)) {
            PlanTileContext context = baseContext;
            context.selected = selected;
            r->tile->update(p, context);
            setAccessibleName(r->row, r->tile->view().title);
            r->describedReorderable.reset();
            r->rendered = true;
            r->selected = selected;
            r->generation = generation;
        }
        setDraggable(*r, layout.reorderable && !options.selectionMode);
        if (r->describedReorderable != layout.reorderable) describeRow(*r);
    }

    // What the row's keys do, for a screen reader: dragging is for the pointer only.
    void describeRow(Row& r) {
        r.describedReorderable = layout.reorderable;
        if (auto acc = r.row.get_accessible())
            acc->set_description(
                rowDescription(planTileDescription(r.tile->view()), layout.reorderable, !r.tile->view().menu.empty()));
    }
};

PlanListView::PlanListView(ProviderContainer& container, Router& router, AppDatabase& db, PlanListOptions options)
    : parts_(std::make_unique<Parts>(container, router, db, options)) {}

PlanListView::~PlanListView() = default;

Gtk::Widget& PlanListView::widget() { return parts_->root(); }

void PlanListView::setPlans(const std::vector<Plan>& plans, const SearchModel& filter) {
    parts_->plans = plans;
    parts_->filter = filter;
    parts_->render();
}

void PlanListView::languageChanged() {
    parts_->footer.languageChanged();
    ++parts_->generation;
    parts_->render();
}

const std::vector<Plan>& PlanListView::shownPlans() const { return parts_->layout.shown; }
bool PlanListView::reorderable() const { return parts_->layout.reorderable; }
void PlanListView::move(std::size_t from, std::size_t to) { parts_->moveRow(from, to); }
void PlanListView::setFocusFallback(Gtk::Widget* control) { parts_->focusFallback = control; }

// ---- CategorySectionHeader -------------------------------------------------------------------

struct CategorySectionHeader::Parts {
    Gtk::Label label;
};

CategorySectionHeader::CategorySectionHeader(const std::string& text) : parts_(std::make_unique<Parts>()) {
    ensurePlanListCss();
    parts_->label.set_text(text);
    parts_->label.set_xalign(0);
    parts_->label.set_ellipsize(Pango::ELLIPSIZE_END);
    parts_->label.get_style_context()->add_class("ksv-category-section-header");
    parts_->label.show();
}

CategorySectionHeader::~CategorySectionHeader() = default;
Gtk::Widget& CategorySectionHeader::widget() { return parts_->label; }
void CategorySectionHeader::setText(const std::string& text) { parts_->label.set_text(text); }

// ---- CategoryPlanList ------------------------------------------------------------------------

// The loading, failed and loaded faces of a list that follows a provider.
struct PlanListFaces {
    Gtk::Stack stack;
    Gtk::Spinner spinner;
    Gtk::Label error;

    explicit PlanListFaces(Gtk::Widget& data) {
        ensurePlanListCss();
        spinner.set_size_request(32, 32);
        spinner.set_halign(Gtk::ALIGN_CENTER);
        spinner.set_valign(Gtk::ALIGN_CENTER);
        error.set_line_wrap(true);
        error.set_halign(Gtk::ALIGN_CENTER);
        error.set_valign(Gtk::ALIGN_CENTER);
        error.get_style_context()->add_class("ksv-plan-list-error");
        stack.add(spinner, "loading");
        stack.add(error, "error");
        stack.add(data, "data");
        stack.show_all();
    }

    void loading() {
        spinner.start();
        stack.set_visible_child("loading");
    }
    void failed(std::exception_ptr e) {
        spinner.stop();
        error.set_text(planListErrorText(e));
        stack.set_visible_child("error");
    }
    void loaded() {
        spinner.stop();
        stack.set_visible_child("data");
    }
};

struct CategoryPlanList::Parts {
    ProviderContainer& container;
    PlansOfCategory arg;
    PlanListView view;
    PlanListFaces faces;
    ProviderSubscription plansSub, filterSub;

    Parts(ProviderContainer& c, Router& r, AppDatabase& d, std::optional<Uuid> category, bool selectionMode)
        : container(c), arg{category, selectionMode}, view(c, r, d, {.selectionMode = selectionMode}),
          faces(view.widget()) {
        auto again = [this](const auto&, const auto&) { render(); };
        plansSub = c.listen(plansOfCatgProvider(arg), again);
        filterSub = c.listen(filterProvider, again);
        if (selectionMode) selectionSub = c.listen(selectedPlansProvider, again);
        render();
    }

    void render() {
        const AsyncValue<std::vector<Plan>> value = container.read(plansOfCatgProvider(arg));
        if (const auto* plans = value.valueOrNull()) {
            view.setPlans(*plans, container.read(filterProvider));
            faces.loaded();
        } else if (value.error()) {
            faces.failed(value.error());
        } else {
            faces.loading();
        }
    }

    ProviderSubscription selectionSub;
};

CategoryPlanList::CategoryPlanList(ProviderContainer& container, Router& router, AppDatabase& db,
                                   std::optional<Uuid> category, bool selectionMode)
    : parts_(std::make_unique<Parts>(container, router, db, category, selectionMode)) {}

CategoryPlanList::~CategoryPlanList() = default;
Gtk::Widget& CategoryPlanList::widget() { return parts_->faces.stack; }
void CategoryPlanList::languageChanged() { parts_->view.languageChanged(); }
void CategoryPlanList::setFocusFallback(Gtk::Widget* control) { parts_->view.setFocusFallback(control); }
PlanListView& CategoryPlanList::list() { return parts_->view; }

// ---- GroupedPlanList -------------------------------------------------------------------------

struct GroupedPlanList::Parts {
    struct Group {
        std::optional<Uuid> category;
        std::unique_ptr<CategorySectionHeader> header;
        std::unique_ptr<PlanListView> view;
    };

    ProviderContainer& container;
    Router& router;
    AppDatabase& db;
    Gtk::ScrolledWindow scroller;
    Gtk::Box content{Gtk::ORIENTATION_VERTICAL, 0};
    FilterBanner banner;
    PlanListFaces faces;
    std::vector<Group> groups;
    Gtk::Widget* focusFallback = nullptr;
    ProviderSubscription combinedSub, filterSub;

    Parts(ProviderContainer& c, Router& r, AppDatabase& d)
        : container(c), router(r), db(d), banner([&c] { c.notifier(filterProvider).clear(); }), faces(scroller) {
        content.pack_start(banner.widget(), Gtk::PACK_SHRINK);
        banner.widget().set_no_show_all(true);
        content.set_margin_bottom(88);  // clear of the floating button
        scroller.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        scroller.set_can_focus(false);  // the rows are the stops, as in each group's list
        scroller.add(content);
        scroller.show_all();
        auto again = [this](const auto&, const auto&) { render(); };
        combinedSub = c.listen(combinedProvider, again);
        filterSub = c.listen(filterProvider, again);
        render();
    }

    Group makeGroup(std::optional<Uuid> category) {
        Group g;
        g.category = category;
        g.header = std::make_unique<CategorySectionHeader>("");
        g.view = std::make_unique<PlanListView>(container, router, db, PlanListOptions{.embedded = true});
        g.view->setFocusFallback(focusFallback);
        content.pack_start(g.header->widget(), Gtk::PACK_SHRINK);
        content.pack_start(g.view->widget(), Gtk::PACK_SHRINK);
        return g;
    }

    void render() {
        const AsyncValue<CategoriesWithPlans> value = container.read(combinedProvider);
        const auto* data = value.valueOrNull();
        if (!data) {
            if (value.error()) faces.failed(value.error());
            else faces.loading();
            return;
        }
        const SearchModel filter = container.read(filterProvider);
        banner.widget().set_visible(filter.hasCriterion());
        if (filter.hasCriterion()) banner.setFilter(filter);

        std::vector<std::optional<Uuid>> wanted{std::nullopt};
        std::vector<std::string> names{tr("Uncategorized", "未分类", "未分類", "Sin categoría")};
        for (const PlanCatg& k : data->categories) {
            wanted.emplace_back(k.uuid);
            names.push_back(k.name);
        }
        // Groups are kept by category so their rows update in place; only their order is set.
        std::vector<Group> next;
        for (const std::optional<Uuid>& category : wanted) {
            auto it = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.category == category; });
            if (it != groups.end()) {
                next.push_back(std::move(*it));
                groups.erase(it);
            } else {
                next.push_back(makeGroup(category));
            }
        }
        for (Group& gone : groups) {
            content.remove(gone.header->widget());
            content.remove(gone.view->widget());
        }
        groups = std::move(next);
        static const std::vector<Plan> none;
        int position = 1;
        for (std::size_t i = 0; i < groups.size(); ++i) {
            Group& g = groups[i];
            g.header->setText(names[i]);
            content.reorder_child(g.header->widget(), position++);
            content.reorder_child(g.view->widget(), position++);
            const auto found = data->plansByCategory.find(g.category);
            g.view->setPlans(found != data->plansByCategory.end() ? found->second : none, filter);
            g.view->widget().show();
        }
        faces.loaded();
    }
};

GroupedPlanList::GroupedPlanList(ProviderContainer& container, Router& router, AppDatabase& db)
    : parts_(std::make_unique<Parts>(container, router, db)) {}

GroupedPlanList::~GroupedPlanList() = default;
Gtk::Widget& GroupedPlanList::widget() { return parts_->faces.stack; }
void GroupedPlanList::setFocusFallback(Gtk::Widget* control) {
    parts_->focusFallback = control;
    for (auto& g : parts_->groups) g.view->setFocusFallback(control);
}

void GroupedPlanList::languageChanged() {
    for (auto& g : parts_->groups) g.view->languageChanged();
    parts_->render();
}

}  // namespace ksv
