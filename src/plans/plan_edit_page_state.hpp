// The plan edit page's rules without its widgets: which rows the form shows for the plan as
// edited (a sub-plan has no start time and shows its parent's category; a copy page has no
// sub-plan list and no details), the options and the menu it hands the edit frame, the category
// the picker shows, and the frame's actions over the plan's writes. The frame runs them while
// the page is open, so a refused write (the plan limit, a refused restore) keeps the page with
// its message.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/widgets/entity_edit_frame.hpp"
#include "app/widgets/entity_edit_frame_state.hpp"
#include "model/uuid.hpp"
#include "platform/task.hpp"

namespace ksv {

class AppDatabase;
class PlanEditController;

struct PlanEditRows {
    bool startTime = false;
    bool categoryEditable = false;  // a sub-plan shows its parent's category, read-only
    bool clearDuration = false;
    bool subPlans = false;
    bool details = false;
    friend bool operator==(const PlanEditRows&, const PlanEditRows&) = default;
};
PlanEditRows planEditRows(const PlanEditController& form);

// "Copy Plan" or "Edit Plan"; "Delete Plan" asking about the plan's title; no delete on a copy
// page; the conflict route for a plan in conflict.
EntityEditFrameOptions planEditFrameOptions(const PlanEditController& form);

inline constexpr const char* kPlanMenuChangeDescSource = "changeDescSource";
inline constexpr const char* kPlanMenuExport = "export";
// "Change Description Source", then "Export plan" where there is a stored row to export.
std::vector<FrameMenuEntry> planEditMenu(const PlanEditController& form);

// What the category picker shows: the form's category, or for a sub-plan its parent's (none
// while that is not known).
std::optional<Uuid> planEditShownCategory(const PlanEditController& form, const std::optional<Uuid>& parentCategory);

// The category of the form's parent plan as stored (none without a parent, or when it is gone).
Task<std::optional<Uuid>> planParentCategory(AppDatabase& db, std::optional<Uuid> parent);

// Save (the edit, or the copy as a new plan), Delete, Restore and Del Forever over the form's
// plan; Copy is the page's (it opens the copy page).
EntityEditFrameActions planEditFrameActions(AppDatabase& db, const PlanEditController& form,
                                            std::function<Task<bool>()> copy);

}  // namespace ksv
