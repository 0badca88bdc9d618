// A task's own reminder through the process's NotificationService: asked for at the task's date
// and start time in the task's zone (the service's default zone, the settings' one, for a
// floating task), only when the task should remind (a reminder style, a date, a start time, no
// parent), with its content rendered at its start time and a payload that opens the task.
//
// TaskReminderSync keeps the armed reminders equal to the wanted ones (should remind, not done,
// not deleted, start ahead): it diffs the two after every committed change of the tasks and
// after a change of the default zone. A reminder that cannot be armed is logged and skipped.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/date_time.hpp"
#include "model/task_model.hpp"
#include "platform/clock.hpp"
#include "platform/notification_service.hpp"
#include "platform/stream.hpp"
#include "platform/task.hpp"

namespace ksv {

class AppDatabase;
class Tx;
class Logger;

// Ids of a task's reminder and of its countdown alarm: never equal, built from all 16 bytes.
std::int64_t taskReminderId(const Uuid& uuid);
std::int64_t countdownAlarmNotificationId(const Uuid& uuid);
// {"type":"task","id":<uuid in its URL form>}, without blanks.
std::string taskNotificationPayload(const Uuid& uuid);
// The task a payload names; none for anything else.
std::optional<Uuid> taskOfNotificationPayload(const std::optional<std::string>& payload);

// With a time and a content holding both "{{" and "}}", the content rendered leniently with
// `at` = the time as "HH:mm"; otherwise the content.
std::string renderTaskContent(std::string_view content, const std::optional<DateTime>& at);

// The request for the task stored under `uuid`; none when it should not remind. A floating
// task takes `defaultZone` (empty: the machine's). ArgumentError for an unknown zone.
std::optional<ReminderRequest> reminderRequestOf(const TaskModel& task, const Uuid& uuid,
                                                 const std::string& defaultZone = {});

// The notification id, or none when the task should not remind or its start has passed.
// StateError when no service is configured.
Task<std::optional<std::int64_t>> scheduleTaskReminder(TaskModel task, Uuid uuid);
// Nothing for a task that should not remind; else arms it and stores the id on the row (none,
// for a start already past, clears it). A refusal of the platform propagates, the row unchanged.
Task<void> rescheduleTaskReminder(AppDatabase& db, TaskModel task);

// The rows that may want a reminder (not deleted, not done, no parent, a date and a time) and
// whose reminder can still fire by the loop's clock, plus those still holding a notification id.
std::vector<TaskModel> reminderCandidates(AppDatabase& db, Tx& tx);
// The earliest local_date whose reminders can still fire at `now`, in any zone.
std::string earliestReminderDate(WallTime now);

// Diffs the wanted reminders of `candidates` against the service's armed ones: arms what is new
// or changed, cancels what is no longer wanted, and keeps notification_id of the rows in step.
Task<void> syncTaskReminders(AppDatabase& db, std::vector<TaskModel> candidates, Logger* logger = nullptr);

// Follows the tasks of the database (a live query) and re-syncs after every change; zoneChanged()
// re-syncs after the settings' zone moved. Passes run one at a time; changes that arrive during a
// pass make one more. A failed query (a database that cannot be opened) is logged and asked again
// after kFirstRetry, doubling up to kLastRetry, never at once: the query would fail again in the
// same instant, over and over, and starve the loop.
class TaskReminderSync {
public:
    static constexpr Duration kFirstRetry = std::chrono::seconds(1);
    static constexpr Duration kLastRetry = std::chrono::seconds(60);

    explicit TaskReminderSync(AppDatabase& db);
    ~TaskReminderSync();
    void start();
    void zoneChanged(std::string zone);
    // Completes when no pass runs or waits (tests).
    bool idle() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace ksv
