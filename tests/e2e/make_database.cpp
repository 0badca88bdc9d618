// Creates a Kestrova database file at the given path with the program's own schema and
// migrations, so end-to-end scenarios can seed rows with sqlite3 before the program starts.
// An existing file is opened and upgraded like the program would.
//
// Each further argument is a task to insert through the program's own task store, as a JSON
// object: "content", "date" ("yyyy-MM-dd") and "startTime" ("HH:mm:ss") in the stored forms,
// optional "timezone" (absent: a floating task), "reminder", "done", "deleted", "hide" and
// "showInBanner" (false when absent), "timeTaken" (whole minutes), "seq" (the order key, 0 when
// absent) and "parent" (the 0-based place of an earlier task among this call's tasks: a
// sub-task of it). An argument "--plan" followed by a plan definition (the JSON of a plan
// document) inserts that plan through the program's plan store instead, and "--ptask" followed by
// {"plan": <0-based place among this call's plans>, "content", "date", "startTime"} a potential
// task of that plan. The new tasks', plans' and potential tasks' ids are printed in their URL form, one a line, in argument order; all rows are written
// in one transaction, so a bad argument leaves the file as it was.
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "database/app_database.hpp"
#include "database/p_task_dao.hpp"
#include "database/plan_dao.hpp"
#include "database/task_dao.hpp"
#include "model/plan.hpp"
#include "model/ptask.hpp"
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

std::optional<std::int64_t> seededInteger(const nlohmann::json& j, const char* key) {
    const auto it = j.find(key);
    if (it == j.end() || it->is_null()) return std::nullopt;
    if (!it->is_number_integer()) throw ksv::ArgumentError(std::string("\"") + key + "\" is not a whole number");
    return it->get<std::int64_t>();
}

nlohmann::json seededObject(const std::string& text, const char* what) {
    nlohmann::json j = nlohmann::json::parse(text);
    if (!j.is_object()) throw ksv::ArgumentError(std::string("a ") + what + " is not a JSON object: " + text);
    return j;
}

struct SeededTask {
    ksv::TaskModel task;
    std::optional<std::size_t> parent;  // place among the tasks seeded before it
};

SeededTask seededTask(const std::string& text, std::size_t tasksBefore) {
    const nlohmann::json j = seededObject(text, "task");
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
    values.seq = seededInteger(j, "seq").value_or(0);
    ksv::StyleModel style;
    bool styled = false;
    auto styleFlag = [&](const char* key, std::optional<bool>& into) {
        if (!seededFlag(j, key)) return;
        into = true;
        styled = true;
    };
    styleFlag("reminder", style.reminder);
    styleFlag("hide", style.hide);
    styleFlag("showInBanner", style.showInBanner);
    if (const auto minutes = seededInteger(j, "timeTaken")) {
        if (*minutes <= 0) throw ksv::ArgumentError("\"timeTaken\" must be a positive number of minutes");
        style.timeTaken = std::chrono::minutes(*minutes);
        styled = true;
    }
    if (styled) values.style = style;
    SeededTask out{ksv::TaskModel::create(when.dateOrNone(), std::move(values)), std::nullopt};
    out.task.done = seededFlag(j, "done");
    out.task.deleted = seededFlag(j, "deleted");
    if (const auto parent = seededInteger(j, "parent")) {
        if (*parent < 0 || static_cast<std::size_t>(*parent) >= tasksBefore)
            throw ksv::ArgumentError("\"parent\" " + std::to_string(*parent) + " names no earlier task: " + text);
        out.parent = static_cast<std::size_t>(*parent);
    }
    return out;
}

ksv::Plan seededPlan(const std::string& text) {
    ksv::Plan plan;
    plan.model = ksv::PlanModel::fromJson(seededObject(text, "plan"));
    return plan;
}

struct SeededPTask {
    ksv::PTask pTask;
    std::size_t plan;  // place among the plans seeded before it
};

SeededPTask seededPTask(const std::string& text, std::size_t plansBefore) {
    const nlohmann::json j = seededObject(text, "potential task");
    const auto plan = seededInteger(j, "plan");
    if (!plan || *plan < 0 || static_cast<std::size_t>(*plan) >= plansBefore)
        throw ksv::ArgumentError("\"plan\" names no earlier plan: " + text);
    const auto date = seededText(j, "date");
    const auto time = seededText(j, "startTime");
    const ksv::TaskDateTime when = ksv::TaskDateTime::parse(date, time, std::nullopt);
    if (!date || !when.hasDate) throw ksv::ArgumentError("a potential task needs a readable \"date\": " + text);
    if (time && !when.hasTime) throw ksv::ArgumentError("unreadable start time: " + *time);
    SeededPTask out{{}, static_cast<std::size_t>(*plan)};
    out.pTask.content = seededText(j, "content").value_or("");
    out.pTask.whichDay = *when.dateOrNone();
    out.pTask.startTime = when.localDateTime();
    out.pTask.seq = seededInteger(j, "seq").value_or(0);
    return out;
}

using SeededRow = std::variant<SeededTask, ksv::Plan, SeededPTask>;

std::vector<SeededRow> seededRows(int argc, char** argv) {
    std::vector<SeededRow> rows;
    std::size_t tasks = 0;
    std::size_t plans = 0;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--plan") == 0) {
            if (++i == argc) throw ksv::ArgumentError("--plan needs a plan definition after it");
            rows.emplace_back(seededPlan(argv[i]));
            ++plans;
        } else if (std::strcmp(argv[i], "--ptask") == 0) {
            if (++i == argc) throw ksv::ArgumentError("--ptask needs a potential task after it");
            rows.emplace_back(seededPTask(argv[i], plans));
        } else {
            rows.emplace_back(seededTask(argv[i], tasks++));
        }
    }
    return rows;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DATABASE_FILE [TASK_JSON | --plan PLAN_JSON | --ptask PTASK_JSON]...\n", argv[0]);
        return 2;
    }
    try {
        const std::vector<SeededRow> rows = seededRows(argc, argv);
        std::filesystem::path file(argv[1]);
        if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
        auto db = ksv::AppDatabase::forPath(file);
        // The first statement opens the file, which creates or upgrades the schema.
        ksv::runUntilComplete(db->run([](ksv::Tx&) {}));
        if (rows.empty()) return 0;
        auto insert = [&db, &rows](ksv::Tx& tx) {
            std::vector<ksv::Uuid> ids, taskIds, planIds;
            for (const SeededRow& row : rows) {
                if (const auto* plan = std::get_if<ksv::Plan>(&row)) {
                    planIds.push_back(db->planDao().insertAll(tx, std::span(plan, 1)).front());
                    ids.push_back(planIds.back());
                    continue;
                }
                if (const auto* seededP = std::get_if<SeededPTask>(&row)) {
                    ksv::PTask pTask = seededP->pTask;
                    pTask.planPk = planIds[seededP->plan];
                    ids.push_back(db->pTaskDao().insertPTasks(tx, std::span(&pTask, 1)).front());
                    continue;
                }
                const auto& seeded = std::get<SeededTask>(row);
                ksv::TaskModel task = seeded.task;
                if (seeded.parent) task.link.parentId = taskIds[*seeded.parent];
                taskIds.push_back(db->taskDao().insertTask(tx, task));
                ids.push_back(taskIds.back());
            }
            return ids;
        };
        for (const ksv::Uuid& uuid : ksv::runUntilComplete(db->transaction(insert)))
            std::printf("%s\n", uuid.toBase64Url().c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Cannot create %s: %s\n", argv[1], e.what());
        return 1;
    }
}
