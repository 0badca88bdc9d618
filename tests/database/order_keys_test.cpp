// Order keys: the key between neighbours (with the ceiling, the base and the gaps that ask for
// renumbering), keys for an index, and the spread used to renumber a list.
#include <gtest/gtest.h>

#include <set>

#include "database/order_keys.hpp"
#include "platform/errors.hpp"

using namespace ksv;

namespace {
using Opt = std::optional<std::int64_t>;
}

// A key outside its gap, a used-up gap not reported, or the append rule passing the ceiling.
TEST(OrderKeysTest, KeyBetweenNeighbours) {
    struct Case {
        Opt prev, next, start;
        OrderKey expected;
    };
    const Case cases[] = {
        {10, 12, {}, {11, true}},
        {10, 11, {}, {10, true}},
        {10, 14, {}, {12, false}},
        {128, {}, {}, {1152, false}},
        {4294966271, {}, {}, {4294967295, false}},
        {4294966272, {}, {}, {4294966784, false}},
        {4294967293, {}, {}, {4294967294, true}},
        {4294967295, {}, {}, {4294967295, true}},
        {{}, 4096, {}, {2048, false}},
        {{}, 3, {}, {1, true}},
        {{}, 2, {}, {1, true}},
        {{}, 5001, 5000, {5000, false}},
        {{}, 5000, 5000, {5002, true}},
        // Above the base the key would follow the member it should precede.
        {{}, 4000, 5000, {5002, true}},
        // Neighbours out of order, or equal: never a key between them.
        {12, 10, {}, {11, true}},
        {INT64_MAX - 2, INT64_MAX, {}, {INT64_MAX - 1, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "prev " << c.prev.value_or(-1) << " next " << c.next.value_or(-1));
        EXPECT_EQ(orderKeyBetween(c.prev, c.next, c.start), c.expected);
    }
    try {
        orderKeyBetween(std::nullopt, std::nullopt, 5);
        ADD_FAILURE();
    } catch (const ArgumentError& e) {
        EXPECT_STREQ(e.what(), "invalid position");
    }
}

// The wrong neighbours taken for an index, or an empty list or out-of-range index accepted.
TEST(OrderKeysTest, KeyForIndex) {
    struct Item {
        std::int64_t seq;
    };
    const std::vector<Item> items{{100}, {200}, {300}};
    EXPECT_EQ(orderKeyForIndex(items, 0).key, 50);
    EXPECT_EQ(orderKeyForIndex(items, 1).key, 150);
    EXPECT_EQ(orderKeyForIndex(items, 3).key, 1324);
    EXPECT_THROW(orderKeyForIndex(items, 4), ArgumentError);
    EXPECT_THROW(orderKeyForIndex(std::vector<Item>{}, 0), ArgumentError);
}

// Spread keys that are not the documented ones, not increasing, outside their jitter, or more
// or fewer than asked for.
TEST(OrderKeysTest, SpreadSeqs) {
    EXPECT_TRUE(spreadSeqs(0).toVector().empty());
    EXPECT_TRUE(spreadSeqs(5, -1).toVector().empty());
    EXPECT_EQ(spreadSeqs(1).toVector(), (std::vector<std::int64_t>{1073741824}));
    EXPECT_EQ(spreadSeqs(3, 1).toVector(), (std::vector<std::int64_t>{536870912, 1073741824, 1610612736}));
    EXPECT_EQ(spreadSeqs(2, 0, 100).toVector(), (std::vector<std::int64_t>{536871012, 1073741924}));
    for (auto [count, step] : {std::pair{10, 134217728}, {100, 16777216}, {1000, 2097152}}) {
        const auto keys = spreadSeqs(count).toVector();
        ASSERT_EQ(keys.size(), static_cast<std::size_t>(count));
        EXPECT_EQ(keys[1] - keys[0], step);
    }
    std::set<std::int64_t> seen;
    for (int i = 0; i < 400; ++i) {
        const std::int64_t k = spreadSeqs(1, 16).toVector().front();
        EXPECT_GE(k, 1073741808);
        EXPECT_LE(k, 1073741840);
        EXPECT_EQ((k - 1073741824) % 2, 0);
        seen.insert(k);
    }
    EXPECT_GT(seen.size(), 10u);  // offsets are drawn, not fixed
    const auto jittered = spreadSeqs(5000, 16).toVector();
    EXPECT_TRUE(std::is_sorted(jittered.begin(), jittered.end()));
    EXPECT_EQ(std::adjacent_find(jittered.begin(), jittered.end()), jittered.end());
    EXPECT_LT(jittered.back(), std::int64_t{1} << 31);
    const SeqSpread tooMany = spreadSeqs(std::int64_t{1} << 31);
    EXPECT_THROW((void)tooMany.begin(), ArgumentError);
}
