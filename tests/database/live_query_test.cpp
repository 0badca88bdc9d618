// Live queries: a first run when listened to, one re-run per loop turn after commits that touch
// their tables (also through the table update rules), the final state in the last emission, and
// no re-run for rollbacks, other tables or writes still waiting behind a transaction; selects
// held until start-up releases them, then run one a turn; every read and every emission a turn of
// its own.
#include <glib.h>
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <set>

#include "database/app_database.hpp"
#include "db_fixture.hpp"
#include "platform/async.hpp"
#include "platform/run.hpp"
#include "support/test_env.hpp"

using namespace ksv;

namespace {

class LiveQueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        runUntilComplete(db->run([](Tx&) {}));
        contents = db->watch<std::vector<std::string>>({"clipping_items"}, [this](Tx& tx) {
            std::vector<std::string> out;
            for (const auto& row : db->clippingItems().select(tx, {}, {}, "content")) out.push_back(row.content);
            return out;
        });
        sub = contents.listen([this](const std::vector<std::string>& v) { emissions.push_back(v); });
        loop().runUntilIdle();
    }
    static EventLoop& loop() { return EventLoop::instance(); }
    void add(const std::string& content) {
        spawn(db->run([this, content](Tx& tx) {
            db->clippingItems().insert(tx, ClippingItemsCompanion::insert({.uuid = Uuid::generate(), .content = content}));
        }));
    }

    test::FakeClockScope clock;
    std::unique_ptr<AppDatabase> db = AppDatabase::forPath(test::newDatabasePath("live"));
    Stream<std::vector<std::string>> contents;
    std::vector<std::vector<std::string>> emissions;
    Subscription sub;
};

// No first emission, a re-run per write instead of per turn, or a last emission missing a write.
TEST_F(LiveQueryTest, ManyWritesInOneTurnGiveOneRerunWithTheFinalState) {
    ASSERT_EQ(emissions.size(), 1u);
    EXPECT_TRUE(emissions[0].empty());
    add("a");
    add("b");
    add("c");
    loop().runUntilIdle();
    ASSERT_EQ(emissions.size(), 2u);
    EXPECT_EQ(emissions.back(), (std::vector<std::string>{"a", "b", "c"}));
    // The next turn's write is seen too.
    add("d");
    loop().runUntilIdle();
    ASSERT_EQ(emissions.size(), 3u);
    EXPECT_EQ(emissions.back().size(), 4u);
}

// Re-running for a rollback, for another table, or before a waiting write has committed.
TEST_F(LiveQueryTest, NoRerunForRollbacksOtherTablesOrWritesWaitingBehindATransaction) {
    EXPECT_THROW(runUntilComplete(db->transaction([this](Tx& tx) {
                     db->clippingItems().insert(tx, ClippingItemsCompanion::insert({.uuid = Uuid::generate(), .content = "x"}));
                     throw StateError("undo");
                 })),
                 StateError);
    runUntilComplete(db->run([this](Tx& tx) { db->devices().deleteWhere(tx); }));
    loop().runUntilIdle();
    EXPECT_EQ(emissions.size(), 1u);

    Job holder = start(db->transaction([this](Tx& tx) -> Task<void> {
        db->devices().deleteWhere(tx);
        co_await sleepFor(std::chrono::seconds(1));
    }));
    add("waiting");
    loop().runUntilIdle();
    EXPECT_EQ(emissions.size(), 1u);  // the write waits for the connection, and so would a re-run
    clock.clock().advance(std::chrono::seconds(1));
    loop().runUntilIdle();
    ASSERT_EQ(emissions.size(), 2u);
    EXPECT_EQ(emissions.back(), (std::vector<std::string>{"waiting"}));
}

// A rule not applied to notification, or applied to the wrong kind of change.
TEST_F(LiveQueryTest, UpdateRulesRerunQueriesOfDependentTables) {
    int stateRuns = 0, categoryRuns = 0;
    auto states = db->watch<std::int64_t>({"plan_state_in_days"}, [](Tx& tx) {
        return tx.connection().queryInteger("SELECT count(*) FROM plan_state_in_days");
    });
    auto categories = db->watch<std::int64_t>({"plan_categories"}, [](Tx& tx) {
        return tx.connection().queryInteger("SELECT count(*) FROM plan_categories");
    });
    auto s1 = states.listen([&](std::int64_t) { ++stateRuns; });
    auto s2 = categories.listen([&](std::int64_t) { ++categoryRuns; });
    loop().runUntilIdle();
    ASSERT_EQ(stateRuns, 1);
    ASSERT_EQ(categoryRuns, 1);
    const Uuid plan = Uuid::generate();
    runUntilComplete(db->run([&](Tx& tx) {
        db->planInfos().insert(tx, PlanInfosCompanion::insert({.uuid = plan, .timezone = std::nullopt, .seq = 1, .json = "{}",
                                                               .tagsJoined = "", .off = false, .deleted = false, .comment = ""}));
        PlanInfosCompanion off;
        off.off = true;
        db->planInfos().update(tx, off);
    }));
    loop().runUntilIdle();
    EXPECT_EQ(stateRuns, 1);  // an insert and an update of plans are not deletes
    runUntilComplete(db->run([&](Tx& tx) { db->planInfos().deleteWhere(tx); }));
    loop().runUntilIdle();
    EXPECT_EQ(stateRuns, 2);
    EXPECT_EQ(categoryRuns, 1);
    runUntilComplete(db->run([&](Tx& tx) {
        db->planPackages().insert(tx, PlanPackagesCompanion::insert({.uuid = plan, .name = "p", .description = "", .seq = 1}));
    }));
    runUntilComplete(db->run([&](Tx& tx) { db->planPackages().deleteWhere(tx, "uuid = ?", std::vector<SqlValue>{UuidBlobConverter::toSql(plan)}); }));
    loop().runUntilIdle();
    EXPECT_EQ(categoryRuns, 2);
}

// A query that keeps running for nobody, or a changed table reported by hand that is ignored.
TEST_F(LiveQueryTest, StopsWhenTheLastListenerLeavesAndFollowsReportsByHand) {
    db->notifyUpdates({{"clipping_items", UpdateKind::updated}});
    loop().runUntilIdle();
    ASSERT_EQ(emissions.size(), 2u);
    sub.cancel();
    add("unseen");
    loop().runUntilIdle();
    EXPECT_EQ(emissions.size(), 2u);
    // Listening again runs it again.
    sub = contents.listen([this](const std::vector<std::string>& v) { emissions.push_back(v); });
    loop().runUntilIdle();
    ASSERT_EQ(emissions.size(), 3u);
    EXPECT_EQ(emissions.back(), (std::vector<std::string>{"unseen"}));
}

// A failing select that ends the stream or is lost.
TEST_F(LiveQueryTest, FailingSelectReachesListenersAndLaterChangesRunAgain) {
    bool fail = true;
    int errors = 0, values = 0;
    auto q = db->watch<int>({"devices"}, [&](Tx&) {
        if (fail) throw StateError("broken");
        return 1;
    });
    auto s = q.listen([&](int) { ++values; }, [&](std::exception_ptr) { ++errors; });
    loop().runUntilIdle();
    EXPECT_EQ(errors, 1);
    fail = false;
    runUntilComplete(db->run([this](Tx& tx) { db->devices().deleteWhere(tx); }));
    loop().runUntilIdle();
    EXPECT_EQ(values, 1);
}

// A held select that runs anyway, one that never runs after the release, all of them run in
// one turn, or a select started after the release that waits behind the held ones.
TEST_F(LiveQueryTest, HeldSelectsRunAfterTheReleaseOneATurn) {
    db->holdLiveQueries();
    std::vector<int> firstValues, secondValues;
    auto first = db->watch<int>({"clipping_items"}, [this](Tx& tx) {
        return static_cast<int>(tx.connection().queryInteger("SELECT count(*) FROM clipping_items"));
    });
    auto second = db->watch<int>({"devices"}, [](Tx&) { return 2; });
    auto s1 = first.listen([&](int v) { firstValues.push_back(v); });
    auto s2 = second.listen([&](int v) { secondValues.push_back(v); });
    add("while held");
    loop().runUntilIdle();
    EXPECT_TRUE(firstValues.empty());
    EXPECT_TRUE(secondValues.empty());
    // A re-run after a write waits as well.
    EXPECT_EQ(emissions.size(), 1u);

    db->releaseLiveQueries();
    loop().drain();
    int firstTurn = -1, secondTurn = -1;
    for (int turn = 0; turn < 100 && secondTurn < 0; ++turn) {
        g_main_context_iteration(nullptr, FALSE);
        loop().drain();
        if (firstTurn < 0 && !firstValues.empty()) firstTurn = turn;
        if (secondTurn < 0 && !secondValues.empty()) secondTurn = turn;
    }
    EXPECT_GE(firstTurn, 0);
    EXPECT_GT(secondTurn, firstTurn);  // in the order they came, on a later turn
    loop().runUntilIdle();
    EXPECT_EQ(firstValues, std::vector<int>{1});  // the write made while it was held is seen
    EXPECT_EQ(secondValues, std::vector<int>{2});
    ASSERT_EQ(emissions.size(), 2u);
    EXPECT_EQ(emissions.back(), std::vector<std::string>{"while held"});

    // After the release a new listener's select runs at once, without waiting for a turn of the
    // loop, and it hears the result in the same turn: a page opened later shows no blank turn.
    std::vector<int> third;
    int thirdReads = 0;
    auto late = db->watch<int>({"devices"}, [&](Tx&) {
        ++thirdReads;
        return 7;
    });
    auto s3 = late.listen([&](int v) { third.push_back(v); });
    EXPECT_EQ(thirdReads, 1);
    EXPECT_EQ(third, std::vector<int>{7});
}

// Turn by turn after one write to the table of two queries: which turn read each query and which
// emitted it. A read and its emission in one turn, two reads in one turn, a change made between a
// read and its emission that never reaches the listeners, or a stopped query whose queued
// emission still arrives, are faults.
class LiveQueryTurnsTest : public LiveQueryTest {
protected:
    struct Watched {
        Stream<std::vector<std::string>> stream;
        Subscription sub;
        std::vector<int> readTurns, emitTurns;
        std::vector<std::string> last;
    };
    void watch(Watched& w) {
        w.stream = db->watch<std::vector<std::string>>({"clipping_items"}, [this, &w](Tx& tx) {
            w.readTurns.push_back(turn);
            std::vector<std::string> out;
            for (const auto& row : db->clippingItems().select(tx, {}, {}, "content")) out.push_back(row.content);
            return out;
        });
        listen(w);
    }
    void listen(Watched& w) {
        w.sub = w.stream.listen([this, &w](const std::vector<std::string>& v) {
            w.emitTurns.push_back(turn);
            w.last = v;
        });
    }
    // Once the queries have settled, one write, committed; the turns are counted from here.
    void writeWhenSettled(std::initializer_list<Watched*> watched, const std::string& content) {
        loop().runUntilIdle();
        for (Watched* w : watched) w->readTurns.clear(), w->emitTurns.clear();
        add(content);
        loop().drain();
    }
    // One turn of the loop; `between` runs after it.
    void turns(int n, const std::function<void()>& between = nullptr) {
        for (int i = 0; i < n; ++i) {
            ++turn;
            g_main_context_iteration(nullptr, FALSE);
            loop().drain();
            if (between) between();
        }
    }
    int turn = 0;
};

TEST_F(LiveQueryTurnsTest, ReadsAndEmissionsTakeTurnsOfTheirOwn) {
    Watched a, b;
    watch(a);
    watch(b);
    writeWhenSettled({&a, &b}, "one");
    turns(20);
    ASSERT_EQ(a.readTurns.size(), 1u);
    ASSERT_EQ(b.readTurns.size(), 1u);
    ASSERT_EQ(a.emitTurns.size(), 1u);
    ASSERT_EQ(b.emitTurns.size(), 1u);
    const std::set<int> all{a.readTurns[0], a.emitTurns[0], b.readTurns[0], b.emitTurns[0]};
    EXPECT_EQ(all.size(), 4u);
    EXPECT_LT(a.readTurns[0], a.emitTurns[0]);
    EXPECT_LT(b.readTurns[0], b.emitTurns[0]);
    EXPECT_EQ(a.last, std::vector<std::string>{"one"});
    EXPECT_EQ(b.last, std::vector<std::string>{"one"});
}

TEST_F(LiveQueryTurnsTest, AWriteBetweenAReadAndItsEmissionRunsItAgain) {
    Watched a;
    watch(a);
    writeWhenSettled({&a}, "one");
    bool added = false;
    turns(20, [&] {
        if (!added && !a.readTurns.empty() && a.emitTurns.empty()) {
            added = true;
            add("two");
            loop().drain();
        }
    });
    ASSERT_TRUE(added);
    EXPECT_EQ(a.readTurns.size(), 2u);
    EXPECT_EQ(a.last, (std::vector<std::string>{"one", "two"}));
}

TEST_F(LiveQueryTurnsTest, AQueryStoppedBeforeItsEmissionEmitsNothingAndStartsAfresh) {
    Watched a;
    watch(a);
    writeWhenSettled({&a}, "one");
    turns(20, [&] {
        if (!a.readTurns.empty() && a.sub.active()) a.sub.cancel();
    });
    ASSERT_EQ(a.readTurns.size(), 1u);
    EXPECT_TRUE(a.emitTurns.empty());
    // Listened to again, it reads afresh: its first emission already holds the write it missed.
    listen(a);
    loop().runUntilIdle();
    ASSERT_EQ(a.emitTurns.size(), 1u);
    EXPECT_EQ(a.last, std::vector<std::string>{"one"});
    add("two");
    loop().runUntilIdle();
    EXPECT_EQ(a.emitTurns.size(), 2u);
    EXPECT_EQ(a.last, (std::vector<std::string>{"one", "two"}));
}

}  // namespace
