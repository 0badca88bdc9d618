#include "tasks/day_list_steps.hpp"

#include <unordered_map>

#include "engine/task_reminders.hpp"
#include "model/cjk_text.hpp"
#include "platform/text_reading.hpp"

namespace ksv {

namespace {

const std::vector<std::string>& dayListTags(const TaskWrapper& w) {
    if (const auto* t = w.asTask()) return t->task.tag;
    return w.asPTask()->plan.model.tag;
}

// A potential task's own link holds only its parent; the account is its plan's.
std::optional<Uuid> dayListProgressId(const TaskWrapper& w) {
    if (const auto* t = w.asTask()) return t->task.link.progressId;
    return w.asPTask()->plan.link.progressId;
}

bool dayListEntryDone(const TaskWrapper& w) {
    const auto* t = w.asTask();
    return t && t->task.done;
}

// Tags are compared exactly: the filter's tags are picked from the stored tags, and the plans
// list compares them exactly under the same filter, so both lists show the same set.
bool dayListHasAnyTag(const TaskWrapper& w, const OrderedSet<std::string>& wanted) {
    for (const std::string& tag : dayListTags(w))
        if (wanted.contains(tag)) return true;
    return false;
}

// Every test must pass, so the cheap ones go first and the display text is built last.
bool dayListPasses(const TaskWrapper& w, const SearchModel& filter) {
    if (!filter.includeChildren && w.parentId()) return false;
    if (filter.planPk && wrapperPlanKey(w) != filter.planPk) return false;
    if (filter.pgrId && dayListProgressId(w) != filter.pgrId) return false;
    if (filter.tags && !filter.tags->empty() && !dayListHasAnyTag(w, *filter.tags)) return false;
    return !filter.keyword || filter.keyword->empty() || matchesAllKeywords(displayText(w), *filter.keyword);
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
    if (children.empty()) return entries;
    std::vector<TaskWrapper> out;
    out.reserve(entries.size());
    for (const TaskWrapper& w : entries) {
        // An entry not stored yet has no uuid, so nothing can name it as its parent.
        const bool stored = w.asTask() ? w.asTask()->task.uuid.has_value() : w.asPTask()->pTask.uuid.has_value();
        const auto it = w.parentId() || !stored ? children.end() : children.find(w.uuid());
        out.push_back(it == children.end() ? w : w.withSubs(it->second));
    }
    return out;
}

std::vector<TaskWrapper> filterTaskWrappers(std::vector<TaskWrapper> entries, const SearchModel& filter) {
    std::erase_if(entries, [&](const TaskWrapper& w) { return !dayListPasses(w, filter); });
    return entries;
}

std::vector<TaskWrapper> renderWrapperContents(std::vector<TaskWrapper> entries) {
    for (TaskWrapper& entry : entries) {
        if (entry.content().find("{{") != std::string::npos) {
            // The same rendering as the task's reminder text, so the list and the notification agree.
            if (auto time = wrapperTime(entry))
                entry = dayListWithContent(entry, renderTaskContent(entry.content(), time));
        }
        if (const auto& subs = entry.subs()) {
            std::vector<TaskWrapper> rendered = renderWrapperContents(*subs);
            entry = entry.withSubs(std::move(rendered));
        }
    }
    return entries;
}

std::string displayText(const TaskWrapper& entry) {
    const auto& subs = entry.subs();
    if (!subs || subs->empty()) return entry.content();
    bool allDone = dayListEntryDone(entry);
    for (std::size_t i = 0; allDone && i < subs->size(); ++i) allDone = dayListEntryDone((*subs)[i]);
    // A finished entry lists everything it was made of; an open one only what is still to do.
    std::vector<std::string> items;
    items.reserve(subs->size());
    for (const TaskWrapper& sub : *subs)
        if (allDone || !dayListEntryDone(sub)) items.push_back(displayText(sub));
    return formatLabeledList(entry.content(), items);
}

bool matchesAllKeywords(std::string_view text, std::string_view keyword) {
    const std::string haystack = utf8Lower(text);
    // Lowering never makes or removes a blank, so the keyword is lowered once and split after.
    const std::string lowered = utf8Lower(keyword);
    const std::string_view parts = lowered;
    std::size_t from = 0;
    while (true) {
        const std::size_t blank = parts.find(' ', from);
        const std::string_view part = parts.substr(from, blank == std::string_view::npos ? blank : blank - from);
        if (!part.empty() && haystack.find(part) == std::string::npos) return false;
        if (blank == std::string_view::npos) return true;
        from = blank + 1;
    }
}

bool isHiddenEntry(const TaskWrapper& entry) {
    const auto& style = wrapperStyle(entry);
    return style && style->hide.value_or(false);
}

OrderKey orderKeyBeforeFirstOpen(std::span<const TaskWrapper> entries, std::optional<std::int64_t> start) {
    std::size_t firstOpen = 0;
    while (firstOpen < entries.size() && dayListEntryDone(entries[firstOpen])) ++firstOpen;
    // With every entry done this appends: the last key plus 1024, or halfway to 2^32 near it.
    return orderKeyForIndex(entries, firstOpen, start);
}

}  // namespace ksv
