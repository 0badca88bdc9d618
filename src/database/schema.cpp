/*
 * Gathers the schema objects of the tables into one fixed array and finds a table in it by name.
 * Lookup and listing share that array, so a table added there appears in both.
 */
#include "database/schema.hpp"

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

const std::array<const TableSchema*, 13>& schemaTables() {
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid. The size must match the entries: too many do not compile, too few leave null
    // pointers that the lookup would follow.
    static const std::array<const TableSchema*, 13> all{
        &PlanPackagesTable::schema(),     &PlanCategoriesTable::schema(), &TaskProgressSituationsTable::schema(),
        &PlanInfosTable::schema(),        &PlanStateInDaysTable::schema(), &IndependentTasksTable::schema(),
        &PotentialTasksTable::schema(),   &EventsInDayTable::schema(),    &GlobalOrdersTable::schema(),
        &TaskProgressLogsTable::schema(), &DevicesTable::schema(),        &ClippingCategoriesTable::schema(),
        &ClippingItemsTable::schema(),
    };
    return all;
}

// Compares exact text, case included, and gives null for an unknown name.
const TableSchema* schemaTable(std::string_view name) {
    for (const TableSchema* t : schemaTables())
        if (t->name == name) return t;
    return nullptr;
}

}  // namespace ksv
