/*
 * Builds an expandable GTK section that shows how a task or potential task relates to a plan, a
 * parent task and a progress account. All state sits in Parts, which starts with both form
 * pointers null; a public constructor sets one of them and then calls build, which needs that
 * choice to know which rows to create. Row callbacks change the form and then call render, which
 * works out the summary and the row visibility afresh from the form, the loaded accounts and the
 * sub-task count. Creating a plan or a sub-task runs as a coroutine whose Job is held in Parts.
 */
#include "tasks/task_relations_section.hpp"

#include <gtkmm.h>

#include "app/app_messenger.hpp"
#include "app/widgets/accessible.hpp"
#include "app/widgets/confirm_dialog.hpp"
#include "app/widgets/shared_widget_css.hpp"
#include "app/widgets/summary_expander.hpp"
#include "platform/logger.hpp"
#include "platform/provider.hpp"
#include "platform/router.hpp"
#include "platform/texts.hpp"
#include "tasks/field_rows.hpp"
#include "tasks/parent_task_picker.hpp"
#include "tasks/parent_task_picker_rules.hpp"
#include "tasks/progress_account_row.hpp"
#include "tasks/sub_task_section.hpp"
#include "tasks/task_edit_controller.hpp"
#include "tasks/task_providers.hpp"
#include "tasks/task_relation_actions.hpp"
#include "tasks/task_relations_state.hpp"

namespace ksv {

namespace {

constexpr const char* kRelationsCss = R"css(
.ksv-relations-end { color: @ksv_onSurfaceVariant; margin-right: 8px; }
)css";

// The flag takes addScreenCss's result, so a call that returned false is tried again when the next
// section is built, while a success is not repeated.
void ensureRelationsCss() {
    static bool installed = false;
    if (!installed) installed = addScreenCss(kRelationsCss);
}

// Looked up at each call rather than kept as constants, so retitle and render pick up the current
// language after a switch.
std::string relationsTitle() { return tr("Relationship", "关联", "関連", "Relaciones"); }
std::string relationsPlanTitle() { return tr("Plan", "计划", "プラン", "Plan"); }
std::string relationsNoPlanText() {
    return tr("No corresponding plan, you can create one based on this task", "没有对应的计划，可以基于此任务创建一个",
              "対応するプランがありません。このタスクから作成できます",
              "No hay plan correspondiente; puedes crear uno a partir de esta tarea");
}
std::string relationsSubTasksTitle() { return tr("Sub Tasks", "子任务", "サブタスク", "Subtareas"); }

}  // namespace

// One of taskForm and pTaskForm is set before build, and the methods branch on taskForm alone. The
// form, container and database are borrowed and have to outlive the section. Members are destroyed
// in reverse order, so the jobs and the subscription, whose code uses this, go before the widgets.
struct TaskRelationsSection::Parts {
    ProviderContainer& container;
    AppDatabase& db;
    Router* router;
    TaskEditController* taskForm = nullptr;
    PTaskEditController* pTaskForm = nullptr;

    SummaryExpander expander;
    Gtk::Box rows{Gtk::ORIENTATION_VERTICAL, 0};
    FieldRow planRow{"view-list-symbolic", ""};
    Gtk::Image planRowEnd;
    std::unique_ptr<ProgressAccountRow> progressRow;
    Gtk::Box parentSlot{Gtk::ORIENTATION_VERTICAL, 0};
    std::unique_ptr<ParentTaskPicker> parentPicker;
    std::unique_ptr<FieldRow> addSubRow;

    std::size_t subTaskCount = 0;
    // The uuid that subTaskCount belongs to. It is also empty for a task without a uuid, so
    // counting tells that case from a form not looked at yet.
    std::optional<Uuid> countedParent;
    bool counting = false;
    ProviderSubscription subTasksSub;
    Job planJob;
    Job addJob;

    Parts(ProviderContainer& c, AppDatabase& d, Router* r) : container(c), db(d), router(r) {}

    void build() {
        ensureSharedWidgetCss();
        ensureRelationsCss();

        planRowEnd.set_valign(Gtk::ALIGN_CENTER);
        planRowEnd.get_style_context()->add_class("ksv-relations-end");
        // pack_end puts the icon at the trailing edge of the row. The cast is unchecked, so
        // FieldRow's widget has to be a Gtk::Box.
        static_cast<Gtk::Box&>(planRow.widget()).pack_end(planRowEnd, Gtk::PACK_SHRINK);
        planRowEnd.show();
        planRow.onTap = [this] { tapPlanRow(); };
        rows.pack_start(planRow.widget(), Gtk::PACK_SHRINK);

        // Only a task's own link is edited here; a potential task shows how it books.
        progressRow = std::make_unique<ProgressAccountRow>(
            container, ProgressAccountRowOptions{.isPlan = false,
                                                 .editable = taskForm != nullptr,
                                                 .onAccount =
                                                     [this](std::optional<Uuid> account) {
                                                         if (!taskForm) return;
                                                         setLinkedProgress(*taskForm, account);
                                                         render();
                                                     },
                                                 .onReason =
                                                     [this](PgReason reason) {
                                                         if (!taskForm) return;
                                                         setLinkedPgReason(*taskForm, reason);
                                                         render();
                                                     },
                                                 .onAccountsChanged = [this] { render(); }});
        rows.pack_start(progressRow->widget(), Gtk::PACK_SHRINK);

        // Without this, show_all on an ancestor would reveal a picker that render has hidden. For
        // a potential task the slot stays empty and hidden.
        parentSlot.set_no_show_all(true);
        rows.pack_start(parentSlot, Gtk::PACK_SHRINK);
        if (taskForm) {
            parentPicker = std::make_unique<ParentTaskPicker>(db, *taskForm);
            parentPicker->onPicked = [this] { render(); };
            parentSlot.pack_start(parentPicker->widget(), Gtk::PACK_SHRINK);
            addSubRow = std::make_unique<FieldRow>("list-add-symbolic", relationsSubTasksTitle());
            addSubRow->onTap = [this] { tapAddSubTask(); };
            addSubRow->widget().set_no_show_all(true);
            rows.pack_start(addSubRow->widget(), Gtk::PACK_SHRINK);
        }
        rows.set_margin_top(4);
        rows.show();
        expander.add(rows);

        // These come last because all three reach progressRow, and the picker and the add row
        // where they exist; the sub-task listener calls render as well.
        retitle();
        countSubTasks();
        render();
    }

    // The picker is offered only while the task has no sub-tasks; the count follows the stored
    // rows, so a sub-task added or deleted anywhere shows or hides the picker.
    void countSubTasks() {
        if (!taskForm) return;
        const std::optional<Uuid> parent = taskForm->initial().uuid;
        // Each refresh comes through here; with the same uuid the running subscription and its
        // count are kept.
        if (counting && parent == countedParent) return;
        counting = true;
        countedParent = parent;
        // The old subscription and count go first, so a form that now holds another uuid, or none,
        // does not show the previous task's number.
        subTasksSub = {};
        subTaskCount = 0;
        if (!parent) return;
        subTasksSub = container.listen(
            subTasksProvider(SubEntriesOf{.parentIsPTask = false, .parent = *parent}),
            [this](const std::optional<AsyncValue<std::vector<TaskWrapper>>>&, const AsyncValue<std::vector<TaskWrapper>>& v) {
                const auto* list = v.valueOrNull();
                subTaskCount = list ? list->size() : 0;
                render();
            },
            nullptr, true);
    }

    void retitle() {
        expander.setTitle(relationsTitle());
        planRow.setTitle(relationsPlanTitle());
        progressRow->retitle();
        if (parentPicker) parentPicker->retitle();
        if (addSubRow) {
            addSubRow->setTitle(relationsSubTasksTitle());
            // The row's title names the section; what a press does is said too.
            describeForScreenReaders(addSubRow->tapTarget(), addSubTaskName());
        }
    }

    // Worked out from the form on each call and not cached, so the tap handlers act on the form as
    // it is at that moment and not as it was last drawn.
    RelationRows shownRows() const {
        if (taskForm) return taskRelationRows(taskForm->current(), subTaskCount);
        return pTaskRelationRows(pTaskForm->current(), pTaskForm->plan());
    }

    // Has to follow each change to the form, the accounts or the sub-task count, since the section
    // does not observe the form itself. While the account list is null, the summary just leaves
    // the account out.
    void render() {
        const auto* list = progressRow->accounts();
        const RelationRows shown = shownRows();
        const std::string text = taskForm ? taskRelationSummary(taskForm->current(), list)
                                          : pTaskRelationSummary(pTaskForm->current(), pTaskForm->plan(), list);
        expander.setSummary(text);

        planRow.widget().set_visible(shown.planRow);
        planRow.setSubtitle(shown.planRowCreatesPlan ? relationsNoPlanText() : "");
        planRowEnd.set_from_icon_name(shown.planRowCreatesPlan ? "list-add-symbolic" : "go-next-symbolic",
                                      Gtk::ICON_SIZE_BUTTON);

        const std::optional<Uuid> account =
            taskForm ? taskForm->current().link.progressId : pTaskProgressAccount(pTaskForm->current(), pTaskForm->plan());
        // For a potential task the reason is empty and the last argument false; for a task the
        // last argument is true once an account is linked.
        progressRow->set(account, taskForm ? taskForm->current().link.pgReason : std::nullopt,
                         taskForm && account.has_value());

        if (parentPicker) parentPicker->refresh();
        parentSlot.set_visible(parentPicker && shown.parentPicker);
        if (addSubRow) addSubRow->widget().set_visible(shown.addSubItemRow);
    }

    void tapPlanRow() {
        const RelationRows shown = shownRows();
        if (shown.planRowCreatesPlan) {
            // The coroutine uses this again after its waits, so its Job is kept in Parts.
            planJob = start(confirmCreatePlan());
            return;
        }
        if (router && shown.planRoute) router->push(*shown.planRoute);
    }

    // Asks, stores the plan, links it in the form and opens it, in that order. The plan is made
    // from the form's current value, so unsaved edits go into it.
    Task<void> confirmCreatePlan() {
        // Built before the await: GCC 12 mishandles aggregate temporaries inside a co_await.
        std::string dialogTitle = tr("Create Plan", "创建计划", "プランを作成", "Crear plan");
        std::string message = tr("Create a plan based on this task?", "要基于此任务创建计划吗？",
                                 "このタスクからプランを作成しますか？", "¿Crear un plan a partir de esta tarea?");
        std::string confirmLabel = tr("Add", "添加", "追加", "Añadir");
        ConfirmDialogOptions options;
        options.style = ConfirmStyle::suggested;
        options.widgetName = "create-plan-dialog";
        const std::optional<bool> confirmed = co_await showConfirmDialog(
            &planRow.tapTarget(), std::move(dialogTitle), std::move(message), std::move(confirmLabel), std::move(options));
        // A missing answer is nullopt, which also differs from true, so it ends here like a
        // refusal.
        if (confirmed != true || !taskForm) co_return;
        std::optional<Uuid> plan;
        // A throw leaves plan empty and its text here, so the failure is reported once the try
        // block is over.
        std::string failure;
        try {
            plan = co_await storePlanFromTask(db, taskForm->current());
        } catch (const std::exception& e) {
            failure = e.what();
        }
        if (!plan) {
            Logger::instance().warning("A plan could not be made from the task", failure);
            appMessengerKey.showMessage(tr("Could not create the plan: ", "无法创建计划：", "プランを作成できませんでした: ",
                                           "No se pudo crear el plan: ") +
                                        failure);
            co_return;
        }
        // Linked at once, so the row now opens this plan and a second tap makes no other.
        linkTaskToPlan(*taskForm, *plan);
        render();
        if (router) router->push(planEditRoute(*plan));
    }

    void tapAddSubTask() {
        if (!taskForm || !shownRows().addSubItemRow) return;
        // get_toplevel returns the topmost ancestor even when that is no window, so the cast gives
        // null while the section is not placed in one, and the press does nothing.
        auto* window = dynamic_cast<Gtk::Window*>(expander.widget().get_toplevel());
        if (!window) return;
        // initial() is passed and not current(), so unsaved edits on the page are not handed on.
        addJob = start(addSubTask(container, db, *window, router, taskForm->initial()));
    }
};

TaskRelationsSection::TaskRelationsSection(ProviderContainer& container, AppDatabase& db, Router* router,
                                           TaskEditController& form)
    : parts_(std::make_unique<Parts>(container, db, router)) {
    parts_->taskForm = &form;
    parts_->build();
}

TaskRelationsSection::TaskRelationsSection(ProviderContainer& container, AppDatabase& db, Router* router,
                                           PTaskEditController& form)
    : parts_(std::make_unique<Parts>(container, db, router)) {
    parts_->pTaskForm = &form;
    parts_->build();
}

TaskRelationsSection::~TaskRelationsSection() = default;

Gtk::Widget& TaskRelationsSection::widget() { return parts_->expander.widget(); }

// Null for a potential task, for which build makes no such row; for a task the widget is returned
// even while render keeps it hidden.
Gtk::Widget* TaskRelationsSection::addSubItemControl() {
    return parts_->addSubRow ? &parts_->addSubRow->widget() : nullptr;
}

// The count comes first because the form may now hold another uuid. The render is still needed,
// since countSubTasks returns early when the uuid is unchanged.
void TaskRelationsSection::refresh() {
    parts_->countSubTasks();
    parts_->render();
}

// retitle covers the fixed titles; render is needed too, because the summary and the plan row's
// subtitle are translated text.
void TaskRelationsSection::languageChanged() {
    parts_->retitle();
    parts_->render();
}

}  // namespace ksv
