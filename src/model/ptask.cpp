/*
 * Writes a potential task as JSON and carries such entries over into real tasks. toTask builds a
 * new task from one entry and its plan, while applyChangedPTasks patches tasks that already exist,
 * pairing them with entries by plan uuid. The entries themselves are only read.
 */
#include "model/ptask.hpp"

#include "model/plan.hpp"
#include "model/task_date_time.hpp"

namespace ksv {

nlohmann::ordered_json PTask::toJson() const {
    using Json = nlohmann::ordered_json;
    Json out = Json::object();
    out["uuid"] = uuidToJson(uuid);
    out["planPk"] = planPk.toJson();
    // The qualifier is needed: inside this member the plain name toJson finds the member and hides
    // the free function.
    out["link"] = link ? ksv::toJson(*link) : Json(nullptr);
    out["whichDay"] = wallIso8601(whichDay);
    out["timezone"] = timezone ? Json(*timezone) : Json(nullptr);
    out["seq"] = seq;
    out["startTime"] = startTime ? Json(wallIso8601(*startTime)) : Json(nullptr);
    out["content"] = content;
    out["deleted"] = deleted;
    out["abandoned"] = abandoned;
    out["changed"] = changed;
    return out;
}

TaskModel toTask(const PTask& pTask, const Plan& plan) {
    TaskModel t;
    t.planPk = pTask.planPk;
    t.link = LinkModel{std::nullopt, plan.link.progressId, plan.link.pgReason};
    t.content = pTask.content;
    // An entry without a day becomes an undated task, not one on the placeholder day.
    if (!isUnsetDate(pTask.whichDay)) t.date = pTask.whichDay;
    t.startTime = pTask.startTime;
    t.timezone = plan.timezone;
    t.scheduledTs = 0;
    t.style = plan.model.style;
    t.assign = plan.model.assign;
    t.seq = pTask.seq;
    t.done = false;
    t.deleted = pTask.deleted;
    t.createdAt = DateTime::now();
    t.tag = plan.model.tag;
    t.sync = SyncModel{0, SyncStatus::pending, "", true};
    return t;
}

std::vector<TaskModel> applyChangedPTasks(std::vector<TaskModel> tasks, const std::map<Uuid, PTask>& pTaskOfPlan) {
    for (TaskModel& t : tasks) {
        if (!t.planPk) continue;
        // Entries are keyed by plan, so two tasks of one plan both receive the same edits.
        auto it = pTaskOfPlan.find(*t.planPk);
        if (it == pTaskOfPlan.end() || !it->second.changed) continue;
        t.content = it->second.content;
        t.seq = it->second.seq;
        t.deleted = it->second.deleted;
        // An empty start time is copied too, clearing the generated one.
        t.startTime = it->second.startTime;
    }
    return tasks;
}

}  // namespace ksv
