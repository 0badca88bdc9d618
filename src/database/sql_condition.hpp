// A piece of a WHERE clause with the values of its placeholders, and the conditions that every
// data-access object shares: the rows of a day, and lists of uuids cut into statements below
// SQLite's limit on bound parameters.
//
// The day rule, the same in every query by date: a row belongs to a day when it is floating (any
// time type but "absolute") or absolute without an instant (start_at_utc 0) and its local_date
// is the day's text, or when it is absolute and its instant lies in the day's half-open range
// [midnight, next midnight) in the query's zone (the local zone without one). An undated row has
// local_date "" and start_at_utc 0.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "database/sql_value.hpp"
#include "model/civil_date.hpp"
#include "model/uuid.hpp"

namespace ksv {

struct SqlCondition {
    std::string sql;
    std::vector<SqlValue> params;

    // "(a) AND (b)", the parameters in that order; an empty side is left out.
    SqlCondition operator&&(const SqlCondition& other) const;
    SqlCondition operator||(const SqlCondition& other) const;
};

// A statement text with its parameters, as the day lists build them (also for the benchmark
// that runs the same SQL through the plain C API).
struct SqlQuery {
    std::string sql;
    std::vector<SqlValue> params;
};

// The rows of `table` (its name or alias in the statement) on `day`, or the undated rows when
// `day` is none. ArgumentError for an unknown zone name.
SqlCondition dayCondition(std::string_view table, const std::optional<CivilDate>& day,
                          const std::optional<std::string>& zone);

// Uuids per statement: well below SQLite's bound-parameter limit (32,766; 999 in old builds).
inline constexpr std::size_t kUuidsPerStatement = 500;

SqlValue uuidValue(const Uuid& u);
// "?, ?, ?" for n placeholders.
std::string placeholders(std::size_t n);
// Calls fn for consecutive pieces of at most kUuidsPerStatement uuids.
void forEachUuidChunk(std::span<const Uuid> uuids, const std::function<void(std::span<const Uuid>)>& fn);
// `column IN (?, ...)` for the uuids.
SqlCondition uuidIn(std::string_view column, std::span<const Uuid> uuids);
// The rows of `table` with these uuids and every row below them through `parent_id`, at any
// depth (a cycle of parent links still ends). With `descendantsWhere` (a condition on the
// descendant, named `sub`, without parameters) the walk goes only through rows that meet it: a
// row that does not is left out together with everything below it.
SqlCondition uuidInWithDescendants(std::string_view table, std::span<const Uuid> uuids,
                                   std::string_view descendantsWhere = {});

}  // namespace ksv
