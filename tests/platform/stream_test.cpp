// Multi-listener streams and combine-latest.
#include <gtest/gtest.h>

#include "platform/stream.hpp"

using namespace ksv;

// Every listener present at the emit gets the event; a handle destroyed during an emit (by
// another listener) stops its own delivery at once without breaking the emit.
TEST(StreamTest, ListenersAndCancellationDuringEmit) {
    StreamController<int> c;
    std::vector<std::string> seen;
    std::optional<Subscription> second;
    Subscription first = c.stream().listen([&](const int& v) {
        seen.push_back("a" + std::to_string(v));
        if (v == 2) second.reset();  // destroy the other handle mid-emit
    });
    second.emplace(c.stream().listen([&](const int& v) { seen.push_back("b" + std::to_string(v)); }));
    c.add(1);
    c.add(2);
    c.add(3);
    EXPECT_EQ(seen, (std::vector<std::string>{"a1", "b1", "a2", "a3"}));
    first.cancel();
    c.add(4);
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_FALSE(c.hasListeners());
}

// A listener may destroy its own handle from inside its callback.
TEST(StreamTest, SelfCancellationInsideCallback) {
    StreamController<int> c;
    int calls = 0;
    auto sub = std::make_unique<Subscription>();
    *sub = c.stream().listen([&](const int&) {
        ++calls;
        sub.reset();
    });
    c.add(1);
    c.add(2);
    EXPECT_EQ(calls, 1);
}

// combineLatest first emits once both inputs have, then on every event; errors pass through;
// it stops listening to its inputs when its own listener leaves.
TEST(StreamTest, CombineLatest) {
    StreamController<int> a;
    StreamController<std::string> b;
    auto combined = combineLatest(a.stream(), b.stream());
    std::vector<std::string> out;
    int errors = 0;
    {
        Subscription s = combined.listen(
            [&](const std::pair<int, std::string>& p) { out.push_back(std::to_string(p.first) + p.second); },
            [&](std::exception_ptr) { ++errors; });
        a.add(1);
        a.add(2);
        EXPECT_TRUE(out.empty());
        b.add("x");
        a.add(3);
        b.add("y");
        a.addError(std::make_exception_ptr(std::runtime_error("e")));
        EXPECT_TRUE(a.hasListeners());
    }
    EXPECT_EQ(out, (std::vector<std::string>{"2x", "3x", "3y"}));
    EXPECT_EQ(errors, 1);
    EXPECT_FALSE(a.hasListeners());
    EXPECT_FALSE(b.hasListeners());
}
