// Creates a Kestrova database file at the given path with the program's own schema and
// migrations, so end-to-end scenarios can seed rows with sqlite3 before the program starts.
// An existing file is opened and upgraded like the program would.
//
// Each further argument is a task to insert through the program's own task store, as a JSON
// object: "content", "date" ("yyyy-MM-dd") and "startTime" ("HH:mm:ss") in the stored forms,
// optional "timezone" (absent: a floating task), "reminder", "done" and "deleted" (false when
// absent). The new tasks' ids are printed in their URL form, one a line, in argument order.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "database/app_database.hpp"
#include "database/task_dao.hpp"
#include "model/task_date_time.hpp"
#include "model/task_model.hpp"
#include "platform/errors.hpp"
#include "platform/run.hpp"

namespace {

std::optional<std::string> seededText(const nlohmann::json& j, const char* key) {
    const auto it = j.find(key);
    if (it == j.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) throw ksv::ArgumentError(std::string("\"") + key + "\" is not a text");
    return it->get<std::string>();
}

bool seededFlag(const nlohmann::json& j, const char* key) {
    const auto it = j.find(key);
    if (it == j.end()) return false;
    if (!it->is_boolean()) throw ksv::ArgumentError(std::string("\"") + key + "\" is not true or false");
    return it->get<bool>();
}

ksv::TaskModel seededTask(const std::string& text) {
    const nlohmann::json j = nlohmann::json::parse(text);
    if (!j.is_object()) throw ksv::ArgumentError("a task is not a JSON object: " + text);
    const auto date = seededText(j, "date");
    const auto time = seededText(j, "startTime");
    auto zone = seededText(j, "timezone");
    // The program's reader of the stored columns; a text it cannot read must not pass silently.
    const ksv::TaskDateTime when = ksv::TaskDateTime::parse(date, time, zone);
    if (date && !when.hasDate) throw ksv::ArgumentError("unreadable date: " + *date);
    if (time && !when.hasTime) throw ksv::ArgumentError("unreadable start time: " + *time);
    ksv::TaskCreation values;
    values.content = seededText(j, "content").value_or("");
    values.startTime = when.localDateTime();
    values.timezone = std::move(zone);
    if (seededFlag(j, "reminder")) {
        ksv::StyleModel style;
        style.reminder = true;
        values.style = style;
    }
    ksv::TaskModel task = ksv::TaskModel::create(when.dateOrNone(), std::move(values));
    task.done = seededFlag(j, "done");
    task.deleted = seededFlag(j, "deleted");
    return task;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DATABASE_FILE [TASK_JSON...]\n", argv[0]);
        return 2;
    }
    try {
        std::vector<ksv::TaskModel> tasks;
        for (int i = 2; i < argc; ++i) tasks.push_back(seededTask(argv[i]));
        std::filesystem::path file(argv[1]);
        if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
        auto db = ksv::AppDatabase::forPath(file);
        // The first statement opens the file, which creates or upgrades the schema.
        ksv::runUntilComplete(db->run([](ksv::Tx&) {}));
        if (!tasks.empty()) {
            for (const ksv::Uuid& uuid : ksv::runUntilComplete(db->taskDao().insertTasks(std::move(tasks))))
                std::printf("%s\n", uuid.toBase64Url().c_str());
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Cannot create %s: %s\n", argv[1], e.what());
        return 1;
    }
}
