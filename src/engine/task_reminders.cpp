/*
 * Builds reminder requests from tasks and keeps the notification service's armed set and the rows'
 * stored ids in step with them. Scheduling one task and syncing many both go through
 * reminderRequestOf, so they ask for the same id, text and instant. TaskReminderSync drives the
 * sync: its live query puts the newest rows into a shared State, a kick starts the loop, and the
 * loop runs passes until no further kick has come in. The callbacks hold State weakly, while a
 * running loop holds it strongly and so keeps it alive to the end of its pass.
 */
#include "engine/task_reminders.hpp"

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "database/app_database.hpp"
#include "database/task_dao.hpp"
#include "model/task_date_time.hpp"
#include "model/time_of_day.hpp"
#include "packs/template_rendering.hpp"
#include "platform/async.hpp"
#include "platform/event_loop.hpp"
#include "platform/logger.hpp"

namespace ksv {

namespace {

// The view points into the uuid's own bytes and is valid only as long as that uuid. The length is
// passed explicitly because raw bytes may contain zeros.
std::string_view taskReminderKeyBytes(const Uuid& uuid) {
    return {reinterpret_cast<const char*>(uuid.bytes().data()), uuid.bytes().size()};
}

}  // namespace

std::int64_t taskReminderId(const Uuid& uuid) {
    return notificationIdOf(NotificationKind::taskReminder, taskReminderKeyBytes(uuid));
}

std::int64_t countdownAlarmNotificationId(const Uuid& uuid) {
    return notificationIdOf(NotificationKind::countdownAlarm, taskReminderKeyBytes(uuid));
}

std::string taskNotificationPayload(const Uuid& uuid) {
    nlohmann::ordered_json j;
    j["type"] = "task";
    j["id"] = uuid.toBase64Url();
    return j.dump();
}

std::optional<Uuid> taskOfNotificationPayload(const std::optional<std::string>& payload) {
    const auto id = NotificationService::parsePayload(payload);
    if (!id) return std::nullopt;
    try {
        // A malformed id throws here; the catch turns that into none, so a foreign payload does
        // not raise in the caller.
        return Uuid::fromBase64Url(*id);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string renderTaskContent(std::string_view content, const std::optional<DateTime>& at) {
    // Plain content is returned before any values are built. With a start of 09:05, "Call at
    // {{at}}" becomes "Call at 09:05".
    if (!at || content.find("{{") == std::string_view::npos || content.find("}}") == std::string_view::npos)
        return std::string(content);
    nlohmann::ordered_json values = nlohmann::ordered_json::object();
    values["at"] = formatHourMinute(*at);
    return substituteVariablesOrKeep(content, values);
}

std::optional<ReminderRequest> reminderRequestOf(const TaskModel& task, const Uuid& uuid,
                                                 const std::string& defaultZone) {
    if (!task.shouldRemind()) return std::nullopt;
    // The task's own zone wins, then the default. If both are missing the zone stays unset, which
    // means the machine's.
    std::optional<std::string> zone = task.hasTimezone() ? task.timezone : std::nullopt;
    if (!zone && !defaultZone.empty()) zone = defaultZone;
    const DateTime at = TaskDateTime::of(task.date, task.startTime, zone).toDateTime();
    ReminderRequest r;
    r.kind = NotificationKind::taskReminder;
    r.key = uuid.toString();
    r.id = taskReminderId(uuid);
    // Rendered with the stored start time rather than the computed instant, so the title shows the
    // hour the user entered, whatever the zone.
    r.title = renderTaskContent(task.content, task.startTime);
    r.payload = taskNotificationPayload(uuid);
    r.at = WallTime(Duration(at.microsecondsSinceEpoch()));
    return r;
}

// Both parameters are taken by value: they live in the coroutine's frame, so the caller's objects
// may go away while it is suspended.
Task<std::optional<std::int64_t>> scheduleTaskReminder(TaskModel task, Uuid uuid) {
    auto service = NotificationService::shared();
    auto request = reminderRequestOf(task, uuid, service->defaultTimeZone());
    if (!request) co_return std::nullopt;
    co_return co_await service->scheduleAt(std::move(*request));
}

Task<void> rescheduleTaskReminder(AppDatabase& db, TaskModel task) {
    if (!task.uuid || !task.shouldRemind()) co_return;
    // Copied out first, because the task is moved away on the next line and the id is still needed
    // for the write.
    const Uuid uuid = *task.uuid;
    const auto id = co_await scheduleTaskReminder(std::move(task), uuid);
    co_await db.taskDao().setNotificationId(uuid, id);
}

std::string earliestReminderDate(WallTime now) {
    // No zone is a day or more from UTC, so a task dated before the day before yesterday (by
    // the UTC date) has passed in every zone; one spare day keeps the bound clear of any doubt.
    constexpr std::int64_t kTwoDaysUs = 2LL * 86400 * 1000000;
    // For a `now` of 10 March 05:00 UTC this gives 8 March.
    return formatDate(DateTime::fromEpochMicros(DateTime::fromWallTime(now, true).microsecondsSinceEpoch() - kTwoDaysUs, true));
}

std::vector<TaskModel> reminderCandidates(AppDatabase& db, Tx& tx) {
    // The clock is read inside the query, so the bound moves forward each time the live query runs
    // again.
    return db.taskDao().reminderCandidates(tx, earliestReminderDate(EventLoop::instance().clock().now()));
}

Task<void> syncTaskReminders(AppDatabase& db, std::vector<TaskModel> candidates, Logger* logger) {
    Logger& log = logger ? *logger : Logger::instance();
    auto service = NotificationService::shared();
    // Read once, so all candidates are judged against the same instant.
    const WallTime now = EventLoop::instance().clock().now();

    // Keyed by notification id so the armed set can be checked against it. The task pointers lead
    // into `candidates`, which must not be changed or moved while the pass runs.
    std::map<std::int64_t, std::pair<ReminderRequest, const TaskModel*>> wanted;
    std::vector<const TaskModel*> staleIds;  // rows that carry an id but want nothing armed
    for (const TaskModel& task : candidates) {
        // Such tasks enter neither list: a reminder still armed for them is cancelled below, and
        // their row is not written.
        if (!task.uuid || task.done || task.deleted) continue;
        try {
            auto request = reminderRequestOf(task, *task.uuid, service->defaultTimeZone());
            // A start exactly at `now` still counts as ahead.
            if (request && request->at >= now) {
                const std::int64_t id = request->id;
                wanted.emplace(id, std::make_pair(std::move(*request), &task));
            } else if (task.notificationId) {
                staleIds.push_back(&task);
            }
        } catch (const std::exception& e) {
            // One bad task, for example with an unknown zone, does not stop the others. As it is
            // not in `wanted`, a reminder armed for it earlier is cancelled below.
            log.warning("reminder of task " + task.uuid->toString() + " not armed", e.what());
        }
    }

    // Unwanted first: what a committed change made unwanted is cancelled now.
    for (const ReminderRequest& armed : service->armedOfKind(NotificationKind::taskReminder)) {
        // Only the task reminder kind is walked, so countdown alarms stay untouched.
        if (wanted.count(armed.id)) continue;
        try {
            co_await service->cancel(armed.id);
        } catch (const std::exception& e) {
            log.warning("reminder " + armed.key + " not cancelled", e.what());
        }
    }
    // The rows' ids are written together at the end: one commit runs the queries over the tasks
    // (the day list of a thousand rows among them) once, not once a row.
    std::vector<std::pair<Uuid, std::optional<std::int64_t>>> idWrites;
    for (const TaskModel* task : staleIds) idWrites.emplace_back(*task->uuid, std::nullopt);
    for (auto& [id, entry] : wanted) {
        auto& [request, task] = entry;
        const auto armedNow = service->armed().find(id);
        // Worked out before the co_await below, since the armed set may change during it and the
        // iterator must not be used afterwards. An equal request is left armed as it is.
        const bool same = armedNow != service->armed().end() && armedNow->second == request;
        try {
            std::optional<std::int64_t> stored = id;
            if (!same) stored = co_await service->scheduleAt(request);
            // Only differing ids are written. The commit makes the live query run again; the pass
            // that follows finds the ids equal and writes nothing, which ends the cycle.
            if (task->notificationId != stored) idWrites.emplace_back(*task->uuid, stored);
        } catch (const std::exception& e) {
            log.warning("reminder of task " + task->uuid->toString() + " not armed", e.what());
        }
    }
    if (idWrites.empty()) co_return;
    try {
        Task<void> writing = db.batch([&db, &idWrites](Tx& tx) {
            for (const auto& [uuid, id] : idWrites) db.taskDao().setNotificationId(tx, uuid, id);
        });
        co_await std::move(writing);
    } catch (const std::exception& e) {
        // The reminders stay armed. A later pass sees the ids still differing and tries the write
        // again.
        log.warning("notification ids of " + std::to_string(idWrites.size()) + " tasks not stored", e.what());
    }
}

struct TaskReminderSync::State {
    AppDatabase* db = nullptr;
    // The newest rows, kept so that a zone change can sync without a new query; none until the
    // first result.
    std::optional<std::vector<TaskModel>> latest;
    bool running = false;
    // Set by each kick. However many arrive during one pass, they lead to a single further pass.
    bool again = false;
    Job job;
    Stream<std::vector<TaskModel>> stream;  // held: the subscription links to it only weakly
    Subscription subscription;
    Timer retry;
    // True from a failure until the query is listened to again; errors reported in between are
    // ignored.
    bool retrying = false;
    Duration retryDelay = TaskReminderSync::kFirstRetry;
};

namespace {

Task<void> taskReminderSyncLoop(std::shared_ptr<TaskReminderSync::State> s) {
    while (s->again) {
        // Cleared before the pass, so a kick that arrives while it is suspended is kept for the
        // next turn.
        s->again = false;
        // A zone change before the first result ends here; the first rows will kick again.
        if (!s->latest) break;
        // Copied because the listener may replace `latest` while the pass is suspended.
        std::vector<TaskModel> rows = *s->latest;
        try {
            co_await syncTaskReminders(*s->db, std::move(rows));
        } catch (const std::exception& e) {
            Logger::instance().warning("reminders not synced", e.what());
        }
    }
    // Nothing suspends between the last test of `again` and this line, so no kick can slip in
    // between and be lost.
    s->running = false;
}

void taskReminderSyncKick(const std::shared_ptr<TaskReminderSync::State>& s) {
    s->again = true;
    if (s->running) return;
    // Set before the start: if the loop finished inside start(), setting it afterwards would leave
    // it true with no loop alive.
    s->running = true;
    s->job = start(taskReminderSyncLoop(s), [](Result<void>) {});
}

void taskReminderSyncListen(const std::shared_ptr<TaskReminderSync::State>& s) {
    // State owns the subscription, so callbacks holding State strongly would form a cycle and
    // neither would be freed.
    std::weak_ptr<TaskReminderSync::State> weak = s;
    s->subscription = s->stream.listen(
        [weak](const std::vector<TaskModel>& rows) {
            auto s = weak.lock();
            if (!s) return;
            s->retryDelay = TaskReminderSync::kFirstRetry;
            s->latest = rows;
            taskReminderSyncKick(s);
        },
        [weak](const std::exception_ptr& e) {
            auto s = weak.lock();
            if (!s || s->retrying) return;
            s->retrying = true;
            const Duration delay = s->retryDelay;
            // Successive failures wait 1, 2, 4, 8, 16, 32 and then 60 seconds; a result sets the
            // wait back to 1.
            s->retryDelay = std::min(delay * 2, TaskReminderSync::kLastRetry);
            Logger::instance().warning(
                "reminder query failed; asked again in " +
                    std::to_string(std::chrono::duration_cast<std::chrono::seconds>(delay).count()) + " s",
                describeError(e));
            // Stopped on a later turn: the query is still settling the run that failed.
            EventLoop::instance().post([weak] {
                if (auto s = weak.lock()) s->subscription.cancel();
            });
            s->retry = Timer::once(delay, [weak] {
                // Listened to on a later turn, so a failure at once does not replace this timer
                // while it runs.
                EventLoop::instance().post([weak] {
                    auto s = weak.lock();
                    if (!s) return;
                    // Cleared before listening, so that a failure of the new query is handled and
                    // sets its own timer.
                    s->retrying = false;
                    taskReminderSyncListen(s);
                });
            });
        });
}

}  // namespace

TaskReminderSync::TaskReminderSync(AppDatabase& db) : state_(std::make_shared<State>()) { state_->db = &db; }

TaskReminderSync::~TaskReminderSync() = default;

void TaskReminderSync::start() {
    AppDatabase& db = *state_->db;
    // The query holds the database by reference, so the database must outlive the stream.
    auto select = [&db](Tx& tx) { return reminderCandidates(db, tx); };
    state_->stream = db.watch<std::vector<TaskModel>>({"independent_tasks"}, select);
    taskReminderSyncListen(state_);
}

void TaskReminderSync::zoneChanged(std::string zone) {
    auto service = NotificationService::shared();
    if (service->defaultTimeZone() == zone) return;
    service->setDefaultTimeZone(std::move(zone));
    // Floating tasks now give requests with another instant and are armed anew; tasks with their
    // own zone compare equal and stay.
    taskReminderSyncKick(state_);
}

// A retry still waiting on its timer counts as idle.
bool TaskReminderSync::idle() const { return !state_->running; }

}  // namespace ksv
