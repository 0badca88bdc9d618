// A new task made from the add sheet's draft and stored: its day (the page's day while the draft
// never had one picked; an explicit "no date" stays undated), its start time placed on that day,
// its key as a new entry of the day (or under its parent), its booking on the linked progress
// account, and then its reminder.
#pragma once

#include <optional>
#include <string>

#include "model/civil_date.hpp"
#include "model/task_model.hpp"
#include "model/temp_item_state.hpp"
#include "model/uuid.hpp"
#include "platform/task.hpp"

namespace ksv {

class AppDatabase;

struct TaskFromDraftOptions {
    std::optional<Uuid> parentId{};
    // The day of the page that opened the sheet; none on the undated list.
    std::optional<CivilDate> pageDate{};
};

// The task the draft describes, not yet stored and without its key: the date is the page's day
// while the draft holds unsetDate(), else the draft's own (which may be none); a start time is
// moved onto that date keeping its clock fields and its UTC-or-local kind; the style holds only
// the time taken and the reminder; the zone is the draft's.
TaskModel taskFromDraft(const TempItemState& draft, const TaskFromDraftOptions& options);

// Stores the draft's task in one transaction with its order row and its booking (reason planned
// for a planned draft, else proposed), then arms its reminder; the new uuid. `zone` is the
// settings' zone, in which the day's entries are found. A reminder that cannot be armed is
// logged: the task is stored and the reminder sync tries again. StateError "No element" when
// the parent is not among the day's entries.
Task<Uuid> createTaskFromDraft(AppDatabase& db, TempItemState draft, std::optional<std::string> zone,
                               TaskFromDraftOptions options = {});
// The storing half of it for any new task (no uuid yet): keyed as a new entry of its day (under
// `parentId` when given), inserted with its order row and booked in one transaction, its
// reminder armed after the commit.
Task<Uuid> storeNewTask(AppDatabase& db, TaskModel task, std::optional<std::string> zone,
                        std::optional<Uuid> parentId = std::nullopt);

}  // namespace ksv
