// "My Plans" ("/plans", and "/category/:id", which shows the same page): the plans grouped by
// category, or the current category's plans, in the page shell with the filter and the menu in
// its bar and "New Plan" floating over the list. The category editor opens over the whole page.
// The rules are PlansPageState's and the lists' (plan_list.hpp).
#include <gtkmm.h>

#include <map>
#include <memory>

#include "app/app_messenger.hpp"
#include "app/route_page.hpp"
#include "app/widgets/accessible.hpp"
#include "app/widgets/filter_button.hpp"
#include "app/widgets/focus_rules.hpp"
#include "app/widgets/shared_widget_css.hpp"
#include "app/widgets/text_import_dialog.hpp"
#include "database/app_database.hpp"
#include "engine/plan_create.hpp"
#include "app/plan_packs_provider.hpp"
#include "plans/add_category_sheet.hpp"
#include "plans/plan_category_dialog.hpp"
#include "plans/plan_import.hpp"
#include "plans/plan_list.hpp"
#include "plans/plan_providers.hpp"
#include "plans/plans_page_state.hpp"
#include "platform/clipboard.hpp"
#include "platform/logger.hpp"
#include "platform/provider.hpp"
#include "platform/texts.hpp"
#include "shell/shell_page.hpp"
#include "tasks/add_task_sheet.hpp"

namespace ksv {

namespace {

// It outlives every page, so an export that finishes after the page went still has a clipboard.
Clipboard& plansPageClipboard() {
    static SystemClipboard clipboard;
    return clipboard;
}

// The flag keeps what addScreenCss returned, so the rules are added once per process after a
// success, while a call that got false leaves the next page to try again.
void ensurePlansPageCss() {
    static bool added = false;
    if (added) return;
    added = addScreenCss(
        ".ksv-plans-fab { border-radius: 16px; padding: 14px; background-image: none;"
        " background-color: @ksv_primaryContainer; color: @ksv_onPrimaryContainer; }\n"
        ".ksv-plans-error { color: @ksv_error; }\n");
}

// The arguments are taken by value because the coroutine may suspend before it uses them, and only
// its own frame keeps them until then; db is a reference and must outlive the task. The new id is
// dropped because the sheet's callback returns a plain Task<void>.
Task<void> storeNewPlanCategory(AppDatabase& db, std::string name, std::optional<PlanPack> pack, bool enableSync) {
    const Uuid id = co_await createPlanCategory(db, std::move(name), std::move(pack), enableSync);
    (void)id;
}

Task<void> storePlanDraft(AppDatabase& db, TempItemState draft) {
    const Uuid id = co_await createPlanFromTempItem(db, std::move(draft));
    (void)id;
}

// Three stacks are nested here: root_ swaps the page and the category editor, body_ swaps spinner,
// error and lists, and listsStack_ holds one child per position. render() picks the child of the
// inner two from what the providers hold now, so a change needs no more than another render(). The
// editor has its own open and close pair.
class PlansPage final : public ShellPage {
public:
    explicit PlansPage(const RoutePageContext& context)
        : ShellPage(context, {.canPop = false}),
          state_(context.container),
          filter_(context.container, FilterPopupFields{.simple = false, .showTags = true}) {
        ensurePlansPageCss();
        buildActions();
        buildBody();
        // The call is qualified because this class overrides widget() to return root_;
        // unqualified, it would add the stack to itself.
        root_.add(ShellPage::widget(), "page");
        // show_all must come before the first render(): it would show "New Plan" and the bar's
        // actions, which render() hides while there are no categories.
        root_.show_all();
        // One callback serves both providers and ignores their values, because render() reads the
        // current state itself.
        auto again = [this](const auto&, const auto&) { render(); };
        categoriesSub_ = container().listen(planCatgProvider, again);
        currentSub_ = container().listen(selectedCatgProvider, again);
        render();
    }

    ~PlansPage() override { *alive_ = false; }

    Gtk::Widget& widget() override { return root_; }

    // While the editor exists it supplies the title and is asked first about Back, so both follow
    // editor_ and not the visible child of root_.
    std::string title() const override { return editor_ ? editor_->title() : state_.title(); }

    bool handleBack() override {
        if (editor_) return editor_->handleBack();
        return ShellPage::handleBack();
    }

    void languageChanged() override {
        ShellPage::languageChanged();
        filter_.languageChanged();
        // Lists that are not on show are told as well, because they are kept and may be shown
        // again without being rebuilt.
        for (auto& [key, list] : lists_) list->languageChanged();
        render();
    }

private:
    // One list per position, made when first shown and kept while its category exists.
    struct PositionList {
        // The lists are destroyed through pointers to this base, so the destructor has to be
        // virtual.
        virtual ~PositionList() = default;
        virtual Gtk::Widget& widget() = 0;
        virtual void languageChanged() = 0;
        virtual void setFocusFallback(Gtk::Widget* control) = 0;
    };
    // The two list classes are used here through a common interface by wrapping, so neither has to
    // derive from PositionList. The arguments are forwarded straight to the wrapped list, which is
    // built in place and never moved.
    template <typename L>
    struct PositionListOf final : PositionList {
        template <typename... A>
        explicit PositionListOf(A&&... a) : list(std::forward<A>(a)...) {}
        Gtk::Widget& widget() override { return list.widget(); }
        void languageChanged() override { list.languageChanged(); }
        void setFocusFallback(Gtk::Widget* control) override { list.setFocusFallback(control); }
        L list;
    };

    void buildActions() {
        menuButton_.set_image_from_icon_name("view-more-symbolic", Gtk::ICON_SIZE_BUTTON);
        menuButton_.set_relief(Gtk::RELIEF_NONE);
        menuButton_.signal_clicked().connect([this] { openMenu(); });
        actions_.pack_start(filter_.widget(), Gtk::PACK_SHRINK);
        actions_.pack_start(menuButton_, Gtk::PACK_SHRINK);
        actions_.set_no_show_all(false);
        setActions(actions_);
    }

    // The names given to the children of body_ are the ones render() switches to, so they must
    // change together. "New Plan" is an overlay child over body_ and not part of a list, which
    // lets one button serve all positions and stay put while the lists change.
    void buildBody() {
        spinner_.set_size_request(32, 32);
        spinner_.set_halign(Gtk::ALIGN_CENTER);
        spinner_.set_valign(Gtk::ALIGN_CENTER);
        error_.set_line_wrap(true);
        error_.set_halign(Gtk::ALIGN_CENTER);
        error_.set_valign(Gtk::ALIGN_CENTER);
        error_.get_style_context()->add_class("ksv-plans-error");
        body_.add(spinner_, "loading");
        body_.add(error_, "error");
        body_.add(listsStack_, "lists");
        newPlan_.set_image_from_icon_name("list-add-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
        newPlan_.get_style_context()->add_class("ksv-plans-fab");
        newPlan_.set_halign(Gtk::ALIGN_END);
        newPlan_.set_valign(Gtk::ALIGN_END);
        newPlan_.set_margin_end(24);
        newPlan_.set_margin_bottom(24);
        newPlan_.signal_clicked().connect([this] { openNewPlan(); });
        overlay_.add(body_);
        overlay_.add_overlay(newPlan_);
        // A Gtk::Stack only switches to a child that is itself visible, so the children are shown
        // here before render() chooses one.
        overlay_.show_all();
        setBody(overlay_);
    }

    // Position 0 is the page without a chosen category and position n is categories[n - 1], so
    // position must not exceed the number of categories. With two categories the keys are
    // "grouped", the first uuid and the second uuid; with none the only key is "uncategorized".
    // Keys by uuid let a list survive a reordering of the categories, which a key by index would
    // not.
    std::string positionKey(std::size_t position, const std::vector<PlanCatg>& categories) const {
        if (position == 0) return categories.empty() ? "uncategorized" : "grouped";
        return categories[position - 1].uuid.toString();
    }

    // Position 0 is a grouped list only when there are categories to group by; without them it is
    // a plain list with no category. Its key differs between the two cases, so a change from one
    // to the other makes a new list of the right class.
    std::unique_ptr<PositionList> makeList(std::size_t position, const std::vector<PlanCatg>& categories) {
        if (position == 0 && !categories.empty())
            return std::make_unique<PositionListOf<GroupedPlanList>>(container(), router(), database());
        const std::optional<Uuid> category =
            position == 0 ? std::nullopt : std::optional<Uuid>(categories[position - 1].uuid);
        return std::make_unique<PositionListOf<CategoryPlanList>>(container(), router(), database(), category, false);
    }

    // This can run at any time and as often as needed: it sets texts, visibility and the shown
    // child afresh and makes only the list it lacks. Both ways out end in renderShell(), so the
    // shell is brought up to date in the loading and error states too.
    void render() {
        const std::string newPlanText = tr("New Plan", "新建计划", "新しいプラン", "Nuevo plan");
        setAccessibleName(newPlan_, newPlanText);
        newPlan_.set_tooltip_text(newPlanText);
        const std::string more = tr("More", "更多", "その他", "Más");
        setAccessibleName(menuButton_, more);
        menuButton_.set_tooltip_text(more);
        // This comes before the return for missing categories, so the current plans start loading
        // without waiting for the category list.
        followCurrentPlans();

        const AsyncValue<std::vector<PlanCatg>> value = container().read(planCatgProvider);
        const auto* categories = value.valueOrNull();
        // Without the categories the bar keeps only its drawer button.
        actions_.set_visible(categories != nullptr);
        newPlan_.set_visible(categories != nullptr);
        // The error counts only when there is no value; a value that is there is shown. No value
        // and no error means that the categories are still loading.
        if (!categories) {
            if (value.error()) {
                Logger::instance().error("The plan categories could not be read", value.error());
                spinner_.stop();
                error_.set_text(planListErrorText(value.error()));
                body_.set_visible_child("error");
            } else {
                spinner_.start();
                body_.set_visible_child("loading");
            }
            renderShell();
            return;
        }
        spinner_.stop();
        // Lists of categories that are gone go with them.
        std::map<std::string, bool> wanted{{positionKey(0, *categories), true}};
        for (std::size_t i = 1; i <= categories->size(); ++i) wanted[positionKey(i, *categories)] = true;
        for (auto it = lists_.begin(); it != lists_.end();) {
            if (wanted.count(it->first)) {
                ++it;
                continue;
            }
            // The widget leaves the stack before the list that owns it is destroyed. erase returns
            // the next entry, which is why the loop header does not advance the iterator.
            listsStack_.remove(it->second->widget());
            it = lists_.erase(it);
        }
        // The position is worked out after the clean-up and from the same category vector as the
        // keys, so the index that positionKey and makeList use fits that vector.
        const std::size_t position = plansPagePosition(state_.current(), *categories);
        const std::string key = positionKey(position, *categories);
        auto found = lists_.find(key);
        if (found == lists_.end()) {
            found = lists_.emplace(key, makeList(position, *categories)).first;
            // The last plan of a list that goes leaves the focus on "New Plan".
            found->second->setFocusFallback(&newPlan_);
            listsStack_.add(found->second->widget(), key);
            // The new child must be visible before set_visible_child below, or the stack would not
            // switch to it.
            found->second->widget().show();
        }
        listsStack_.set_visible_child(key);
        body_.set_visible_child("lists");
        renderShell();
    }

    // The has-plans test reads the current category's plans without the filter; the page keeps
    // that list loaded, so the menu does not miss entries while it would load.
    void followCurrentPlans() {
        const PlansOfCategory arg{state_.currentUuid(), true};
        // render() runs for many reasons that leave the category as it was; without this test each
        // run would replace the subscription.
        if (followed_ && *followed_ == arg) return;
        followed_ = arg;
        currentPlansSub_ = container().listen(plansOfCatgProvider(arg), [](const auto&, const auto&) {});
    }

    void openMenu() {
        // The items are rebuilt on each opening because the entries depend on the state at that
        // moment. get_children returns a vector of its own, so deleting the items, which takes
        // them out of the menu, does not disturb the loop.
        for (Gtk::Widget* item : menu_.get_children()) delete item;
        for (const std::string& value : state_.menuValues()) {
            auto* item = Gtk::manage(new Gtk::MenuItem(plansPageMenuLabel(value)));
            setAccessibleName(*item, plansPageMenuLabel(value));
            item->signal_activate().connect([this, value] {
                // After the menu has closed, so a dialog it opens takes the focus.
                Glib::signal_idle().connect_once([this, value, alive = alive_] {
                    // The page may be gone by the time the idle turn comes. The lambda holds its
                    // own share of the flag, so the flag can still be read then, and this is
                    // touched only if it is true.
                    if (*alive) menuChosen(value);
                });
            });
            menu_.append(*item);
        }
        menu_.show_all();
        // Not attached to the button: an attached menu is left out of the accessibility tree's
        // top-level windows, where screen readers (and the end-to-end tests) find it.
        popupMenu(menu_, menuButton_, nullptr, MenuAlign::end);
    }

    // Adding a category, importing and "New Plan" share dialog_, so a second one is ignored while
    // one of them is open. The export opens no dialog and therefore does not wait for them. A
    // value that matches no entry does nothing.
    void menuChosen(const std::string& value) {
        if (value == kPlansMenuAddCategory) {
            if (!dialog_.active()) dialog_ = start(addCategory());
        } else if (value == kPlansMenuEditCategory) {
            openCategoryEditor();
        } else if (value == kPlansMenuSelectMultiple) {
            router().pushNamed("planMultiSelect");
        } else if (value == kPlansMenuImport) {
            if (!dialog_.active()) dialog_ = start(importPlans());
        } else if (value == kPlansMenuExport) {
            runReported(exportPlans(), "Export of the plans failed");
        }
    }

    Task<void> addCategory() {
        AppDatabase& db = database();
        // The package list as it is now; the sheet does not follow later changes.
        const AsyncValue<std::vector<PlanPack>> packs = container().read(planPacksProvider);
        // Packs that are still loading or failed to load give an empty list, so the sheet opens in
        // those cases too.
        std::vector<PlanPack> known = packs.valueOrNull() ? *packs.valueOrNull() : std::vector<PlanPack>{};
        Task<void> sheet = showAddCategorySheet(&ShellPage::widget(), std::move(known),
                                                [&db](std::string name, std::optional<PlanPack> pack, bool sync) {
                                                    return storeNewPlanCategory(db, std::move(name), std::move(pack), sync);
                                                });
        co_await std::move(sheet);
    }

    Task<void> importPlans() {
        // The category is read once, when the dialog opens, unlike "New Plan", which asks for it
        // when the plan is added.
        Task<std::optional<std::string>> dialog =
            showTextImportDialog(&ShellPage::widget(), planImportDialogOptions(database(), state_.currentUuid()));
        const std::optional<std::string> result = co_await std::move(dialog);
        (void)result;
    }

    Task<void> exportPlans() {
        const std::string message =
            co_await exportCategoryPlansToClipboard(database(), state_.currentUuid(), plansPageClipboard());
        if (*alive_) appMessengerKey.showMessage(message);
    }

    void openNewPlan() {
        if (dialog_.active()) return;
        auto* window = dynamic_cast<Gtk::Window*>(ShellPage::widget().get_toplevel());
        // get_toplevel returns the topmost widget even when that is no window, so the cast fails
        // for a page outside a window and nothing opens.
        if (!window) return;
        AppDatabase& db = database();
        AddTaskSheetOptions options;
        options.kind = AddSheetKind::plan;
        options.router = &router();
        options.title = tr("New Plan", "新建计划", "新しいプラン", "Nuevo plan");
        // The category is the page's as it is when the plan is added.
        options.addEntry = [&db, &state = state_](TempItemState draft) {
            return storePlanDraft(db, newPlanDraftInCategory(std::move(draft), state.current()));
        };
        // The coroutine lambda captures nothing and gets all it needs as parameters. Parameters
        // live in the coroutine's frame, while captures would live in the lambda object, which is
        // gone once openNewPlan() returns and the sheet is still open.
        auto shown = [](ProviderContainer& c, AppDatabase& d, Gtk::Window& w, AddTaskSheetOptions o) -> Task<void> {
            const bool added = co_await showAddTaskSheet(c, d, w, std::move(o));
            (void)added;
        };
        dialog_ = start(shown(container(), db, *window, std::move(options)));
    }

    void openCategoryEditor() {
        if (editor_) return;
        const std::optional<Uuid> category = state_.currentUuid();
        editor_ = std::make_unique<PlanCategoryDialog>(container(), database(), category,
                                                       [this](FrameOutcome) { closeEditor(); });
        // The order matters: the editor's widget has to be in the stack and visible before it can
        // become the visible child.
        root_.add(editor_->widget(), "editor");
        editor_->widget().show();
        root_.set_visible_child("editor");
    }

    // The editor's callback runs inside it: it is dropped on a later turn.
    void closeEditor() {
        // The page is back at once, but editor_ remains until the idle turn, so
        // openCategoryEditor() does nothing in between.
        root_.set_visible_child("page");
        Glib::signal_idle().connect_once([this, alive = alive_] {
            // A second close may have been queued before the first one ran; it finds editor_ empty
            // and stops here.
            if (!*alive || !editor_) return;
            root_.remove(editor_->widget());
            editor_.reset();
            // Only now does title() give the page's own title again, so the shell is rendered
            // after the editor has gone.
            render();
        });
    }

    // The callback runs later, so it keeps its own copy of the label. A failure is logged whether
    // or not the page still exists, but the message is shown only while it does.
    void runReported(Task<void> action, const char* what) {
        std::string label = what;
        start(std::move(action), [label, alive = alive_](Result<void> r) {
            if (!r.error()) return;
            Logger::instance().error(label, r.error());
            if (*alive) appMessengerKey.showMessage(describeError(r.error()));
        }).detach();
    }

    PlansPageState state_;
    FilterButton filter_;
    Gtk::Stack root_;
    Gtk::Box actions_{Gtk::ORIENTATION_HORIZONTAL, 2};
    Gtk::Button menuButton_;
    Gtk::Menu menu_;
    Gtk::Overlay overlay_;
    Gtk::Stack body_;
    Gtk::Spinner spinner_;
    Gtk::Label error_;
    Gtk::Stack listsStack_;
    Gtk::Button newPlan_;
    // Members are destroyed from the last to the first. The lists go while listsStack_, which
    // holds their widgets, still exists, and the subscriptions below go before the lists and
    // widgets that their callbacks use.
    std::map<std::string, std::unique_ptr<PositionList>> lists_;
    std::unique_ptr<PlanCategoryDialog> editor_;
    std::optional<PlansOfCategory> followed_;
    ProviderSubscription categoriesSub_, currentSub_, currentPlansSub_;
    Job dialog_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

// Both routes build the same class. The category on show comes from state_, which is built on the
// container and not on the route.
KSV_ROUTE_PAGE(plans, [](const RoutePageContext& c) { return std::make_unique<PlansPage>(c); })
KSV_ROUTE_PAGE(category, [](const RoutePageContext& c) { return std::make_unique<PlansPage>(c); })

}  // namespace ksv
