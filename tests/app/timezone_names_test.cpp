// The zone picker's names and search over the system's tz database.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/settings/timezone_names.hpp"

using namespace ksv;

TEST(TimezoneNamesTest, SearchIgnoresCase) {
    const auto names = timeZoneNames();
    // Guards the later checks: with an empty list, the no-match and empty-query expectations would
    // pass without testing anything.
    ASSERT_GT(names.size(), 300u) << "the tz database was not read";
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    for (const char* query : {"tok", "TOKYO", "asia/TO"}) {
        auto shown = filterTimeZoneNames(names, query);
        EXPECT_NE(std::find(shown.begin(), shown.end(), "Asia/Tokyo"), shown.end()) << query;
        // Checks the other direction too: a filter that returned every name would still contain
        // Asia/Tokyo. Both sides are lowered, so "asia/TO" is looked for as "asia/to" inside
        // "asia/tokyo".
        for (const auto& n : shown) {
            std::string lower = n;
            std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
            std::string q = query;
            std::transform(q.begin(), q.end(), q.begin(), ::tolower);
            EXPECT_NE(lower.find(q), std::string::npos) << n << " for " << query;
        }
    }
    EXPECT_TRUE(filterTimeZoneNames(names, "no such zone").empty());
    EXPECT_EQ(filterTimeZoneNames(names, "").size(), names.size());
}
