// The lenient readers of stored JSON texts: lists of texts and of records, the variables of a
// category, and the writing back of an edited list with the elements that could not be read.
#include <gtest/gtest.h>

#include <stdexcept>

#include "model/lenient_json.hpp"

using namespace ksv;
using nlohmann::ordered_json;

namespace {

// A record reader that refuses objects marked bad, as a reader of a newer element shape would.
std::string lenientNameOf(const ordered_json& j) {
    if (j.contains("bad")) throw std::runtime_error("unreadable element");
    return j.value("n", std::string());
}

}  // namespace

// A bad element that empties the whole list, a non-text kept as text, or an unreadable text
// that fails instead of giving an empty list.
TEST(LenientJsonTest, ListDecodersKeepEveryReadableElement) {
    struct Case {
        const char* text;
        std::vector<std::string> items;
        std::size_t skipped;
        bool textProblem;
    };
    const std::vector<Case> strings = {
        {R"(["a", 1, null, "b"])", {"a", "b"}, 2, false},
        {"[]", {}, 0, false},
        {"{}", {}, 0, true},
        {"", {}, 0, false},
        {"not json", {}, 0, true},
    };
    for (const Case& c : strings) {
        SCOPED_TRACE(c.text);
        const auto r = decodeStringList(c.text);
        EXPECT_EQ(r.items, c.items);
        EXPECT_EQ(r.skipped.size(), c.skipped);
        EXPECT_EQ(r.textProblem.has_value(), c.textProblem);
    }
    const std::vector<Case> records = {
        {"[]", {}, 0, false},
        {R"([{"n":"x"},{"n":"y"}])", {"x", "y"}, 0, false},
        {R"([{"n":"x"},3,{"n":"y"}])", {"x", "y"}, 1, false},
        {R"([{"n":"x"},{"bad":1},{"n":"y"}])", {"x", "y"}, 1, false},
        {R"({"n":"x"})", {}, 0, true},
        {"", {}, 0, false},
        {"[{", {}, 0, true},
    };
    for (const Case& c : records) {
        SCOPED_TRACE(c.text);
        const auto r = decodeJsonList<std::string>(c.text, lenientNameOf);
        EXPECT_EQ(r.items, c.items);
        EXPECT_EQ(r.skipped.size(), c.skipped);
        EXPECT_EQ(r.textProblem.has_value(), c.textProblem);
        EXPECT_EQ(r.lossy(), c.skipped > 0 || c.textProblem);
    }
    const auto bad = decodeJsonList<std::string>(R"([{"n":"x"},{"bad":1}])", lenientNameOf);
    ASSERT_EQ(bad.skipped.size(), 1u);
    EXPECT_EQ(bad.skipped[0].index, 1u);
    EXPECT_EQ(bad.skipped[0].raw, ordered_json({{"bad", 1}}));
    EXPECT_EQ(bad.skipped[0].reason, "unreadable element");
}

// Elements that could not be read lost, or put back out of place, when an edited list is written.
TEST(LenientJsonTest, AnEditedListKeepsTheUnreadableElementsInPlace) {
    struct Case {
        std::vector<ordered_json> items;
        std::vector<LenientSkipped> skipped;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {{1, 2}, {}, "[1,2]"},
        {{"a", "b", "c"}, {{1, "X", ""}}, R"(["a","X","b","c"])"},
        {{"a"}, {{0, "X", ""}, {3, "Y", ""}}, R"(["X","a","Y"])"},
        {{}, {{2, "X", ""}}, R"(["X"])"},
    };
    for (const Case& c : cases) EXPECT_EQ(encodeJsonListKeeping(c.items, c.skipped), c.expected);
}

// Variable values that are not texts dropped or printed wrongly, or a text that is no object
// failing the category.
TEST(LenientJsonTest, VariablesReadAsTexts) {
    struct Case {
        const char* text;
        std::map<std::string, std::string> values;
        bool lossy;
    };
    const std::vector<Case> cases = {
        {"{}", {}, false},
        {"", {}, false},
        {"not json", {}, true},
        {"[1]", {}, true},
        {R"({"a":"1","b":null,"c":3,"d":true,"e":[1]})", {{"a", "1"}, {"b", ""}, {"c", "3"}, {"d", "true"}, {"e", "[1]"}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const LenientMap m = parseVariablesJson(c.text);
        EXPECT_EQ(m.values, c.values);
        EXPECT_EQ(m.lossy(), c.lossy);
    }
    EXPECT_EQ(encodeVariablesJson({}), "{}");
    EXPECT_EQ(encodeVariablesJson({{"count", "3"}}), R"({"count":"3"})");
}
