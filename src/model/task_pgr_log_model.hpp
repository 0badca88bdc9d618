// One journal entry of a progress account: the deltas one booking added, why, and the task
// behind it. One row of task_progress_logs; entries are written by the bookings and never
// changed afterwards.
//
// JSON: all 10 keys in field order; "delta4duration" as whole microseconds (not milliseconds,
// unlike the column), "reason" by its value name, "createdAt" as the decimal text of the stored
// epoch milliseconds. Reading: the two uuids, "delta4duration" and "reason" are required
// (JsonTypeError); "createdAt" may be that text or a number.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>

#include "model/enums.hpp"
#include "model/record.hpp"

namespace ksv {

struct TaskPgrLogModel {
    static constexpr std::string_view kRecordName = "TaskPgrLogModel";

    Uuid uuid;
    Uuid progressId;
    Duration delta4duration{0};
    std::optional<std::int64_t> delta4int;
    std::optional<double> delta4float;
    std::int64_t delta4times = 0;
    ProgressLogReason reason = ProgressLogReason::manualAdjust;
    std::optional<Uuid> revertedLogId;
    std::optional<Uuid> relatedTaskId;
    // Epoch milliseconds as stored, not a date-time.
    std::int64_t createdAt = 0;

    static constexpr auto fields = std::make_tuple(
        field("uuid", &TaskPgrLogModel::uuid), field("progressId", &TaskPgrLogModel::progressId),
        field("delta4duration", &TaskPgrLogModel::delta4duration), field("delta4int", &TaskPgrLogModel::delta4int),
        field("delta4float", &TaskPgrLogModel::delta4float), field("delta4times", &TaskPgrLogModel::delta4times),
        field("reason", &TaskPgrLogModel::reason), field("revertedLogId", &TaskPgrLogModel::revertedLogId),
        field("relatedTaskId", &TaskPgrLogModel::relatedTaskId), field("createdAt", &TaskPgrLogModel::createdAt));

    friend bool operator==(const TaskPgrLogModel& a, const TaskPgrLogModel& b) { return fieldsEqual(a, b); }

    // Whether the entry changes what an account of this mode counts: count looks at
    // delta4times, time at delta4duration, the custom modes at their present, non-zero delta.
    bool affects(ProgressDebtMode mode) const;

    nlohmann::ordered_json toJson() const;
    static TaskPgrLogModel fromJson(const nlohmann::ordered_json& value);
};

}  // namespace ksv
