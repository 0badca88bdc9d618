// The context of database work that holds the connection: an explicit transaction (or a
// savepoint inside one), or a scope of single statements that commit one by one. Every call that
// takes a Tx runs on the holder's connection without waiting for it, so work done inside a
// transaction's body joins that transaction. A Tx collects the changes its statements make per
// savepoint level: a released savepoint hands them to its parent, a rolled-back one drops them,
// and the outermost level hands them to the database when it commits.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "database/connection.hpp"
#include "database/sql_value.hpp"
#include "database/statement.hpp"
#include "database/table_update.hpp"

namespace ksv {

// Receives the changes of committed work, to tell the live queries.
class ChangeReceiver {
public:
    virtual ~ChangeReceiver() = default;
    virtual void committed(const TableUpdateSet& changes) = 0;
};

class Tx final : private ChangeSink {
public:
    enum class Mode { singleStatements, transaction };

    // Takes the connection for this scope. A transaction begins with begin(); a scope of single
    // statements hands every change it saw to `receiver` when it ends, since each statement
    // committed on its own.
    Tx(Connection& connection, ChangeReceiver* receiver, Mode mode);
    ~Tx() override;
    Tx(const Tx&) = delete;
    Tx& operator=(const Tx&) = delete;

    Connection& connection() const { return *conn_; }

    // A statement of this connection's cache. Its changes are seen by the update hook; statements
    // whose effect the hook cannot see (a DELETE without WHERE) report through report().
    Statement prepare(std::string_view sql) { return conn_->prepare(sql); }
    Statement prepare(std::string_view sql, StatementSlot& slot) { return conn_->prepare(sql, slot); }
    // Runs a statement to its end with bound parameters and reports `writes` once it succeeded;
    // the number of rows it changed.
    std::int64_t execute(std::string_view sql, std::span<const SqlValue> params = {},
                         std::initializer_list<TableUpdate> writes = {});
    // Calls onRow(const ResultRow&) for every result row.
    template <typename F>
    void query(std::string_view sql, std::span<const SqlValue> params, F&& onRow) {
        Statement s = prepare(sql);
        s.bindAll(params);
        const ResultRow row(s);
        while (s.step()) onRow(row);
    }

    // Records a change made at the current level; it reaches the live queries only if every
    // enclosing level commits.
    void report(TableUpdate update);
    void report(const TableUpdateSet& updates);

    Mode mode() const { return mode_; }
    // True inside an explicit transaction or a savepoint.
    bool inTransaction() const { return began_ || savepoints_ > 0; }
    int savepointDepth() const { return savepoints_; }

    // Runs fn(*this) inside a savepoint: its failure rolls back to the savepoint, drops the
    // changes reported inside it and rethrows.
    template <typename F>
    auto savepoint(F&& fn) -> std::invoke_result_t<F&, Tx&> {
        SavepointScope scope(*this);
        if constexpr (std::is_void_v<std::invoke_result_t<F&, Tx&>>) {
            fn(*this);
            scope.release();
        } else {
            auto r = fn(*this);
            scope.release();
            return r;
        }
    }

    // A savepoint that rolls back when it ends without release(). Used by the nested forms of
    // AppDatabase::transaction, whose bodies may suspend.
    class SavepointScope {
    public:
        explicit SavepointScope(Tx& tx);
        ~SavepointScope();
        SavepointScope(const SavepointScope&) = delete;
        SavepointScope& operator=(const SavepointScope&) = delete;
        void release();

    private:
        Tx& tx_;
        int depth_;
        bool done_ = false;
    };

    // BEGIN IMMEDIATE: the write lock is taken at once, so a second connection waits on its busy
    // time-out instead of failing on an upgrade from reading to writing.
    void begin();
    // COMMIT, then the changes go to the receiver. A failed COMMIT throws and leaves the
    // transaction to be rolled back when the Tx ends.
    void commit();

private:
    void statementChanged(std::string_view table, int op) override;
    void rollbackQuietly() noexcept;

    Connection* conn_;
    ChangeReceiver* receiver_;
    Mode mode_;
    bool began_ = false;
    bool finished_ = false;
    int savepoints_ = 0;
    std::vector<TableUpdateSet> levels_;
};

}  // namespace ksv
