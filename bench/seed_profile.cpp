// Not a benchmark itself: fills a private home with a finished intro and a profile of a given
// size, for scripts/measure-first-frame.sh to time the program's start against a full database.
// Usage: seed_profile HOME TASKS [TODAY TODAY_TASKS PLANS CLIPPINGS ACCOUNTS]
//   TASKS tasks in all, TODAY_TASKS of them (timed, reminder on) on TODAY ("YYYY-MM-DD"), the
//   rest over the days before it (one in three with a reminder, as a long history has);
//   PLANS daily plans (at most the store's limit of live plans), CLIPPINGS clippings without a category or a link, ACCOUNTS progress
//   accounts. The large profile: seed_profile HOME 100000 <today> 1000 1000 10000 100
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "database/app_database.hpp"
#include "database/clipping_dao.hpp"
#include "database/plan_dao.hpp"
#include "database/progress_dao.hpp"
#include "database/task_dao.hpp"
#include "model/task_date_time.hpp"
#include "platform/preference_store.hpp"
#include "platform/run.hpp"

int main(int argc, char** argv) {
    using namespace ksv;
    if (argc != 3 && argc != 8) {
        std::cerr << "usage: seed_profile HOME TASKS [TODAY TODAY_TASKS PLANS CLIPPINGS ACCOUNTS]\n";
        return 2;
    }
    const std::filesystem::path home = argv[1];
    const long count = std::strtol(argv[2], nullptr, 10);
    const bool large = argc == 8;
    const std::optional<CivilDate> today = large ? parseLocalDate(argv[3]) : std::optional<CivilDate>{};
    if (large && !today) {
        std::cerr << "TODAY must be a date like 2026-12-17\n";
        return 2;
    }
    const long todayTasks = large ? std::strtol(argv[4], nullptr, 10) : 0;
    long plans = large ? std::strtol(argv[5], nullptr, 10) : 0;
    const long clippings = large ? std::strtol(argv[6], nullptr, 10) : 0;
    long accounts = large ? std::strtol(argv[7], nullptr, 10) : 0;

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

    constexpr std::int64_t kDayUs = 86400000000LL;
    const std::int64_t todayUs = today ? wallDate(*today).microsecondsSinceEpoch() : 0;
    const DateTime day = DateTime::utc(2026, 12, 1);
    std::vector<TaskModel> tasks;
    for (long i = 0; i < count; ++i) {
        TaskCreation values;
        values.content = "Task " + std::to_string(i);
        values.seq = i + 1;
        std::int64_t at = day.microsecondsSinceEpoch() + (i % 60) * kDayUs;
        if (large) {
            // Today's tasks through the day from 06:00, the others one day back per 100.
            const bool isToday = i < todayTasks;
            const std::int64_t minute = 60000000LL;
            at = isToday ? todayUs + (6 * 60 + (i * 17) % (17 * 60)) * minute
                         : todayUs - (1 + (i - todayTasks) / 100) * kDayUs + (8 * 60 + i % 600) * minute;
            values.startTime = DateTime::fromEpochMicros(at, true);
            if (isToday || i % 3 == 0) {
                StyleModel style;
                style.reminder = true;
                values.style = style;
            }
        }
        tasks.push_back(TaskModel::create(DateTime::fromEpochMicros(at, true), values));
        if (tasks.size() == 1000 || i + 1 == count) {
            runUntilComplete(db->taskDao().insertTasks(std::move(tasks)));
            tasks.clear();
        }
    }

    // The store holds at most kPlanLimit live plans; a larger figure is cut to it.
    if (plans > PlanDao::kPlanLimit) {
        std::cerr << "at most " << PlanDao::kPlanLimit << " live plans; seeding that many\n";
        plans = PlanDao::kPlanLimit;
    }
    std::vector<Plan> planRows;
    for (long i = 0; i < plans; ++i) {
        Plan p;
        p.model.desc = "Plan " + std::to_string(i);
        DateRP rule;
        rule.every = TextList{"day"};
        p.model.trigger = {rule};
        p.model.at = std::to_string(6 + i % 14) + ":" + std::to_string(10 + i % 50);
        p.seq = 1024 * (i + 1);
        planRows.push_back(p);
    }
    if (!planRows.empty()) runUntilComplete(db->planDao().insertAll(std::move(planRows)));

    std::vector<Clipping> clippingRows;
    for (long i = 0; i < clippings; ++i) {
        Clipping c = Clipping::create(std::nullopt, "Clipping " + std::to_string(i) + ": a note to keep", true);
        c.seq = 32 * (i + 1);
        clippingRows.push_back(std::move(c));
        if (clippingRows.size() == 1000 || i + 1 == clippings) {
            runUntilComplete(db->clippingDao().insertAll(std::move(clippingRows)));
            clippingRows.clear();
        }
    }

    for (long i = 0; i < accounts; ++i) {
        try {
            runUntilComplete(db->progressDao().addProgressAccount(
                "Account " + std::to_string(i), i % 2 ? ProgressDebtMode::time : ProgressDebtMode::count, true));
        } catch (const std::exception& e) {
            // The store's limit of live accounts: the profile gets as many as it takes.
            std::cerr << "progress accounts stop at " << i << ": " << e.what() << "\n";
            accounts = i;
            break;
        }
    }

    std::cout << "seeded " << count << " tasks (" << todayTasks << " today), " << plans << " plans, " << clippings
              << " clippings, " << accounts << " progress accounts in " << (home / "Documents/kestrova.db").string()
              << "\n";
    return 0;
}
