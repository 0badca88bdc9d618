// The conversions between the rows of the progress tables and the progress records: account rows
// become ProgressDebtModels and log rows TaskPgrLogModels, accounts become the companions that
// insert a new row or write a changed account's descriptive columns back.
#pragma once

#include "database/task_progress_logs_table.hpp"
#include "database/task_progress_situations_table.hpp"
#include "model/progress_debt_model.hpp"
#include "model/task_pgr_log_model.hpp"

namespace ksv {

// The mode and direction texts fall back to time and reverse. Fails when a duration or a time
// stamp is out of range.
ProgressDebtModel progressDebtFromRow(const TaskProgressSituation& row);
// The reason text falls back to manualAdjust; created_at stays the stored number.
TaskPgrLogModel progressLogFromRow(const TaskProgressLog& row);

// A new row under a fresh uuid with every amount and sum of the account; time stamps and
// version are left to their defaults, the row is pending and modified here.
TaskProgressSituationsCompanion progressInsertCompanion(const ProgressDebtModel& account);
// The descriptive columns only (name, desc, mode, direction, seq, deleted): amounts, sums and
// the unit stay as stored. Pending, modified here, updated now; the caller selects the row.
TaskProgressSituationsCompanion progressUpdateCompanion(const ProgressDebtModel& account);

}  // namespace ksv
