// The bookings a generated or deleted task makes on the progress account it links to, inside
// the caller's transaction, through ProgressDao (an account that no longer exists is skipped
// with a warning there). A generated task books its time with reason planned (totals only) or
// proposed (both figures); taking a booking back uses the figures that booking moved, so the
// two always cancel out.
#pragma once

#include "model/enums.hpp"
#include "model/task_model.hpp"

namespace ksv {

class AppDatabase;
class Tx;

// What the task's own booking moves: its time taken (zero without one), and the reason it was
// booked under (planned: the totals only; anything else proposed: both figures).
Duration taskBookingTime(const TaskModel& task);
ProgressLogReason taskBookingReason(const TaskModel& task);

// The booking of a newly generated task: its time taken (zero without one) and one time.
void bookGeneratedTask(Tx& tx, AppDatabase& db, const TaskModel& task);

// Takes back what generating or creating the task booked, logged with `reason`.
void revertTaskProgress(Tx& tx, AppDatabase& db, const TaskModel& task, ProgressLogReason reason);
// Books the task's time and one time again with the figures its own booking moves (a planned
// task's totals only), logged with `reason`: a copy or a restored task, which a later deletion
// takes back with those same figures.
void rebookTaskProgress(Tx& tx, AppDatabase& db, const TaskModel& task, ProgressLogReason reason);

}  // namespace ksv
