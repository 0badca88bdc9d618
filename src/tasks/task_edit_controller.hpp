// The edit forms of a stored task and of a potential task: the record as the page opened it and
// as edited, the setters the page's fields call (each builds a new record and hands it to
// setValue, so listeners hear only of real changes), and the answers the generic edit page asks
// for. A copy form holds a task not stored yet; it counts as changed from the start, so leaving
// it asks and Save always stores it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/widgets/edit_controller.hpp"
#include "model/date_time.hpp"
#include "model/plan.hpp"
#include "model/ptask.hpp"
#include "model/task_model.hpp"

namespace ksv {

class TaskEditController : public EditController<TaskModel> {
public:
    explicit TaskEditController(TaskModel task, bool isCopy = false, std::optional<Uuid> copiedFrom = std::nullopt);

    bool isDirty() const override { return isCopy_ || EditController::isDirty(); }
    bool isCopy() const override { return isCopy_; }
    std::optional<DraftType> entityKind() const override { return DraftType::task; }
    std::optional<Uuid> recordUuid() const override { return current().uuid; }
    bool isDeleted() const override { return current().deleted; }
    bool canCopy() const override { return !isCopy_; }
    bool inConflict() const { return current().sync.syncStatus == SyncStatus::conflict; }
    // The stored task a copy form was made from: its copy is placed right after it.
    const std::optional<Uuid>& copiedFrom() const { return copiedFrom_; }

    // Date, done or deleted differ from the opened task: the sub-tasks follow on save.
    bool dateOrStateChanged() const;
    // A copy form of the task as edited: no uuid, seq + 1, open, without completion or update
    // time, no notification id and a fresh sync part; the content unchanged.
    std::unique_ptr<TaskEditController> copy() const;

    const std::optional<StyleModel>& style() const { return current().style; }
    const std::optional<Uuid>& parentId() const { return current().link.parentId; }

    void setContent(std::string text);
    void setDone(bool done);
    void setCompletedAt(std::optional<DateTime> at);
    // Done with the completion stamp `now`, or open without one: one change, one notification.
    void setCompleted(bool done, const DateTime& now);
    void setDate(std::optional<DateTime> date);
    // A new date for a task without parent: a start time it has moves along, keeping its clock.
    void changeDate(std::optional<DateTime> date);
    void setStartTime(std::optional<DateTime> time);
    void setReminder(bool on);
    // None on a task without style changes nothing.
    void setTimeTaken(std::optional<Duration> taken);
    void setStyle(std::optional<StyleModel> style);
    void setLink(LinkModel link);

private:
    bool isCopy_;
    std::optional<Uuid> copiedFrom_;
};

class PTaskEditController : public EditController<PTask> {
public:
    PTaskEditController(PTask pTask, Plan plan, bool isCopy = false);

    bool isCopy() const override { return isCopy_; }
    std::optional<DraftType> entityKind() const override { return DraftType::ptask; }
    std::optional<Uuid> recordUuid() const override { return current().uuid; }
    bool isDeleted() const override { return current().deleted; }
    bool canCopy() const override { return !isCopy_; }
    const Plan& plan() const { return plan_; }

    // A copy form: no uuid, "Clone - " before the content, seq + 1, the same plan.
    std::unique_ptr<PTaskEditController> copy() const;

    // The plan's style: a potential task has none of its own.
    const std::optional<StyleModel>& style() const { return plan_.model.style; }
    std::optional<Uuid> parentId() const { return current().parentId(); }

    void setContent(std::string text);
    // A picked clock time lands on the potential task's own day; none clears it.
    void setStartTime(std::optional<DateTime> time);

private:
    Plan plan_;
    bool isCopy_;
};

// Why the task will not remind, in the current language, for the notice under its reminder
// switch (empty: it will). Only one reason for a deleted or a done task; else "No date set", or
// "Start time has passed" when its start in its zone (`defaultZone` for a floating task, the
// machine's when empty) lies before `now`.
std::vector<std::string> reminderNoticeReasons(const TaskModel& task, const std::string& defaultZone,
                                               const DateTime& now);
// The notice's title in the current language.
std::string reminderNoticeTitle();

// "Completed at" and the like: 2024-03-05 09:07 (the year unpadded), as the wall reading shows.
std::string completionTimeText(const DateTime& at);

}  // namespace ksv
