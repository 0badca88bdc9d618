// The plans' multi-select page without its widgets: the bar's inputs, select-all over the
// current category's plans (without the filter), and the delete of the ticked plans with their
// sub-plans at every depth, asked first with the counted text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/widgets/selection_action_bar_state.hpp"
#include "model/uuid.hpp"
#include "platform/task.hpp"

namespace ksv {

class AppDatabase;
class ProviderContainer;

// "1 plan", "3 plans" (the language's plural rule), in the current language.
std::string countedPlansText(std::int64_t count);
// "Are you sure you want to delete 2 plans?"
std::string deletePlansQuestion(std::int64_t count);

// Asks the user; the page opens the real dialog, tests answer with a fake.
class PlanSelectionPrompts {
public:
    virtual ~PlanSelectionPrompts() = default;
    // True only when the user pressed the confirm button.
    virtual Task<bool> confirm(std::string title, std::string message, std::string confirmLabel) = 0;
};

enum class PlanSelectionOutcome {
    nothing,  // not confirmed, or nothing ticked: no write
    close,    // deleted; the selection is cleared and the page closes while it is shown
    failed,   // the write failed and was undone; the selection is left as it was
};

struct PlanSelectionResult {
    PlanSelectionOutcome outcome = PlanSelectionOutcome::nothing;
    std::string error;
};

class PlanMultiSelectController {
public:
    PlanMultiSelectController(ProviderContainer& container, AppDatabase& db);

    SelectionBarInputs barInputs() const;
    // Ticks every plan of the current category, or none when exactly those are ticked.
    void selectAll();
    void clearSelection();
    // The delete action of the bar. `prompts` must live until the task ends.
    Task<PlanSelectionResult> deleteSelected(PlanSelectionPrompts& prompts);

private:
    std::vector<Uuid> categoryPlanUuids() const;

    ProviderContainer& container_;
    AppDatabase& db_;
};

}  // namespace ksv
