// A query over some tables whose result is a stream: it runs when its first listener arrives and
// again whenever a committed write reports one of its tables (after the table update rules),
// and emits each result. Changes of one loop turn arrive together, so they cause one re-run; a
// change that arrives while a re-run waits for the connection is seen by that re-run, one that
// arrives after its select ran causes another.
//
// A re-run and the emission of each result are steps of their own, taken one a turn of the loop
// from one queue for all live queries: a large select and what its listeners build from the
// result (a list of a thousand rows) never share a turn, nor do the re-runs of several queries
// after one write, so the loop is never held up by more than the longest single step.
#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "database/table_update.hpp"
#include "platform/stream.hpp"
#include "platform/task.hpp"

namespace ksv {

class AppDatabase;
class Tx;

// The side of a live query the database talks to.
class LiveQueryBase {
public:
    virtual ~LiveQueryBase() = default;
    virtual void tablesChanged(const TableUpdateSet& changes) = 0;
    virtual void databaseClosing() = 0;
};

namespace detail {
// Starts the select of a live query on the database; defined with AppDatabase.
template <typename T>
Task<T> runLiveSelect(AppDatabase& db, std::function<T(Tx&)> select);
void registerLiveQuery(AppDatabase& db, const std::shared_ptr<LiveQueryBase>& q);
// Runs `step` on a later turn of the loop, after the steps queued before it, one step a turn.
void queueLiveQueryStep(std::function<void()> step);
}  // namespace detail

template <typename T>
class LiveQuery final : public LiveQueryBase, public std::enable_shared_from_this<LiveQuery<T>> {
public:
    LiveQuery(AppDatabase& db, std::vector<std::string_view> tables, std::function<T(Tx&)> select)
        : db_(&db), tables_(std::move(tables)), select_(std::move(select)) {}

    static Stream<T> create(AppDatabase& db, std::vector<std::string_view> tables, std::function<T(Tx&)> select) {
        auto q = std::make_shared<LiveQuery>(db, std::move(tables), std::move(select));
        auto core = std::make_shared<detail::StreamCore<T>>();
        q->out_ = core;
        core->attachment = q;  // the stream owns the query; the query points back weakly
        std::weak_ptr<LiveQuery> weak = q;
        core->onFirstListen = [weak] {
            if (auto self = weak.lock()) self->startListening();
        };
        core->onLastCancel = [weak] {
            if (auto self = weak.lock()) self->stopListening();
        };
        detail::registerLiveQuery(db, q);
        return Stream<T>(core);
    }

    void tablesChanged(const TableUpdateSet& changes) override {
        if (!listening_ || !touches(changes)) return;
        dirty_ = true;
        if (!running_) queueRerun();
    }

    void databaseClosing() override {
        db_ = nullptr;
        listening_ = false;
        ++generation_;
        job_ = Job();
        running_ = false;
    }

    // How many times the select has run; for tests and diagnostics.
    int runs() const { return runs_; }

private:
    bool touches(const TableUpdateSet& changes) const {
        for (auto t : tables_)
            if (changes.touches(t)) return true;
        return false;
    }

    void startListening() {
        listening_ = true;
        dirty_ = true;
        if (running_) return;
        // A first listener gets what a select on a free connection read in the same turn: a page
        // opened or a provider rebuilt shows its rows at once instead of a blank turn first. Held
        // selects at start-up and every re-run still emit a turn after their read.
        emitAtOnce_ = true;
        rerun();
        emitAtOnce_ = false;
    }

    void stopListening() {
        listening_ = false;
        ++generation_;  // a queued re-run or emission is dropped with it
        job_ = Job();   // a waiting or suspended run is dropped
        running_ = false;
    }

    // A step queued by a run that has since been stopped does nothing.
    std::function<void()> step(void (LiveQuery::*fn)()) {
        std::weak_ptr<LiveQuery> weak = this->shared_from_this();
        return [weak, fn, generation = generation_] {
            auto self = weak.lock();
            if (self && self->generation_ == generation && self->listening_) ((*self).*fn)();
        };
    }

    // Running from the moment it is queued, so that changes meanwhile join this re-run.
    void queueRerun() {
        running_ = true;
        detail::queueLiveQueryStep(step(&LiveQuery::rerun));
    }

    void emitResult() {
        running_ = false;
        const std::shared_ptr<Result<T>> r = std::move(result_);
        if (auto core = out_.lock(); core && r) {
            if (r->hasValue()) {
                const T& v = r->value();
                core->each([&](auto& l) {
                    if (l.onData) l.onData(v);
                });
            } else {
                auto e = r->error();
                core->each([&](auto& l) {
                    if (l.onError) l.onError(e);
                });
            }
        }
        // A change that came after the select ran needs another run.
        if (dirty_ && listening_ && !running_) queueRerun();
    }

    void rerun() {
        if (!db_) return;
        running_ = true;
        std::weak_ptr<LiveQuery> weak = this->shared_from_this();
        std::function<T(Tx&)> select = [weak](Tx& tx) -> T {
            auto self = weak.lock();
            if (!self) throw CancelledError();
            // Changes reported from here on were made after this select saw the data.
            self->dirty_ = false;
            ++self->runs_;
            return self->select_(tx);
        };
        job_ = start(detail::runLiveSelect<T>(*db_, std::move(select)), [weak](Result<T> r) {
            auto self = weak.lock();
            if (!self || !self->listening_) return;
            self->result_ = std::make_shared<Result<T>>(std::move(r));
            if (self->emitAtOnce_) self->emitResult();
            else detail::queueLiveQueryStep(self->step(&LiveQuery::emitResult));
        });
    }

    AppDatabase* db_;
    std::vector<std::string_view> tables_;
    std::function<T(Tx&)> select_;
    std::weak_ptr<detail::StreamCore<T>> out_;
    Job job_;
    // The last run's result until its emission step.
    std::shared_ptr<Result<T>> result_;
    // Counts the stops, so that steps queued before one are dropped.
    unsigned generation_ = 0;
    // True while a first listener's select runs; a result it gives before returning is emitted then.
    bool emitAtOnce_ = false;
    bool listening_ = false;
    bool running_ = false;
    bool dirty_ = false;
    int runs_ = 0;
};

}  // namespace ksv
