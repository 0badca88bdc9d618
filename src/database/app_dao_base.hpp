// The common base of the data-access objects: the database that made the object and one getter
// per table. A data-access object reads and writes only through these table objects and the
// statements it builds on them; it is made once per database and holds no state of its own.
//
// Methods of a data-access object come in two forms: one taking the caller's Tx (runs on the
// connection the caller holds, joining its transaction; synchronous) and one without, which takes
// the connection for itself (database().run / transaction) and returns a Task. The Task form
// captures its arguments by value: it runs after the caller's statement has ended.
#pragma once

#include "database/clipping_categories_table.hpp"
#include "database/clipping_items_table.hpp"
#include "database/devices_table.hpp"
#include "database/events_in_day_table.hpp"
#include "database/global_orders_table.hpp"
#include "database/independent_tasks_table.hpp"
#include "database/plan_categories_table.hpp"
#include "database/plan_infos_table.hpp"
#include "database/plan_packages_table.hpp"
#include "database/plan_state_in_days_table.hpp"
#include "database/potential_tasks_table.hpp"
#include "database/task_progress_logs_table.hpp"
#include "database/task_progress_situations_table.hpp"

namespace ksv {

class AppDatabase;

class AppDaoBase {
public:
    explicit AppDaoBase(AppDatabase& db) : db_(&db) {}
    AppDaoBase(const AppDaoBase&) = delete;
    AppDaoBase& operator=(const AppDaoBase&) = delete;
    virtual ~AppDaoBase() = default;

    AppDatabase& attachedDatabase() const { return *db_; }

    const PlanPackagesTable& planPackages() const;
    const PlanCategoriesTable& planCategories() const;
    const TaskProgressSituationsTable& taskProgressSituations() const;
    const PlanInfosTable& planInfos() const;
    const PlanStateInDaysTable& planStateInDays() const;
    const IndependentTasksTable& independentTasks() const;
    const PotentialTasksTable& potentialTasks() const;
    const EventsInDayTable& eventsInDay() const;
    const GlobalOrdersTable& globalOrders() const;
    const TaskProgressLogsTable& taskProgressLogs() const;
    const DevicesTable& devices() const;
    const ClippingCategoriesTable& clippingCategories() const;
    const ClippingItemsTable& clippingItems() const;

private:
    AppDatabase* db_;
};

}  // namespace ksv
