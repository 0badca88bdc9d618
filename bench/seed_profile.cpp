// Not a benchmark itself: fills a private home with a finished intro and a number of tasks, for
// scripts/measure-first-frame.sh to time the program's start against a full database.
// Usage: seed_profile HOME TASKS
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "database/app_database.hpp"
#include "database/task_dao.hpp"
#include "platform/preference_store.hpp"
#include "platform/run.hpp"

int main(int argc, char** argv) {
    using namespace ksv;
    if (argc != 3) {
        std::cerr << "usage: seed_profile HOME TASKS\n";
        return 2;
    }
    const std::filesystem::path home = argv[1];
    const long count = std::strtol(argv[2], nullptr, 10);
    std::filesystem::create_directories(home / "Documents");
    std::filesystem::create_directories(home / ".local/share/app.kestrova");
    {
        PreferenceStore prefs(home / ".local/share/app.kestrova/shared_preferences.json");
        (void)prefs.setBool("intro_done", true);
        (void)prefs.setBool("is_first_run_done", true);
        (void)prefs.setString("settings_timezone", "Europe/Berlin");
        prefs.flushNow();
    }
    auto db = AppDatabase::forPath(home / "Documents/kestrova.db");
    std::vector<TaskModel> tasks;
    const DateTime day = DateTime::utc(2026, 12, 1);
    for (long i = 0; i < count; ++i) {
        TaskCreation values;
        values.content = "Task " + std::to_string(i);
        values.seq = i + 1;
        tasks.push_back(TaskModel::create(DateTime::fromEpochMicros(day.microsecondsSinceEpoch() + (i % 60) * 86400000000LL, true), values));
        if (tasks.size() == 1000 || i + 1 == count) {
            runUntilComplete(db->taskDao().insertTasks(std::move(tasks)));
            tasks.clear();
        }
    }
    std::cout << "seeded " << count << " tasks in " << (home / "Documents/kestrova.db").string() << "\n";
    return 0;
}
