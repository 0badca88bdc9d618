/*
 * Builds the expandable block of a plan's links in the plan editor: related tasks, progress
 * account, parent plan and sub-plans. The widgets and running jobs live in Parts, and the outer
 * class only forwards to it. Edits go straight into the shared PlanEditController, and render()
 * then derives the summary and the visible rows from that form and the sub-plan count. The actions
 * that leave the page or ask the user are coroutines held as jobs of the section, so they end with
 * it.
 */
#include "plans/plan_relations_section.hpp"

#include <gtkmm.h>

#include "app/app_messenger.hpp"
#include "app/app_providers.hpp"
#include "app/widgets/confirm_dialog.hpp"
#include "app/widgets/focus_rules.hpp"
#include "app/widgets/shared_widget_css.hpp"
#include "app/widgets/summary_expander.hpp"
#include "platform/logger.hpp"
#include "platform/provider.hpp"
#include "platform/router.hpp"
#include "platform/texts.hpp"
#include "plans/parent_plan_picker.hpp"
#include "plans/plan_edit_controller.hpp"
#include "plans/plan_relations_state.hpp"
#include "plans/plan_saving.hpp"
#include "plans/sub_plans_section.hpp"
#include "tasks/advanced_search.hpp"
#include "tasks/field_rows.hpp"
#include "tasks/progress_account_row.hpp"
#include "tasks/task_tile_model.hpp"

namespace ksv {

namespace {

// The colour is a named one that must be defined by CSS loaded elsewhere for the screen.
constexpr const char* kPlanRelationsCss = R"css(
.ksv-plan-relations-end { color: @ksv_onSurfaceVariant; margin-right: 8px; }
)css";

// The flag takes addScreenCss's result, so an add that returned false is tried again when the next
// section is built, and a successful one is not repeated.
void ensurePlanRelationsCss() {
    static bool installed = false;
    if (!installed) installed = addScreenCss(kPlanRelationsCss);
}

// The titles are functions, not constants, so that retitle() gets them in the language current at
// the call.
std::string planRelationsTitle() { return tr("Relationship", "关联", "関連", "Relaciones"); }
std::string viewRelatedTasksTitle() {
    return tr("View Related Tasks", "查看相关任务", "関連タスクを表示", "Ver tareas relacionadas");
}
std::string createTaskForTodayTitle() {
    return tr("Create Task for Today", "创建今日任务", "今日のタスクを作成", "Crear tarea para hoy");
}
std::string planRelationsSubPlansTitle() { return tr("Sub Plans", "子计划", "サブプラン", "Subplanes"); }

}  // namespace

// The references must outlive the section. `router` may be null, which turns off navigation, and
// an empty mayLeave means the page may be left without asking. The jobs are declared after the
// widgets and so destroyed before them, which keeps a suspended coroutine from outliving what it
// uses.
struct PlanRelationsSection::Parts {
    ProviderContainer& container;
    AppDatabase& db;
    Router* router;
    PlanEditController& form;
    std::function<Task<bool>()> mayLeave;

    SummaryExpander expander;
    Gtk::Box rows{Gtk::ORIENTATION_VERTICAL, 0};
    FieldRow relatedRow{"object-select-symbolic", ""};
    Gtk::Image relatedRowEnd;
    std::unique_ptr<Gtk::Menu> relatedMenu;
    Glib::RefPtr<Gtk::GestureLongPress> longPress;
    std::unique_ptr<ProgressAccountRow> progressRow;
    Gtk::Box parentSlot{Gtk::ORIENTATION_VERTICAL, 0};
    std::unique_ptr<ParentPlanPicker> parentPicker;
    FieldRow addSubRow{"list-add-symbolic", ""};

    std::size_t subPlanCount = 0;
    Job leaveJob;
    Job taskJob;
    Job addJob;

    Parts(ProviderContainer& c, AppDatabase& d, Router* r, PlanEditController& f, std::function<Task<bool>()> leave)
        : container(c), db(d), router(r), form(f), mayLeave(std::move(leave)) {}
    // The menu is attached to `rows`, so that tie is undone while both still exist.
    ~Parts() {
        if (relatedMenu) relatedMenu->detach();
    }

    // Separate from the constructor, which only stores its arguments. The progress row and the
    // parent picker must exist before retitle() and render(), which use them without a null test.
    void build() {
        ensureSharedWidgetCss();
        ensurePlanRelationsCss();

        buildRelatedRow();
        rows.pack_start(relatedRow.widget(), Gtk::PACK_SHRINK);

        progressRow = std::make_unique<ProgressAccountRow>(
            container, ProgressAccountRowOptions{.isPlan = true,
                                                 .editable = true,
                                                 .onAccount =
                                                     [this](std::optional<Uuid> account) {
                                                         // The form is changed first and render() reads it
                                                         // back, so the rows and the summary show what the
                                                         // form holds, not what the widget reported.
                                                         setLinkedProgress(form, account);
                                                         render();
                                                     },
                                                 .onReason =
                                                     [this](PgReason reason) {
                                                         setLinkedPgReason(form, reason);
                                                         render();
                                                     },
                                                 .onAccountsChanged = [this] { render(); }});
        rows.pack_start(progressRow->widget(), Gtk::PACK_SHRINK);

        // Keeps a show_all() on an ancestor from revealing what render() has hidden; the related
        // row and the sub-plan row are marked the same way for that reason.
        parentSlot.set_no_show_all(true);
        parentPicker = std::make_unique<ParentPlanPicker>(container, form);
        parentPicker->onPicked = [this] { render(); };
        parentSlot.pack_start(parentPicker->widget(), Gtk::PACK_SHRINK);
        rows.pack_start(parentSlot, Gtk::PACK_SHRINK);

        addSubRow.onTap = [this] { tapAddSubPlan(); };
        addSubRow.widget().set_no_show_all(true);
        rows.pack_start(addSubRow.widget(), Gtk::PACK_SHRINK);

        rows.set_margin_top(4);
        rows.show();
        expander.add(rows);

        retitle();
        render();
    }

    // A tap lists the plan's tasks; a right click, the Menu key or a long press offers "Create
    // Task for Today" in the row's menu.
    void buildRelatedRow() {
        relatedRowEnd.set_from_icon_name("go-next-symbolic", Gtk::ICON_SIZE_BUTTON);
        relatedRowEnd.set_valign(Gtk::ALIGN_CENTER);
        relatedRowEnd.get_style_context()->add_class("ksv-plan-relations-end");
        // The cast relies on FieldRow's widget being a Gtk::Box; another container there would
        // make this undefined behaviour.
        static_cast<Gtk::Box&>(relatedRow.widget()).pack_end(relatedRowEnd, Gtk::PACK_SHRINK);
        relatedRowEnd.show();
        relatedRow.onTap = [this] { leaveJob = start(openRelatedTasks()); };
        relatedRow.widget().set_no_show_all(true);
        Gtk::Widget& target = relatedRow.tapTarget();
        target.signal_button_press_event().connect(
            [this](GdkEventButton* e) {
                // Takes only a single press of button 3. Anything else returns false and goes on
                // to the row's normal tap handling; the handler is connected before the default
                // one so that it sees the press first.
                if (e->type != GDK_BUTTON_PRESS || e->button != 3) return false;
                popupRelatedMenu(reinterpret_cast<const GdkEvent*>(e));
                return true;
            },
            false);
        // The keyboard way in has no pointer event, so null is passed on to popupMenu.
        target.signal_popup_menu().connect([this] {
            popupRelatedMenu(nullptr);
            return true;
        });
        longPress = Gtk::GestureLongPress::create(target);
        // In the capture phase the gesture sees the press before the button does, and claiming the
        // sequence keeps the release from also counting as a tap, which would open the search
        // page.
        longPress->set_propagation_phase(Gtk::PHASE_CAPTURE);
        longPress->signal_pressed().connect([this](double, double) {
            longPress->set_state(Gtk::EVENT_SEQUENCE_CLAIMED);
            // The pointer's press: the menu opens where it was held, with nothing selected.
            popupRelatedMenu(longPress->get_last_event(longPress->get_last_updated_sequence()));
        });
    }

    // Runs at the first popup and again on a language change, so the old item is removed first;
    // otherwise each change would add another. The item is made with plain new, hence the delete
    // after its removal.
    void fillRelatedMenu() {
        for (Gtk::Widget* child : relatedMenu->get_children()) {
            relatedMenu->remove(*child);
            delete child;
        }
        auto* item = new Gtk::MenuItem(createTaskForTodayTitle());
        item->signal_activate().connect([this] { taskJob = start(confirmCreateTaskForToday()); });
        item->show();
        relatedMenu->append(*item);
    }

    void popupRelatedMenu(const GdkEvent* event) {
        // The same rule that shows the row guards its actions, here and in openRelatedTasks and
        // tapAddSubPlan, so none of them runs for a row that should be hidden.
        if (!planRelationRows(form, subPlanCount).viewRelatedTasks) return;
        if (!relatedMenu) {
            relatedMenu = std::make_unique<Gtk::Menu>();
            // Not to the row's button, which hides what hangs on it from the accessibility tree.
            relatedMenu->attach_to_widget(rows);
            fillRelatedMenu();
        }
        popupMenu(*relatedMenu, relatedRow.tapTarget(), event);
    }

    void retitle() {
        expander.setTitle(planRelationsTitle());
        relatedRow.setTitle(viewRelatedTasksTitle());
        progressRow->retitle();
        parentPicker->retitle();
        addSubRow.setTitle(planRelationsSubPlansTitle());
        // The menu is made on first use and may not exist yet; if it does, its item is rebuilt in
        // the new language.
        if (relatedMenu) fillRelatedMenu();
    }

    // Safe to repeat at any time after build(): nothing is remembered between calls except
    // subPlanCount, and the rest is read from the form and the progress row's accounts. Whoever
    // changes one of these must call it, or the rows and the summary go stale.
    void render() {
        const PlanRelationRows shown = planRelationRows(form, subPlanCount);
        const std::string text = planRelationSummary(form, progressRow->accounts());
        expander.setSummary(text);
        relatedRow.widget().set_visible(shown.viewRelatedTasks);
        progressRow->set(form.progressId(), form.pgReason(), form.progressId().has_value());
        parentPicker->refresh();
        parentSlot.set_visible(shown.parentPicker);
        addSubRow.widget().set_visible(shown.addSubPlanRow);
    }

    // The plan's tasks in the search page. The page is left only once its unsaved-changes check
    // let it go; the query is set only then, so a refused leave changes nothing.
    Task<void> openRelatedTasks() {
        if (!router || !planRelationRows(form, subPlanCount).viewRelatedTasks) co_return;
        // Taken before the await, because the check may close the page and current() would then be
        // a different one.
        const std::size_t page = router->current().serial;
        const bool leave = mayLeave ? co_await mayLeave() : true;
        if (!leave) co_return;
        // The new query is made from the current one and the form, and is set before the search
        // page is pushed.
        container.notifier(searchProvider).setQuery(relatedTasksQuery(container.read(searchProvider), form));
        leaveForSearch(*router, page);
    }

    // Closing the page destroys this section and the job running here, so the navigation runs
    // from the loop once this turn is over. The check may have closed the page itself (after a
    // save): only this page is closed, and only while it is on top.
    static void leaveForSearch(Router& router, std::size_t page) {
        // The lambda holds only the router and the serial, as the section may be gone when it
        // runs. Say the plan page is 7 above page 3: with 7 on top it is popped and search lands
        // on 3. If the check already closed 7, the top is 3, nothing is popped, and search still
        // lands on 3. A plan page with nothing below it stays under the search page.
        Router* r = &router;
        Glib::signal_idle().connect_once([r, page] {
            if (r->current().serial == page && r->canPop()) r->pop();
            r->push("/search");
        });
    }

    Task<void> confirmCreateTaskForToday() {
        // Built before the await: GCC 12 mishandles aggregate temporaries inside a co_await.
        std::string dialogTitle = createTaskForTodayTitle();
        std::string message = tr("Create a task for today based on this plan?", "要基于此计划创建今日任务吗？",
                                 "このプランから今日のタスクを作成しますか？", "¿Crear una tarea para hoy a partir de este plan?");
        std::string confirmLabel = tr("Add", "添加", "追加", "Añadir");
        ConfirmDialogOptions options;
        options.style = ConfirmStyle::suggested;
        options.widgetName = "create-task-for-today-dialog";
        // The answer is an optional, so the comparison with true below also stops on a dialog
        // closed without one; only an explicit yes goes on.
        const std::optional<bool> confirmed = co_await showConfirmDialog(
            &relatedRow.tapTarget(), std::move(dialogTitle), std::move(message), std::move(confirmLabel), std::move(options));
        // The job goes with the section: past an await, the section is still there.
        if (confirmed != true) co_return;
        // The day is worked out after the answer, so a dialog left open past midnight gives the
        // new day. It is the day in the settings' time zone: at 23:30 UTC it is already 08:30
        // tomorrow in Tokyo.
        const std::optional<std::string> zone = container.read(settingsProvider).timezone;
        const CivilDate today = todayInZone(zone, DateTime::now());
        // The plan as edited, unsaved changes included.
        Plan plan = form.toPlan();
        // Stays empty when the call throws, so the one test below covers an exception as well as a
        // result without a task.
        std::optional<Uuid> task;
        std::string failure;
        try {
            task = co_await createTaskForTodayFromPlan(db, today, std::move(plan), zone.value_or(""));
        } catch (const std::exception& e) {
            failure = e.what();
        }
        if (!task) {
            Logger::instance().warning("A task for today could not be made from the plan", failure);
            appMessengerKey.showMessage(tr("Could not create the task: ", "无法创建任务：", "タスクを作成できませんでした: ",
                                           "No se pudo crear la tarea: ") +
                                        failure);
            co_return;
        }
        appMessengerKey.showMessage(tr("Task created for today", "已创建今日任务", "今日のタスクを作成しました",
                                       "Tarea creada para hoy"));
        // The task exists by now; without a router only the message tells of it.
        if (router) router->pushNamed("taskEdit", {{"taskPk", task->toBase64Url()}});
    }

    void tapAddSubPlan() {
        if (!planRelationRows(form, subPlanCount).addSubPlanRow) return;
        // get_toplevel() returns the topmost widget even when that is no window, so the cast gives
        // null while the section is not placed in one, and the tap does nothing.
        auto* window = dynamic_cast<Gtk::Window*>(expander.widget().get_toplevel());
        if (!window) return;
        // The row hangs the new plan in the category the form has now.
        addJob = start(addSubPlan(container, db, *window, router, subPlanParentFromForm(form)));
    }
};

// Parts lives on the heap, so the `this` its callbacks capture stays valid for as long as the
// section exists.
PlanRelationsSection::PlanRelationsSection(ProviderContainer& container, AppDatabase& db, Router* router,
                                           PlanEditController& form, std::function<Task<bool>()> mayLeave)
    : parts_(std::make_unique<Parts>(container, db, router, form, std::move(mayLeave))) {
    parts_->build();
}

// Defined here because unique_ptr needs the complete Parts type to delete it.
PlanRelationsSection::~PlanRelationsSection() = default;

Gtk::Widget& PlanRelationsSection::widget() { return parts_->expander.widget(); }

Gtk::Widget* PlanRelationsSection::addSubItemControl() { return &parts_->addSubRow.widget(); }

// The count comes from outside and helps decide which rows are shown, so each change needs a
// render.
void PlanRelationsSection::setSubPlanCount(std::size_t count) {
    parts_->subPlanCount = count;
    parts_->render();
}

// For changes made to the form elsewhere, which this section is not told about by itself.
void PlanRelationsSection::refresh() { parts_->render(); }

// The summary is text in the current language too, so new titles alone are not enough; render()
// builds it again.
void PlanRelationsSection::languageChanged() {
    parts_->retitle();
    parts_->render();
}

}  // namespace ksv
