// The conversions between the rows of independent_tasks and potential_tasks and the records the
// program works with: rows become Tasks and PTasks, records become the companions that insert
// or update their rows. The task-time columns are read and written through TaskDateTime.
#pragma once

#include <exception>
#include <optional>
#include <string_view>

#include "database/independent_tasks_table.hpp"
#include "database/potential_tasks_table.hpp"
#include "model/ptask.hpp"
#include "model/task_model.hpp"
#include "model/task_date_time.hpp"

namespace ksv {

inline constexpr std::string_view kTimeTypeFloating = "floating";
inline constexpr std::string_view kTimeTypeAbsolute = "absolute";

// The date-time of a row's task-time columns: an absolute row with a zone and an instant is that
// instant in its own zone; any other row reads its texts (in its zone when absolute).
TaskDateTime taskTimesOfColumns(std::string_view timeType, const std::optional<std::string>& timezone,
                                std::int64_t startAtUtc, const std::optional<std::string>& localDate,
                                const std::optional<std::string>& localTime);

// The row's task; `seq` replaces the row's own key when given. Fails with the error of a column
// that does not read (an unknown zone, an assign or style text that is not a JSON object, a time
// stamp out of range).
TaskModel taskFromRow(const IndependentTask& row, std::optional<std::int64_t> seq = std::nullopt);
// The columns of a new row under a fresh uuid (the record's own uuid is not used); time stamps,
// version and sync status are left to their defaults.
IndependentTasksCompanion taskInsertCompanion(const TaskModel& task);
// The columns a changed task is written back with: pending, modified here, updated now.
// ArgumentError "Task id cannot be null when updating" for a task without uuid.
IndependentTasksCompanion taskUpdateCompanion(const TaskModel& task);

PTask pTaskFromRow(const PotentialTask& row, std::optional<std::int64_t> seq = std::nullopt);
PotentialTasksCompanion pTaskInsertCompanion(const PTask& pTask);
// Marks the row changed and updated now. ArgumentError "PTask id cannot be null when updating".
PotentialTasksCompanion pTaskUpdateCompanion(const PTask& pTask);

// Logs a row that a list read leaves out because it cannot be converted.
void logSkippedRow(std::string_view table, const std::exception& error);

// The tags column: joined with ","; split back keeping empty parts, none for the empty text.
std::string joinTags(const std::vector<std::string>& tags);
std::vector<std::string> splitTags(std::string_view joined);

}  // namespace ksv
