#include "tasks/day_list_steps.hpp"

#include "engine/task_reminders.hpp"

#include <cstdio>
#include <unordered_map>

#include "engine/time_placement.hpp"
#include "packs/template_rendering.hpp"
#include "platform/text_reading.hpp"

namespace ksv {

namespace {

const std::vector<std::string>& dayListTags(const TaskWrapper& w) {
    if (const auto* t = w.asTask()) return t->task.tag;
    return w.asPTask()->plan.model.tag;
}

std::optional<Uuid> dayListProgressId(const TaskWrapper& w) {
    if (const auto* t = w.asTask()) return t->task.link.progressId;
    const PTask& p = w.asPTask()->pTask;
    return p.link ? p.link->progressId : std::nullopt;
}

bool dayListPasses(const TaskWrapper& w, const SearchModel& filter, const std::string& keyword,
                   const std::vector<std::string>& tags) {
    if (w.parentId() && !filter.includeChildren) return false;
    if (filter.planPk && wrapperPlanKey(w) != filter.planPk) return false;
    if (filter.pgrId && dayListProgressId(w) != filter.pgrId) return false;
    const auto& style = wrapperStyle(w);
    if (!filter.showHidden && style && style->hide.value_or(false)) return false;
    if (!keyword.empty() && asciiLower(w.content()).find(keyword) == std::string::npos) return false;
    for (const std::string& wanted : tags) {
        bool found = false;
        for (const std::string& tag : dayListTags(w)) found = found || asciiLower(tag) == wanted;
        if (!found) return false;
    }
    return true;
}

TaskWrapper dayListWithContent(const TaskWrapper& w, std::string content) {
    TaskWrapper::Variant v = w.value();
    if (auto* t = std::get_if<TaskWrapperTask>(&v))
        t->task.content = std::move(content);
    else
        std::get<TaskWrapperPTask>(v).pTask.content = std::move(content);
    return std::visit([](auto& e) { return TaskWrapper(std::move(e)); }, v);
}

}  // namespace

std::vector<TaskWrapper> attachSubEntries(const std::vector<TaskWrapper>& entries) {
    std::unordered_map<Uuid, std::vector<TaskWrapper>> children;
    for (const TaskWrapper& w : entries)
        if (auto parent = w.parentId()) children[*parent].push_back(w);
    std::vector<TaskWrapper> out;
    out.reserve(entries.size());
    for (const TaskWrapper& w : entries) {
        const bool stored = w.asTask() ? w.asTask()->task.uuid.has_value() : w.asPTask()->pTask.uuid.has_value();
        if (w.parentId() || !stored) {
            out.push_back(w);
            continue;
        }
        auto it = children.find(w.uuid());
        out.push_back(w.withSubs(it == children.end() ? std::vector<TaskWrapper>{} : it->second));
    }
    return out;
}

std::vector<TaskWrapper> filterTaskWrappers(const std::vector<TaskWrapper>& entries, const SearchModel& filter) {
    const std::string keyword = filter.keyword ? asciiLower(trimmed(*filter.keyword)) : std::string();
    std::vector<std::string> tags;
    if (filter.tags)
        for (const std::string& t : *filter.tags) tags.push_back(asciiLower(t));
    std::vector<TaskWrapper> out;
    for (const TaskWrapper& w : entries)
        if (dayListPasses(w, filter, keyword, tags)) out.push_back(w);
    return out;
}

std::vector<TaskWrapper> renderWrapperContents(const std::vector<TaskWrapper>& entries) {
    std::vector<TaskWrapper> out;
    out.reserve(entries.size());
    for (const TaskWrapper& w : entries) {
        TaskWrapper entry = w;
        if (w.content().find("{{") != std::string::npos) {
            // The same rendering as the task's reminder text, so the list and the notification agree.
            if (auto time = wrapperTime(w)) entry = dayListWithContent(w, renderTaskContent(w.content(), time));
        }
        if (const auto& subs = entry.subs()) entry = entry.withSubs(renderWrapperContents(*subs));
        out.push_back(std::move(entry));
    }
    return out;
}

}  // namespace ksv
