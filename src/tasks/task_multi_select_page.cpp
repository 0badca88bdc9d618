// The page My Day's menu pushes to act on many entries at once ("taskMultiSelect"): the day's
// list in selection mode inside the SelectionActionBar of the task kind, select-all in the app
// bar, back clearing the ticks. The rules are TaskMultiSelectController's; this file opens its
// dialogs and follows what it answers.
#include <glibmm/main.h>
#include <gtkmm/widget.h>

#include <memory>
#include <string>
#include <string_view>

#include "app/app_messenger.hpp"
#include "app/route_page.hpp"
#include "app/route_table.hpp"
#include "app/widgets/confirm_dialog.hpp"
#include "app/widgets/date_picker.hpp"
#include "app/widgets/selection_action_bar.hpp"
#include "platform/logger.hpp"
#include "platform/provider.hpp"
#include "tasks/day_task_list.hpp"
#include "tasks/task_multi_select_controller.hpp"
#include "tasks/task_providers.hpp"

namespace ksv {

namespace {

// The dialogs open over the page while it lives; a page gone meanwhile leaves them over nothing.
class MultiSelectPagePrompts final : public TaskSelectionPrompts {
public:
    MultiSelectPagePrompts(Gtk::Widget& over, std::shared_ptr<bool> pageAlive)
        : over_(over), pageAlive_(std::move(pageAlive)) {}

    Task<bool> confirm(std::string title, std::string message, std::string confirmLabel) override {
        const std::optional<bool> answer =
            co_await showConfirmDialog(over(), std::move(title), std::move(message), std::move(confirmLabel));
        co_return answer.value_or(false);
    }

    Task<std::optional<CivilDate>> pickDate(DatePickRequest request) override {
        co_return co_await showDatePicker(over(), request);
    }

private:
    Gtk::Widget* over() const { return *pageAlive_ ? &over_ : nullptr; }

    Gtk::Widget& over_;
    std::shared_ptr<bool> pageAlive_;
};

class TaskMultiSelectPage final : public RoutePage {
public:
    explicit TaskMultiSelectPage(const RoutePageContext& context)
        : router_(context.router),
          serial_(context.location.serial),
          controller_(std::make_shared<TaskMultiSelectController>(context.container, context.database)),
          list_(context.container, context.router, context.database, DayTaskListOptions{.selectionMode = true}),
          bar_(list_.widget(), taskSelectionActions(),
               {.selectAll = [this] { controller_->selectAll(); },
                .act = [this](std::string_view key) { runAction(std::string(key)); }}) {
        auto again = [this](const auto&, const auto&) { renderBar(); };
        selectionSub_ = context.container.listen(selectedTasksProvider, again);
        allSub_ = context.container.listen(isAllSelectedProvider, again);
        undatedSub_ = context.container.listen(dateIsUnspecifiedProvider, again);
        renderBar();
    }

    ~TaskMultiSelectPage() override { *alive_ = false; }

    Gtk::Widget& widget() override { return bar_.widget(); }
    std::string title() const override { return routeTitle("taskMultiSelect"); }
    Gtk::Widget* appBarActions() override { return &bar_.selectAllToggle(); }

    void languageChanged() override {
        list_.languageChanged();
        bar_.languageChanged();
    }

    // Back leaves the mode: nothing stays ticked for the next visit.
    bool handleBack() override {
        controller_->clearSelection();
        if (router_.canPop()) return false;
        // Not while the root is still asking this page: going elsewhere drops it.
        Glib::signal_idle().connect_once([&router = router_, serial = serial_] {
            if (router.depth() > 0 && router.current().serial == serial) router.go("/");
        });
        return true;
    }

private:
    void renderBar() { bar_.render(controller_->barInputs()); }

    // Opened directly (a launch route) the page has nothing below it: My Day takes its place.
    void close() {
        if (router_.canPop())
            router_.pop();
        else
            router_.go("/");
    }

    void runAction(std::string key) {
        bar_.setBusy(true);
        auto prompts = std::make_shared<MultiSelectPagePrompts>(bar_.widget(), alive_);
        // Without an owner: a write the user confirmed finishes even when the page goes
        // meanwhile; only what follows on the page looks whether it is still there.
        start(controller_->run(std::move(key), *prompts),
              [controller = controller_, prompts, alive = alive_, this](Result<TaskSelectionResult> r) {
                  std::string failure;
                  if (r.error()) failure = describeError(r.error());
                  else if (r.value().outcome == TaskSelectionOutcome::failed) failure = r.value().error;
                  if (!failure.empty()) {
                      Logger::instance().warning("A multi-select action failed", failure);
                      appMessengerKey.showMessage(failure);
                  }
                  if (!*alive) return;
                  bar_.setBusy(false);
                  const bool shown = router_.depth() > 0 && router_.current().serial == serial_;
                  if (!r.error() && r.value().outcome == TaskSelectionOutcome::close && shown) close();
              })
            .detach();
    }

    Router& router_;
    std::size_t serial_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::shared_ptr<TaskMultiSelectController> controller_;
    DayTaskList list_;
    SelectionActionBar bar_;
    ProviderSubscription selectionSub_, allSub_, undatedSub_;
};

}  // namespace

KSV_ROUTE_PAGE(taskMultiSelect, [](const RoutePageContext& c) { return std::make_unique<TaskMultiSelectPage>(c); });

}  // namespace ksv
