// A prepared SQLite statement: parameters are bound by position (values never enter SQL text),
// steps are checked, and result columns are found by name. A statement taken from the
// connection's cache is reset and handed back when this object ends; one prepared for a single
// use is finalised.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "database/sql_value.hpp"

struct sqlite3_stmt;

namespace ksv {

class Connection;
struct CachedStatement;

class Statement {
public:
    Statement(Connection& connection, sqlite3_stmt* stmt, CachedStatement* cached);
    Statement(Statement&& o) noexcept;
    Statement& operator=(Statement&&) = delete;
    Statement(const Statement&) = delete;
    ~Statement();

    // Parameters are numbered from 1, as in SQLite. A parameter a use leaves unbound is NULL.
    void bind(int index, const SqlValue& value);
    void bindAll(std::span<const SqlValue> values);
    // Binds texts and blobs without copying them: the value must stay alive and unchanged until
    // this statement object ends or the parameter is bound again.
    void bindBorrowed(int index, const SqlValue& value);

    // True when a result row is ready; false when the statement has finished. A failure throws
    // SqliteError and leaves the statement reset.
    bool step();
    // Steps to the end, ignoring rows; the number of rows the statement changed.
    std::int64_t run();

    int columnCount() const;
    std::string_view columnName(int index) const;
    // The index of the result column with that name, or -1.
    int columnIndex(std::string_view name) const;
    SqlCell cell(int index) const;
    SqlValue value(int index) const;

    // Distinguishes the shapes of result rows: the same number for every use of one cached
    // statement, so readers can keep the column indexes they resolved.
    std::uint64_t shapeId() const;
    const std::string& sql() const;
    Connection& connection() const { return *conn_; }

private:
    void fail(int rc);
    void bindValue(int index, const SqlValue& value, bool borrowed);
    void nullUnbound();
    Connection* conn_;
    sqlite3_stmt* stmt_;
    CachedStatement* cached_;
    bool running_ = false;
    std::string ownSql_;
};

// The current row of a statement, read by column name.
class ResultRow {
public:
    explicit ResultRow(const Statement& s) : s_(&s) {}
    const Statement& statement() const { return *s_; }
    // None when the result has no column of that name.
    std::optional<SqlCell> cell(std::string_view name) const {
        const int i = s_->columnIndex(name);
        if (i < 0) return std::nullopt;
        return s_->cell(i);
    }
    SqlCell cellAt(int index) const { return s_->cell(index); }
    int indexOf(std::string_view name) const { return s_->columnIndex(name); }

private:
    const Statement* s_;
};

}  // namespace ksv
