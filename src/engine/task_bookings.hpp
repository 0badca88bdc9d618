// Bookings of tasks on the progress accounts they link to, inside the caller's transaction: the
// account row changes and its log row are written together. A booking whose account no longer
// exists is skipped with a warning, so a removed account never blocks storing a day or deleting
// a task. The reason decides what changes: `planned` books only the sums, `transfer` only the
// current values, every other reason both; a revert uses the flags of the booking it reverts.
#pragma once

#include <cstdint>
#include <optional>

#include "model/enums.hpp"
#include "model/task_model.hpp"

namespace ksv {

class AppDatabase;
class Tx;

struct ProgressFlags {
    bool sums = true;
    bool values = true;
};
ProgressFlags progressFlagsOf(ProgressLogReason reason);

// Books the deltas (the duration in whole milliseconds) on the account and logs them; false when
// the account does not exist (nothing written).
bool recordTaskProgress(Tx& tx, AppDatabase& db, const Uuid& account, Duration duration, std::int64_t times,
                        ProgressLogReason reason, std::optional<std::int64_t> intDelta = std::nullopt,
                        std::optional<double> realDelta = std::nullopt);
bool recordTaskProgress(Tx& tx, AppDatabase& db, const Uuid& account, Duration duration, std::int64_t times,
                        ProgressLogReason reason, ProgressFlags flags, std::optional<std::int64_t> intDelta,
                        std::optional<double> realDelta);

// The task's time taken (zero without one) times the sign, and the sign as times, booked on its
// account with the reason's flags; nothing for a task without an account.
void applyTaskTimeToProgress(Tx& tx, AppDatabase& db, const TaskModel& task, int sign, ProgressLogReason reason);

// Takes back what generating or creating the task booked: its time and one time, with the
// flags that booking had (a `planned` task's booking touched only the sums).
void revertTaskProgress(Tx& tx, AppDatabase& db, const TaskModel& task, ProgressLogReason reason);

}  // namespace ksv
