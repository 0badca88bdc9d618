// Table names and column qualification for the hand-written statements of the task data access,
// which join tables that share column names.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "database/sql_value.hpp"

namespace ksv::table_names {

inline constexpr std::string_view kTasks = "independent_tasks";
inline constexpr std::string_view kPTasks = "potential_tasks";
inline constexpr std::string_view kOrders = "global_orders";
inline constexpr std::string_view kPlans = "plan_infos";

// "table"."column"
inline std::string col(std::string_view table, std::string_view name) {
    return "\"" + std::string(table) + "\".\"" + std::string(name) + "\"";
}

// The bound values of a statement, written where the statement is.
inline std::vector<SqlValue> params(std::initializer_list<SqlValue> values) { return values; }

}  // namespace ksv::table_names
