// Coroutine tasks, timers and the coordination primitives on the event loop, driven by a fake
// clock so no test sleeps.
#include <gtest/gtest.h>

#include <map>

#include "platform/async.hpp"
#include "platform/errors.hpp"
#include "platform/logger.hpp"
#include "platform/run.hpp"
#include "support/test_env.hpp"
#include "support/test_values.hpp"

using namespace ksv;
using namespace std::chrono_literals;

namespace {

Task<int> answerAfter(Duration d, int v) {
    co_await sleepFor(d);
    co_return v;
}

Task<int> failAfter(Duration d) {
    co_await sleepFor(d);
    throw std::runtime_error("boom");
}

Task<int> sum() {
    int a = co_await answerAfter(10ms, 2);
    int b = co_await answerAfter(20ms, 3);
    co_return a + b;
}

Task<void> holdTrackerFor(Duration d, bool* finished) {
    test::Tracker t;
    co_await sleepFor(d);
    *finished = true;
}

}  // namespace

// A lazy task must not run until awaited, and values and timing come through the chain.
TEST(TaskTest, LazyChainRunsOnFakeTime) {
    test::FakeClockScope fake;
    bool started = false;
    // A coroutine lambda's captures live in the lambda object, so it must outlive the task.
    auto body = [&]() -> Task<int> {
        started = true;
        co_return co_await sum();
    };
    auto t = body();
    EXPECT_FALSE(started);
    auto begin = fake.clock().now();
    EXPECT_EQ(runUntilComplete(std::move(t)), 5);
    EXPECT_TRUE(started);
    EXPECT_EQ(fake.clock().now() - begin, 30ms);
}

// An exception inside a nested task reaches the awaiter with its own text.
TEST(TaskTest, ExceptionsPropagateToTheAwaiter) {
    test::FakeClockScope fake;
    auto outer = []() -> Task<std::string> {
        try {
            co_await failAfter(5ms);
        } catch (const std::runtime_error& e) {
            co_return std::string("caught ") + e.what();
        }
        co_return "not thrown";
    };
    EXPECT_EQ(runUntilComplete(outer()), "caught boom");
    EXPECT_THROW(runUntilComplete(failAfter(1ms)), std::runtime_error);
}

// A spawned task's failure must be logged, not lost.
TEST(TaskTest, SpawnedFailureIsLogged) {
    test::FakeClockScope fake;
    Logger::instance().clearRecent();
    spawn(failAfter(1ms), "nightly job");
    fake.clock().advance(1ms);
    auto entries = Logger::instance().recent();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().level, LogLevel::error);
    EXPECT_NE(entries.back().message.find("nightly job"), std::string::npos);
    EXPECT_EQ(entries.back().error, "boom");
}

namespace {
// A failure whose cause lasts, as a file that takes no writes: user's text, detail and key.
struct LastingFailure : std::runtime_error, LogDetail {
    LastingFailure(std::string key) : std::runtime_error("cannot save"), key_(std::move(key)) {}
    std::string logDetail() const override { return "the cause's words"; }
    std::string repeatKey() const override { return key_; }
    std::string key_;
};

Task<void> failWith(std::exception_ptr e) {
    co_await loopIdle();
    std::rethrow_exception(e);
}
}  // namespace

// Background work failing again and again for one lasting cause is told once at error level,
// with its cause's words; each other cause, and every failure without a key, is told each time.
TEST(TaskTest, SpawnedFailuresOfOneLastingCauseAreLoggedOnce) {
    Logger::instance().clearRecent();
    const std::vector<std::exception_ptr> failures{
        std::make_exception_ptr(LastingFailure("read-only")), std::make_exception_ptr(LastingFailure("read-only")),
        std::make_exception_ptr(LastingFailure("in use")),    std::make_exception_ptr(std::runtime_error("boom")),
        std::make_exception_ptr(std::runtime_error("boom")),  std::make_exception_ptr(LastingFailure("read-only"))};
    for (const auto& failure : failures) spawn(failWith(failure), "a background job");
    EventLoop::instance().runUntilIdle();
    std::map<std::string, int> errors;
    for (const auto& entry : Logger::instance().recent())
        if (entry.level == LogLevel::error) ++errors[entry.error];
    EXPECT_EQ(errors, (std::map<std::string, int>{{"boom", 2}, {"cannot save [the cause's words]", 2}}));
}

// Cancelling (or dropping) a Job destroys the suspended frames: locals are destroyed, the timer
// is deregistered and the body never continues.
TEST(TaskTest, CancelDestroysSuspendedFrames) {
    test::FakeClockScope fake;
    bool finished = false;
    {
        Job job = start(holdTrackerFor(1s, &finished));
        EXPECT_EQ(test::Tracker::alive, 1);
        EXPECT_EQ(fake.clock().pendingTimers(), 1u);
        job.cancel();
        EXPECT_EQ(test::Tracker::alive, 0);
        EXPECT_EQ(fake.clock().pendingTimers(), 0u);
    }
    {
        Job dropped = start(holdTrackerFor(1s, &finished));
    }
    EXPECT_EQ(test::Tracker::alive, 0);
    fake.clock().advance(2s);
    EXPECT_FALSE(finished);
}

// A job cancelling itself from inside its own body must not destroy the running frame.
TEST(TaskTest, SelfCancelFromInsideIsDeferred) {
    test::FakeClockScope fake;
    Job job;
    bool afterCancel = false, resumedLater = false;
    auto body = [&]() -> Task<void> {
        co_await nextTurn();  // `job` is assigned once start() returns
        job.cancel();
        afterCancel = true;  // still running: the frame is destroyed on the next turn
        co_await nextTurn();
        resumedLater = true;
    };
    job = start(body());
    EventLoop::instance().runUntilIdle();
    EXPECT_TRUE(afterCancel);
    EXPECT_FALSE(resumedLater);
}

// Time-outs fail with the given text and destroy the slow task's frames.
TEST(TaskTest, TimeoutCancelsTheSlowTask) {
    test::FakeClockScope fake;
    bool finished = false;
    auto t = withTimeout(holdTrackerFor(10s, &finished), 2s, "inference request");
    try {
        runUntilComplete(std::move(t));
        FAIL() << "no time-out";
    } catch (const TimeoutError& e) {
        EXPECT_STREQ(e.what(), "inference request");
    }
    EXPECT_EQ(test::Tracker::alive, 0);
    EXPECT_EQ(fake.clock().pendingTimers(), 0u);
    EXPECT_EQ(runUntilComplete(withTimeout(answerAfter(1s, 7), 2s, "x")), 7);
}

// Several awaiters of one shared result get the value, and the body runs once.
TEST(TaskTest, SharedFutureRunsOnceForAllAwaiters) {
    test::FakeClockScope fake;
    int runs = 0;
    auto body = [&]() -> Task<int> {
        ++runs;
        co_await sleepFor(50ms);
        co_return 42;
    };
    auto shared = SharedFuture<int>::launch(body());
    auto waiter = [](SharedFuture<int> f) -> Task<int> { co_return co_await f; };
    int a = 0, b = 0;
    Job ja = start(waiter(shared), [&](Result<int> r) { a = r.take(); });
    Job jb = start(waiter(shared), [&](Result<int> r) { b = r.take(); });
    fake.clock().advance(50ms);
    EXPECT_EQ(a, 42);
    EXPECT_EQ(b, 42);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(runUntilComplete(waiter(shared)), 42);  // completed: answers at once
}

// The mutex grants in request order, and a waiter destroyed while waiting or after being granted
// passes the lock on instead of keeping it for ever.
TEST(TaskTest, AsyncMutexOrderAndAbandonedWaiters) {
    test::FakeClockScope fake;
    AsyncMutex m;
    std::vector<std::string> log;
    auto worker = [&](std::string name, Duration hold) -> Task<void> {
        auto g = co_await m.lock();
        log.push_back(name + "+");
        co_await sleepFor(hold);
        log.push_back(name + "-");
    };
    AsyncMutex::Guard held;
    auto take = [&]() -> Task<void> { held = co_await m.lock(); };
    Job holder = start(take());
    Job b = start(worker("b", 10ms));
    Job c = start(worker("c", 10ms));
    b.cancel();      // waiting: leaves the queue
    held.release();  // c is granted the lock, its resumption posted...
    c.cancel();      // ...and it is destroyed before resuming: the lock must come free
    Job d = start(worker("d", 1ms));
    EventLoop::instance().runUntilIdle();
    fake.clock().advance(1ms);
    EXPECT_EQ(log, (std::vector<std::string>{"d+", "d-"}));
    EXPECT_FALSE(m.locked());
}

// Periodic timers repeat until cancelled, also when cancelled from their own callback.
TEST(TaskTest, PeriodicTimerStopsWhenCancelled) {
    test::FakeClockScope fake;
    int ticks = 0;
    Timer t = Timer::periodic(100ms, [&] {
        if (++ticks == 3) t.cancel();
    });
    fake.clock().advance(1s);
    EXPECT_EQ(ticks, 3);
    int once = 0;
    Timer o = Timer::once(5ms, [&] { ++once; });
    fake.clock().advance(1s);
    EXPECT_EQ(once, 1);
    EXPECT_FALSE(o.active());
}

// Posted work runs before end-of-turn work, so many changes in one turn give one flush.
TEST(TaskTest, EndOfTurnRunsAfterPostedWork) {
    auto& loop = EventLoop::instance();
    std::vector<int> order;
    loop.postEndOfTurn([&] { order.push_back(3); });
    loop.post([&] {
        order.push_back(1);
        loop.post([&] { order.push_back(2); });
    });
    loop.runUntilIdle();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

// Real timers on the GLib loop still work without a fake clock.
TEST(TaskTest, SystemClockTimerFires) {
    auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(runUntilComplete(answerAfter(20ms, 9)), 9);
    EXPECT_GE(std::chrono::steady_clock::now() - begin, 20ms);
}
