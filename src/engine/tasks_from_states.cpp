/*
 * Turns the plan states of a date into an ordered list of tasks without touching the database.
 * taskForState works out content and start time for one plan, and buildTasksFromStates pairs
 * states with plans, runs the ordering stages and hands out the keys. Descriptions that cannot be
 * read and clippings that are missing become visible text in the task, so the rest of the day is
 * still built.
 */
#include "engine/tasks_from_states.hpp"

#include "database/order_keys.hpp"
#include "engine/task_ordering.hpp"
#include "model/json_read.hpp"
#include "model/task_date_time.hpp"
#include "model/time_expression.hpp"
#include "packs/template_rendering.hpp"
#include "platform/errors.hpp"
#include "platform/logger.hpp"

namespace ksv {

namespace {

using Json = nlohmann::ordered_json;

// A description list whose picked entry is no text is a damaged stored definition: the task
// says so instead of failing the whole day.
std::string tasksFromStatesDisplayedDesc(const Plan& plan) {
    // Only FormatError is caught; any other exception reaches the caller.
    try {
        return plan.model.resolvedDesc();
    } catch (const FormatError& e) {
        Logger::instance().warning("plan " + plan.uuid.toString() + " has a description that does not read", e.what());
        return "error behavior";
    }
}

TaskModel tasksFromStatesTask(const Plan& plan, const CivilDate& date, TaskCreation values) {
    // Fields that come from the plan are set here for both kinds of task, on top of the content,
    // start, style and assignment the caller gave.
    values.planPk = plan.uuid;
    values.parentId = plan.link.parentId;
    values.progressId = plan.link.progressId;
    values.pgReason = plan.link.pgReason;
    // Provisional: buildTasksFromStates replaces it with a spread key once the order is known.
    values.seq = plan.seq;
    values.tag = plan.model.tag;
    if (plan.timezone && !plan.timezone->empty()) values.timezone = plan.timezone;
    return TaskModel::create(wallDate(date), std::move(values));
}

}  // namespace

std::string clippingDescContent(const Plan& plan, const DescSource& source, const ClippingTexts& clippings) {
    std::string text;
    // A categoryExists function that is not set counts as a missing category.
    if (!clippings.categoryExists || !clippings.categoryExists(source.id)) {
        text = "Clipping category not found: " + source.name;
    } else {
        std::optional<std::string> content;
        if (clippings.nthContent) content = clippings.nthContent(source.id, plan.model.index);
        // An empty clipping is treated like an empty category, so the task does not end up blank.
        text = content && !content->empty() ? *content : "Clipping category is empty: " + source.name;
    }
    // The format also wraps the messages above: "Read: {{content}}" gives "Read: Clipping category
    // is empty: " and the name.
    if (auto format = plan.model.descFormat()) {
        Json values = Json::object();
        values["content"] = text;
        return substituteVariablesOrKeep(*format, values);
    }
    return text;
}

std::optional<TaskModel> taskForState(const Plan& plan, const CivilDate& date, const PlanState& state,
                                      const Json* tables, std::string_view zone, const ClippingTexts& clippings) {
    // Tested before outputs(), so a caught failure makes a task whatever outputs() says. It
    // carries the state's content and no start, style or assignment.
    if (state.status == PlanStatus::catchException) return tasksFromStatesTask(plan, date, {.content = state.content});
    if (!state.outputs()) return std::nullopt;

    std::string content;
    if (auto source = plan.model.descSource()) {
        content = clippingDescContent(plan, *source, clippings);
    } else {
        // Without usable tables the substitution still runs, with no values.
        const Json values = tables && tables->is_object() ? *tables : Json::object();
        content = substituteVariablesOrKeep(tasksFromStatesDisplayedDesc(plan), values);
    }
    // An empty zone text on the plan resolves like no zone at all: on the machine's clock.
    const std::string_view timeZone = plan.timezone ? std::string_view(*plan.timezone) : zone;
    std::optional<DateTime> start;
    // Resolving and reading use the same zone, so the start shows that zone's clock. An `at` that
    // resolves to nothing leaves the task untimed, to be placed by the ordering stages.
    if (auto resolved = resolveTimeExpr(date, plan.model.at, tables, timeZone))
        start = wallReadingIn(*resolved, timeZone);
    return tasksFromStatesTask(plan, date,
                               {.startTime = start,
                                .assign = plan.model.assign,
                                .content = std::move(content),
                                .style = plan.model.style});
}

BuiltDay buildTasksFromStates(const std::vector<Plan>& plans, const NewState& newState, const CivilDate& date,
                              std::string_view zone, const ClippingTexts& clippings) {
    // States and plans are paired by position, so a surplus state would index past the plans. With
    // fewer states, the remaining plans simply make no task.
    if (newState.planStates.size() > plans.size())
        throw ArgumentError("the day has " + std::to_string(newState.planStates.size()) + " plan states for " +
                            std::to_string(plans.size()) + " plans");
    const Json* tables = newState.tables && newState.tables->is_object() ? &*newState.tables : nullptr;
    std::vector<TaskModel> tasks;
    for (std::size_t j = 0; j < newState.planStates.size(); ++j) {
        auto task = taskForState(plans[j], date, newState.planStates[j], tables, zone, clippings);
        if (!task) continue;
        if (task->style && task->style->showInBanner.value_or(false)) task->done = true;
        tasks.push_back(std::move(*task));
    }
    tasks = orderTasksByStartTime(std::move(tasks));
    tasks = orderTasksByTags(std::move(tasks), plans);
    tasks = placeAboutTimeTasks(date, std::move(tasks), plans, tables, zone);
    tasks = bannerTasksFirst(std::move(tasks));
    // Dropped only after ordering, so these tasks can still serve the others as parent, tagged
    // neighbour or time reference.
    std::erase_if(tasks, [](const TaskModel& t) { return t.assign.to == AssignTarget::nobody; });
    std::size_t k = 0;
    // Keys are given last, one for each remaining task, so they follow the final order and have no
    // gap for a dropped one.
    for (std::int64_t key : spreadSeqs(static_cast<std::int64_t>(tasks.size()), kRenumberJitter)) tasks[k++].seq = key;
    return {std::move(tasks), newState.planStates};
}

}  // namespace ksv
