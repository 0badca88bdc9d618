// The shape of one table as the schema writes it: name, columns in order, keys and constraints,
// and the CREATE TABLE statement built from them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "database/column.hpp"

namespace ksv {

struct TableKeys {
    std::vector<std::string_view> primaryKey;
    std::vector<std::vector<std::string_view>> uniqueKeys;
    std::vector<std::string_view> constraints;  // written as given
};

struct TableSchema {
    std::string_view name;
    std::vector<ColumnInfo> columns;
    TableKeys keys;

    const ColumnInfo* column(std::string_view columnName) const;
    bool hasAutoIncrement() const;
    // CREATE TABLE IF NOT EXISTS "name" ("col" TYPE ..., PRIMARY KEY ("uuid"), UNIQUE (...), ...);
    std::string createStatement() const;
};

}  // namespace ksv
