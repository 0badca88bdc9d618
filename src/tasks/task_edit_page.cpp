// "taskEdit" ("/task/:taskPk/edit"): one stored task's edit page over the generic edit frame, or,
// pushed by Copy, the "Copy Task" page of its copy. The page reads the task (a task in the trash
// too, so Restore and Del Forever can be reached), renders the rows TaskEditRows names for the
// form as edited, and saves while it is open: the frame closes it once the save succeeded and
// keeps it with the error otherwise. A countdown of the task takes the body while it is open and
// shrinks to a strip at the foot when minimised; it lives on in CountdownService when the page
// closes, and shows again when the task is opened again.
#include <gtkmm.h>

#include <any>

#include "app/app_messenger.hpp"
#include "app/app_providers.hpp"
#include "app/logical_day.hpp"
#include "app/route_page.hpp"
#include "app/route_table.hpp"
#include "app/widgets/accessible.hpp"
#include "app/widgets/color_field.hpp"
#include "app/widgets/entity_edit_frame.hpp"
#include "app/widgets/shared_widget_css.hpp"
#include "app/widgets/time_dialog.hpp"
#include "database/app_database.hpp"
#include "database/task_dao.hpp"
#include "engine/countdown_service.hpp"
#include "model/task_date_time.hpp"
#include "model/time_expression.hpp"
#include "platform/logger.hpp"
#include "platform/provider.hpp"
#include "platform/texts.hpp"
#include "tasks/countdown_page.hpp"
#include "tasks/field_rows.hpp"
#include "tasks/sub_task_section.hpp"
#include "tasks/task_actions.hpp"
#include "tasks/task_deletion.hpp"
#include "tasks/task_edit_controller.hpp"
#include "tasks/task_edit_page_details.hpp"
#include "tasks/task_edit_page_loading.hpp"
#include "tasks/task_edit_page_parts.hpp"
#include "tasks/task_edit_page_state.hpp"
#include "tasks/task_relations_section.hpp"
#include "tasks/task_saving.hpp"

namespace ksv {

namespace {

// What Copy hands the page it pushes: the copy form, and whether that page stored the copy.
struct TaskCopyRequest {
    // The pushed page moves this out in its constructor, so it is null from then on while the
    // request itself stays shared by both pages.
    std::unique_ptr<TaskEditController> form;
    // The page below waits on this. It is completed when the copy page's frame closes and once
    // more with false when that page is destroyed, so the first answer has to be the one that
    // counts.
    Completer<bool> stored;
};

// The row labels are functions and not constants because languageChanged() asks for them again to
// retitle the rows.
std::string taskEditCompletedText() { return tr("Completed", "已完成", "完了", "Completada"); }
std::string taskEditCompletedAtText() { return tr("Completed at", "完成于", "完了日時", "Completada el"); }

// The form is the one source of what the rows show: a row's callback calls a setter on form_, the
// form's listener runs render(), and render() writes the values back into the rows. What is not
// part of the record (durationSynced_, minimised_, countdown_) sends no such notice, so code that
// changes it has to call render() or renderCountdown() itself.
class TaskEditPage : public RoutePage {
public:
    // A copy page has its form already and builds it at once. Any other page shows the loading
    // view first and gets its form from loadTask(), so frame_, content_ and the rows are null
    // until then and methods that can run earlier must check for that.
    explicit TaskEditPage(const RoutePageContext& context)
        : container_(context.container), router_(context.router), db_(context.database), location_(context.location),
          loading_([this] {
              if (router_.canPop()) router_.pop();
          }) {
        ensureSharedWidgetCss();
        root_.set_name("task-edit-page");
        // The pointer form of any_cast gives null when extra is empty or holds another type, which
        // is how an ordinary opening is told from a copy.
        if (const auto* request = std::any_cast<std::shared_ptr<TaskCopyRequest>>(&location_.extra)) {
            copyRequest_ = *request;
            form_ = std::move(copyRequest_->form);
        }
        if (form_) {
            buildForm();
            return;
        }
        RoutePageState state = initialRoutePage(location_);
        root_.pack_start(loading_.widget(), Gtk::PACK_EXPAND_WIDGET);
        loading_.render(state);
        root_.show_all();
        // A state that initialRoutePage has already settled as something other than loading stays
        // on the loading view, and no task is read.
        if (state.kind == RoutePageKind::loading) loadJob_ = start(loadTask(state));
    }

    // The flag falls first, so that a callback still on its way finds the page gone. Then the
    // jobs, the idle call and the subscriptions end, and the widgets that work on the form go
    // while form_ still exists.
    ~TaskEditPage() override {
        *alive_ = false;
        loadJob_.cancel();
        countdownJob_.cancel();
        syncJob_.cancel();
        pickJob_.cancel();
        afterFrame_.disconnect();
        settingsWatch_.close();
        // form_ is null when the page closes before its task was read, or when there was none to
        // read.
        if (form_ && formListener_) form_->removeListener(formListener_);
        dropCountdownWidgets();
        frame_.reset();
        // A copy page that goes without storing its copy tells the page below.
        if (copyRequest_) copyRequest_->stored.complete(false);
    }

    Gtk::Widget& widget() override { return root_; }
    std::string title() const override { return frame_ ? frame_->title() : loading_.title(); }
    bool showsAppBar() const override { return false; }
    // Without a frame there is no edited form to ask about, so the page does not hold back the
    // step.
    bool handleBack() override { return frame_ ? frame_->handleBack() : false; }
    // The form's first field takes the focus as the page opens.
    Gtk::Widget* firstFocus() override { return content_ ? &content_->widget() : nullptr; }

    // Fixed titles are renewed first and render() comes last, because texts worked out from
    // values, such as the reasons in the reminder notice, are made there. A copy form has neither
    // sub-tasks nor details, hence the checks.
    void languageChanged() override {
        if (!frame_) {
            loading_.render(loadedState_);
            return;
        }
        content_->languageChanged();
        completedRow_->setTitle(taskEditCompletedText());
        completedAtRow_->setTitle(taskEditCompletedAtText());
        countdownStart_->retitle();
        relations_->languageChanged();
        if (subTasks_) subTasks_->languageChanged();
        style_->languageChanged();
        if (details_) details_->languageChanged();
        if (countdownFull_) countdownFull_->languageChanged();
        if (countdownCompact_) countdownCompact_->languageChanged();
        renderTexts();
        frame_->languageChanged();
        render();
    }

private:
    // Ends in one of three ways: failed when the read threw, notFound when the id did not decode
    // or no task has it, and page when there is a task. Only the last one builds the form; the
    // other two are drawn by the loading view.
    Task<void> loadTask(RoutePageState state) {
        std::optional<Uuid> id = decodeRouteId(location_.params.count("taskPk") ? location_.params.at("taskPk") : "");
        std::optional<TaskModel> task;
        try {
            if (id) {
                Task<std::optional<TaskModel>> reading = db_.taskDao().getTask(*id);
                task = co_await std::move(reading);
            }
        } catch (const std::exception& e) {
            Logger::instance().error("The task of an edit page could not be read", e.what());
            state.kind = RoutePageKind::failed;
            state.error = e.what();
        }
        // A failed read also leaves task empty, so without this check an error would be reported
        // as a missing task.
        if (state.kind != RoutePageKind::failed) {
            state.kind = task ? RoutePageKind::page : RoutePageKind::notFound;
            state.missingThing = "Task";
        }
        loadedState_ = state;
        if (!task) {
            loading_.render(state);
            co_return;
        }
        // The loading view leaves root_ before buildForm() packs the frame there; otherwise both
        // would share the page. It is a member, so removing it does not destroy it.
        form_ = std::make_unique<TaskEditController>(std::move(*task));
        root_.remove(loading_.widget());
        buildForm();
        contentShown();
    }

    // Runs once, with form_ set. The rows are made first, then packed, then wrapped by the frame;
    // the listeners and the first render come after that because render() and renderCountdown()
    // use frame_ without a check.
    void buildForm() {
        // The text goes one way after this: the field gets the content here and reports edits,
        // while render() never writes it back, so typing is not disturbed by a redraw.
        content_ = std::make_unique<TaskContentField>(form_->current().content,
                                                      [this](std::string text) { form_->setContent(std::move(text)); });
        completedRow_ = std::make_unique<SwitchRow>(taskEditCompletedText(), "emblem-ok-symbolic", "radio-symbolic");
        completedRow_->onChanged = [this](bool on) { form_->setCompleted(on, DateTime::now()); };
        reminderRow_ = newReminderSwitchTile();
        reminderRow_->onChanged = [this](bool on) { form_->setReminder(on); };
        startTile_ = std::make_unique<StartTimeTile>([this](std::optional<DateTime> t) { startTimePicked(t); },
                                                     [this] { return nowInSettingsZone(); });
        // A second tile for the same start time, since a GTK widget can have only one parent and
        // the countdown body needs its own. Both report to startTimePicked() and both are set in
        // render(), so they stay equal.
        countdownStart_ = std::make_unique<StartTimeTile>([this](std::optional<DateTime> t) { startTimePicked(t); },
                                                          [this] { return nowInSettingsZone(); });
        durationTile_ = std::make_unique<DurationTile>([this](Duration d) {
            // The flag is cleared before the setter, whose notification may already redraw the
            // page. The render() afterwards is needed for an unchanged value: with 25 minutes
            // synced and 25 picked again, the form notifies nobody, yet the flag has changed and
            // the buttons must be worked out anew.
            durationSynced_ = false;
            form_->setTimeTaken(d);
            render();
        });
        const CivilDate today = container_.read(dayClockProvider).calendarToday;
        dateTile_ = std::make_unique<DateTile>(
            [this](std::optional<CivilDate> day) {
                form_->changeDate(day ? std::optional<DateTime>(wallDate(*day)) : std::nullopt);
            },
            true, today);
        // Stands in for the tile above when the date may not be edited here: it shows the same
        // day, is insensitive, and its callback does nothing.
        fixedDateTile_ = std::make_unique<DateTile>([](std::optional<CivilDate>) {}, false, today);
        fixedDateTile_->widget().set_sensitive(false);
        completedAtRow_ = std::make_unique<FieldRow>("object-select-symbolic", taskEditCompletedAtText());
        completedAtRow_->onTap = [this] { pickCompletionTime(); };
        relations_ = std::make_unique<TaskRelationsSection>(container_, db_, &router_, *form_);
        // Sub-tasks hang on a stored task's uuid, which a copy form does not have yet.
        if (form_->current().uuid && !form_->isCopy())
            subTasks_ = std::make_unique<SubTaskSection>(container_, db_, &router_, *form_);
        if (subTasks_) subTasks_->setFocusWhenHidden({relations_->addSubItemControl(), &relations_->widget()});
        // The accessors are called when the field needs them, so it sees the style and the parent
        // as edited and not as they were when the page was built.
        style_ = std::make_unique<ColorField>(
            *form_, ColorFieldAccess{.style = {[this] { return form_->style(); },
                                               [this](std::optional<StyleModel> s) { form_->setStyle(std::move(s)); }},
                                     .isTask = true,
                                     .hasParent = [this] { return form_->parentId().has_value(); }});
        if (!form_->isCopy()) details_ = std::make_unique<TaskDetailsSection>(container_, *form_);

        clearDuration_.set_image_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_BUTTON);
        clearDuration_.set_relief(Gtk::RELIEF_NONE);
        clearDuration_.signal_clicked().connect([this] {
            durationSynced_ = false;
            form_->setTimeTaken(std::nullopt);
            render();
        });
        startCountdown_.set_image_from_icon_name("alarm-symbolic", Gtk::ICON_SIZE_BUTTON);
        startCountdown_.set_relief(Gtk::RELIEF_NONE);
        startCountdown_.signal_clicked().connect([this] { startCountdownPressed(); });
        syncDuration_.set_image_from_icon_name("go-up-symbolic", Gtk::ICON_SIZE_BUTTON);
        syncDuration_.set_relief(Gtk::RELIEF_NONE);
        syncDuration_.signal_clicked().connect([this] { syncDurationPressed(); });
        durationLine_.pack_start(durationTile_->widget(), Gtk::PACK_EXPAND_WIDGET);
        for (Gtk::Button* b : {&clearDuration_, &startCountdown_, &syncDuration_}) {
            b->set_valign(Gtk::ALIGN_CENTER);
            // Keeps show_all() from revealing the button; its visibility is set in render().
            b->set_no_show_all(true);
            durationLine_.pack_start(*b, Gtk::PACK_SHRINK);
        }

        column_.set_margin_start(16);
        column_.set_margin_end(16);
        column_.set_margin_top(16);
        column_.set_margin_bottom(16);
        column_.pack_start(content_->widget(), Gtk::PACK_SHRINK);
        column_.pack_start(formBox_, Gtk::PACK_SHRINK);
        column_.pack_start(countdownBox_, Gtk::PACK_SHRINK);

        formBox_.pack_start(*taskEditGap(24), Gtk::PACK_SHRINK);
        formBox_.pack_start(completedRow_->widget(), Gtk::PACK_SHRINK);
        formBox_.pack_start(*Gtk::manage(new Gtk::Separator()), Gtk::PACK_SHRINK);
        formBox_.pack_start(reminderRow_->widget(), Gtk::PACK_SHRINK);
        formBox_.pack_start(notice_.widget(), Gtk::PACK_SHRINK);
        formBox_.pack_start(startTile_->widget(), Gtk::PACK_SHRINK);
        formBox_.pack_start(durationLine_, Gtk::PACK_SHRINK);
        formBox_.pack_start(*Gtk::manage(new Gtk::Separator()), Gtk::PACK_SHRINK);
        formBox_.pack_start(dateTile_->widget(), Gtk::PACK_SHRINK);
        formBox_.pack_start(fixedDateTile_->widget(), Gtk::PACK_SHRINK);
        formBox_.pack_start(completedAtRow_->widget(), Gtk::PACK_SHRINK);
        formBox_.pack_start(*Gtk::manage(new Gtk::Separator()), Gtk::PACK_SHRINK);
        formBox_.pack_start(*taskEditGap(24), Gtk::PACK_SHRINK);
        formBox_.pack_start(relations_->widget(), Gtk::PACK_SHRINK);
        if (subTasks_) formBox_.pack_start(subTasks_->widget(), Gtk::PACK_SHRINK);
        formBox_.pack_start(*taskEditGap(16), Gtk::PACK_SHRINK);
        formBox_.pack_start(style_->widget(), Gtk::PACK_SHRINK);
        formBox_.pack_start(*taskEditGap(16), Gtk::PACK_SHRINK);
        if (details_) formBox_.pack_start(details_->widget(), Gtk::PACK_SHRINK);
        // These rows come and go with the state of the form, so the show_all() calls below must
        // leave them alone and render() decides.
        for (Gtk::Widget* w : {&reminderRow_->widget(), &startTile_->widget(), &dateTile_->widget(),
                               &fixedDateTile_->widget(), &completedAtRow_->widget()})
            w->set_no_show_all(true);

        countdownBox_.pack_start(*taskEditGap(24), Gtk::PACK_SHRINK);
        countdownBox_.pack_start(countdownStart_->widget(), Gtk::PACK_SHRINK);
        countdownBox_.pack_start(*taskEditGap(24), Gtk::PACK_SHRINK);
        countdownBox_.pack_start(countdownSlot_, Gtk::PACK_SHRINK);
        scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        scroller_.add(column_);
        // Has to run before the two flags below are set. show_all() skips a widget with
        // no_show_all together with its children, so set earlier they would leave the contents of
        // both bodies hidden even once the body itself is made visible. The later root_.show_all()
        // then passes over both.
        scroller_.show_all();
        // Which of the two bodies shows is renderCountdown's to say.
        countdownBox_.set_no_show_all(true);
        formBox_.set_no_show_all(true);

        handle_.set_relief(Gtk::RELIEF_NONE);
        handle_.set_size_request(-1, 48);
        handle_.set_image_from_icon_name("pan-down-symbolic", Gtk::ICON_SIZE_BUTTON);
        handle_.signal_clicked().connect([this] {
            minimised_ = true;
            renderCountdown();
        });

        EntityEditFrameHost host = routeFrameHost(router_, location_.serial);
        // Wraps the router's own close so that a waiting Copy gets its answer first: true only for
        // closeSaved. The request is captured by value and not through the page, since closing may
        // end the page.
        host.close = [close = std::move(host.close), request = copyRequest_](FrameOutcome outcome) {
            if (request) request->stored.complete(outcome == FrameOutcome::closeSaved);
            close(outcome);
        };
        EntityEditFrameActions actions;
        actions.save = [this] { return saveForm(); };
        // This action, restore and deleteForever dereference the uuid, so they are for a stored
        // task only; a copy form has none.
        actions.remove = [this] { return deleteTaskById(db_, false, *form_->current().uuid); };
        actions.copy = [this] { return copyTask(); };
        actions.restore = [this] { return restoreTaskById(db_, false, *form_->current().uuid); };
        actions.deleteForever = [this] { return deleteTaskForever(db_, *form_->current().uuid); };
        frame_ = std::make_unique<EntityEditFrame>(*form_, taskEditFrameOptions(*form_, false), std::move(actions),
                                                   scroller_, std::move(host));
        root_.pack_start(frame_->widget(), Gtk::PACK_EXPAND_WIDGET);
        root_.show_all();

        // The handle is kept because the destructor has to take the listener off again.
        formListener_ = form_->addListener([this] { render(); });
        // The settings matter to the form because the reminder notice compares the start time in
        // the settings' time zone: a new zone can change the reasons without any edit.
        settingsWatch_ = container_.listen(
            settingsProvider, [this](const std::optional<SettingsModel>&, const SettingsModel&) { render(); },
            [](std::exception_ptr e) { Logger::instance().error("The settings could not be read", e); });
        renderTexts();
        render();
        renderCountdown();
        // A countdown running in the background shows again once the page is on screen.
        if (form_->current().uuid && !form_->isCopy())
            afterFrame_ = Glib::signal_idle().connect([this] {
                findRunningCountdown();
                // Returning false removes the idle source after this one run.
                return false;
            });
    }

    std::optional<std::string> settingsZone() const { return container_.read(settingsProvider).timezone; }

    // A zone the lookup cannot handle must not keep the time picker from opening, so the plain
    // current time takes its place.
    DateTime nowInSettingsZone() const {
        try {
            return nowInTimezone(settingsZone().value_or(""));
        } catch (const std::exception&) {
            return DateTime::now();
        }
    }

    void renderTexts() {
        setAccessibleName(clearDuration_, tr("Clear Duration", "清除时长", "所要時間をクリア", "Borrar duración"));
        const std::string start = tr("Start Countdown", "开始倒计时", "カウントダウンを開始", "Iniciar cuenta atrás");
        setAccessibleName(startCountdown_, start);
        startCountdown_.set_tooltip_text(start);
        const std::string sync = tr("Sync duration to plan", "将时长同步到计划", "所要時間をプランに同期", "Sincronizar duración con el plan");
        setAccessibleName(syncDuration_, sync);
        syncDuration_.set_tooltip_text(sync);
        setAccessibleName(handle_, tr("Minimise countdown", "最小化倒计时", "カウントダウンを最小化", "Minimizar cuenta atrás"));
    }

    // Redraws the rows from the form and may run at any time once the frame exists. Which rows
    // show comes from taskEditRows(), asked once at the top so that one pass works with one
    // answer.
    void render() {
        const TaskModel& t = form_->current();
        const TaskEditRows rows = taskEditRows(*form_, durationSynced_);
        notice_.show(rows.reminderNotice ? reminderNoticeReasons(t, settingsZone().value_or(""), DateTime::now())
                                         : std::vector<std::string>{});
        completedRow_->set(t.done);
        reminderRow_->widget().set_visible(rows.reminder);
        // The reminder switch is stored in the style, so a task without style, or with a style
        // that does not say, counts as off.
        reminderRow_->set(t.style && t.style->reminder.value_or(false));
        startTile_->widget().set_visible(rows.startTime);
        startTile_->set(t.startTime);
        countdownStart_->set(t.startTime);
        durationTile_->set(t.style && t.style->timeTaken ? *t.style->timeTaken : Duration::zero());
        clearDuration_.set_visible(rows.clearDuration);
        startCountdown_.set_visible(rows.startCountdown);
        syncDuration_.set_visible(rows.syncDuration);
        const std::optional<CivilDate> day = t.date ? std::optional<CivilDate>(t.date->civil().date) : std::nullopt;
        // Exactly one of the two date tiles is visible, and both get the day so that a switch
        // between them shows the right one.
        dateTile_->widget().set_visible(rows.dateEditable);
        fixedDateTile_->widget().set_visible(!rows.dateEditable);
        dateTile_->set(day);
        fixedDateTile_->set(day);
        completedAtRow_->widget().set_visible(rows.completedAt);
        if (t.completedAt) completedAtRow_->setSubtitle(completionTimeText(*t.completedAt));
        // The frame's options depend on the edited form and on a running countdown, so they are
        // renewed with each redraw.
        frame_->setOptions(taskEditFrameOptions(*form_, countdownActive()));
    }

    // ---- the start and completion times ----

    void startTimePicked(std::optional<DateTime> picked) {
        // The pick is combined with the start time the form holds now; clearing the tile passes
        // none and removes the start time.
        form_->setStartTime(picked ? std::optional<DateTime>(startTimeFromPick(form_->current().startTime, *picked))
                                   : std::nullopt);
    }

    // Completion time is read twice: once to preset the dialog, so 09:07 opens it at hour 9 and
    // minute 7, and again when the answer comes. If the task was set back to open in between,
    // there is no stamp left to change and the pick is dropped.
    void pickCompletionTime() {
        const std::optional<DateTime> at = form_->current().completedAt;
        if (!at) return;
        const CivilDateTime c = at->civil();
        Task<std::optional<HourMinute>> asking =
            showTimeDialog(&completedAtRow_->widget(), taskEditCompletedAtText(), {c.hour, c.minute});
        pickJob_ = start(std::move(asking), [this, alive = alive_](Result<std::optional<HourMinute>> r) {
            // The flag is tested before anything else because `this` may be gone by now. A dialog
            // closed without a choice gives an empty value and changes nothing.
            if (!*alive || r.error() || !r.value()) return;
            const std::optional<DateTime> now = form_->current().completedAt;
            if (now) form_->setCompletedAt(completedAtFromPick(*now, r.value()->hour, r.value()->minute));
        });
    }

    // ---- saving, copying ----

    Task<void> saveForm() {
        // An exception from the save is not caught here: it passes to the frame, which needs it to
        // know that the save failed.
        Task<TaskSaveOutcome> saving = saveTaskForm(db_, *form_);
        const TaskSaveOutcome outcome = co_await std::move(saving);
        // Stored either way; what failed after the commit (a reminder) is told.
        for (const std::string& failure : outcome.followUpFailures) appMessengerKey.showMessage(failure);
    }

    // The copy is made from the form as edited, so changes not saved yet go along. The call stays
    // suspended until the pushed page stores its copy or goes away, and gives the frame true or
    // false accordingly.
    Task<bool> copyTask() {
        auto request = std::make_shared<TaskCopyRequest>();
        request->form = form_->copy();
        Future<bool> stored = request->stored.future();
        // The any must hold exactly a shared_ptr to TaskCopyRequest, the type the constructor
        // casts to. The location is the same as this page's, so extra alone makes the new page a
        // copy page.
        router_.push(location_.location, std::any(request));
        const bool made = co_await std::move(stored);
        co_return made;
    }

    // ---- the countdown ----

    bool countdownActive() const { return countdown_ && countdown_->isActive(); }

    void findRunningCountdown() {
        if (!*alive_ || !form_->current().uuid) return;
        try {
            std::shared_ptr<TaskCountdown> running = CountdownService::instance().get(*form_->current().uuid);
            // A countdown that is no longer active is left out, so the page stays on the form.
            if (!running || !running->isActive()) return;
            countdown_ = std::move(running);
            minimised_ = false;
            renderCountdown();
        } catch (const std::exception& e) {
            Logger::instance().error("The task's countdown could not be read", e.what());
        }
    }

    void startCountdownPressed() {
        std::shared_ptr<TaskCountdown> made;
        try {
            // Built from the form as edited, not from the stored task, so a duration just picked
            // is used. If the task cannot give a countdown, the exception's text is shown and
            // nothing has been changed.
            made = std::make_shared<TaskCountdown>(newTaskCountdown(form_->current()));
            made->prepare();
        } catch (const std::exception& e) {
            appMessengerKey.showMessage(e.what());
            return;
        }
        countdownJob_ = start(addCountdown(made), [this, alive = alive_, made](Result<void> r) {
            if (!*alive) return;
            if (r.error()) {
                Logger::instance().error("The countdown could not be started", r.error());
                appMessengerKey.showMessage(describeError(r.error()));
                return;
            }
            // Taken over only after the service accepted it, so a failed start leaves the page on
            // what it showed before.
            countdown_ = made;
            minimised_ = false;
            renderCountdown();
        });
    }

    // Static and with its own share of the countdown, so the coroutine does not touch the page
    // while it is suspended.
    static Task<void> addCountdown(std::shared_ptr<TaskCountdown> countdown) {
        CountdownService& service = CountdownService::instance();
        Task<void> adding = service.add(std::move(countdown));
        co_await std::move(adding);
    }

    // Serves both the full page and the compact strip, so the two behave alike.
    CountdownPageHandlers countdownHandlers() {
        CountdownPageHandlers h;
        h.completed = [this](Duration taken) {
            durationSynced_ = false;
            // The time taken goes into the form like a picked duration; it reaches the database
            // with the next save.
            form_->setTimeTaken(taken);
        };
        // Both run from inside the countdown's widgets: they go on a later turn.
        h.finished = [this] {
            Glib::signal_idle().connect_once([this, alive = alive_] {
                // connect_once leaves no connection for the destructor to drop, so the shared flag
                // has to tell whether the page still exists. The delay itself matters because
                // renderCountdown() may destroy the widget whose handler is still running.
                if (!*alive) return;
                countdown_.reset();
                renderCountdown();
            });
        };
        h.expand = [this] {
            Glib::signal_idle().connect_once([this, alive = alive_] {
                if (!*alive) return;
                minimised_ = false;
                renderCountdown();
            });
        };
        return h;
    }

    // The footer is cleared first since it may be the compact strip's widget, and the full page
    // leaves its slot before it is destroyed.
    void dropCountdownWidgets() {
        if (frame_) frame_->setFooter(nullptr);
        if (countdownFull_) countdownSlot_.remove(countdownFull_->widget());
        countdownFull_.reset();
        countdownCompact_.reset();
    }

    // Brings the body and the footer in line with countdown_ and minimised_. The footer has three
    // cases: none without an active countdown, the minimise handle while it is open, and the
    // compact strip while minimised. Widgets already there are kept, so calling it again does not
    // rebuild them.
    void renderCountdown() {
        const bool active = countdownActive();
        const TaskEditBody body = taskEditBody(active, minimised_);
        formBox_.set_visible(body == TaskEditBody::form);
        countdownBox_.set_visible(body == TaskEditBody::countdown);
        if (body == TaskEditBody::countdown && !countdownFull_) {
            countdownFull_ = std::make_unique<CountdownPage>(container_, countdown_, CountdownPresentation::full,
                                                             countdownHandlers());
            countdownSlot_.pack_start(countdownFull_->widget(), Gtk::PACK_SHRINK);
            countdownFull_->widget().show();
        } else if (body != TaskEditBody::countdown && countdownFull_) {
            countdownSlot_.remove(countdownFull_->widget());
            countdownFull_.reset();
        }
        if (!active) {
            frame_->setFooter(nullptr);
            countdownCompact_.reset();
        } else if (!minimised_) {
            // The handle replaces the strip as footer before the strip is destroyed, so the frame
            // is never left with a widget that is gone.
            frame_->setFooter(&handle_);
            countdownCompact_.reset();
        } else if (!countdownCompact_) {
            countdownCompact_ = std::make_unique<CountdownPage>(container_, countdown_, CountdownPresentation::compact,
                                                                countdownHandlers());
            frame_->setFooter(&countdownCompact_->widget());
        }
        // Needed here as well because starting, minimising or ending a countdown does not go
        // through render().
        frame_->setOptions(taskEditFrameOptions(*form_, active));
    }

    // ---- sync duration to plan ----

    void syncDurationPressed() {
        const TaskModel& t = form_->current();
        // Without a plan there is nowhere to send the duration.
        if (!t.planPk) return;
        // Sends the duration as edited, without waiting for a save of the task; with no style or
        // no duration, none is passed on.
        Task<void> syncing = syncPlanTimeTaken(db_, *t.planPk, t.style ? t.style->timeTaken : std::nullopt);
        syncJob_ = start(std::move(syncing), [this, alive = alive_](Result<void> r) {
            if (!*alive) return;
            if (r.error()) {
                Logger::instance().warning("The duration could not be synced to the plan", describeError(r.error()));
                appMessengerKey.showMessage(
                    tr("Failed to sync duration to plan", "同步时长到计划失败", "所要時間をプランに同期できませんでした",
                       "No se pudo sincronizar la duración con el plan"));
                return;
            }
            // Set only after success, so after a failure the button stays as it was and can be
            // pressed again. The form has not changed, so render() has to be called by hand.
            durationSynced_ = true;
            render();
            appMessengerKey.showMessage(tr("Duration synced to plan", "时长已同步到计划", "所要時間をプランに同期しました",
                                           "Duración sincronizada con el plan"));
        });
    }

    ProviderContainer& container_;
    Router& router_;
    AppDatabase& db_;
    RouteLocation location_;
    // Shared with the callbacks that may outlive the page: they keep the flag alive and read it
    // before they touch any member.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Null except on a copy page.
    std::shared_ptr<TaskCopyRequest> copyRequest_;
    RoutePageState loadedState_;

    Gtk::Box root_{Gtk::ORIENTATION_VERTICAL};
    TaskEditLoadingView loading_;
    // Declared before the sections and the frame that refer to it: members are destroyed in
    // reverse order, so it outlives them.
    std::unique_ptr<TaskEditController> form_;
    // Zero means that no listener was added yet.
    std::size_t formListener_ = 0;

    Gtk::ScrolledWindow scroller_;
    Gtk::Box column_{Gtk::ORIENTATION_VERTICAL};
    Gtk::Box formBox_{Gtk::ORIENTATION_VERTICAL};
    Gtk::Box countdownBox_{Gtk::ORIENTATION_VERTICAL};
    Gtk::Box countdownSlot_{Gtk::ORIENTATION_VERTICAL};
    Gtk::Box durationLine_{Gtk::ORIENTATION_HORIZONTAL, 4};
    Gtk::Button clearDuration_;
    Gtk::Button startCountdown_;
    Gtk::Button syncDuration_;
    Gtk::Button handle_;
    std::unique_ptr<TaskContentField> content_;
    TaskReminderNotice notice_;
    std::unique_ptr<SwitchRow> completedRow_;
    std::unique_ptr<SwitchRow> reminderRow_;
    std::unique_ptr<StartTimeTile> startTile_;
    std::unique_ptr<StartTimeTile> countdownStart_;
    std::unique_ptr<DurationTile> durationTile_;
    std::unique_ptr<DateTile> dateTile_;
    std::unique_ptr<DateTile> fixedDateTile_;
    std::unique_ptr<FieldRow> completedAtRow_;
    std::unique_ptr<TaskRelationsSection> relations_;
    std::unique_ptr<SubTaskSection> subTasks_;
    std::unique_ptr<ColorField> style_;
    std::unique_ptr<TaskDetailsSection> details_;
    std::unique_ptr<EntityEditFrame> frame_;

    // Null until a countdown is found or started. Ownership is shared with CountdownService, so
    // resetting it only lets go of this page's share.
    std::shared_ptr<TaskCountdown> countdown_;
    bool minimised_ = false;
    // True while the duration shown is the one last sent to the plan; setting, clearing or timing
    // a duration resets it. It belongs to this page and is not stored.
    bool durationSynced_ = false;
    // Both are owned here while their widgets sit in countdownSlot_ or in the frame's footer, so
    // take the widget out before resetting either.
    std::unique_ptr<CountdownPage> countdownFull_;
    std::unique_ptr<CountdownPage> countdownCompact_;

    ProviderSubscription settingsWatch_;
    sigc::connection afterFrame_;
    // Kept as members so that the destructor can cancel whatever is still running.
    Job loadJob_;
    Job countdownJob_;
    Job syncJob_;
    Job pickJob_;
};

}  // namespace

KSV_ROUTE_PAGE(taskEdit, [](const RoutePageContext& c) { return std::make_unique<TaskEditPage>(c); })

}  // namespace ksv
