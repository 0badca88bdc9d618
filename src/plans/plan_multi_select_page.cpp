// The page the plans page's "Multi-Select" pushes ("planMultiSelect"): the current category's
// plans (without the filter) in selection mode inside the SelectionActionBar of the plan kind,
// select-all in the app bar, back clearing the ticks. The rules are PlanMultiSelectController's.
#include <glibmm/main.h>
#include <gtkmm/widget.h>

#include <memory>
#include <string>

#include "app/app_messenger.hpp"
#include "app/route_page.hpp"
#include "app/route_table.hpp"
#include "app/widgets/confirm_dialog.hpp"
#include "app/widgets/selection_action_bar.hpp"
#include "plans/plan_list.hpp"
#include "plans/plan_multi_select_controller.hpp"
#include "plans/plan_providers.hpp"
#include "platform/logger.hpp"
#include "platform/provider.hpp"

namespace ksv {

namespace {

// The dialog opens over the page while it lives; a page gone meanwhile leaves it over nothing.
class PlanSelectionPagePrompts final : public PlanSelectionPrompts {
public:
    // `over` must be the page's own widget, since pageAlive is the only guard on the reference
    // kept to it.
    PlanSelectionPagePrompts(Gtk::Widget& over, std::shared_ptr<bool> pageAlive)
        : over_(over), pageAlive_(std::move(pageAlive)) {}

    Task<bool> confirm(std::string title, std::string message, std::string confirmLabel) override {
        // The flag is read when the dialog opens, not when this object is made: over_ dangles once
        // the page is destroyed, so null is passed then.
        const std::optional<bool> answer = co_await showConfirmDialog(*pageAlive_ ? &over_ : nullptr, std::move(title),
                                                                      std::move(message), std::move(confirmLabel));
        // A dialog that ends without an answer counts as a no, so nothing is deleted.
        co_return answer.value_or(false);
    }

private:
    Gtk::Widget& over_;
    std::shared_ptr<bool> pageAlive_;
};

// Reads the category once instead of watching it; the page hands the result to its list at
// construction.
std::optional<Uuid> selectedCategoryUuid(ProviderContainer& container) {
    const std::optional<PlanCatg> category = container.read(selectedCatgProvider);
    return category ? std::optional<Uuid>(category->uuid) : std::nullopt;
}

// Member order matters: list_ is built before bar_, which takes its widget, and the subscriptions
// come last, so they are destroyed first and cannot call renderBar on a bar already gone.
class PlanMultiSelectPage final : public RoutePage {
public:
    explicit PlanMultiSelectPage(const RoutePageContext& context)
        : router_(context.router),
          serial_(context.location.serial),
          controller_(std::make_shared<PlanMultiSelectController>(context.container, context.database)),
          list_(context.container, context.router, context.database, selectedCategoryUuid(context.container), true),
          bar_(list_.widget(), planSelectionActions(),
               {.selectAll = [this] { controller_->selectAll(); },
                .act = [this](std::string_view) { runDelete(); }}) {
        auto again = [this](const auto&, const auto&) { renderBar(); };
        selectionSub_ = context.container.listen(selectedPlansProvider, again);
        allSub_ = context.container.listen(isAllPlansSelectedProvider, again);
        renderBar();
    }

    // The delete's callback and prompts share this flag, so they can still read it after the page
    // is gone.
    ~PlanMultiSelectPage() override { *alive_ = false; }

    Gtk::Widget& widget() override { return bar_.widget(); }
    std::string title() const override { return routeTitle("planMultiSelect"); }
    Gtk::Widget* appBarActions() override { return &bar_.selectAllToggle(); }

    void languageChanged() override {
        list_.languageChanged();
        bar_.languageChanged();
    }

    // Back leaves the mode: nothing stays ticked for the next visit.
    bool handleBack() override {
        controller_->clearSelection();
        if (router_.canPop()) return false;
        // With no page below, back goes to the plans page, but only from the idle loop, after this
        // handler has returned. The page may be gone by then, so the lambda holds the router and
        // the serial, not `this`, and does nothing if another page is on top.
        Glib::signal_idle().connect_once([&router = router_, serial = serial_] {
            if (router.depth() > 0 && router.current().serial == serial) router.go("/plans");
        });
        return true;
    }

private:
    void renderBar() { bar_.render(controller_->barInputs()); }

    void close() {
        if (router_.canPop())
            router_.pop();
        else
            router_.go("/plans");
    }

    // The callback holds the controller and the prompts, because the running delete needs both and
    // may outlast the page.
    void runDelete() {
        bar_.setBusy(true);
        auto prompts = std::make_shared<PlanSelectionPagePrompts>(bar_.widget(), alive_);
        // Without an owner: a delete the user confirmed finishes even when the page goes.
        start(controller_->deleteSelected(*prompts),
              [controller = controller_, prompts, alive = alive_, this](Result<PlanSelectionResult> r) {
                  // An exception from the task and a write that was undone both end up as one
                  // message, shown before the alive test so that it appears even after the page
                  // has gone.
                  std::string failure;
                  if (r.error()) failure = describeError(r.error());
                  else if (r.value().outcome == PlanSelectionOutcome::failed) failure = r.value().error;
                  if (!failure.empty()) appMessengerKey.showMessage(failure);
                  if (!*alive) return;
                  bar_.setBusy(false);
                  // If another page was pushed on top meanwhile, its serial differs, and close()
                  // would pop that page instead of this one.
                  const bool shown = router_.depth() > 0 && router_.current().serial == serial_;
                  if (!r.error() && r.value().outcome == PlanSelectionOutcome::close && shown) close();
              })
            .detach();
    }

    Router& router_;
    std::size_t serial_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::shared_ptr<PlanMultiSelectController> controller_;
    CategoryPlanList list_;
    SelectionActionBar bar_;
    ProviderSubscription selectionSub_, allSub_;
};

}  // namespace

KSV_ROUTE_PAGE(planMultiSelect, [](const RoutePageContext& c) { return std::make_unique<PlanMultiSelectPage>(c); });

}  // namespace ksv
