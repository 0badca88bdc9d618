/*
 * Keeps a card of plan tiles in step with the sub-plans stored under the form's plan. Lists come
 * in through the listener on subPlansProvider, and renderList() turns each into rows, reusing
 * tiles by uuid. Menu actions, moves and the add button go the other way: they start a database
 * write and leave `shown` and the tiles alone, so their effect appears with the provider's next
 * list. The writes are spawned on copies of the plans, while the two flows that wait for the user,
 * adding and confirming, are held as jobs in Parts.
 */
#include "plans/sub_plans_section.hpp"

#include <gtkmm.h>

#include <unordered_map>

#include "app/app_providers.hpp"
#include "app/date_locale_names.hpp"
#include "app/widgets/confirm_dialog.hpp"
#include "app/widgets/sub_item_card.hpp"
#include "platform/provider.hpp"
#include "platform/router.hpp"
#include "platform/texts.hpp"
#include "plans/plan_edit_controller.hpp"
#include "plans/plan_providers.hpp"
#include "plans/plan_relations_state.hpp"
#include "plans/plan_saving.hpp"
#include "plans/plan_tile.hpp"
#include "tasks/add_task_sheet.hpp"
#include "tasks/task_relations_state.hpp"
#include "tasks/task_row_menu_actions.hpp"
#include "tasks/task_tile_model.hpp"

namespace ksv {

namespace {

constexpr const char* kSubPlanRowTarget = "application/x-ksv-sub-plan-row";

std::string subPlansTitle() { return tr("Sub Plans", "子计划", "サブプラン", "Subplanes"); }
std::string addSubPlanName() { return tr("Add Sub Plan", "添加子计划", "サブプランを追加", "Añadir subplán"); }

// Stores the sheet's draft under the parent; by value, since the sheet outlives no caller.
Task<void> storeSubPlanDraft(AppDatabase& db, TempItemState draft, Plan parent) {
    co_await addSubPlanFromDraft(db, std::move(draft), std::move(parent));
}

// What a plan row's menu item does to the stored plan.
Task<void> runSubPlanTileAction(AppDatabase& db, Plan plan, PlanTileAction action) {
    switch (action) {
        case PlanTileAction::softDelete: co_await deletePlan(db, plan.uuid); break;
        // The copy is stored with the uuid of its source beside it; the other actions need only
        // the plan's own uuid.
        case PlanTileAction::copy: co_await insertPlanCopy(db, clonePlan(plan), plan.uuid); break;
        case PlanTileAction::restore: co_await restorePlan(db, plan.uuid); break;
        case PlanTileAction::deleteForever: co_await deletePlanForever(db, plan.uuid); break;
    }
}

}  // namespace

Task<bool> addSubPlan(ProviderContainer& container, AppDatabase& db, Gtk::Window& window, Router* router, Plan parent) {
    // A copy not stored yet has nothing to hang a sub-plan on.
    if (parent.uuid.isZero()) co_return false;
    AddTaskSheetOptions options;
    options.kind = AddSheetKind::plan;
    options.router = router;
    options.asSubItem = true;
    options.parentId = parent.uuid;
    AppDatabase* store = &db;
    // The closure owns a copy of the parent and passes on another at each call, so it does not
    // depend on this coroutine's parameter. The database is held by pointer and must outlive the
    // sheet.
    options.addEntry = [store, parent](TempItemState draft) { return storeSubPlanDraft(*store, std::move(draft), parent); };
    co_return co_await showAddTaskSheet(container, db, window, std::move(options));
}

// Members are destroyed from the last to the first: the jobs, the subscription, the card and then
// the tiles. Keep that order when adding one, since the callbacks of the later members reach the
// earlier ones.
struct SubPlansSection::Parts {
    ProviderContainer& container;
    AppDatabase& db;
    Router* router;
    PlanEditController& form;

    std::unordered_map<Uuid, std::unique_ptr<PlanTile>> tiles;
    // After the tiles: it lets go of them when it goes.
    SubItemCard card{kSubPlanRowTarget, kSubPlanRowHeight};
    std::vector<Plan> shown;
    ProviderSubscription sub;
    std::function<void(std::size_t)> countChanged;
    Job addJob;
    Job confirmJob;

    Parts(ProviderContainer& c, AppDatabase& d, Router* r, PlanEditController& f) : container(c), db(d), router(r), form(f) {}

    // The stored plan: its sub-plans hang on the stored row, whatever the form holds now.
    const Plan& parent() const { return form.plan(); }
    // One level deep: a plan the form puts under a parent takes no sub-plans.
    bool offersAdd() const { return !form.isCopy() && !form.parentId(); }

    // The callbacks are set before the subscription starts, so the card is ready when the first
    // list arrives. They capture `this`, which stays put because Parts lives behind a unique_ptr.
    void build() {
        card.onAdd = [this] { pressAdd(); };
        card.onMove = [this](std::size_t from, std::size_t to) { return moveRow(from, to); };
        retitle();
        card.setAddShown(offersAdd());
        // A copy form's plan is not stored: it has no sub-plans.
        if (form.isCopy()) return;
        sub = container.listen(
            subPlansProvider(parent().uuid),
            [this](const std::optional<AsyncValue<std::vector<Plan>>>&, const AsyncValue<std::vector<Plan>>& v) {
                // Loading keeps what is shown; a failure shows nothing, as an empty list does.
                if (const auto* plans = v.valueOrNull()) renderList(*plans);
                else if (!v.isLoading()) renderList({});
            },
            nullptr, true);
    }

    void retitle() {
        card.setTitle(subPlansTitle());
        card.setAddName(addSubPlanName());
        card.retitle();
    }

    // A snapshot: settings, date names and today's date are read at the call, so tiles keep the
    // day of their last update until the next one.
    PlanTileContext tileContext() const {
        const SettingsModel settings = container.read(settingsProvider);
        PlanTileContext c;
        c.zone = settings.timezone.value_or("");
        c.today = todayInZone(settings.timezone, DateTime::now());
        c.dateNames = container.read(dateLocaleNamesProvider);
        return c;
    }

    // With A, B, C shown and C, A, D arriving, the tiles of C and A move to `kept`, D gets a new
    // one, and B's stays in `tiles` until the card has its new rows. The count is still 3, so
    // countChanged is not called.
    void renderList(const std::vector<Plan>& plans) {
        const std::size_t before = shown.size();
        shown = plans;
        const PlanTileContext context = tileContext();
        std::vector<SubItemCardRow> order;
        std::unordered_map<Uuid, std::unique_ptr<PlanTile>> kept;
        for (const Plan& plan : plans) {
            auto it = tiles.find(plan.uuid);
            std::unique_ptr<PlanTile> tile;
            if (it != tiles.end()) {
                tile = std::move(it->second);
                tiles.erase(it);
            } else {
                tile = std::make_unique<PlanTile>(PlanTileOptions{.dense = true}, tileHandlers());
            }
            tile->update(plan, context);
            // The rows hold plain pointers to widgets owned by the tiles. Moving a tile's
            // unique_ptr into `kept` and later into `tiles` does not move the widget, so the
            // pointers stay valid.
            order.push_back({plan.uuid, &tile->widget()});
            kept.emplace(plan.uuid, std::move(tile));
        }
        card.setRows(order, subItemListHeight(order.size(), kSubPlanRowHeight));
        // The card has let go of the rows that went; their tiles may go now.
        tiles = std::move(kept);
        // Comes last, so a listener that asks for count() or shownOrder() meets the new list.
        if (shown.size() != before && countChanged) countChanged(shown.size());
    }

    PlanTileHandlers tileHandlers() {
        PlanTileHandlers h;
        h.open = [this](const Plan& plan) {
            if (router) router->push(planEditRoute(plan.uuid));
        };
        h.act = [this](const Plan& plan, PlanTileAction action) {
            if (action == PlanTileAction::deleteForever) {
                // Only this action waits for an answer first; the others run at once.
                confirmJob = start(confirmDeleteForever(plan));
                return;
            }
            spawn(runReportingTaskAction(runSubPlanTileAction(db, plan, action), "plan row action"), "plan row action");
        };
        return h;
    }

    // The plan is taken by value because the list may be rendered again while the dialog is open.
    // The coroutine uses the card and the database through `this`, and its job is kept in
    // confirmJob.
    Task<void> confirmDeleteForever(Plan plan) {
        const std::string text = plan.model.resolvedDesc();
        const std::optional<bool> yes = co_await showConfirmDialog(
            &card.widget(), tr("Delete Forever", "永久删除", "完全に削除", "Eliminar para siempre"),
            tr("\"" + text + "\" will be deleted for ever. This cannot be undone.", "“" + text + "”将被永久删除，且无法恢复。",
               "「" + text + "」は完全に削除されます。元に戻せません。",
               "\"" + text + "\" se eliminará para siempre. No se puede deshacer."),
            tr("Del Forever", "永久删除", "完全に削除", "Eliminar para siempre"));
        // An optional without a value also differs from true, so no answer counts as a no.
        if (yes != true) co_return;
        spawn(runReportingTaskAction(runSubPlanTileAction(db, plan, PlanTileAction::deleteForever), "plan row action"),
              "plan row action");
    }

    // True means that the write was started, not that it is stored. The indices refer to `shown`,
    // so an empty list refuses every move.
    bool moveRow(std::size_t from, std::size_t to) {
        if (from >= shown.size() || to >= shown.size() || from == to) return false;
        // The parent stands above its sub-plans: none of them may get a key before it.
        spawn(runReportingTaskAction(
                  [](AppDatabase& d, std::vector<Plan> plans, std::size_t a, std::size_t b, Uuid start) -> Task<void> {
                      // The lambda captures nothing on purpose: captures would die with the
                      // closure at the end of the statement, while the coroutine may still be
                      // running. Its parameters live in the coroutine's own frame, and `shown` is
                      // copied there, so a list arriving meanwhile does not disturb the move.
                      co_await reorderPlan(d, std::move(plans), a, b, start);
                  }(db, shown, from, to, parent().uuid),
                  "reorder"),
              "reorder");
        return true;
    }

    void pressAdd() {
        if (!offersAdd()) return;
        // A widget not placed in a window yet has a top level that is no window; the cast then
        // gives null and the press does nothing.
        auto* window = dynamic_cast<Gtk::Window*>(card.widget().get_toplevel());
        if (!window) return;
        // The list's own button hangs the new plan in the stored plan's category.
        addJob = start(addSubPlan(container, db, *window, router, parent()));
    }
};

SubPlansSection::SubPlansSection(ProviderContainer& container, AppDatabase& db, Router* router, PlanEditController& form)
    : parts_(std::make_unique<Parts>(container, db, router, form)) {
    parts_->build();
}

SubPlansSection::~SubPlansSection() = default;

void SubPlansSection::setFocusWhenHidden(std::vector<Gtk::Widget*> controls) {
    parts_->card.setFocusWhenHidden(std::move(controls));
}

Gtk::Widget& SubPlansSection::widget() { return parts_->card.widget(); }

std::size_t SubPlansSection::count() const { return parts_->shown.size(); }

// Only later changes are told; a count reached before this call has to be read with count().
void SubPlansSection::setCountChanged(std::function<void(std::size_t)> changed) {
    parts_->countChanged = std::move(changed);
}

void SubPlansSection::refresh() { parts_->card.setAddShown(parts_->offersAdd()); }

// Updates the tiles in place without rebuilding the rows. The context is built anew because it
// carries the date names.
void SubPlansSection::languageChanged() {
    Parts& p = *parts_;
    p.retitle();
    const PlanTileContext context = p.tileContext();
    for (const Plan& plan : p.shown)
        if (auto it = p.tiles.find(plan.uuid); it != p.tiles.end()) it->second->update(plan, context);
}

std::vector<Uuid> SubPlansSection::shownOrder() const { return parts_->card.order(); }

bool SubPlansSection::moveRow(std::size_t from, std::size_t to) { return parts_->moveRow(from, to); }

}  // namespace ksv
