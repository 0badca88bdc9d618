// The real-number text of record text forms: shortest digits, the fixed/exponent switch at 1e-6
// and 1e21, ".0" on whole values and the special values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/number_text.hpp"

using namespace ksv;

// Each row is a place where a plain printf or to_chars answer differs from the wanted text.
TEST(NumberTextTest, Texts) {
    struct Case {
        double x;
        const char* text;
    } cases[] = {
        {1.0, "1.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {100000.0, "100000.0"},  // to_chars alone writes 1e+05
        {123.456, "123.456"},
        {-2.5, "-2.5"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e20, "100000000000000000000.0"},
        {123456789012345680000.0, "123456789012345680000.0"},
        {999999999999999900000.0, "999999999999999900000.0"},
        {1e21, "1e+21"},
        {-1e21, "-1e+21"},
        {1.5e21, "1.5e+21"},
        {1e-6, "0.000001"},
        {1.5e-6, "0.0000015"},
        {1e-7, "1e-7"},
        {-1.25e-7, "-1.25e-7"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {9007199254740993.0, "9007199254740992.0"},
        {std::nan(""), "NaN"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
    };
    for (const auto& c : cases) EXPECT_EQ(doubleText(c.x), c.text);
}
