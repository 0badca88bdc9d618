// The task multi-select page without its widgets: what its bar offers for the ticked entries of
// the shown day, select-all, leaving, and the three actions on the ticked set ("Specify Date",
// "No Date", delete) with their questions, their writes and what the page does afterwards.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/widgets/date_picker.hpp"
#include "app/widgets/selection_action_bar_state.hpp"
#include "model/civil_date.hpp"
#include "model/uuid.hpp"
#include "platform/task.hpp"

namespace ksv {

class AppDatabase;
class ProviderContainer;

// What an action asks its user. The page opens the real dialogs; tests answer with a fake.
class TaskSelectionPrompts {
public:
    virtual ~TaskSelectionPrompts() = default;
    // True only when the user pressed the confirm button.
    virtual Task<bool> confirm(std::string title, std::string message, std::string confirmLabel) = 0;
    // None when the picker was cancelled.
    virtual Task<std::optional<CivilDate>> pickDate(DatePickRequest request) = 0;
};

enum class TaskSelectionOutcome {
    nothing,  // not confirmed, or nothing to act on: no write
    stay,     // done; the page stays with nothing ticked
    close,    // done; the page closes while it is still shown
    failed,   // the write failed and was undone; the selection is left as it was
};

struct TaskSelectionResult {
    TaskSelectionOutcome outcome = TaskSelectionOutcome::nothing;
    std::string error;  // the message for the bar when failed
};

class TaskMultiSelectController {
public:
    TaskMultiSelectController(ProviderContainer& container, AppDatabase& db);

    // The bar's inputs from the selection, isAllSelectedProvider and the kind of list shown.
    SelectionBarInputs barInputs() const;
    // The shown day, none while the list shows the tasks without date.
    std::optional<CivilDate> shownDate() const;
    // Ticks every entry of the shown day (without the list filter), or none when exactly those
    // are ticked.
    void selectAll();
    void clearSelection();

    // Runs the bar's action `key` (taskSelectionActions) on the ticked entries.
    // `prompts` must live until the task ends.
    Task<TaskSelectionResult> run(std::string key, TaskSelectionPrompts& prompts);

private:
    std::vector<Uuid> tickedInListOrder() const;

    ProviderContainer& container_;
    AppDatabase& db_;
};

}  // namespace ksv
