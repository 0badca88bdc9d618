/*
 * Shows the sub-entries of one stored parent as a card of tiles and starts the adds, moves and row
 * actions made there. A constructor sets either taskForm or pTaskForm and then calls build(), and
 * the methods of Parts branch on which one is set. follow() subscribes to the parent's list,
 * render() unpacks each value, and renderList() matches it to the existing tiles by uuid. User
 * actions write to the database and leave the shown list alone; a new list comes in through the
 * subscription.
 */
#include "tasks/sub_task_section.hpp"

#include <gtkmm.h>

#include <unordered_map>

#include "app/app_providers.hpp"
#include "app/widgets/sub_item_card.hpp"
#include "model/unset_date.hpp"
#include "platform/provider.hpp"
#include "platform/texts.hpp"
#include "tasks/add_task_sheet.hpp"
#include "tasks/day_task_list.hpp"
#include "tasks/task_actions.hpp"
#include "tasks/task_edit_controller.hpp"
#include "tasks/task_providers.hpp"
#include "tasks/task_relation_actions.hpp"
#include "tasks/task_relations_state.hpp"
#include "tasks/task_row_menu_actions.hpp"
#include "tasks/task_tile.hpp"

namespace ksv {

namespace {

constexpr const char* kSubTaskRowTarget = "application/x-ksv-sub-task-row";

std::string subTasksTitle() { return tr("Sub Tasks", "子任务", "サブタスク", "Subtareas"); }
// Stores the sheet's draft under the parent; by value, since the sheet outlives no caller.
Task<void> storeSubTaskDraft(AppDatabase& db, TempItemState draft, TaskModel parent, std::optional<std::string> zone) {
    co_await addSubTaskFromDraft(db, std::move(draft), std::move(parent), std::move(zone));
}

}  // namespace

std::string addSubTaskName() { return tr("Add Sub Task", "添加子任务", "サブタスクを追加", "Añadir subtarea"); }

// Opens the add sheet for a sub-task of the given parent. A parent without a uuid is not stored,
// so nothing could hang on it and the answer is false without a sheet.
Task<bool> addSubTask(ProviderContainer& container, AppDatabase& db, Gtk::Window& window, Router* router,
                      TaskModel parent) {
    if (!parent.uuid) co_return false;
    AddTaskSheetOptions options;
    options.kind = AddSheetKind::task;
    // The sub-task starts on its parent's day; an undated parent leaves the sheet's date at its
    // default.
    if (parent.date) options.date = parent.date->civil().date;
    options.router = router;
    options.asSubItem = true;
    options.parentId = parent.uuid;
    AppDatabase* store = &db;
    std::optional<std::string> zone = container.read(settingsProvider).timezone;
    // The callback holds a pointer to the database and copies of the parent and the zone, so it
    // does not refer back to this coroutine's locals.
    options.addEntry = [store, parent, zone](TempItemState draft) {
        return storeSubTaskDraft(*store, std::move(draft), parent, zone);
    };
    co_return co_await showAddTaskSheet(container, db, window, std::move(options));
}

struct SubTaskSection::Parts {
    ProviderContainer& container;
    AppDatabase& db;
    Router* router;
    // Exactly one of the two form pointers is set before build(); where taskForm is null, the
    // methods dereference pTaskForm unchecked.
    TaskEditController* taskForm = nullptr;
    PTaskEditController* pTaskForm = nullptr;

    std::unordered_map<Uuid, std::unique_ptr<TaskTile>> tiles;
    // After the tiles: it lets go of them when it goes.
    SubItemCard card{kSubTaskRowTarget, kSubTaskRowHeight};
    // The entries in the order last delivered; the row positions given to moveRow are indexes into
    // it.
    std::vector<TaskWrapper> shown;
    std::optional<Uuid> watchedParent;
    // Tells "not followed yet" from "followed without a parent", as watchedParent is empty in
    // both. Without it the first call for an unsaved copy would return early and never render the
    // empty list.
    bool following = false;
    ProviderSubscription sub;
    std::function<void(std::size_t)> countChanged;
    Job addJob;
    Job confirmJob;

    Parts(ProviderContainer& c, AppDatabase& d, Router* r) : container(c), db(d), router(r) {}

    std::optional<Uuid> parentUuid() const {
        if (taskForm) return taskForm->initial().uuid;
        return pTaskForm->initial().uuid;
    }
    // The parent as stored: the sub-tasks hang on the stored row, whatever the form holds now.
    TaskWrapper parentEntry() const {
        if (taskForm) return TaskWrapper::task(taskForm->initial().seq, taskForm->initial());
        return TaskWrapper::pTask(pTaskForm->initial().seq, pTaskForm->initial(), pTaskForm->plan());
    }
    // A potential task marks a missing day with a special date, which becomes an empty optional
    // here, as for an undated task.
    std::optional<CivilDate> parentDay() const {
        if (taskForm) {
            const auto& date = taskForm->initial().date;
            if (date) return date->civil().date;
            return std::nullopt;
        }
        const DateTime& day = pTaskForm->initial().whichDay;
        if (isUnsetDate(day)) return std::nullopt;
        return day.civil().date;
    }
    // Needs a stored task that has no parent itself. The link is read from the form's current
    // values, unlike the uuid, so picking a parent withdraws the button at the next refresh()
    // before anything is saved.
    bool offersAdd() const {
        return taskForm && taskForm->initial().uuid && !taskForm->current().link.parentId;
    }

    void build() {
        card.onAdd = [this] { pressAdd(); };
        card.onMove = [this](std::size_t from, std::size_t to) { return moveRow(from, to); };
        retitle();
        follow();
    }

    void retitle() {
        card.setTitle(subTasksTitle());
        card.setAddName(addSubTaskName());
        card.retitle();
    }

    // Watches the stored parent's sub-entries; a copy not stored yet has none.
    void follow() {
        // Stands before the early return because the answer depends on the form's link, which can
        // change while the parent stays the same.
        card.setAddShown(offersAdd());
        const std::optional<Uuid> parent = parentUuid();
        if (following && parent == watchedParent) return;
        following = true;
        watchedParent = parent;
        // Drops the old subscription first, so no later value of the former parent can be drawn
        // for the new one.
        sub = {};
        if (!parent) {
            renderList({});
            return;
        }
        const SubEntriesOf key{.parentIsPTask = pTaskForm != nullptr, .parent = *parent};
        // The current value can arrive during this call, so the form pointer and the card's
        // callbacks must be set by then.
        sub = container.listen(
            subTasksProvider(key),
            [this](const std::optional<AsyncValue<std::vector<TaskWrapper>>>&, const AsyncValue<std::vector<TaskWrapper>>& v) {
                render(v);
            },
            nullptr, true);
    }

    void render(const AsyncValue<std::vector<TaskWrapper>>& value) {
        // Loading or failed: nothing is shown, as for an empty list.
        if (const auto* entries = value.valueOrNull()) renderList(*entries);
        else if (!value.isLoading()) renderList({});
    }

    TaskTileContext tileContext() const {
        TaskTileContext c;
        c.shownDay = parentDay();
        c.now = DateTime::now();
        return c;
    }

    // Reuses the tile of each entry that stays. With tiles for A and B and new entries B, C, the
    // tile of B moves to kept, C gets a new one, and A's remains in tiles until the card has taken
    // the new rows.
    void renderList(const std::vector<TaskWrapper>& entries) {
        const std::size_t before = shown.size();
        shown = entries;
        const TaskTileContext context = tileContext();
        std::vector<SubItemCardRow> order;
        std::unordered_map<Uuid, std::unique_ptr<TaskTile>> kept;
        for (const TaskWrapper& entry : entries) {
            auto it = tiles.find(entry.uuid());
            std::unique_ptr<TaskTile> tile;
            if (it != tiles.end()) {
                tile = std::move(it->second);
                tiles.erase(it);
            } else {
                tile = std::make_unique<TaskTile>(TaskTileOptions{.compact = true}, tileHandlers());
            }
            tile->update(entry, context);
            order.push_back({entry.uuid(), &tile->widget()});
            kept.emplace(entry.uuid(), std::move(tile));
        }
        card.setRows(order, subItemListHeight(order.size()));
        // The card has let go of the rows that went; their tiles may go now.
        tiles = std::move(kept);
        // Reports a changed number only: one entry replaced by another is not told. A list that
        // arrives during construction finds no callback yet, so the owner reads count() for the
        // first value.
        if (shown.size() != before && countChanged) countChanged(shown.size());
    }

    // The handlers capture this, which holds because Parts owns the tiles and stays at one
    // address.
    TaskTileHandlers tileHandlers() {
        TaskTileHandlers h;
        h.open = [this](const TaskWrapper& e) {
            if (router) openTaskEditor(*router, e);
        };
        h.toggleDone = [this](const TaskWrapper& e) {
            spawn(runReportingTaskAction(toggleTaskDone(db, e), "check off"), "check off");
        };
        h.act = [this](const TaskWrapper& e, const TaskRowActionItem& item) {
            // Deleting forever asks first; the other actions run at once.
            if (item.action == TaskRowAction::deleteForever) {
                confirmJob = start(confirmDeleteForever(e, item));
                return;
            }
            spawn(runReportingTaskAction(runTaskRowAction(db, e, item), item.label), item.label);
        };
        return h;
    }

    // The entry and the item are taken by value, since the row they came from may be gone by the
    // time the dialog is answered.
    Task<void> confirmDeleteForever(TaskWrapper e, TaskRowActionItem item) {
        const bool confirmed = co_await confirmDeleteTaskForever(&card.widget(), e, item.label);
        if (confirmed) spawn(runReportingTaskAction(runTaskRowAction(db, e, item), item.label), item.label);
    }

    // False means that nothing was started: a position outside the list, or a row dropped on its
    // own place. True comes back once the move is spawned, before it is stored, so a failure is
    // not seen in the result.
    bool moveRow(std::size_t from, std::size_t to) {
        if (from >= shown.size() || to >= shown.size() || from == to) return false;
        const std::optional<std::string> zone = container.read(settingsProvider).timezone;
        // The parent stands above its sub-tasks: none of them may get a key before it.
        spawn(runReportingTaskAction(moveTaskInList(db, shown, from, to, zone, parentEntry()), "reorder"), "reorder");
        return true;
    }

    void pressAdd() {
        // Asked again on the press, since the form's link may have changed after the button was
        // last shown or hidden.
        if (!offersAdd()) return;
        auto* window = dynamic_cast<Gtk::Window*>(card.widget().get_toplevel());
        // A card that is not inside a window has nowhere to open the sheet, so the press does
        // nothing.
        if (!window) return;
        addJob = start(addSubTask(container, db, *window, router, taskForm->initial()));
    }
};

SubTaskSection::SubTaskSection(ProviderContainer& container, AppDatabase& db, Router* router, TaskEditController& form)
    : parts_(std::make_unique<Parts>(container, db, router)) {
    // The form must be set before build(), which reads it through follow().
    parts_->taskForm = &form;
    parts_->build();
}

SubTaskSection::SubTaskSection(ProviderContainer& container, AppDatabase& db, Router* router, PTaskEditController& form)
    : parts_(std::make_unique<Parts>(container, db, router)) {
    parts_->pTaskForm = &form;
    parts_->build();
}

SubTaskSection::~SubTaskSection() = default;

void SubTaskSection::setFocusWhenHidden(std::vector<Gtk::Widget*> controls) {
    parts_->card.setFocusWhenHidden(std::move(controls));
}

Gtk::Widget& SubTaskSection::widget() { return parts_->card.widget(); }

std::size_t SubTaskSection::count() const { return parts_->shown.size(); }

void SubTaskSection::setCountChanged(std::function<void(std::size_t)> changed) {
    parts_->countChanged = std::move(changed);
}

// To be called when the form's link or stored task changed. With the same parent it only updates
// the add button and keeps the subscription.
void SubTaskSection::refresh() { parts_->follow(); }

void SubTaskSection::languageChanged() {
    Parts& p = *parts_;
    p.retitle();
    // Updates the existing tiles from the entries at hand, so the list is neither read nor laid
    // out again.
    const TaskTileContext context = p.tileContext();
    for (const TaskWrapper& entry : p.shown)
        if (auto it = p.tiles.find(entry.uuid()); it != p.tiles.end()) it->second->update(entry, context);
}

std::vector<Uuid> SubTaskSection::shownOrder() const { return parts_->card.order(); }

bool SubTaskSection::moveRow(std::size_t from, std::size_t to) { return parts_->moveRow(from, to); }

}  // namespace ksv
