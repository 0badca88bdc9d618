#include "tasks/sub_task_section.hpp"

#include <gtkmm.h>

#include <unordered_map>

#include "app/app_providers.hpp"
#include "app/widgets/accessible.hpp"
#include "app/widgets/shared_widget_css.hpp"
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

constexpr const char* kSubTaskCss = R"css(
.ksv-sub-items-card {
  background-color: alpha(@ksv_primaryContainer, 0.35);
  border-radius: 12px;
  padding: 4px 4px 8px 4px;
}
.ksv-sub-items-title { font-weight: 600; font-size: 1.1em; color: @ksv_onSurface; margin-left: 12px; }
.ksv-sub-items-list, .ksv-sub-items-list row { background-color: transparent; }
.ksv-sub-items-handle { color: @ksv_onSurfaceVariant; padding: 0 6px; }
)css";

void ensureSubTaskCss() {
    static bool installed = false;
    if (!installed) installed = addScreenCss(kSubTaskCss);
}

std::string subTasksTitle() { return tr("Sub Tasks", "子任务", "サブタスク", "Subtareas"); }
std::string addSubTaskName() { return tr("Add Sub Task", "添加子任务", "サブタスクを追加", "Añadir subtarea"); }

struct SubTaskRow {
    Uuid uuid;
    Gtk::ListBoxRow row;
    Gtk::Box line{Gtk::ORIENTATION_HORIZONTAL, 0};
    std::unique_ptr<TaskTile> tile;
    Gtk::EventBox handle;
    Gtk::Image handleIcon;
};

// Stores the sheet's draft under the parent; by value, since the sheet outlives no caller.
Task<void> storeSubTaskDraft(AppDatabase& db, TempItemState draft, TaskModel parent, std::optional<std::string> zone) {
    co_await addSubTaskFromDraft(db, std::move(draft), std::move(parent), std::move(zone));
}

}  // namespace

Task<bool> addSubTask(ProviderContainer& container, AppDatabase& db, Gtk::Window& window, Router* router,
                      TaskModel parent) {
    if (!parent.uuid) co_return false;
    AddTaskSheetOptions options;
    options.kind = AddSheetKind::task;
    if (parent.date) options.date = parent.date->civil().date;
    options.router = router;
    options.asSubItem = true;
    options.parentId = parent.uuid;
    AppDatabase* store = &db;
    std::optional<std::string> zone = container.read(settingsProvider).timezone;
    options.addEntry = [store, parent, zone](TempItemState draft) {
        return storeSubTaskDraft(*store, std::move(draft), parent, zone);
    };
    co_return co_await showAddTaskSheet(container, db, window, std::move(options));
}

struct SubTaskSection::Parts {
    ProviderContainer& container;
    AppDatabase& db;
    Router* router;
    TaskEditController* taskForm = nullptr;
    PTaskEditController* pTaskForm = nullptr;

    Gtk::Box card{Gtk::ORIENTATION_VERTICAL, 4};
    Gtk::Box header{Gtk::ORIENTATION_HORIZONTAL, 4};
    Gtk::Label title;
    Gtk::Button add;
    Gtk::ScrolledWindow scroll;
    Gtk::ListBox list;

    std::vector<std::unique_ptr<SubTaskRow>> rows;  // in the shown order
    std::vector<TaskWrapper> shown;
    std::optional<Uuid> watchedParent;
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
    bool offersAdd() const {
        return taskForm && taskForm->initial().uuid && !taskForm->current().link.parentId;
    }

    void build() {
        ensureSharedWidgetCss();
        ensureSubTaskCss();
        card.get_style_context()->add_class("ksv-sub-items-card");
        title.set_xalign(0);
        title.get_style_context()->add_class("ksv-sub-items-title");
        add.set_image_from_icon_name("list-add-symbolic", Gtk::ICON_SIZE_BUTTON);
        add.set_relief(Gtk::RELIEF_NONE);
        add.set_valign(Gtk::ALIGN_CENTER);
        add.set_no_show_all(true);
        add.signal_clicked().connect([this] { pressAdd(); });
        header.pack_start(title, Gtk::PACK_EXPAND_WIDGET);
        header.pack_end(add, Gtk::PACK_SHRINK);
        list.set_selection_mode(Gtk::SELECTION_NONE);
        list.get_style_context()->add_class("ksv-sub-items-list");
        scroll.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        scroll.set_propagate_natural_height(false);
        scroll.add(list);
        card.pack_start(header, Gtk::PACK_SHRINK);
        card.pack_start(scroll, Gtk::PACK_SHRINK);
        card.show_all();
        card.set_no_show_all(true);
        card.hide();
        retitle();
        follow();
    }

    void retitle() {
        title.set_text(subTasksTitle());
        add.set_tooltip_text(addSubTaskName());
        setAccessibleName(add, addSubTaskName());
    }

    // Watches the stored parent's sub-entries; a copy not stored yet has none.
    void follow() {
        add.set_visible(offersAdd());
        const std::optional<Uuid> parent = parentUuid();
        if (following && parent == watchedParent) return;
        following = true;
        watchedParent = parent;
        sub = {};
        if (!parent) {
            renderList({});
            return;
        }
        const SubEntriesOf key{.parentIsPTask = pTaskForm != nullptr, .parent = *parent};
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

    std::unique_ptr<SubTaskRow> makeRow(const Uuid& uuid) {
        auto r = std::make_unique<SubTaskRow>();
        SubTaskRow& row = *r;
        row.uuid = uuid;
        row.tile = std::make_unique<TaskTile>(TaskTileOptions{.compact = true}, tileHandlers());
        row.tile->widget().set_hexpand(true);
        row.line.pack_start(row.tile->widget(), Gtk::PACK_EXPAND_WIDGET);
        row.handleIcon.set_from_icon_name("list-drag-handle-symbolic", Gtk::ICON_SIZE_BUTTON);
        row.handle.add(row.handleIcon);
        row.handle.get_style_context()->add_class("ksv-sub-items-handle");
        row.handle.set_valign(Gtk::ALIGN_CENTER);
        row.handle.set_tooltip_text(tr("Drag to reorder (Alt+Up / Alt+Down)", "拖动以排序（Alt+上 / Alt+下）",
                                       "ドラッグで並べ替え (Alt+上 / Alt+下)",
                                       "Arrastra para reordenar (Alt+Arriba / Alt+Abajo)"));
        row.line.pack_end(row.handle, Gtk::PACK_SHRINK);
        row.row.add(row.line);
        row.row.set_size_request(-1, kSubTaskRowHeight);
        row.row.show_all();

        const std::vector<Gtk::TargetEntry> targets{Gtk::TargetEntry(kSubTaskRowTarget, Gtk::TARGET_SAME_APP)};
        row.handle.drag_source_set(targets, Gdk::BUTTON1_MASK, Gdk::ACTION_MOVE);
        row.handle.drag_source_set_icon("list-drag-handle-symbolic");
        row.handle.signal_drag_data_get().connect(
            [&row](const Glib::RefPtr<Gdk::DragContext>&, Gtk::SelectionData& data, guint, guint) {
                const std::string id = row.uuid.toBase64Url();
                data.set(kSubTaskRowTarget, 8, reinterpret_cast<const guint8*>(id.data()), static_cast<int>(id.size()));
            });
        row.row.drag_dest_set(targets, Gtk::DEST_DEFAULT_ALL, Gdk::ACTION_MOVE);
        row.row.signal_drag_data_received().connect([this, &row](const Glib::RefPtr<Gdk::DragContext>& context, int,
                                                                  int, const Gtk::SelectionData& data, guint,
                                                                  guint time) {
            const std::string id = data.get_data_as_string();
            int from = -1;
            for (std::size_t i = 0; i < rows.size(); ++i)
                if (rows[i]->uuid.toBase64Url() == id) from = static_cast<int>(i);
            const int to = row.row.get_index();
            const bool moved = from >= 0 && to >= 0 && moveRow(from, to);
            context->drag_finish(moved, false, time);
        });
        row.row.signal_key_press_event().connect(
            [this, &row](GdkEventKey* key) {
                if (!(key->state & GDK_MOD1_MASK)) return false;
                const int place = row.row.get_index();
                if (place < 0) return false;
                const auto at = static_cast<std::size_t>(place);
                if (key->keyval == GDK_KEY_Up && at > 0) return moveRow(at, at - 1);
                if (key->keyval == GDK_KEY_Down) return moveRow(at, at + 1);
                return false;
            },
            false);
        return r;
    }

    void renderList(const std::vector<TaskWrapper>& entries) {
        const std::size_t before = shown.size();
        shown = entries;
        std::unordered_map<Uuid, std::unique_ptr<SubTaskRow>> kept;
        for (auto& r : rows) kept.emplace(r->uuid, std::move(r));
        rows.clear();
        const TaskTileContext context = tileContext();
        for (const TaskWrapper& entry : entries) {
            auto it = kept.find(entry.uuid());
            std::unique_ptr<SubTaskRow> r;
            if (it != kept.end()) {
                r = std::move(it->second);
                kept.erase(it);
            } else {
                r = makeRow(entry.uuid());
            }
            r->tile->update(entry, context);
            rows.push_back(std::move(r));
        }
        for (auto& [uuid, gone] : kept)
            if (gone->row.get_parent()) list.remove(gone->row);
        // Rows move rather than being made again: a drop keeps the tiles as they were.
        for (std::size_t i = 0; i < rows.size(); ++i) {
            Gtk::ListBoxRow& row = rows[i]->row;
            if (row.get_parent() == &list && row.get_index() == static_cast<int>(i)) continue;
            if (row.get_parent()) list.remove(row);
            list.insert(row, static_cast<int>(i));
        }
        scroll.set_size_request(-1, subItemListHeight(rows.size()));
        card.set_visible(!rows.empty());
        if (shown.size() != before && countChanged) countChanged(shown.size());
    }

    TaskTileHandlers tileHandlers() {
        TaskTileHandlers h;
        h.open = [this](const TaskWrapper& e) {
            if (router) openTaskEditor(*router, e);
        };
        h.toggleDone = [this](const TaskWrapper& e) {
            spawn(runReportingTaskAction(toggleTaskDone(db, e), "check off"), "check off");
        };
        h.act = [this](const TaskWrapper& e, const TaskRowActionItem& item) {
            if (item.action == TaskRowAction::deleteForever) {
                confirmJob = start(confirmDeleteForever(e, item));
                return;
            }
            spawn(runReportingTaskAction(runTaskRowAction(db, e, item), item.label), item.label);
        };
        return h;
    }

    Task<void> confirmDeleteForever(TaskWrapper e, TaskRowActionItem item) {
        const bool confirmed = co_await confirmDeleteTaskForever(&card, e, item.label);
        if (confirmed) spawn(runReportingTaskAction(runTaskRowAction(db, e, item), item.label), item.label);
    }

    bool moveRow(std::size_t from, std::size_t to) {
        if (from >= shown.size() || to >= shown.size() || from == to) return false;
        const std::optional<std::string> zone = container.read(settingsProvider).timezone;
        // The parent stands above its sub-tasks: none of them may get a key before it.
        spawn(runReportingTaskAction(moveTaskInList(db, shown, from, to, zone, parentEntry()), "reorder"), "reorder");
        return true;
    }

    void pressAdd() {
        if (!offersAdd()) return;
        auto* window = dynamic_cast<Gtk::Window*>(card.get_toplevel());
        if (!window) return;
        addJob = start(addSubTask(container, db, *window, router, taskForm->initial()));
    }
};

SubTaskSection::SubTaskSection(ProviderContainer& container, AppDatabase& db, Router* router, TaskEditController& form)
    : parts_(std::make_unique<Parts>(container, db, router)) {
    parts_->taskForm = &form;
    parts_->build();
}

SubTaskSection::SubTaskSection(ProviderContainer& container, AppDatabase& db, Router* router, PTaskEditController& form)
    : parts_(std::make_unique<Parts>(container, db, router)) {
    parts_->pTaskForm = &form;
    parts_->build();
}

SubTaskSection::~SubTaskSection() = default;

Gtk::Widget& SubTaskSection::widget() { return parts_->card; }

std::size_t SubTaskSection::count() const { return parts_->shown.size(); }

void SubTaskSection::setCountChanged(std::function<void(std::size_t)> changed) {
    parts_->countChanged = std::move(changed);
}

void SubTaskSection::refresh() { parts_->follow(); }

void SubTaskSection::languageChanged() {
    Parts& p = *parts_;
    p.retitle();
    const TaskTileContext context = p.tileContext();
    for (std::size_t i = 0; i < p.rows.size() && i < p.shown.size(); ++i) p.rows[i]->tile->update(p.shown[i], context);
}

std::vector<Uuid> SubTaskSection::shownOrder() const {
    std::vector<Uuid> out;
    for (const auto& r : parts_->rows) out.push_back(r->uuid);
    return out;
}

bool SubTaskSection::moveRow(std::size_t from, std::size_t to) { return parts_->moveRow(from, to); }

}  // namespace ksv
