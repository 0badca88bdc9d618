/*
 * Gives one way of reading entries whichever of the two kinds the variant holds. Members with the
 * same name in both kinds are reached through std::visit, while content, uuid and parentId ask
 * asTask first and otherwise take the potential task.
 */
#include "model/task_wrapper.hpp"

namespace ksv {

std::int64_t TaskWrapper::seq() const {
    return std::visit([](const auto& e) { return e.seq; }, value_);
}

const std::string& TaskWrapper::content() const {
    if (const auto* t = asTask()) return t->task.content;
    return std::get<TaskWrapperPTask>(value_).pTask.content;
}

const Uuid& TaskWrapper::uuid() const {
    const std::optional<Uuid>& u =
        asTask() ? asTask()->task.uuid : std::get<TaskWrapperPTask>(value_).pTask.uuid;
    if (!u) throw StateError("The entry's record has no uuid");
    return *u;
}

std::optional<Uuid> TaskWrapper::parentId() const {
    if (const auto* t = asTask()) return t->task.parentId();
    return std::get<TaskWrapperPTask>(value_).pTask.parentId();
}

const std::optional<std::vector<TaskWrapper>>& TaskWrapper::subs() const {
    // The lambda's return type must be spelled out: a deduced one would return a copy, and the
    // reference handed to the caller would dangle.
    return std::visit([](const auto& e) -> const std::optional<std::vector<TaskWrapper>>& { return e.subs; }, value_);
}

const std::optional<DateTime>& TaskWrapper::inferTime() const {
    return std::visit([](const auto& e) -> const std::optional<DateTime>& { return e.inferTime; }, value_);
}

TaskWrapper TaskWrapper::withSubs(std::optional<std::vector<TaskWrapper>> subs) const {
    // The change is made on a copy, so this entry keeps its own nested list.
    TaskWrapper copy = *this;
    std::visit([&](auto& e) { e.subs = std::move(subs); }, copy.value_);
    return copy;
}

std::pair<PTask, Plan> pTaskAndPlanOf(const TaskWrapper& entry) {
    const TaskWrapperPTask* p = entry.asPTask();
    if (!p) throw StateError("Not a PTask");
    return {p->pTask, p->plan};
}

std::string TaskWrapper::toString() const { return valueText(value_); }

std::size_t TaskWrapper::hash() const { return valueHash(value_); }

}  // namespace ksv
