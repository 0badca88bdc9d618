#include "database/tx.hpp"

#include <string>

#include "platform/logger.hpp"

namespace ksv {

namespace {
// The statements that open and close transactions and savepoints run for every write, often
// many times in one pass: prepared once per connection instead of parsed at each use.
void runControl(Connection& c, std::string_view sql) { c.prepare(sql).run(); }

std::string savepointName(int depth) { return "ksv_sp_" + std::to_string(depth); }
}  // namespace

Tx::Tx(Connection& connection, ChangeReceiver* receiver, Mode mode)
    : conn_(&connection), receiver_(receiver), mode_(mode), levels_(1) {
    conn_->setChangeSink(this);
}

Tx::~Tx() {
    conn_->setChangeSink(nullptr);
    if (mode_ == Mode::transaction) {
        if (began_ && !finished_) rollbackQuietly();
        return;
    }
    // Each statement of this scope committed when it ran, whatever happened after it.
    if (receiver_ && !levels_.front().empty()) {
        try {
            receiver_->committed(levels_.front());
        } catch (...) {
            Logger::instance().error("Could not pass on database changes", std::current_exception());
        }
    }
}

std::int64_t Tx::execute(std::string_view sql, std::span<const SqlValue> params,
                         std::initializer_list<TableUpdate> writes) {
    Statement s = prepare(sql);
    s.bindAll(params);
    const std::int64_t changed = s.run();
    for (const auto& w : writes) report(w);
    return changed;
}

void Tx::report(TableUpdate update) { levels_.back().add(update); }

void Tx::report(const TableUpdateSet& updates) { levels_.back().merge(updates); }

void Tx::statementChanged(std::string_view table, int op) {
    const std::string_view name = schemaTableName(table);
    if (name.empty()) return;  // sqlite_sequence and the like
    const UpdateKind kind = op == 0 ? UpdateKind::inserted : op == 1 ? UpdateKind::updated : UpdateKind::deleted;
    levels_.back().add({name, kind});
}

void Tx::begin() {
    runControl(*conn_, "BEGIN IMMEDIATE");
    began_ = true;
}

void Tx::commit() {
    runControl(*conn_, "COMMIT");
    finished_ = true;
    if (receiver_ && !levels_.front().empty()) receiver_->committed(levels_.front());
}

void Tx::rollbackQuietly() noexcept {
    finished_ = true;
    levels_.assign(1, {});
    // SQLite may already have rolled back by itself (after a full disk, an I/O error, ...).
    if (conn_->autocommit()) return;
    try {
        conn_->exec("ROLLBACK");
    } catch (...) {
        Logger::instance().error("Rolling back a database transaction failed", std::current_exception());
    }
}

Tx::SavepointScope::SavepointScope(Tx& tx) : tx_(tx), depth_(tx.savepoints_ + 1) {
    runControl(*tx_.conn_, "SAVEPOINT " + savepointName(depth_));
    tx_.savepoints_ = depth_;
    tx_.levels_.emplace_back();
}

void Tx::SavepointScope::release() {
    if (done_) return;
    runControl(*tx_.conn_, "RELEASE " + savepointName(depth_));
    done_ = true;
    TableUpdateSet inner = std::move(tx_.levels_.back());
    tx_.levels_.pop_back();
    tx_.levels_.back().merge(inner);
    tx_.savepoints_ = depth_ - 1;
}

Tx::SavepointScope::~SavepointScope() {
    if (done_) return;
    tx_.levels_.pop_back();
    tx_.savepoints_ = depth_ - 1;
    if (tx_.conn_->autocommit()) return;  // the whole transaction is gone already
    const std::string name = savepointName(depth_);
    try {
        tx_.conn_->exec("ROLLBACK TO " + name + "; RELEASE " + name);
    } catch (...) {
        Logger::instance().error("Rolling back a database savepoint failed", std::current_exception());
    }
}

}  // namespace ksv
