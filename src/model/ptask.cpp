#include "model/ptask.hpp"

#include "model/task_date_time.hpp"

namespace ksv {

nlohmann::ordered_json PTask::toJson() const {
    using Json = nlohmann::ordered_json;
    Json out = Json::object();
    out["uuid"] = uuidToJson(uuid);
    out["planPk"] = planPk.toJson();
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

std::vector<TaskModel> applyChangedPTasks(std::vector<TaskModel> tasks, const std::map<Uuid, PTask>& pTaskOfPlan) {
    for (TaskModel& t : tasks) {
        if (!t.planPk) continue;
        auto it = pTaskOfPlan.find(*t.planPk);
        if (it == pTaskOfPlan.end() || !it->second.changed) continue;
        t.content = it->second.content;
        t.seq = it->second.seq;
        t.deleted = it->second.deleted;
        t.startTime = it->second.startTime;
    }
    return tasks;
}

}  // namespace ksv
