#include "tasks/task_import.hpp"

#include <exception>
#include <map>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "database/app_database.hpp"
#include "database/task_dao.hpp"
#include "database/task_order_dao.hpp"
#include "engine/task_bookings.hpp"
#include "engine/task_reminders.hpp"
#include "model/task_date_time.hpp"
#include "model/task_model.hpp"
#include "platform/logger.hpp"
#include "platform/text_reading.hpp"
#include "tasks/new_entry_keys.hpp"

namespace ksv {

namespace {

using ImportJson = nlohmann::ordered_json;

// What the text turned into: the tasks to store, or the error to show.
using ImportReading = std::variant<std::vector<TaskModel>, std::string>;

std::string tooManyImportTasks() {
    return "Too many tasks: at most " + std::to_string(kImportMaxTasks) + " at once";
}

ImportReading readImportLines(std::string_view text, CivilDate day) {
    std::vector<TaskModel> out;
    for (std::string_view line : splitAtAny(text, "\n")) {
        line = trimmed(line);
        if (line.empty()) continue;
        if (out.size() == kImportMaxTasks) return tooManyImportTasks();
        out.push_back(TaskModel::create(wallDate(day), {.content = std::string(line)}));
    }
    return out;
}

// A task object as a new record: the identity, the reminder and the sync state it was exported
// with belong to the original, which may still exist here or on a peer.
TaskModel readImportObject(const ImportJson& object, CivilDate day) {
    TaskModel task = TaskModel::fromJson(object);
    if (!object.contains("date")) task.date = wallDate(day);
    task.uuid.reset();
    task.notificationId.reset();
    const bool enableSync = task.sync.enableSync;
    task.sync = SyncModel{};
    task.sync.enableSync = enableSync;
    return task;
}

ImportReading readImportList(const ImportJson& list, CivilDate day) {
    if (list.size() > kImportMaxTasks) return tooManyImportTasks();
    std::vector<TaskModel> out;
    std::string errors;
    const auto addError = [&errors](std::size_t n, const std::string& text) {
        if (!errors.empty()) errors += "; ";
        errors += "Task " + std::to_string(n) + ": " + text;
    };
    std::size_t n = 0;
    for (const ImportJson& element : list) {
        ++n;
        if (!element.is_object()) {
            addError(n, "Not a valid object");
            continue;
        }
        try {
            out.push_back(readImportObject(element, day));
        } catch (const std::exception& e) {
            addError(n, e.what());
        }
    }
    if (!errors.empty()) return errors;
    return out;
}

std::optional<CivilDate> importDayOf(const TaskModel& task) {
    if (!task.date) return std::nullopt;
    return TaskDateTime::of(task.date, std::nullopt, std::nullopt).date();
}

bool importWantsReminder(const TaskModel& task) { return task.shouldRemind() && !task.done && !task.deleted; }

// Inside one transaction: keys, rows and bookings. The stored tasks with their new uuids.
std::vector<TaskModel> storeImportedTasks(Tx& tx, AppDatabase& db, const std::vector<TaskModel>& tasks,
                                          const std::optional<std::string>& zone) {
    std::map<std::optional<CivilDate>, Uuid> lastOfDay;
    std::vector<TaskModel> stored;
    stored.reserve(tasks.size());
    for (TaskModel task : tasks) {
        const std::optional<CivilDate> day = importDayOf(task);
        const auto last = lastOfDay.find(day);
        // The next of a run stands directly after the previous one, before the entry that
        // followed the first, so the run never passes the day's first open entry.
        task.seq = last == lastOfDay.end() ? nextDaySeq(tx, db, day, zone)
                                           : db.taskOrderDao().keyAfter(tx, day, zone, {TaskType::task, last->second});
        task.uuid = db.taskDao().insertTask(tx, task);
        // A task already deleted booked nothing when it was deleted, so it books nothing now.
        if (!task.deleted) bookGeneratedTask(tx, db, task);
        lastOfDay.insert_or_assign(day, *task.uuid);
        stored.push_back(std::move(task));
    }
    return stored;
}

}  // namespace

Task<std::optional<std::string>> importTasksText(AppDatabase& db, std::string text, CivilDate day,
                                                 std::optional<std::string> zone) {
    if (text.size() > kImportMaxBytes)
        co_return "Input too large: at most " + std::to_string(kImportMaxBytes / 1024) + " KiB";
    const std::string_view t = trimmed(text);
    if (t.empty()) co_return std::string("Empty input");

    const ImportJson json = ImportJson::parse(t.begin(), t.end(), nullptr, false);
    ImportReading reading;
    const bool singleObject = json.is_object();
    if (json.is_discarded() || json.is_string()) {
        reading = readImportLines(t, day);
    } else if (singleObject) {
        try {
            reading = std::vector<TaskModel>{readImportObject(json, day)};
        } catch (const std::exception& e) {
            co_return "Invalid task format: " + std::string(e.what());
        }
    } else if (json.is_array()) {
        reading = readImportList(json, day);
    } else {
        co_return std::string("Invalid format: expected string, map, or list");
    }
    if (auto* error = std::get_if<std::string>(&reading)) co_return std::move(*error);

    const auto tasks = std::get<std::vector<TaskModel>>(std::move(reading));
    if (tasks.empty()) co_return std::nullopt;
    std::vector<TaskModel> stored;
    auto body = [&db, &tasks, &zone](Tx& tx) { return storeImportedTasks(tx, db, tasks, zone); };
    if (singleObject) {
        try {
            stored = co_await db.transaction(body);
        } catch (const std::exception& e) {
            co_return "Invalid task format: " + std::string(e.what());
        }
    } else {
        stored = co_await db.transaction(body);
    }
    // The tasks are stored: a reminder that cannot be armed is logged, and the reminder sync
    // tries again, rather than reporting a failed import the user would repeat.
    for (const TaskModel& task : stored) {
        if (!importWantsReminder(task)) continue;
        try {
            co_await rescheduleTaskReminder(db, task);
        } catch (const std::exception& e) {
            Logger::instance().warning("Could not arm the reminder of an imported task " + task.uuid->toString(),
                                       e.what());
        }
    }
    co_return std::nullopt;
}

}  // namespace ksv
