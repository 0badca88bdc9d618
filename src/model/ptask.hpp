// A potential task: an entry a plan proposes for a day without making it a task. The user may
// take it up, move it, cancel or abandon it; `changed` records that the user touched it, so the
// real generation of its day keeps those decisions. Not synced. `whichDay` and `startTime` are
// wall readings (task_date_time.hpp); an entry without a date has whichDay 0000-01-01.
//
// JSON (written only): uuid, planPk, link, whichDay, timezone, seq, startTime, content,
// deleted, abandoned, changed, each always written; dates as wall ISO texts.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "model/link_model.hpp"
#include "model/record.hpp"
#include "model/task_model.hpp"
#include "model/unset_date.hpp"

namespace ksv {

struct Plan;

struct PTask {
    static constexpr std::string_view kRecordName = "PTask";

    std::optional<Uuid> uuid;
    Uuid planPk;
    std::optional<LinkModel> link;  // only its parentId is used: the parent potential task
    DateTime whichDay = unsetDate();
    std::optional<std::string> timezone;
    std::int64_t seq = 0;
    std::optional<DateTime> startTime;
    std::string content;
    bool deleted = false;
    bool abandoned = false;
    bool changed = false;

    static constexpr auto fields = std::make_tuple(
        field("uuid", &PTask::uuid), field("planPk", &PTask::planPk), field("link", &PTask::link),
        field("whichDay", &PTask::whichDay), field("timezone", &PTask::timezone), field("seq", &PTask::seq),
        field("startTime", &PTask::startTime), field("content", &PTask::content), field("deleted", &PTask::deleted),
        field("abandoned", &PTask::abandoned), field("changed", &PTask::changed));

    friend bool operator==(const PTask&, const PTask&) = default;

    bool hasTimezone() const { return timezone && !timezone->empty(); }
    std::optional<Uuid> parentId() const { return link ? link->parentId : std::nullopt; }
    nlohmann::ordered_json toJson() const;
};

// The dated task the potential task becomes when the user takes it up: its content, day, start
// time and order key; zone, style, assignment, tags, progress account and reason from the plan
// (the potential task's own zone and link are not used); no parent (a sub-entry gets its parent
// from the caller), no uuid, open, created now, sync pending from version 0.
TaskModel toTask(const PTask& pTask, const Plan& plan);

// The generated tasks of a date with the user's edits of their plans' potential tasks laid over
// them: a task whose plan has a changed potential task on that date takes its content, order
// key, deletion and start time; every other task is returned as it was.
std::vector<TaskModel> applyChangedPTasks(std::vector<TaskModel> tasks, const std::map<Uuid, PTask>& pTaskOfPlan);

}  // namespace ksv
