// "planEdit" ("/plan/:planPk/edit"): one stored plan's edit page over the generic edit frame, or,
// pushed by Copy, the "Copy Plan" page of its copy. The page reads the plan (a plan in the trash
// too, so Restore and Del Forever can be reached) and its live sub-plans, lays out the sections
// that edit the form, and saves while it is open: the frame closes it once the save succeeded
// and keeps it with the error otherwise (the plan limit included). The rows follow
// PlanEditRows for the form as edited, so a parent picked on the page hides the start time and
// shows the parent's category at once.
#include <gtkmm.h>

#include <any>

#include "app/app_messenger.hpp"
#include "app/app_providers.hpp"
#include "app/route_page.hpp"
#include "app/route_table.hpp"
#include "app/widgets/accessible.hpp"
#include "app/widgets/color_field.hpp"
#include "app/widgets/entity_edit_frame.hpp"
#include "app/widgets/shared_widget_css.hpp"
#include "app/widgets/tag_chips_editor.hpp"
#include "database/app_database.hpp"
#include "database/plan_dao.hpp"
#include "model/time_expression.hpp"
#include "plans/description_editor.hpp"
#include "plans/plan_controls_section.hpp"
#include "plans/plan_details_section.hpp"
#include "plans/plan_edit_controller.hpp"
#include "plans/plan_edit_page_state.hpp"
#include "plans/plan_providers.hpp"
#include "plans/plan_relations_section.hpp"
#include "plans/plan_saving.hpp"
#include "plans/plan_triggers_section.hpp"
#include "plans/start_time_field.hpp"
#include "plans/sub_plans_section.hpp"
#include "platform/async.hpp"
#include "platform/clipboard.hpp"
#include "platform/logger.hpp"
#include "platform/provider.hpp"
#include "platform/texts.hpp"
#include "tasks/field_rows.hpp"
#include "tasks/task_edit_page_loading.hpp"
#include "tasks/task_edit_page_parts.hpp"

namespace ksv {

namespace {

// What Copy hands the page it pushes: the copy form, and whether that page stored the copy.
struct PlanCopyRequest {
    // Moved out by the page that opens, after which the request holds no form and serves only to
    // carry the answer back.
    std::unique_ptr<PlanEditController> form;
    // Completed by the copy page and awaited in copyPlan by the page below, so it must be
    // completed on every way out, or that page's copy action would wait on.
    Completer<bool> stored;
};

// The titles are functions so that the text is looked up at each call; after a language switch it
// is enough to ask again.
std::string planEditCategoryTitle() { return tr("Category", "分类", "カテゴリ", "Categoría"); }
std::string planEditUncategorized() { return tr("Uncategorized", "未分类", "未分類", "Sin categoría"); }
std::string planEditExceptTitle() { return tr("Except", "排除", "除外", "Excepto"); }
std::string planEditTagsTitle() { return tr("Tags", "标签", "タグ", "Etiquetas"); }
std::string planEditCommentTitle() { return tr("Comment", "备注", "コメント", "Comentario"); }
std::string planEditClearDurationText() { return tr("Clear Duration", "清除时长", "所要時間をクリア", "Borrar duración"); }

// The box is managed, so the container it is packed into owns it and the caller keeps no pointer.
Gtk::Widget* planEditGap(int height) {
    auto* gap = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
    gap->set_size_request(-1, height);
    return gap;
}

// The form is the one source of what the page shows. Widgets write to it through their callbacks,
// its listener runs formChanged, and render copies the form's state back into the widgets. form_,
// the sections and frame_ are null until buildForm has run: at once for a copy, after loadTask for
// a stored plan, and not at all when the plan is missing. Methods the router can call in that time
// therefore check frame_ or description_ first.
class PlanEditPage : public RoutePage {
public:
    explicit PlanEditPage(const RoutePageContext& context)
        : container_(context.container), router_(context.router), db_(context.database), location_(context.location),
          loading_([this] {
              if (router_.canPop()) router_.pop();
          }) {
        ensureSharedWidgetCss();
        root_.set_name("plan-edit-page");
        // The pointer form of any_cast gives null for an empty or different extra instead of
        // throwing, so an ordinary visit goes on to the loading path.
        if (const auto* request = std::any_cast<std::shared_ptr<PlanCopyRequest>>(&location_.extra)) {
            copyRequest_ = *request;
            form_ = std::move(copyRequest_->form);
        }
        // A copy is not stored yet and so has no sub-plans to count, which lets the page be built
        // without any reading. A request whose form was already taken leaves form_ null and the
        // plan is read by its route id instead.
        if (form_) {
            buildForm(0);
            return;
        }
        RoutePageState state = initialRoutePage(location_);
        root_.pack_start(loading_.widget(), Gtk::PACK_EXPAND_WIDGET);
        loading_.render(state);
        root_.show_all();
        if (state.kind == RoutePageKind::loading) loadJob_ = start(loadTask(state));
    }

    // Jobs, the idle call, the category subscription and the form listener all reach into this
    // object, so they are stopped before any member goes. alive_ is cleared first for job
    // callbacks that hold their own copy of the flag and may still be run.
    ~PlanEditPage() override {
        *alive_ = false;
        loadJob_.cancel();
        menuJob_.cancel();
        parentJob_.cancel();
        sectionsIdle_.disconnect();
        categoriesWatch_.close();
        // formListener_ is still 0 when buildForm did not get as far as registering it.
        if (form_ && formListener_) form_->removeListener(formListener_);
        frame_.reset();
        // A copy page that goes without storing its copy tells the page below.
        if (copyRequest_) copyRequest_->stored.complete(false);
    }

    Gtk::Widget& widget() override { return root_; }
    std::string title() const override { return frame_ ? frame_->title() : loading_.title(); }
    bool showsAppBar() const override { return false; }
    bool handleBack() override { return frame_ ? frame_->handleBack() : false; }
    // The form's first field takes the focus as the page opens.
    Gtk::Widget* firstFocus() override { return description_ ? &description_->widget() : nullptr; }

    void languageChanged() override {
        // Without a frame there are no sections either, and the calls below would go through null
        // pointers.
        if (!frame_) {
            loading_.render(loadedState_);
            return;
        }
        description_->languageChanged();
        triggers_->languageChanged();
        startTime_->languageChanged();
        durationTile_->retitle();
        category_->retitle();
        relations_->languageChanged();
        if (subPlans_) subPlans_->languageChanged();
        controls_->languageChanged();
        style_->languageChanged();
        // The chip editors get their titles when they are built, so a new language means new
        // editors.
        rebuildChipEditors();
        renderTexts();
        frame_->setMenu(planEditMenu(*form_), [this](const std::string& value) { menuChosen(value); });
        frame_->languageChanged();
        // Last, because the reminder notice and the frame's options are computed again here and
        // the notice's texts are translated at that moment.
        render();
    }

private:
    Task<void> loadTask(RoutePageState state) {
        // An id that cannot be decoded skips both reads and ends as notFound, not as an error.
        std::optional<Uuid> id = decodeRouteId(location_.params.count("planPk") ? location_.params.at("planPk") : "");
        std::optional<Plan> plan;
        std::size_t subCount = 0;
        try {
            if (id) {
                Task<std::optional<Plan>> reading = db_.planDao().getByUuid(*id);
                plan = co_await std::move(reading);
                if (plan) {
                    Task<std::vector<Plan>> subs = db_.planDao().getSubPlans(*id);
                    subCount = (co_await std::move(subs)).size();
                }
            }
        } catch (const std::exception& e) {
            Logger::instance().error("The plan of an edit page could not be read", e.what());
            state.kind = RoutePageKind::failed;
            state.error = e.what();
        }
        if (state.kind != RoutePageKind::failed) {
            state.kind = plan ? RoutePageKind::page : RoutePageKind::notFound;
            state.missingThing = "Plan";
        }
        // Kept for languageChanged, which draws the loading view again while there is no frame.
        loadedState_ = state;
        if (!plan) {
            loading_.render(state);
            co_return;
        }
        form_ = std::make_unique<PlanEditController>(std::move(*plan));
        // The loading view has to leave root_ first: it and the frame are both packed to expand
        // and would share the page's height. contentShown follows only when the widgets are in
        // place.
        root_.remove(loading_.widget());
        buildForm(subCount);
        contentShown();
    }

    TagSource planTags() { return planTagSource(container_); }

    // Runs once, with form_ already set. The order matters: the sections come first, then the
    // column that packs them, then the frame around the scroller, and only then the listeners,
    // because formChanged and render use all of these without null checks. The calls at the end do
    // the first drawing, since no change has been reported yet.
    void buildForm(std::size_t subCount) {
        PlanEditController& form = *form_;
        description_ = std::make_unique<DescriptionEditor>(container_, &router_, form);
        triggers_ = std::make_unique<PlanTriggersSection>(container_, form);
        startTime_ = std::make_unique<StartTimeField>(
            form.at(), StartTimeFieldHooks{.changed = [this](std::optional<std::string> at) {
                                               // The flag goes in before the text: setAt may
                                               // notify, and whoever listens then asks isDirty and
                                               // errors, which both read the flag. The hook uses
                                               // startTime_, which is assigned only after the
                                               // field's constructor has returned, so it must not
                                               // be called from inside that constructor.
                                               form_->setStartPrecisionAlone(startTime_->holdsPrecisionAlone());
                                               form_->setAt(std::move(at));
                                           },
                                           .now = [this] { return nowInSettingsZone(); },
                                           .planTags = planTags()});
        durationTile_ = std::make_unique<DurationTile>([this](Duration d) { form_->setTimeTaken(d); });
        clearDuration_.set_image_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_BUTTON);
        clearDuration_.set_relief(Gtk::RELIEF_NONE);
        clearDuration_.set_valign(Gtk::ALIGN_CENTER);
        clearDuration_.get_style_context()->add_class(widget_css::kPrimaryAction);
        // Whether the button shows depends on the form and is decided in render; a show_all on a
        // container would otherwise reveal it for a plan without a duration.
        clearDuration_.set_no_show_all(true);
        clearDuration_.signal_clicked().connect([this] { form_->setTimeTaken(std::nullopt); });
        durationLine_.pack_start(durationTile_->widget(), Gtk::PACK_EXPAND_WIDGET);
        durationLine_.pack_start(clearDuration_, Gtk::PACK_SHRINK);

        category_ = std::make_unique<SelectPickerTile>(
            "folder-symbolic", [] { return planEditCategoryTitle(); }, [] { return planEditUncategorized(); },
            [this](std::optional<Uuid> picked) { form_->setCategory(picked); });

        commentCaption_.set_xalign(0);
        commentCaption_.get_style_context()->add_class(widget_css::kCaption);
        commentView_.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
        commentView_.set_left_margin(12);
        commentView_.set_right_margin(12);
        commentView_.set_top_margin(12);
        commentView_.set_bottom_margin(12);
        commentView_.set_size_request(-1, 72);
        // Filled before the signal is connected, so loading the stored comment does not count as
        // typing.
        commentView_.get_buffer()->set_text(form.comment());
        commentView_.get_buffer()->signal_changed().connect(
            [this] { form_->setComment(commentView_.get_buffer()->get_text().raw()); });
        commentFrame_.get_style_context()->add_class(widget_css::kOutlinedField);
        commentFrame_.add(commentView_);

        // The section can navigate to other plans, so it gets mayLeave to ask about unsaved
        // changes first.
        relations_ = std::make_unique<PlanRelationsSection>(container_, db_, &router_, form, [this] { return mayLeave(); });
        relations_->setSubPlanCount(subCount);
        if (planEditRows(form).subPlans) {
            subPlans_ = std::make_unique<SubPlansSection>(container_, db_, &router_, form);
            subPlans_->setFocusWhenHidden({relations_->addSubItemControl(), &relations_->widget()});
            // Keeps the number read at load up to date: a new count goes to the relations section
            // and decides whether the gap below the list is shown.
            subPlans_->setCountChanged([this](std::size_t count) {
                relations_->setSubPlanCount(count);
                subPlansGap_.set_visible(count > 0);
            });
        }
        controls_ = std::make_unique<PlanControlsSection>(controlsValues(), controlsHandlers());
        // The hooks read the form at each call, so a style or parent changed elsewhere on the page
        // is seen without building the field again. The notice's widget is only lent to the field;
        // notice_ stays a member of the page and is filled in render.
        style_ = std::make_unique<ColorField>(
            form, ColorFieldAccess{.style = {[this] { return form_->style(); },
                                             [this](std::optional<StyleModel> s) { form_->setStyle(std::move(s)); }},
                                   .isTask = false,
                                   .hasParent = [this] { return form_->isSubPlan(); }},
            &notice_.widget());
        if (planEditRows(form).details) {
            details_ = std::make_unique<PlanDetailsSection>();
            // Shows the stored plan, not the edited one, so these rows need no refresh while the
            // user edits.
            details_->show(form.plan());
        }

        column_.set_margin_start(16);
        column_.set_margin_end(16);
        column_.set_margin_top(16);
        column_.set_margin_bottom(16);
        column_.pack_start(description_->widget(), Gtk::PACK_SHRINK);
        column_.pack_start(*planEditGap(16), Gtk::PACK_SHRINK);
        column_.pack_start(triggers_->widget(), Gtk::PACK_SHRINK);
        column_.pack_start(*planEditGap(8), Gtk::PACK_SHRINK);
        column_.pack_start(startTime_->widget(), Gtk::PACK_SHRINK);
        column_.pack_start(durationLine_, Gtk::PACK_SHRINK);
        column_.pack_start(*planEditGap(8), Gtk::PACK_SHRINK);
        column_.pack_start(chipsBox_, Gtk::PACK_SHRINK);
        column_.pack_start(*planEditGap(8), Gtk::PACK_SHRINK);
        column_.pack_start(category_->widget(), Gtk::PACK_SHRINK);
        column_.pack_start(*planEditGap(16), Gtk::PACK_SHRINK);
        column_.pack_start(commentCaption_, Gtk::PACK_SHRINK);
        column_.pack_start(*planEditGap(4), Gtk::PACK_SHRINK);
        column_.pack_start(commentFrame_, Gtk::PACK_SHRINK);
        column_.pack_start(*planEditGap(16), Gtk::PACK_SHRINK);
        column_.pack_start(relations_->widget(), Gtk::PACK_SHRINK);
        if (subPlans_) {
            column_.pack_start(subPlans_->widget(), Gtk::PACK_SHRINK);
            subPlansGap_.set_size_request(-1, 8);
            column_.pack_start(subPlansGap_, Gtk::PACK_SHRINK);
        }
        column_.pack_start(*planEditGap(8), Gtk::PACK_SHRINK);
        column_.pack_start(controls_->widget(), Gtk::PACK_SHRINK);
        column_.pack_start(*planEditGap(8), Gtk::PACK_SHRINK);
        column_.pack_start(style_->widget(), Gtk::PACK_SHRINK);
        if (details_) {
            column_.pack_start(*planEditGap(16), Gtk::PACK_SHRINK);
            column_.pack_start(details_->widget(), Gtk::PACK_SHRINK);
        }
        rebuildChipEditors();
        scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        scroller_.add(column_);
        // A control reached with the keyboard scrolls into view, so Tab walks the whole form.
        column_.set_focus_vadjustment(scroller_.get_vadjustment());
        // This has to run before the two flags below are set, because GTK's show_all skips a
        // flagged widget together with its children, and the inside of the start time field would
        // stay hidden. Once set, the flags keep the later root_.show_all() from revealing the gap
        // or the start time where they should be hidden.
        scroller_.show_all();
        subPlansGap_.set_no_show_all(true);
        subPlansGap_.set_visible(subPlans_ && subPlans_->count() > 0);
        startTime_->widget().set_no_show_all(true);

        EntityEditFrameHost host = routeFrameHost(router_, location_.serial);
        // The wrapper holds the request itself and does not depend on the page. It answers before
        // it closes: closing can destroy the page, whose destructor answers false, and a stored
        // copy would then be reported as not stored.
        host.close = [close = std::move(host.close), request = copyRequest_](FrameOutcome outcome) {
            if (request) request->stored.complete(outcome == FrameOutcome::closeSaved);
            close(outcome);
        };
        frame_ = std::make_unique<EntityEditFrame>(form, planEditFrameOptions(form),
                                                   planEditFrameActions(db_, form, [this] { return copyPlan(); }),
                                                   scroller_, std::move(host));
        frame_->setMenu(planEditMenu(form), [this](const std::string& value) { menuChosen(value); });
        root_.pack_start(frame_->widget(), Gtk::PACK_EXPAND_WIDGET);
        root_.show_all();

        // Registered only now, when everything that formChanged touches exists.
        formListener_ = form.addListener([this] { formChanged(); });
        categoriesWatch_ = container_.listen(
            planCatgProvider,
            [this](const std::optional<AsyncValue<std::vector<PlanCatg>>>&, const AsyncValue<std::vector<PlanCatg>>&) {
                renderCategories();
            },
            [](std::exception_ptr e) { Logger::instance().error("The plan categories could not be read", e); });
        renderTexts();
        renderCategories();
        readParentCategory();
        render();
    }

    // ---- following the form ----

    void formChanged() {
        // Each edit passes through here, typing in the comment included, so the database is asked
        // only when the parent really differs from the one last asked for.
        if (form_->parentId() != shownParent_) readParentCategory();
        render();
        // The sections hear of the change on a later turn: one of them may be the one that made
        // it, still inside its own handler.
        if (!sectionsIdle_.connected())
            sectionsIdle_ = Glib::signal_idle().connect([this] {
                description_->refresh();
                triggers_->refresh();
                relations_->refresh();
                return false;
            });
    }

    void readParentCategory() {
        shownParent_ = form_->parentId();
        // The old parent's category must not stay visible beside the new parent, so it is dropped
        // before the read starts. Without a parent there is nothing to read.
        parentCategory_.reset();
        if (!shownParent_) return;
        Task<std::optional<Uuid>> reading = planParentCategory(db_, shownParent_);
        parentJob_ = start(std::move(reading), [this, alive = alive_, asked = shownParent_](Result<std::optional<Uuid>> r) {
            // An answer may come late. If parent A was asked for and B was picked meanwhile, asked
            // is A and shownParent_ is B, so A's category is thrown away. The alive flag is tested
            // first, because shownParent_ belongs to the page.
            if (!*alive || asked != shownParent_) return;
            if (r.error()) {
                Logger::instance().warning("The parent plan's category could not be read", describeError(r.error()));
                return;
            }
            parentCategory_ = r.value();
            render();
        });
    }

    void renderTexts() {
        commentCaption_.set_text(planEditCommentTitle());
        setAccessibleName(commentView_, planEditCommentTitle());
        clearDuration_.set_tooltip_text(planEditClearDurationText());
        setAccessibleName(clearDuration_, planEditClearDurationText());
    }

    void renderCategories() {
        std::vector<PickerChoice> choices;
        try {
            // Held here: the list points into the value, which a temporary would take with it.
            const auto read = container_.read(planCatgProvider);
            // Without a value the choices stay empty; the subscription set up in buildForm calls
            // this method again when the provider reports a change.
            if (const auto* list = read.valueOrNull())
                for (const PlanCatg& c : *list) choices.push_back({c.uuid, c.name});
        } catch (const std::exception& e) {
            Logger::instance().error("The plan categories could not be read", e.what());
        }
        // The choices go in before the selection, so that the chosen uuid is matched against the
        // new list.
        category_->setChoices(std::move(choices));
        category_->set(planEditShownCategory(*form_, parentCategory_));
    }

    // Reads the form and writes only to widgets, which is why it can run inside the form's own
    // change notification.
    void render() {
        const PlanEditRows rows = planEditRows(*form_);
        startTime_->widget().set_visible(rows.startTime);
        // Zero stands for no duration on the tile only; the form still holds none.
        durationTile_->set(form_->timeTaken().value_or(Duration::zero()));
        clearDuration_.set_visible(rows.clearDuration);
        if (exceptEditor_) exceptEditor_->setTags(form_->exceptOrEmpty());
        if (tagsEditor_) tagsEditor_->setTags(form_->tags());
        category_->setTappable(rows.categoryEditable);
        category_->set(planEditShownCategory(*form_, parentCategory_));
        controls_->set(controlsValues());
        notice_.show(planReminderNoticeReasons(form_->current()), planReminderNoticeTitle());
        frame_->setOptions(planEditFrameOptions(*form_));
    }

    void rebuildChipEditors() {
        // The old widgets leave the box while their editors are still alive; the assignments below
        // then destroy those editors. get_children returns its own list, so removing during the
        // loop does not disturb it.
        for (auto& child : chipsBox_.get_children()) chipsBox_.remove(*child);
        exceptEditor_ = std::make_unique<TagChipsEditor>(TagChipsEditorFields{
            .title = planEditExceptTitle(),
            .tags = form_->exceptOrEmpty(),
            .iconName = "action-unavailable-symbolic",
            .onAdd = [this](const std::string& entry) { form_->addExcept(entry); },
            .onDelete = [this](const std::string& entry) { form_->removeExcept(entry); },
            .planTags = planTags()});
        tagsEditor_ = std::make_unique<TagChipsEditor>(TagChipsEditorFields{
            .title = planEditTagsTitle(),
            .tags = form_->tags(),
            .iconName = "bookmark-new-symbolic",
            .onAdd = [this](const std::string& tag) { form_->addTag(tag); },
            .onDelete = [this](const std::string& tag) { form_->removeTag(tag); },
            .planTags = planTags()});
        chipsBox_.pack_start(exceptEditor_->widget(), Gtk::PACK_SHRINK);
        chipsBox_.pack_start(tagsEditor_->widget(), Gtk::PACK_SHRINK);
        chipsBox_.show_all();
    }

    PlanControlsValues controlsValues() const {
        const PlanEditController& f = *form_;
        // The values are matched to the struct by position. The two numbers share one type and so
        // do the four lists, so a swapped pair would compile and show under the wrong heading.
        return {f.off(), f.maxCount(), f.sleep(), f.delayIfOrEmpty(), f.startIfOrEmpty(), f.stopIfOrEmpty(), f.delIfOrEmpty()};
    }

    PlanControlsHandlers controlsHandlers() {
        PlanControlsHandlers h;
        h.toggleOff = [this] { form_->toggleOff(); };
        h.adjustMaxCount = [this](std::optional<int> step) {
            // None has to stay none here, because it removes the limit. Turned into 0 it would be
            // a step, and an unset limit would become a stored 0.
            form_->adjustMaxCount(step ? std::optional<std::int64_t>(*step) : std::nullopt);
        };
        h.adjustSleep = [this](std::optional<int> step) {
            form_->adjustSleep(step ? std::optional<std::int64_t>(*step) : std::nullopt);
        };
        h.addCondition = [this](PlanConditionList list, const std::string& entry) {
            // There is no default branch: a list added to the enum changes nothing until it gets a
            // case here and in removeCondition.
            switch (list) {
                case PlanConditionList::delayIf: form_->addDelayIf(entry); break;
                case PlanConditionList::startIf: form_->addStartIf(entry); break;
                case PlanConditionList::stopIf: form_->addStopIf(entry); break;
                case PlanConditionList::delIf: form_->addDelIf(entry); break;
            }
        };
        h.removeCondition = [this](PlanConditionList list, const std::string& entry) {
            switch (list) {
                case PlanConditionList::delayIf: form_->removeDelayIf(entry); break;
                case PlanConditionList::startIf: form_->removeStartIf(entry); break;
                case PlanConditionList::stopIf: form_->removeStopIf(entry); break;
                case PlanConditionList::delIf: form_->removeDelIf(entry); break;
            }
        };
        h.planTags = planTags();
        return h;
    }

    HourMinute nowInSettingsZone() const {
        // Also the fallback: when reading the settings throws, this value stays and the picker
        // still opens.
        DateTime now = DateTime::now();
        try {
            now = nowInTimezone(container_.read(settingsProvider).timezone.value_or(""));
        } catch (const std::exception& e) {
            Logger::instance().warning("The settings' zone could not be read; the picker opens at local time", e.what());
        }
        return {now.hour(), now.minute()};
    }

    // ---- leaving, copying, the menu ----

    // The unsaved-changes check of every way out; true when the page may go.
    Task<bool> mayLeave() {
        // While there is no frame there is no form that could hold unsaved changes.
        if (!frame_) co_return true;
        Task<FrameOutcome> asking = frame_->state().requestClose();
        const FrameOutcome outcome = co_await std::move(asking);
        // The question went to the frame's state directly, so the frame is told to redraw from it
        // afterwards. Any outcome but stay lets the caller go on; the navigation itself is left to
        // the caller.
        frame_->refresh();
        co_return outcome != FrameOutcome::stay;
    }

    Task<bool> copyPlan() {
        auto request = std::make_shared<PlanCopyRequest>();
        request->form = form_->copy();
        Future<bool> stored = request->stored.future();
        // The copy page is the same route with the same location; only the request in the extra
        // makes it a copy. The request is shared, so it outlives whichever page goes first, and
        // the result is true only when the copy was saved.
        router_.push(location_.location, std::any(request));
        const bool made = co_await std::move(stored);
        co_return made;
    }

    void menuChosen(const std::string& value) {
        if (value == kPlanMenuChangeDescSource) {
            Task<bool> changing = changeDescriptionSource(container_, root_, *form_);
            // Success needs no message here. The callback captures the alive flag and not the
            // page, since it only logs and shows the error.
            menuJob_ = start(std::move(changing), [alive = alive_](Result<bool> r) {
                if (!*alive || !r.error()) return;
                Logger::instance().error("Changing the description source failed", r.error());
                appMessengerKey.showMessage(describeError(r.error()));
            });
        } else if (value == kPlanMenuExport) {
            // Export gets the uuid and the database, not the form, so unsaved edits are not part
            // of the exported text. The clipboard is a member because the task goes on after this
            // method returns.
            Task<std::string> exporting = exportPlanToClipboard(db_, form_->plan().uuid, clipboard_);
            menuJob_ = start(std::move(exporting), [alive = alive_](Result<std::string> r) {
                if (!*alive) return;
                if (r.error()) {
                    Logger::instance().error("Exporting the plan failed", r.error());
                    appMessengerKey.showMessage(describeError(r.error()));
                    return;
                }
                appMessengerKey.showMessage(r.value());
            });
        }
    }

    ProviderContainer& container_;
    Router& router_;
    AppDatabase& db_;
    RouteLocation location_;
    // Shared with job callbacks, which can outlast the page: the destructor sets it to false, and
    // a callback tests it before it does anything else.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::shared_ptr<PlanCopyRequest> copyRequest_;
    RoutePageState loadedState_;
    SystemClipboard clipboard_;

    Gtk::Box root_{Gtk::ORIENTATION_VERTICAL};
    TaskEditLoadingView loading_;
    // Declared before the sections and the frame, which keep references to it. Members are
    // destroyed in reverse order, so the form outlives them; moving it below them would leave
    // those references dangling.
    std::unique_ptr<PlanEditController> form_;
    std::size_t formListener_ = 0;
    // The parent that parentCategory_ belongs to, or was last asked for. It trails the form's
    // parent until formChanged notices the difference.
    std::optional<Uuid> shownParent_;
    // None while the read is running, after it failed, and for a parent without a category.
    std::optional<Uuid> parentCategory_;

    Gtk::ScrolledWindow scroller_;
    Gtk::Box column_{Gtk::ORIENTATION_VERTICAL};
    Gtk::Box durationLine_{Gtk::ORIENTATION_HORIZONTAL, 4};
    Gtk::Button clearDuration_;
    Gtk::Box chipsBox_{Gtk::ORIENTATION_VERTICAL, 8};
    Gtk::Label commentCaption_;
    Gtk::Frame commentFrame_;
    Gtk::TextView commentView_;
    Gtk::Box subPlansGap_{Gtk::ORIENTATION_VERTICAL};
    // Must stay above style_, which is given this widget and so has to be destroyed first.
    TaskReminderNotice notice_;
    std::unique_ptr<DescriptionEditor> description_;
    std::unique_ptr<PlanTriggersSection> triggers_;
    std::unique_ptr<StartTimeField> startTime_;
    std::unique_ptr<DurationTile> durationTile_;
    std::unique_ptr<TagChipsEditor> exceptEditor_;
    std::unique_ptr<TagChipsEditor> tagsEditor_;
    std::unique_ptr<SelectPickerTile> category_;
    std::unique_ptr<PlanRelationsSection> relations_;
    std::unique_ptr<SubPlansSection> subPlans_;
    std::unique_ptr<PlanControlsSection> controls_;
    std::unique_ptr<ColorField> style_;
    std::unique_ptr<PlanDetailsSection> details_;
    std::unique_ptr<EntityEditFrame> frame_;

    ProviderSubscription categoriesWatch_;
    // Connected while a refresh is waiting, so several edits in one turn lead to a single refresh.
    sigc::connection sectionsIdle_;
    Job loadJob_;
    // Shared by both menu actions.
    Job menuJob_;
    Job parentJob_;
};

}  // namespace

// One factory serves stored plans and copies alike; the page tells them apart by the extra in its
// context's location.
KSV_ROUTE_PAGE(planEdit, [](const RoutePageContext& c) { return std::make_unique<PlanEditPage>(c); })

}  // namespace ksv
