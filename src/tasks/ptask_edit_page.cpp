// "ptaskEdit" ("/ptask/:ptaskPk/edit"): "Task Details" of a potential task, the task a plan
// proposes for a day that is not stored as a task of its own. Only its content and start time
// belong to it; its duration is its plan's and its day is fixed, both shown read-only. "Convert
// to real task" stores it as a task while the page is open and closes the page only once that
// succeeded, so a refused conversion leaves the page with its message. No Copy is offered: a
// potential task cannot be stored as a copy.
#include <gtkmm.h>

#include "app/app_messenger.hpp"
#include "app/app_providers.hpp"
#include "app/logical_day.hpp"
#include "app/route_page.hpp"
#include "app/route_table.hpp"
#include "app/widgets/entity_edit_frame.hpp"
#include "app/widgets/shared_widget_css.hpp"
#include "database/app_database.hpp"
#include "database/p_task_dao.hpp"
#include "database/plan_dao.hpp"
#include "model/time_expression.hpp"
#include "platform/logger.hpp"
#include "platform/texts.hpp"
#include "tasks/field_rows.hpp"
#include "tasks/sub_task_section.hpp"
#include "tasks/task_actions.hpp"
#include "tasks/task_edit_controller.hpp"
#include "tasks/task_edit_page_details.hpp"
#include "tasks/task_edit_page_loading.hpp"
#include "tasks/task_edit_page_parts.hpp"
#include "tasks/task_relations_section.hpp"
#include "tasks/task_saving.hpp"
#include "tasks/virtual_task_notice.hpp"

namespace ksv {

namespace {

// Being cancelled wins over being abandoned when both are set. The text is empty for any other
// potential task, whose status row buildForm hides.
std::string pTaskStatusText(const PTask& p) {
    if (p.deleted) return tr("Has been cancelled.", "已被取消。", "キャンセルされました。", "Ha sido cancelada.");
    if (p.abandoned) return tr("Has been abandoned.", "已被放弃。", "放棄されました。", "Ha sido abandonada.");
    return {};
}

// The options hold finished strings, so they are built again after a language change and after a
// form change; the delete question then quotes the content as it is typed now.
EntityEditFrameOptions pTaskFrameOptions(const PTaskEditController& form) {
    EntityEditFrameOptions o;
    o.title = tr("Task Details", "任务详情", "タスクの詳細", "Detalles de la tarea");
    o.deleteTitle = tr("Delete Task", "删除任务", "タスクを削除", "Eliminar tarea");
    o.confirmMessage = form.current().content;
    o.copyText = tr("Copy", "复制", "コピー", "Copiar");
    return o;
}

// Begins as a loading view and turns into the form inside the same root box. The constructor
// starts loadPTask, which creates form_ and calls buildForm only when both the potential task and
// its plan were read; otherwise the loading view stays and shows the outcome. Until then frame_ is
// null, and the title, the back key and a language change are answered without it. Edits go from
// the tiles to form_, whose listener updates the start tile and the frame's options.
class PTaskEditPage : public RoutePage {
public:
    explicit PTaskEditPage(const RoutePageContext& context)
        : container_(context.container), router_(context.router), db_(context.database), location_(context.location),
          loading_([this] {
              if (router_.canPop()) router_.pop();
          }) {
        ensureSharedWidgetCss();
        root_.set_name("ptask-edit-page");
        RoutePageState state = initialRoutePage(location_);
        loadedState_ = state;
        root_.pack_start(loading_.widget(), Gtk::PACK_EXPAND_WIDGET);
        loading_.render(state);
        root_.show_all();
        // The initial state may already be a final one; only a loading state starts the read.
        if (state.kind == RoutePageKind::loading) loadJob_ = start(loadPTask(state));
    }

    // The flag falls first, so a conversion result or an idle callback that still arrives returns
    // before it touches the page. The frame goes before the other members because it was given the
    // form and the scroller, and its actions capture this.
    ~PTaskEditPage() override {
        *alive_ = false;
        loadJob_.cancel();
        convertJob_.cancel();
        frame_.reset();
    }

    Gtk::Widget& widget() override { return root_; }
    std::string title() const override { return frame_ ? frame_->title() : loading_.title(); }
    bool showsAppBar() const override { return false; }
    bool handleBack() override { return frame_ ? frame_->handleBack() : false; }

    void languageChanged() override {
        // buildForm creates the frame after every section, so a frame that exists means the
        // pointers used below are set as well.
        if (!frame_) {
            loading_.render(loadedState_);
            return;
        }
        content_->languageChanged();
        notice_->languageChanged();
        startTile_->retitle();
        durationTile_->retitle();
        dateTile_->retitle();
        relations_->languageChanged();
        subTasks_->languageChanged();
        details_->languageChanged();
        status_.set_text(pTaskStatusText(form_->current()));
        frame_->setOptions(pTaskFrameOptions(*form_));
        frame_->languageChanged();
    }

private:
    Task<void> loadPTask(RoutePageState state) {
        const auto param = location_.params.find("ptaskPk");
        // A missing or undecodable route parameter gives no id; nothing is read then and the page
        // ends as not found.
        std::optional<Uuid> id = decodeRouteId(param == location_.params.end() ? "" : param->second);
        std::optional<PTask> pTask;
        std::optional<Plan> plan;
        try {
            if (id) {
                Task<std::optional<PTask>> reading = db_.pTaskDao().getPTask(*id);
                pTask = co_await std::move(reading);
            }
            // A potential task whose plan is gone cannot be shown: it is missing.
            if (pTask) {
                Task<std::optional<Plan>> readingPlan = db_.planDao().getByUuid(pTask->planPk);
                plan = co_await std::move(readingPlan);
            }
            state.kind = pTask && plan ? RoutePageKind::page : RoutePageKind::notFound;
        } catch (const std::exception& e) {
            // A read that throws ends as failed, with the message kept in the state, and is not
            // confused with a row that is missing.
            Logger::instance().error("The potential task of a details page could not be read", e.what());
            state.kind = RoutePageKind::failed;
            state.error = e.what();
        }
        state.missingThing = "PTask";
        // Stored before rendering, so that a later language change can draw the same outcome
        // again.
        loadedState_ = state;
        if (state.kind != RoutePageKind::page) {
            loading_.render(state);
            co_return;
        }
        // The form must exist before buildForm runs, since the sections and the frame are given
        // references to it.
        form_ = std::make_unique<PTaskEditController>(std::move(*pTask), std::move(*plan));
        root_.remove(loading_.widget());
        buildForm();
    }

    // Builds the sections over form_, fills the tiles from the stored values, and only then
    // creates the frame and adds the form listener. Runs once, after the loading view has left the
    // root box.
    void buildForm() {
        const PTask& p = form_->current();
        content_ = std::make_unique<TaskContentField>(p.content,
                                                      [this](std::string text) { form_->setContent(std::move(text)); });
        // A potential task under a parent gets an empty callback, so convertPressed cannot be
        // reached from its notice.
        std::function<void()> convert;
        if (!p.parentId()) convert = [this] { convertPressed(); };
        notice_ = std::make_unique<VirtualTaskNotice>(std::move(convert));
        startTile_ = std::make_unique<StartTimeTile>([this](std::optional<DateTime> t) { form_->setStartTime(t); },
                                                     [this] { return nowInSettingsZone(); });
        // The duration and date tiles only display: their callbacks are empty and the widgets
        // insensitive, so neither can write to the form.
        durationTile_ = std::make_unique<DurationTile>([](Duration) {});
        durationTile_->widget().set_sensitive(false);
        dateTile_ = std::make_unique<DateTile>([](std::optional<CivilDate>) {}, false,
                                               container_.read(dayClockProvider).calendarToday);
        dateTile_->widget().set_sensitive(false);
        relations_ = std::make_unique<TaskRelationsSection>(container_, db_, &router_, *form_);
        // Its sub-entries open and reorder here; none is added from a potential task.
        subTasks_ = std::make_unique<SubTaskSection>(container_, db_, &router_, *form_);
        subTasks_->setFocusWhenHidden({&relations_->widget()});
        details_ = std::make_unique<TaskDetailsSection>(container_, *form_);

        status_.set_xalign(0);
        status_.set_text(pTaskStatusText(p));
        statusRow_.set_border_width(8);
        statusIcon_.set_from_icon_name("dialog-information-symbolic", Gtk::ICON_SIZE_BUTTON);
        statusRow_.pack_start(statusIcon_, Gtk::PACK_SHRINK);
        statusRow_.pack_start(status_, Gtk::PACK_EXPAND_WIDGET);

        column_.set_margin_start(16);
        column_.set_margin_end(16);
        column_.set_margin_top(16);
        column_.set_margin_bottom(16);
        column_.pack_start(statusRow_, Gtk::PACK_SHRINK);
        column_.pack_start(notice_->widget(), Gtk::PACK_SHRINK);
        column_.pack_start(*taskEditGap(16), Gtk::PACK_SHRINK);
        column_.pack_start(content_->widget(), Gtk::PACK_SHRINK);
        column_.pack_start(*Gtk::manage(new Gtk::Separator()), Gtk::PACK_SHRINK);
        column_.pack_start(startTile_->widget(), Gtk::PACK_SHRINK);
        column_.pack_start(durationTile_->widget(), Gtk::PACK_SHRINK);
        column_.pack_start(dateTile_->widget(), Gtk::PACK_SHRINK);
        column_.pack_start(*Gtk::manage(new Gtk::Separator()), Gtk::PACK_SHRINK);
        column_.pack_start(*taskEditGap(24), Gtk::PACK_SHRINK);
        column_.pack_start(relations_->widget(), Gtk::PACK_SHRINK);
        column_.pack_start(subTasks_->widget(), Gtk::PACK_SHRINK);
        column_.pack_start(*taskEditGap(16), Gtk::PACK_SHRINK);
        column_.pack_start(details_->widget(), Gtk::PACK_SHRINK);
        scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        scroller_.add(column_);
        // This must come before the status row is shut out of show_all: it shows the icon and the
        // label inside, which the later root_.show_all() passes over together with the row.
        scroller_.show_all();
        // Only for a potential task that was cancelled or abandoned.
        statusRow_.set_no_show_all(true);
        // Sets the row alone, since its children are already shown. Both flags false hides it, and
        // root_.show_all() below leaves it hidden.
        statusRow_.set_visible(p.deleted || p.abandoned);

        const std::optional<StyleModel>& planStyle = form_->style();
        // A plan without a style, or a style without a duration, shows as zero.
        durationTile_->set(planStyle && planStyle->timeTaken ? *planStyle->timeTaken : Duration::zero());
        dateTile_->set(p.whichDay.civil().date);
        startTile_->set(p.startTime);

        EntityEditFrameActions actions;
        // The form is read when the action runs, not here, so a save takes the edits made up to
        // then.
        actions.save = [this] { return savePTaskForm(db_, *form_); };
        // Needs a uuid in the form, which it dereferences unchecked; the form was filled from a
        // row looked up by its id.
        actions.remove = [this] { return deletePTaskById(db_, *form_->current().uuid); };
        // The frame is given references to the form and the scroller, so both must outlive it. The
        // location's serial ties its host to this entry of the router rather than to whichever
        // page is on top.
        frame_ = std::make_unique<EntityEditFrame>(*form_, pTaskFrameOptions(*form_), std::move(actions), scroller_,
                                                   routeFrameHost(router_, location_.serial));
        root_.pack_start(frame_->widget(), Gtk::PACK_EXPAND_WIDGET);
        root_.show_all();
        // Added after the first values are set, so filling the tiles does not run it. It may
        // capture this because the page owns the form.
        formListener_ = form_->addListener([this] {
            startTile_->set(form_->current().startTime);
            frame_->setOptions(pTaskFrameOptions(*form_));
        });
    }

    // Gives the start tile its current time in the settings' zone, with an empty name when none is
    // set. A zone that makes the conversion throw falls back to DateTime::now(), so the tile still
    // gets a time.
    DateTime nowInSettingsZone() const {
        try {
            return nowInTimezone(container_.read(settingsProvider).timezone.value_or(""));
        } catch (const std::exception&) {
            return DateTime::now();
        }
    }

    // Converts what the form holds now, edits not yet saved included. A second press while a
    // conversion runs is ignored, so it cannot start another one for the same potential task.
    void convertPressed() {
        if (converting_) return;
        converting_ = true;
        Task<Uuid> converting = convertPTaskToTask(db_, form_->current(), form_->plan());
        // The callback holds its own copy of the shared flag, so it can test it even when the page
        // is gone; this may be used only after that test.
        convertJob_ = start(std::move(converting), [this, alive = alive_](Result<Uuid> r) {
            if (!*alive) return;
            // Cleared before the result is looked at, so a failed conversion can be tried again
            // from the same page.
            converting_ = false;
            if (r.error()) {
                Logger::instance().error("A potential task could not be converted", r.error());
                appMessengerKey.showMessage(describeError(r.error()));
                return;
            }
            // Closing drops this page: on a later turn, and only while it is still on top.
            Glib::signal_idle().connect_once([this, alive] {
                // The idle callback belongs to no Job that the destructor could cancel, so the
                // flag is tested again here.
                if (*alive) routeFrameHost(router_, location_.serial).close(FrameOutcome::closeSaved);
            });
        });
    }

    ProviderContainer& container_;
    Router& router_;
    AppDatabase& db_;
    RouteLocation location_;
    // Shared with callbacks that may outlive the page; the destructor sets it to false.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    RoutePageState loadedState_;
    bool converting_ = false;

    Gtk::Box root_{Gtk::ORIENTATION_VERTICAL};
    TaskEditLoadingView loading_;
    // Declared before the sections and the frame, so that it is destroyed after them: they work on
    // references to it.
    std::unique_ptr<PTaskEditController> form_;
    std::size_t formListener_ = 0;
    // The scroller and the column also stand before the sections whose widgets they hold, and
    // before the frame that is given the scroller.
    Gtk::ScrolledWindow scroller_;
    Gtk::Box column_{Gtk::ORIENTATION_VERTICAL};
    Gtk::Box statusRow_{Gtk::ORIENTATION_HORIZONTAL, 8};
    Gtk::Image statusIcon_;
    Gtk::Label status_;
    std::unique_ptr<TaskContentField> content_;
    std::unique_ptr<VirtualTaskNotice> notice_;
    std::unique_ptr<StartTimeTile> startTile_;
    std::unique_ptr<DurationTile> durationTile_;
    std::unique_ptr<DateTile> dateTile_;
    std::unique_ptr<TaskRelationsSection> relations_;
    std::unique_ptr<SubTaskSection> subTasks_;
    std::unique_ptr<TaskDetailsSection> details_;
    std::unique_ptr<EntityEditFrame> frame_;
    Job loadJob_;
    Job convertJob_;
};

}  // namespace

// Registers the factory for the ptaskEdit route; each call makes a new page with its own form and
// jobs.
KSV_ROUTE_PAGE(ptaskEdit, [](const RoutePageContext& c) { return std::make_unique<PTaskEditPage>(c); })

}  // namespace ksv
