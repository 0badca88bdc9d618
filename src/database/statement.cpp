/*
 * Runs one prepared statement: parameters are bound, step() is called until it returns false, and
 * cells are read while a row is current. A null cached_ means the object owns the handle and
 * finalises it; otherwise the handle belongs to a cache entry that keeps bindings, column names
 * and a use counter from one use to the next. The counter tells which parameters the present use
 * has bound, and the first step sets the others to NULL. Outcomes are reported to the connection
 * through statementFinished.
 */
#include "database/statement.hpp"

#include <sqlite3.h>

#include <algorithm>

#include "database/connection.hpp"
#include "database/sqlite_error.hpp"

namespace ksv {

Statement::Statement(Connection& connection, sqlite3_stmt* stmt, CachedStatement* cached)
    : conn_(&connection), stmt_(stmt), cached_(cached) {
    if (!cached_) {
        const char* text = sqlite3_sql(stmt_);
        ownSql_ = text ? text : "";
    } else if (++cached_->use == 0) {
        // The use counter wrapped: stale marks could pass for this use.
        std::fill(cached_->boundIn.begin(), cached_->boundIn.end(), 0);
        // 0 is the cleared mark, so counting restarts at 1 and no parameter looks bound yet.
        cached_->use = 1;
    }
}

// The source loses its handle, so its destructor returns at once and the statement is reset or
// finalised only by the new owner.
Statement::Statement(Statement&& o) noexcept
    : conn_(o.conn_), stmt_(std::exchange(o.stmt_, nullptr)), cached_(std::exchange(o.cached_, nullptr)),
      running_(o.running_), ownSql_(std::move(o.ownSql_)) {}

Statement::~Statement() {
    if (!stmt_) return;
    if (cached_) {
        // The bindings stay: the next use binds over them, and nullUnbound covers what it skips.
        sqlite3_reset(stmt_);
        // Released only after the reset, so the entry is never marked free while still in the
        // middle of a run.
        cached_->inUse = false;
    } else {
        sqlite3_finalize(stmt_);
    }
}

// Always throws. The connection is told of the failure first, and the exception gets its own copy
// of the SQL, so it can outlive this statement.
void Statement::fail(int rc) {
    // The error text belongs to the handle until the next call; read it before resetting.
    const int ext = sqlite3_extended_errcode(conn_->handle());
    std::string message = sqlite3_errmsg(conn_->handle());
    sqlite3_reset(stmt_);
    running_ = false;
    conn_->statementFinished(false);
    throw SqliteError(message, rc & 0xff, ext ? ext : rc, sql(), conn_->fileName());
}

void Statement::bindValue(int index, const SqlValue& value, bool borrowed) {
    struct Visit {
        sqlite3_stmt* s;
        int i;
        sqlite3_destructor_type keep;
        int operator()(SqlNull) const { return sqlite3_bind_null(s, i); }
        int operator()(std::int64_t v) const { return sqlite3_bind_int64(s, i, v); }
        int operator()(double v) const { return sqlite3_bind_double(s, i, v); }
        // data() of an empty string is not null, so empty text stays text and does not turn into
        // NULL.
        int operator()(const std::string& v) const {
            return sqlite3_bind_text64(s, i, v.data(), v.size(), keep, SQLITE_UTF8);
        }
        int operator()(const Blob& v) const {
            // A zero-length blob must still be a blob, not NULL: give SQLite a non-null pointer.
            static const std::uint8_t empty = 0;
            return sqlite3_bind_blob64(s, i, v.empty() ? &empty : v.data(), v.size(), keep);
        }
    };
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call; SQLITE_STATIC makes it keep
    // the pointer.
    const int rc = std::visit(Visit{stmt_, index, borrowed ? SQLITE_STATIC : SQLITE_TRANSIENT}, value);
    if (rc != SQLITE_OK) conn_->raise(rc, sql());
    // Parameters count from 1 and marks from 0. A single-use statement needs no marks, because
    // SQLite starts its parameters as NULL.
    if (cached_ && index >= 1 && index <= cached_->parameterCount)
        cached_->boundIn[static_cast<std::size_t>(index - 1)] = cached_->use;
}

void Statement::bind(int index, const SqlValue& value) { bindValue(index, value, false); }

void Statement::bindBorrowed(int index, const SqlValue& value) { bindValue(index, value, true); }

// Keeps values of an earlier use out of this one. If use 7 binds only the first of two parameters,
// the marks are 7 and 6, and the second is set to NULL. This also replaces pointers left by
// bindBorrowed before a step could read them.
void Statement::nullUnbound() {
    for (std::size_t i = 0; i < cached_->boundIn.size(); ++i) {
        if (cached_->boundIn[i] == cached_->use) continue;
        sqlite3_bind_null(stmt_, static_cast<int>(i + 1));
        cached_->boundIn[i] = cached_->use;
    }
}

// The first value goes to parameter 1; parameters beyond the last value keep what this use bound
// before, or become NULL.
void Statement::bindAll(std::span<const SqlValue> values) {
    for (std::size_t i = 0; i < values.size(); ++i) bind(static_cast<int>(i + 1), values[i]);
}

bool Statement::step() {
    // Only before the first row: SQLite refuses to bind on a statement that is running.
    if (!running_ && cached_) nullUnbound();
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) {
        // Success is reported at the first row, so it is known even if the caller stops reading
        // early; a run read to its end reports again below.
        if (!running_) conn_->statementFinished(true);
        running_ = true;
        return true;
    }
    if (rc == SQLITE_DONE) {
        conn_->statementFinished(true);
        // After this reset another step() would run the statement again from the start with the
        // same bindings, so callers must stop at the first false.
        sqlite3_reset(stmt_);
        running_ = false;
        return false;
    }
    fail(rc);
    return false;
}

std::int64_t Statement::run() {
    while (step()) {
    }
    // The count comes from the connection, not the statement, so it is read before anything else
    // runs there.
    return conn_->changes();
}

int Statement::columnCount() const { return sqlite3_column_count(stmt_); }

std::string_view Statement::columnName(int index) const {
    const char* n = sqlite3_column_name(stmt_, index);
    return n ? std::string_view(n) : std::string_view();
}

int Statement::columnIndex(std::string_view name) const {
    if (cached_) {
        if (!cached_->namesBuilt) {
            const int n = columnCount();
            // The names are copied because columnName gives a view into SQLite's memory. The first
            // of two equal names wins, as in the scan below: "uuid" at 0 and 3 gives 0.
            for (int i = 0; i < n; ++i) cached_->names.emplace(std::string(columnName(i)), i);
            cached_->namesBuilt = true;
        }
        auto it = cached_->names.find(name);
        return it == cached_->names.end() ? -1 : it->second;
    }
    const int n = columnCount();
    for (int i = 0; i < n; ++i)
        if (columnName(i) == name) return i;
    return -1;
}

SqlCell Statement::cell(int index) const {
    // The column's value is looked up once and read through it, not found again by each
    // sqlite3_column_* call. The value is read only here, on the connection's own thread (a
    // connection is never shared between threads), before the statement steps on.
    sqlite3_value* v = sqlite3_column_value(stmt_, index);
    SqlCell c;
    switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER:
            c.type = SqlType::integer;
            c.integer = sqlite3_value_int64(v);
            break;
        case SQLITE_FLOAT:
            c.type = SqlType::real;
            c.real = sqlite3_value_double(v);
            break;
        case SQLITE_TEXT: {
            c.type = SqlType::text;
            // The text is fetched before its length, since the call may convert it to UTF-8 and
            // change the byte count.
            const auto* p = sqlite3_value_text(v);
            c.bytes = std::string_view(reinterpret_cast<const char*>(p), sqlite3_value_bytes(v));
            break;
        }
        case SQLITE_BLOB: {
            c.type = SqlType::blob;
            const void* p = sqlite3_value_blob(v);
            const int n = sqlite3_value_bytes(v);
            // SQLite gives a null pointer for a zero-length blob; the cell is then empty but still
            // of type blob, distinct from NULL.
            c.bytes = p ? std::string_view(static_cast<const char*>(p), n) : std::string_view();
            break;
        }
        default:
            break;
    }
    return c;
}

// Copies text and blobs, so unlike a cell the result remains valid after the next step.
SqlValue Statement::value(int index) const {
    const SqlCell c = cell(index);
    switch (c.type) {
        case SqlType::integer: return c.integer;
        case SqlType::real: return c.real;
        case SqlType::text: return std::string(c.bytes);
        case SqlType::blob: return Blob(c.bytes.begin(), c.bytes.end());
        case SqlType::null: break;
    }
    return SqlNull{};
}

std::uint64_t Statement::shapeId() const {
    // A statement prepared for one use has its own shape; 0 tells readers not to keep indexes.
    return cached_ ? cached_->shapeId : 0;
}

const std::string& Statement::sql() const { return cached_ ? cached_->sql : ownSql_; }

}  // namespace ksv
