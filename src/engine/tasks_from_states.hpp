// The second half of a generation pass: the tasks the plans' states of a date ask for. Each plan
// makes at most one task from its state (its description, its start time resolved from `at`,
// its style, tags and assignment); banner tasks are made done; the list is put in the day's
// order, tasks assigned to nobody are dropped and the rest get fresh spread order keys. Nothing
// is written: the tasks have no uuid yet and their parent link still names the parent plan.
//
// Descriptions drawn from a clipping category are read through ClippingTexts, so the building
// itself stays free of the database; the clipping read is not marked used here (storing the day
// advances the category).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/civil_date.hpp"
#include "model/new_state.hpp"
#include "model/plan.hpp"
#include "model/task_model.hpp"

namespace ksv {

// What description building reads of the clippings.
struct ClippingTexts {
    // Whether the category exists and is not deleted.
    std::function<bool(const Uuid& category)> categoryExists;
    // The content of the category's clipping at the 1-based index (counting round the live
    // clippings in order; the first for none or below 1); none for an empty category.
    std::function<std::optional<std::string>(const Uuid& category, std::optional<std::int64_t> index)> nthContent;
};

// The content of a plan's task whose description names a clipping category, with the
// description's "format" applied when it has one.
std::string clippingDescContent(const Plan& plan, const DescSource& source, const ClippingTexts& clippings);

// The task a plan's state asks for, or none (handled, delayed or unknown states).
std::optional<TaskModel> taskForState(const Plan& plan, const CivilDate& date, const PlanState& state,
                                      const nlohmann::ordered_json* tables, std::string_view zone,
                                      const ClippingTexts& clippings);

struct BuiltDay {
    std::vector<TaskModel> tasks;        // in the day's order, with their keys
    std::vector<PlanState> planStates;   // one per plan, in plan order
};

// One state per plan (ArgumentError when there are more states than plans). `zone` is the
// settings' zone, empty for the machine's.
BuiltDay buildTasksFromStates(const std::vector<Plan>& plans, const NewState& newState, const CivilDate& date,
                              std::string_view zone, const ClippingTexts& clippings);

}  // namespace ksv
