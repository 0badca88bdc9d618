// List reads that skip a row they cannot convert: each row is read and converted on its own, and
// one that fails is logged and left out instead of failing the whole list.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database/sql_value.hpp"
#include "database/task_rows.hpp"
#include "database/tx.hpp"

namespace ksv {

// SELECT of the table's columns with optional WHERE, ORDER BY and LIMIT texts; every row goes
// through convert(const Row&).
template <typename TableT, typename Convert>
auto selectConvertedRows(Tx& tx, const TableT& table, std::string_view where, std::span<const SqlValue> params,
                         std::string_view orderBy, Convert convert, std::string_view limit = {}) {
    using Out = decltype(convert(std::declval<const typename TableT::Row&>()));
    auto read = table.reader();
    std::string sql = "SELECT " + table.selectColumns() + " FROM " + table.fromClause();
    if (!where.empty()) sql += " WHERE " + std::string(where);
    if (!orderBy.empty()) sql += " ORDER BY " + std::string(orderBy);
    if (!limit.empty()) sql += " LIMIT " + std::string(limit);
    std::vector<Out> out;
    tx.query(sql, params, [&](const ResultRow& r) {
        try {
            out.push_back(convert(read(r)));
        } catch (const std::exception& e) {
            logSkippedRow(table.actualName(), e);
        }
    });
    return out;
}

}  // namespace ksv
