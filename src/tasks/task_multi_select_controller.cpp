/*
 * Carries out the multi-select actions on the ticked tasks, asking the user first and writing to
 * the database afterwards. The ticks themselves live in selectedTasksProvider, not in the
 * controller, so the bar's inputs and the actions work from one set. An action freezes that set
 * into an ordered list, asks its question through the prompts, awaits the write, and then either
 * clears the ticks or reports the error text. A cancelled or failed action returns before the
 * ticks are cleared, so it can be tried again.
 */
#include "tasks/task_multi_select_controller.hpp"

#include <exception>

#include "app/app_providers.hpp"
#include "app/logical_day.hpp"
#include "platform/errors.hpp"
#include "platform/logger.hpp"
#include "platform/provider.hpp"
#include "platform/texts.hpp"
#include "tasks/selection_actions.hpp"
#include "tasks/task_actions.hpp"
#include "tasks/task_providers.hpp"

namespace ksv {

TaskMultiSelectController::TaskMultiSelectController(ProviderContainer& container, AppDatabase& db)
    : container_(container), db_(db) {}

SelectionBarInputs TaskMultiSelectController::barInputs() const {
    SelectionBarInputs in;
    in.selectedCount = container_.read(selectedTasksProvider).size();
    in.allSelected = container_.read(isAllSelectedProvider);
    in.listShowsUndated = container_.read(dateIsUnspecifiedProvider);
    return in;
}

std::optional<CivilDate> TaskMultiSelectController::shownDate() const {
    // The flag is checked first because selectedDateProvider still holds a day while the undated
    // tasks are listed.
    if (container_.read(dateIsUnspecifiedProvider)) return std::nullopt;
    return container_.read(selectedDateProvider);
}

void TaskMultiSelectController::selectAll() {
    // A list still loading (or failed) counts as empty.
    const AsyncValue<std::vector<TaskWrapper>> list = container_.read(tasksProvider(true));
    const std::vector<TaskWrapper>* entries = list.valueOrNull();
    // With an empty list nothing stays ticked: toggleAll either finds an equal empty set or
    // replaces the ticks with the empty list.
    container_.notifier(selectedTasksProvider).toggleAll(entries ? *entries : std::vector<TaskWrapper>{});
}

void TaskMultiSelectController::clearSelection() { container_.notifier(selectedTasksProvider).clear(); }

std::vector<Uuid> TaskMultiSelectController::tickedInListOrder() const {
    // A copy to cross off: each listed entry found is erased from it, so what remains is what the
    // list lacks. With A, B, C listed and C, A, X ticked the result is A, C, X.
    UuidSet ticked = container_.read(selectedTasksProvider);
    std::vector<Uuid> ordered;
    ordered.reserve(ticked.size());
    const AsyncValue<std::vector<TaskWrapper>> list = container_.read(tasksProvider(true));
    if (const auto* entries = list.valueOrNull())
        for (const TaskWrapper& e : *entries)
            if (ticked.erase(e.uuid())) ordered.push_back(e.uuid());
    // Ticked entries the list no longer shows (moved by another device meanwhile) were still
    // chosen by the user.
    ordered.insert(ordered.end(), ticked.begin(), ticked.end());
    return ordered;
}

Task<TaskSelectionResult> TaskMultiSelectController::run(std::string key, TaskSelectionPrompts& prompts) {
    // Read once, when the action starts: what the user ticked is what the question counts.
    const std::vector<Uuid> ticked = tickedInListOrder();
    if (ticked.empty()) co_return TaskSelectionResult{};
    const auto count = static_cast<std::int64_t>(ticked.size());
    const std::optional<std::string> zone = container_.read(settingsProvider).timezone;
    const std::optional<CivilDate> shown = shownDate();

    TaskSelectionOutcome done = TaskSelectionOutcome::stay;
    // The catch blocks only keep the exception, so all three writes share the one failure path
    // below.
    std::exception_ptr failure;
    if (key == kSpecifyDateSelectionAction) {
        const CivilDate initial = shown ? *shown : container_.read(dayClockProvider).calendarToday;
        const DatePickRequest request{nearestPickableDate(initial, earliestPickableDate(), latestPickableDate()),
                                      earliestPickableDate(), latestPickableDate()};
        // The ticks may change while the picker is open; the write still uses the list taken at
        // the start.
        const std::optional<CivilDate> picked = co_await prompts.pickDate(request);
        if (!picked) co_return TaskSelectionResult{};
        try {
            co_await setTasksDate(db_, ticked, *picked, zone);
        } catch (...) {
            failure = std::current_exception();
        }
    } else if (key == kNoDateSelectionAction) {
        // Not offered while the list shows the tasks without date.
        if (!shown) co_return TaskSelectionResult{};
        const bool yes = co_await prompts.confirm(tr("No Date", "无日期", "日付なし", "Sin fecha"), noDateTasksQuestion(count),
                                                  tr("Confirm", "确认", "確認", "Confirmar"));
        if (!yes) co_return TaskSelectionResult{};
        try {
            co_await setTasksDate(db_, ticked, std::nullopt, zone);
        } catch (...) {
            failure = std::current_exception();
        }
    } else if (key == kDeleteSelectionAction) {
        const bool yes =
            co_await prompts.confirm(tr("Delete Task", "删除任务", "タスクを削除", "Eliminar tarea"), deleteTasksQuestion(count),
                                     tr("Delete", "删除", "削除", "Eliminar"));
        if (!yes) co_return TaskSelectionResult{};
        // Takes effect only if the write succeeds, since a failure returns its own outcome.
        done = TaskSelectionOutcome::close;
        try {
            co_await deleteSelectedTasks(db_, ticked);
        } catch (...) {
            failure = std::current_exception();
        }
    } else {
        // Thrown out of the task instead of returned as failed, so the caller must check the
        // task's error as well as the outcome.
        throw ArgumentError("no selection action " + key);
    }
    if (failure) {
        const std::string text = describeError(failure);
        Logger::instance().warning("The action on the ticked tasks failed", text);
        co_return TaskSelectionResult{TaskSelectionOutcome::failed, text};
    }
    clearSelection();
    co_return TaskSelectionResult{done, {}};
}

}  // namespace ksv
