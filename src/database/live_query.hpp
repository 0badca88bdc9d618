// A query over some tables whose result is a stream: it runs when its first listener arrives and
// again whenever a committed write reports one of its tables (after the table update rules),
// and emits each result. Changes of one loop turn arrive together, so they cause one re-run; a
// change that arrives while a re-run waits for the connection is seen by that re-run, one that
// arrives after its select ran causes another.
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
void postLiveQueryRecheck(std::function<void()> fn);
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
        if (!running_) rerun();
    }

    void databaseClosing() override {
        db_ = nullptr;
        listening_ = false;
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
        if (!running_) rerun();
    }

    void stopListening() {
        listening_ = false;
        job_ = Job();  // a waiting or suspended run is dropped
        running_ = false;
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
            if (!self) return;
            self->running_ = false;
            if (auto core = self->out_.lock(); core && self->listening_) {
                if (r.hasValue()) {
                    const T& v = r.value();
                    core->each([&](auto& l) {
                        if (l.onData) l.onData(v);
                    });
                } else {
                    auto e = r.error();
                    core->each([&](auto& l) {
                        if (l.onError) l.onError(e);
                    });
                }
            }
            // A change that came after the select ran needs another run; posted, so that this
            // run's Job is settled before the next one is started.
            if (self->dirty_ && self->listening_)
                detail::postLiveQueryRecheck([weak] {
                    auto s = weak.lock();
                    if (s && s->dirty_ && s->listening_ && !s->running_) s->rerun();
                });
        });
    }

    AppDatabase* db_;
    std::vector<std::string_view> tables_;
    std::function<T(Tx&)> select_;
    std::weak_ptr<detail::StreamCore<T>> out_;
    Job job_;
    bool listening_ = false;
    bool running_ = false;
    bool dirty_ = false;
    int runs_ = 0;
};

}  // namespace ksv
