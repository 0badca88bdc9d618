// Day generation: the pass that turns the active plans into the stored tasks of one date, once.
// A pass asks the inference service for the plans' states up to the date, lets the inference
// core cascade outputs to sub-plans, builds and orders the tasks, and stores states, tasks,
// order rows, bookings, plan updates and the day mark in one transaction. After the commit it
// reorders the day and requests the reminders; neither can undo or fail the stored day.
//
// One pass runs at a time in the process. An unforced pass that finds one running returns 0 at
// once (the running pass is doing the work); a forced pass waits for it and then runs, so a
// user's explicit request is never answered by a pass that had not yet seen the date.
//
// Potential tasks of a date come from the same engine without the guards and replace the date's
// stored ones in one transaction.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/infer_client.hpp"
#include "model/civil_date.hpp"
#include "model/new_state.hpp"
#include "model/plan.hpp"
#include "model/settings_model.hpp"
#include "platform/task.hpp"

namespace ksv {

class AppDatabase;
class Logger;

// The engine of one pass: the settings it runs with and the inference client.
class PlanEngine {
public:
    PlanEngine(SettingsModel settings, std::shared_ptr<const InferClient> client)
        : settings_(std::move(settings)), client_(std::move(client)) {}

    struct ActiveDay {
        std::vector<Plan> plans;
        NewState newState;  // one state per plan, in plan order
    };
    // The active plans and their states on the date; none when no plan is active.
    Task<std::optional<ActiveDay>> fetchTaskOfDate(CivilDate date, AppDatabase& db, Logger* logger) const;
    const SettingsModel& settings() const { return settings_; }
    std::string zone() const { return settings_.timezone.value_or(""); }

private:
    SettingsModel settings_;
    std::shared_ptr<const InferClient> client_;
};

struct DayGenerationOptions {
    SettingsModel settings;
    bool force = false;
    Logger* logger = nullptr;  // none: nothing is logged
    // Whether sync counts as active (its connection not closed); unset: syncCountsActive().
    std::function<bool()> syncActive;
};

// The number of tasks the pass built, 0 when it stopped early.
Task<std::int64_t> generateDayTasks(AppDatabase& db, CivilDate date, std::shared_ptr<const InferClient> client,
                                    DayGenerationOptions options);

// Replaces the date's potential tasks with the ones the plans propose now; the number built.
Task<std::int64_t> generateDayPTasks(AppDatabase& db, std::shared_ptr<const InferClient> client,
                                     SettingsModel settings, Logger* logger, CivilDate date);

// The wall reading of now in the zone (the machine's clock for an empty zone).
CivilDateTime wallNowIn(const std::string& zone);

}  // namespace ksv
