// The provider container: kinds, families, disposal, overrides, invalidation, glitch-free
// recomputation and async values.
#include <gtest/gtest.h>

#include "platform/provider.hpp"
#include "platform/run.hpp"
#include "support/test_env.hpp"
#include "support/test_values.hpp"

using namespace ksv;
using namespace std::chrono_literals;

namespace {

class Counter : public Notifier<int> {
public:
    int build(Ref) override { return 0; }
    void increment() { setState(state() + 1); }
};

const NotifierProvider<Counter> counterProvider("counterProvider");

int doubledRuns = 0, plusOneRuns = 0, sumRuns = 0;
const Provider<int> doubledProvider("doubledProvider", [](Ref ref) {
    ++doubledRuns;
    return ref.watch(counterProvider) * 2;
});
const Provider<int> plusOneProvider("plusOneProvider", [](Ref ref) {
    ++plusOneRuns;
    return ref.watch(counterProvider) + 1;
});
// A diamond with an extra level on one side: sum watches counter directly and through both.
std::vector<std::pair<int, int>> sumSeen;
const Provider<int> sumProvider("sumProvider", [](Ref ref) {
    ++sumRuns;
    int d = ref.watch(doubledProvider), p = ref.watch(plusOneProvider), c = ref.watch(counterProvider);
    sumSeen.push_back({d, p});
    return d + p + c;
});

const Provider<std::string> needsOverrideProvider("needsOverrideProvider", [](Ref) -> std::string {
    throw StateError("needsOverrideProvider must be overridden");
});

int familyBuilds = 0;
const Family<Provider<std::string>, std::pair<std::string, int>> greetingProvider(
    "greetingProvider", [](Ref, const std::pair<std::string, int>& arg) {
        ++familyBuilds;
        return arg.first + std::string(static_cast<std::size_t>(arg.second), '!');
    });

int disposedCount = 0;
const Provider<int> disposableProvider(
    "disposableProvider",
    [](Ref ref) {
        ref.onDispose([] { ++disposedCount; });
        return 1;
    },
    Disposal::autoDispose);

const FutureProvider<int> slowAutoProvider(
    "slowAutoProvider",
    [](Ref) -> Task<int> {
        test::Tracker t;
        co_await sleepFor(1s);
        co_return 5;
    },
    Disposal::autoDispose);

// The body takes longer for lower counter values, so a superseded body would finish last.
std::vector<int> lateFinishes;
const FutureProvider<int> fromCounterProvider("fromCounterProvider", [](Ref ref) -> Task<int> {
    int c = ref.watch(counterProvider);
    co_await sleepFor(std::chrono::milliseconds(100 - 10 * c));
    lateFinishes.push_back(c);
    co_return c * 10;
});

const FutureProvider<int> failingProvider("failingProvider", [](Ref) -> Task<int> {
    co_await sleepFor(1ms);
    throw std::runtime_error("server down");
});

int streamAttempts = 0;
const StreamProvider<int> flakyStreamProvider(
    "flakyStreamProvider",
    [](Ref) {
        auto c = std::make_shared<StreamController<int>>();
        int attempt = ++streamAttempts;
        auto t = std::make_shared<Timer>(Timer::once(1ms, [c, attempt] {
            if (attempt < 3) c->addError(std::make_exception_ptr(std::runtime_error("flaky")));
            else c->add(attempt);
        }));
        // Keep the controller and timer alive as long as the stream is listened to.
        auto s = c->stream();
        c->onLastCancel([t] { t->cancel(); });
        static std::vector<std::shared_ptr<void>> keep;
        keep.push_back(c);
        keep.push_back(t);
        return s;
    },
    Disposal::permanent, exponentialRetry());

struct RecordingObserver : ProviderObserver {
    std::vector<std::string> events;
    void didAddProvider(const ProviderBase& p) override { events.push_back("add " + p.describe()); }
    void didUpdateProvider(const ProviderBase& p) override { events.push_back("update " + p.describe()); }
    void providerDidFail(const ProviderBase& p, std::exception_ptr) override { events.push_back("fail " + p.describe()); }
    void didDisposeProvider(const ProviderBase& p) override { events.push_back("dispose " + p.describe()); }
};

}  // namespace

// Each dependant recomputes once per change, after everything it watches, and never sees a
// half-updated graph.
TEST(ProviderTest, GlitchFreeRecomputeInDependencyOrder) {
    ProviderContainer c;
    doubledRuns = plusOneRuns = sumRuns = 0;
    sumSeen.clear();
    std::vector<int> heard;
    auto sub = c.listen(sumProvider, [&](const std::optional<int>&, const int& v) { heard.push_back(v); });
    EXPECT_EQ(c.read(sumProvider), 1);
    c.notifier(counterProvider).increment();
    c.notifier(counterProvider).increment();
    EXPECT_EQ(doubledRuns, 3);
    EXPECT_EQ(plusOneRuns, 3);
    EXPECT_EQ(sumRuns, 3);
    EXPECT_EQ(heard, (std::vector<int>{5, 9}));
    for (auto& [d, p] : sumSeen) EXPECT_EQ(d / 2 + 1, p) << "sum saw an inconsistent pair";
}

// A value that recomputes to an equal one does not wake its listeners or dependants.
TEST(ProviderTest, EqualValueDoesNotNotify) {
    ProviderContainer c;
    int calls = 0;
    auto sub = c.listen(counterProvider, [&](const std::optional<int>&, const int&) { ++calls; });
    c.notifier(counterProvider).setState(0);
    EXPECT_EQ(calls, 0);
    c.notifier(counterProvider).setState(1);
    EXPECT_EQ(calls, 1);
}

// Members with equal arguments share one state; the text form carries the argument.
TEST(ProviderTest, FamiliesAreKeyedByArgumentValue) {
    ProviderContainer c;
    familyBuilds = 0;
    EXPECT_EQ(c.read(greetingProvider({"hi", 2})), "hi!!");
    EXPECT_EQ(c.read(greetingProvider({"hi", 2})), "hi!!");
    EXPECT_EQ(c.read(greetingProvider({"hi", 3})), "hi!!!");
    EXPECT_EQ(familyBuilds, 2);
    EXPECT_EQ(greetingProvider({"hi", 2}).describe(), "greetingProvider(hi, 2)");
    EXPECT_EQ(counterProvider.describe(), "counterProvider");
}

// The default body of a provider that must be overridden fails at every read; an override at
// the root replaces it.
TEST(ProviderTest, OverridesReplaceTheBody) {
    {
        ProviderContainer c;
        try {
            c.read(needsOverrideProvider);
            FAIL();
        } catch (const StateError& e) {
            EXPECT_STREQ(e.what(), "needsOverrideProvider must be overridden");
        }
        EXPECT_THROW(c.read(needsOverrideProvider), StateError);
    }
    ProviderContainer c({needsOverrideProvider.overrideWithValue("given")});
    EXPECT_EQ(c.read(needsOverrideProvider), "given");
}

// Auto-dispose: dropped at the end of the turn after the last listener leaves, kept while
// listened to, rebuilt on the next use.
TEST(ProviderTest, AutoDisposeAfterLastListener) {
    ProviderContainer c;
    disposedCount = 0;
    {
        auto sub = c.listen(disposableProvider, [](const std::optional<int>&, const int&) {});
        EventLoop::instance().runUntilIdle();
        EXPECT_TRUE(c.exists(disposableProvider));
    }
    EXPECT_TRUE(c.exists(disposableProvider));  // still this turn
    EventLoop::instance().runUntilIdle();
    EXPECT_FALSE(c.exists(disposableProvider));
    EXPECT_EQ(disposedCount, 1);
    EXPECT_EQ(c.read(disposableProvider), 1);
    EventLoop::instance().runUntilIdle();
    EXPECT_EQ(disposedCount, 2);
}

// Disposing a future provider whose body is suspended destroys the body's frame.
TEST(ProviderTest, AutoDisposeDestroysSuspendedBody) {
    test::FakeClockScope fake;
    ProviderContainer c;
    {
        auto sub = c.listen(slowAutoProvider, [](auto&, auto&) {});
        EXPECT_EQ(test::Tracker::alive, 1);
        EXPECT_TRUE(c.read(slowAutoProvider).isLoading());
    }
    EventLoop::instance().runUntilIdle();
    EXPECT_EQ(test::Tracker::alive, 0);
    EXPECT_EQ(fake.clock().pendingTimers(), 0u);
}

// A recomputation replaces the result of the body it supersedes, even when the old body would
// have finished later; the value-or-null never shows the older value while loading.
TEST(ProviderTest, SupersededResultIsDropped) {
    test::FakeClockScope fake;
    ProviderContainer c;
    lateFinishes.clear();
    std::vector<std::string> states;
    auto sub = c.listen(fromCounterProvider, [&](const std::optional<AsyncValue<int>>&, const AsyncValue<int>& v) {
        states.push_back(v.isLoading() ? "loading" : std::to_string(v.requireValue()));
        if (v.isLoading()) {
            EXPECT_EQ(v.valueOrNull(), nullptr);
        }
    });
    c.notifier(counterProvider).increment();  // the first body (100 ms) is superseded by one of 90 ms
    EXPECT_TRUE(c.read(fromCounterProvider).isLoading());
    fake.clock().advance(200ms);
    EXPECT_EQ(c.read(fromCounterProvider).requireValue(), 10);
    EXPECT_EQ(lateFinishes, (std::vector<int>{1}));
    EXPECT_EQ(states, (std::vector<std::string>{"10"}));  // loading to loading is no change
    c.notifier(counterProvider).increment();
    EXPECT_EQ(c.read(fromCounterProvider).valueOrNull(), nullptr);
}

// A failing async body becomes the error state with a null value-or-null; awaiting rethrows.
TEST(ProviderTest, AsyncErrorState) {
    test::FakeClockScope fake;
    ProviderContainer c;
    auto sub = c.listen(failingProvider, [](auto&, auto&) {});
    fake.clock().advance(1ms);
    auto v = c.read(failingProvider);
    EXPECT_TRUE(v.hasError());
    EXPECT_EQ(v.valueOrNull(), nullptr);
    EXPECT_THROW(runUntilComplete(c.future(failingProvider)), std::runtime_error);
}

// Awaiting a future provider gives its data once loaded.
TEST(ProviderTest, AwaitFutureProvider) {
    test::FakeClockScope fake;
    ProviderContainer c;
    EXPECT_EQ(runUntilComplete(c.future(fromCounterProvider)), 0);
}

// A stream provider with a retry policy runs its body again after failures and recovers.
TEST(ProviderTest, StreamRetryPolicy) {
    test::FakeClockScope fake;
    ProviderContainer c;
    streamAttempts = 0;
    std::vector<std::string> states;
    auto sub = c.listen(flakyStreamProvider, [&](auto&, const AsyncValue<int>& v) {
        states.push_back(v.hasError() ? "error" : v.isLoading() ? "loading" : std::to_string(v.requireValue()));
    });
    fake.clock().advance(1s);
    EXPECT_EQ(streamAttempts, 3);
    EXPECT_EQ(c.read(flakyStreamProvider).requireValue(), 3);
    EXPECT_EQ(states, (std::vector<std::string>{"error", "loading", "error", "loading", "3"}));
}

// Invalidating rebuilds a listened provider at once and disposes an unused auto-dispose one.
TEST(ProviderTest, Invalidate) {
    ProviderContainer c;
    doubledRuns = 0;
    auto sub = c.listen(doubledProvider, [](auto&, auto&) {});
    c.invalidate(doubledProvider);
    EXPECT_EQ(doubledRuns, 2);
    disposedCount = 0;
    c.read(disposableProvider);
    c.invalidate(disposableProvider);
    EXPECT_FALSE(c.exists(disposableProvider));
    EXPECT_EQ(disposedCount, 1);
}

// A Ref kept past its build (a late async body) fails instead of touching the graph.
TEST(ProviderTest, RefUsedAfterRebuildFails) {
    ProviderContainer c;
    std::optional<Ref> kept;
    const Provider<int> keeper("keeper", [&](Ref ref) {
        kept.emplace(ref);
        return ref.watch(counterProvider);
    });
    auto sub = c.listen(keeper, [](auto&, auto&) {});
    Ref first = *kept;
    c.notifier(counterProvider).increment();
    EXPECT_FALSE(first.mounted());
    EXPECT_THROW(first.watch(counterProvider), StateError);
    EXPECT_TRUE(kept->mounted());
}

// Observers hear of additions, updates, failures and disposals with the providers' names.
TEST(ProviderTest, ObserverSeesLifecycle) {
    auto obs = std::make_shared<RecordingObserver>();
    {
        ProviderContainer c({}, {obs});
        c.read(disposableProvider);
        c.notifier(counterProvider).increment();
        EXPECT_THROW(c.read(needsOverrideProvider), StateError);
        EventLoop::instance().runUntilIdle();
    }
    EXPECT_EQ(obs->events, (std::vector<std::string>{"add disposableProvider", "add counterProvider",
                                                     "update counterProvider", "add needsOverrideProvider",
                                                     "fail needsOverrideProvider", "dispose disposableProvider"}));
}
