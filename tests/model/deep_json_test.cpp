// Deep equality, hash and text of JSON-like values: key order, numbers across their stored
// kinds, the floating rules, nesting, and the text form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include <nlohmann/json.hpp>

#include "model/deep_json.hpp"
#include "support/test_values.hpp"

using namespace ksv;
using nlohmann::ordered_json;


// Every pair must compare the same both ways, and equal pairs must hash alike; the unequal pairs
// chosen here also hash apart, which catches a hash that ignores part of the value.
TEST(DeepJsonTest, EqualityAndHashAgree) {
    struct Case {
        ordered_json a, b;
        bool equal;
    } cases[] = {
        {ordered_json::parse(R"({"a":1,"b":2})"), ordered_json::parse(R"({"b":2,"a":1})"), true},
        {1, 1.0, true},
        {ordered_json(1u), -0.0 + 1, true},
        {ordered_json(static_cast<std::uint64_t>(1) << 63), 9223372036854775808.0, true},
        {ordered_json(static_cast<std::uint64_t>(-1)), -1, false},
        {1, "1", false},
        {1, 1.5, false},
        {true, 1, false},
        {nullptr, nullptr, true},
        {nullptr, ordered_json::object(), false},
        {ordered_json::array(), ordered_json::object(), false},
        {ordered_json::parse("[1,2]"), ordered_json::parse("[2,1]"), false},
        {ordered_json::parse("[1,2]"), ordered_json::parse("[1,2,3]"), false},
        {ordered_json::parse(R"({"a":null})"), ordered_json::object(), false},
        {ordered_json::parse(R"({"a":1})"), ordered_json::parse(R"({"a":1,"b":2})"), false},
        {ordered_json::parse(R"({"a":1})"), ordered_json::parse(R"({"b":1})"), false},
        {ordered_json::parse(R"({"x":[{"a":1,"b":[1,2]}],"y":{"p":"q","r":[true]}})"),
         ordered_json::parse(R"({"y":{"r":[true],"p":"q"},"x":[{"b":[1,2.0],"a":1}]})"), true},
        {ordered_json::parse(R"({"x":[{"a":1,"b":[1,2]}]})"), ordered_json::parse(R"({"x":[{"a":1,"b":[2,1]}]})"), false},
        {0.0, -0.0, true},
        {0, -0.0, true},
        {test::nanWithPayload(1), test::nanWithPayload(1), true},
        {test::nanWithPayload(1), test::nanWithPayload(2), false},
        {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(), true},
        {"text", "Text", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a.dump() + " vs " + c.b.dump());
        EXPECT_EQ(deepEquals(c.a, c.b), c.equal);
        EXPECT_EQ(deepEquals(c.b, c.a), c.equal);
        if (c.equal) {
            EXPECT_EQ(deepHash(c.a), deepHash(c.b));
        } else {
            EXPECT_NE(deepHash(c.a), deepHash(c.b));
        }
        // The unordered JSON type follows the same rules.
        EXPECT_EQ(deepEquals(nlohmann::json(c.a), nlohmann::json(c.b)), c.equal);
        if (c.equal) {
            EXPECT_EQ(deepHash(nlohmann::json(c.a)), deepHash(c.b));
        }
    }
}

// Objects print in their own order, texts without quotes, reals keep ".0".
TEST(DeepJsonTest, Text) {
    EXPECT_EQ(deepText(ordered_json::parse(R"({"id":1})")), "{id: 1}");
    EXPECT_EQ(deepText(ordered_json::parse(R"({"z":[1,"x, y",null,true,1.0,2.5e-7],"a":{}})")),
              "{z: [1, x, y, null, true, 1.0, 2.5e-7], a: {}}");
    EXPECT_EQ(deepText(ordered_json(static_cast<std::uint64_t>(-1))), "18446744073709551615");
    EXPECT_EQ(deepText(ordered_json::binary({1, 2})), "[1, 2]");
    EXPECT_EQ(deepText(nlohmann::json::parse(R"({"b":1,"a":2})")), "{a: 2, b: 1}");
}
