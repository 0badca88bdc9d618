/*
 * Works out which tasks may become the edited task's parent and rewrites the task's link after an
 * edit. loadParentTaskCandidates reads the day's entries and hands them to parentTaskCandidates,
 * which needs no database; chosenParentIndex then looks up the form's parent in that result. Each
 * link edit replaces one of parent, account and reason, passes the other two through linkWith, and
 * gives the form a whole new link with setLink.
 */
#include "tasks/parent_task_picker_rules.hpp"

#include <set>

#include "database/app_database.hpp"
#include "tasks/new_entry_keys.hpp"
#include "tasks/task_edit_controller.hpp"

namespace ksv {

std::vector<TaskModel> parentTaskCandidates(const std::vector<TaskWrapper>& dayEntries, const TaskModel& edited) {
    // Entries under the edited task (at any depth the list holds) are its descendants.
    std::set<Uuid> below;
    if (edited.uuid) below.insert(*edited.uuid);
    // A child can stand before its own parent in the list, so the passes repeat until one adds
    // nothing. With A edited and the entries C (under B), B (under A), the first pass adds B, the
    // second C, and the third ends the loop. Only a new uuid counts as growth, so parents that
    // form a circle end it too.
    for (bool grew = true; grew;) {
        grew = false;
        for (const TaskWrapper& entry : dayEntries) {
            const TaskWrapperTask* t = entry.asTask();
            if (!t || !t->task.uuid || !t->task.link.parentId) continue;
            if (below.count(*t->task.link.parentId) && below.insert(*t->task.uuid).second) grew = true;
        }
    }
    std::vector<TaskModel> out;
    for (const TaskWrapper& entry : dayEntries) {
        const TaskWrapperTask* t = entry.asTask();
        if (!t || !t->task.uuid || t->task.link.parentId || t->task.deleted) continue;
        // The set also holds the edited task's own uuid, so it is not offered as its own parent.
        if (below.count(*t->task.uuid)) continue;
        out.push_back(t->task);
    }
    return out;
}

// The edited task is taken by value because it is read again after the co_await.
Task<std::vector<TaskModel>> loadParentTaskCandidates(AppDatabase& db, TaskModel edited) {
    std::optional<CivilDate> day;
    if (edited.date) day = edited.date->civil().date;
    std::optional<std::string> zone;
    if (edited.hasTimezone()) zone = edited.timezone;
    auto body = [&db, day, zone](Tx& tx) { return dayItemsBySeq(tx, db, day, zone); };
    const std::vector<TaskWrapper> entries = co_await db.run(body);
    co_return parentTaskCandidates(entries, edited);
}

std::optional<std::size_t> chosenParentIndex(const std::vector<TaskModel>& candidates, const TaskModel& edited) {
    // Two empty optionals compare equal, so without this a missing parent would match a candidate
    // that has no uuid.
    if (!edited.link.parentId) return std::nullopt;
    for (std::size_t i = 0; i < candidates.size(); ++i)
        if (candidates[i].uuid == edited.link.parentId) return i;
    return std::nullopt;
}

namespace {

LinkModel linkWith(const std::optional<Uuid>& parent, const std::optional<Uuid>& account,
                   const std::optional<PgReason>& reason) {
    LinkModel link;
    link.parentId = parent;
    link.progressId = account;
    // Clearing the account drops the reason, so an account chosen later starts again at proposed.
    if (account) link.pgReason = reason.value_or(PgReason::proposed);
    return link;
}

}  // namespace

LinkModel parentLinkFor(const LinkModel& current, const std::optional<Uuid>& parent) {
    return linkWith(parent, current.progressId, current.pgReason);
}

void setParentLink(TaskEditController& form, const std::optional<Uuid>& parent) {
    form.setLink(parentLinkFor(form.current().link, parent));
}

LinkModel progressLinkFor(const LinkModel& current, const std::optional<Uuid>& account) {
    return linkWith(current.parentId, account, current.pgReason);
}

void setLinkedProgress(TaskEditController& form, const std::optional<Uuid>& account) {
    form.setLink(progressLinkFor(form.current().link, account));
}

LinkModel reasonLinkFor(const LinkModel& current, PgReason reason) {
    return linkWith(current.parentId, current.progressId, reason);
}

void setLinkedPgReason(TaskEditController& form, PgReason reason) {
    form.setLink(reasonLinkFor(form.current().link, reason));
}

}  // namespace ksv
