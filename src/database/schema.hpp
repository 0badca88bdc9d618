// The schema of the database file as a whole: its version, the 13 tables in the order a new file
// creates them, and the one index, created after the last table.
#pragma once

#include <array>
#include <string_view>

#include "database/table_schema.hpp"

namespace ksv {

inline constexpr int kSchemaVersion = 82;

inline constexpr std::string_view kIndexDateTimezoneName = "idx_date_timezone";
inline constexpr std::string_view kIndexDateTimezoneSql =
    "CREATE INDEX idx_date_timezone ON plan_state_in_days (date, timezone)";

// plan_packages, plan_categories, task_progress_situations, plan_infos, plan_state_in_days,
// independent_tasks, potential_tasks, events_in_day, global_orders, task_progress_logs,
// devices, clipping_categories, clipping_items.
const std::array<const TableSchema*, 13>& schemaTables();
const TableSchema* schemaTable(std::string_view name);

}  // namespace ksv
