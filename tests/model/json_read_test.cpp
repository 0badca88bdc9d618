// Checked JSON readers: integer conversion at the edges of int64 and narrower types, type
// errors, and the caps of the bounded parser.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "model/json_read.hpp"

using namespace ksv;
using nlohmann::ordered_json;

// Reals are truncated; anything past the target's range (or not finite) must be an error,
// never a wrapped or undefined cast. 2^63 as a double is the first real beyond int64.
TEST(JsonReadTest, IntegerConversion) {
    struct Good {
        ordered_json v;
        std::int64_t expected;
    } good[] = {
        {2.9, 2},
        {-2.9, -2},
        {-0.5, 0},
        {ordered_json(INT64_MAX), INT64_MAX},
        {ordered_json(INT64_MIN), INT64_MIN},
        {ordered_json(static_cast<std::uint64_t>(INT64_MAX)), INT64_MAX},
        {-9223372036854775808.0, INT64_MIN},
        {9223372036854774784.0, 9223372036854774784},  // the largest double below 2^63
        {ordered_json::parse("1e3"), 1000},
    };
    for (const auto& g : good) EXPECT_EQ(jsonToInteger(g.v, "n"), g.expected) << g.v.dump();

    const ordered_json outOfRange[] = {
        ordered_json(static_cast<std::uint64_t>(INT64_MAX) + 1),
        9223372036854775808.0,
        -9223372036854777856.0,
        1e300,
        std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(),
    };
    for (const auto& v : outOfRange) EXPECT_THROW(jsonToInteger(v, "n"), FormatError) << v.dump();
    try {
        jsonToInteger(ordered_json(1e19), "version");
        ADD_FAILURE();
    } catch (const JsonTypeError&) {
        ADD_FAILURE() << "a range error is not a type error";
    } catch (const FormatError& e) {
        EXPECT_STREQ(e.what(), "\"version\" is out of range: 1e+19");
    }
    // Narrower targets check their own range.
    EXPECT_EQ(jsonToInteger<int>(ordered_json(2147483647), "n"), 2147483647);
    EXPECT_THROW(jsonToInteger<int>(ordered_json(2147483648LL), "n"), FormatError);
    EXPECT_THROW(jsonToInteger<int>(ordered_json(-2147483649.0), "n"), FormatError);
    EXPECT_THROW(jsonToInteger<std::uint32_t>(ordered_json(-1), "n"), FormatError);
    EXPECT_EQ(jsonToInteger<std::uint64_t>(ordered_json(std::numeric_limits<std::uint64_t>::max()), "n"),
              std::numeric_limits<std::uint64_t>::max());
}

// A value of another JSON type is a type error that names the key and both types.
TEST(JsonReadTest, TypeErrors) {
    struct Case {
        std::function<void()> read;
        const char* message;
    } cases[] = {
        {[] { jsonToInteger(ordered_json("3"), "version"); }, "\"version\" must be a number, got a text"},
        {[] { jsonToInteger(ordered_json(true), "version"); }, "\"version\" must be a number, got a bool"},
        {[] { jsonToBool(ordered_json(1), "enableSync"); }, "\"enableSync\" must be a bool, got a number"},
        {[] { jsonToString(ordered_json::array(), "lastModifiedBy"); }, "\"lastModifiedBy\" must be a text, got a list"},
        {[] { jsonToDouble(ordered_json(nullptr), "x"); }, "\"x\" must be a number, got null"},
        {[] { jsonRequireObject(ordered_json(2), "sync"); }, "\"sync\" must be an object, got a number"},
    };
    for (const auto& c : cases) {
        try {
            c.read();
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const JsonTypeError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    ordered_json obj = {{"a", nullptr}, {"b", 1}};
    EXPECT_EQ(jsonMember(obj, "a"), nullptr);
    EXPECT_EQ(jsonMember(obj, "missing"), nullptr);
    ASSERT_NE(jsonMember(obj, "b"), nullptr);
    EXPECT_EQ(*jsonMember(obj, "b"), 1);
}

// Outside text is capped in size, depth and element count, and bad syntax names its place.
TEST(JsonReadTest, BoundedParse) {
    JsonLimits limits;
    limits.maxBytes = 1000;
    limits.maxDepth = 4;
    limits.maxElements = 10;
    EXPECT_EQ(parseJsonBounded("[[[[1]]]]", limits), ordered_json::parse("[[[[1]]]]"));
    EXPECT_THROW(parseJsonBounded("[[[[[1]]]]]", limits), FormatError);
    EXPECT_THROW(parseJsonBounded("{\"a\":{\"b\":{\"c\":{\"d\":{}}}}}", limits), FormatError);
    EXPECT_EQ(parseJsonBounded("[1,2,3,4,5,6,7,8,9,10]", limits).size(), 10u);
    EXPECT_THROW(parseJsonBounded("[1,2,3,4,5,6,7,8,9,10,11]", limits), FormatError);
    EXPECT_THROW(parseJsonBounded(std::string(1001, ' '), limits), FormatError);
    try {
        parseJsonBounded("{\"a\": tru}");
        ADD_FAILURE();
    } catch (const FormatError& e) {
        EXPECT_STREQ(e.what(), "Invalid JSON at byte 10");
    }
    // Key order survives: record JSON is compared and shown in the order it was written.
    auto kept = parseJsonBounded("{\"z\":1,\"a\":2}");
    EXPECT_EQ(kept.begin().key(), "z");
    // The default depth admits ordinary documents and stops a hostile one.
    std::string deep(100000, '[');
    EXPECT_THROW(parseJsonBounded(deep), FormatError);
}

namespace {

std::string parseFailureText(std::string_view text) {
    try {
        parseJsonBounded(text);
    } catch (const FormatError& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("escaped: ") + e.what();
    }
    return "parsed";
}

// Objects in one list, each with a nested object and list, as an export holds its rows.
std::string wideJsonRows(int count) {
    std::string text = "[";
    for (int i = 0; i < count; ++i) {
        if (i) text += ',';
        text += R"({"id":)" + std::to_string(i) + R"(,"name":"row )" + std::to_string(i) +
                R"(","sub":{"x":[1,2.5,null,true]},"tags":["a","b"]})";
    }
    return text + "]";
}

}  // namespace

// A number no double holds is valid syntax for the parser but must reach the reader as its own
// format error, not as the library's out_of_range.
TEST(JsonReadTest, NumbersBeyondDoubleRangeAreInvalidJson) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"1e400", "Invalid JSON at byte 5"},
        {"-1e400", "Invalid JSON at byte 6"},
        {R"({"a": [1, 1e400]})", "Invalid JSON at byte 15"},
        {"[1.7976931348623159e308]", "Invalid JSON at byte 23"},
        {"[1e-400]", "parsed"},  // underflows to zero, as a plain parse reads it
        {"[1.7976931348623157e308]", "parsed"},
    };
    for (const auto& c : cases) EXPECT_EQ(parseFailureText(c.text), c.expected) << c.text;
}

// The counting parse builds the same value as a plain parse: duplicate keys (the last wins),
// nesting closed and reopened, escapes, empty containers and scalar roots.
TEST(JsonReadTest, CountingParseBuildsWhatAPlainParseBuilds) {
    const char* docs[] = {
        R"({"a":1,"b":{"c":[{},[],{"d":null}],"e":"\u00e9\ud83d\ude00"},"a":2,"f":{"g":{"h":[[1],[2,[3]]]}}})",
        R"([{"k":1},{"k":2,"k":3},[],{}])",
        R"("text")", "42", "-0", "18446744073709551615", "-9223372036854775808", "true", "null", "[]", "{}",
    };
    for (const char* doc : docs) {
        const ordered_json got = parseJsonBounded(doc);
        EXPECT_EQ(got, ordered_json::parse(doc)) << doc;
        EXPECT_EQ(got.dump(), ordered_json::parse(doc).dump()) << doc;  // kinds and key order too
    }
    // A list of many objects: the shape whose parse used to grow with the square of its length.
    const std::string wide = wideJsonRows(20'000);
    const ordered_json rows = parseJsonBounded(wide, {wide.size(), 8, 1'000'000});
    ASSERT_EQ(rows.size(), 20'000u);
    EXPECT_EQ(rows, ordered_json::parse(wide));
}

// The element bound counts scalars of every depth, and the depth bound holds inside objects as
// in lists; both name the bound crossed.
TEST(JsonReadTest, BoundsHoldOnWideAndDeepDocuments) {
    const std::string wide = wideJsonRows(1'000);  // 8 scalars per row
    EXPECT_EQ(parseJsonBounded(wide, {wide.size(), 8, 8'000}).size(), 1'000u);
    try {
        parseJsonBounded(wide, {wide.size(), 8, 7'999});
        ADD_FAILURE() << "one element too many was read";
    } catch (const FormatError& e) {
        EXPECT_STREQ(e.what(), "JSON has too many elements: more than 7999");
    }
    // list, row, "sub", "x": four levels
    EXPECT_THROW(parseJsonBounded(wide, {wide.size(), 3, 8'000}), FormatError);
    EXPECT_EQ(parseJsonBounded(wide, {wide.size(), 4, 8'000}).size(), 1'000u);

    std::string deepObjects;
    for (int i = 0; i < 70; ++i) deepObjects += R"({"k":)";
    deepObjects += "1" + std::string(70, '}');
    EXPECT_EQ(parseFailureText(deepObjects), "JSON is nested too deeply: more than 64 levels");
}

namespace {

// What the library's own parse makes of a text: its dump (kinds and key order), or the byte of
// its failure as the bounded parse words it.
std::string plainParseOutcome(std::string_view text) {
    try {
        return ordered_json::parse(text).dump();
    } catch (const nlohmann::json::parse_error& e) {
        return "Invalid JSON at byte " + std::to_string(e.byte);
    } catch (const nlohmann::json::out_of_range&) {
        return "out of range";
    }
}

std::string boundedParseOutcome(std::string_view text) {
    try {
        return parseJsonBounded(text).dump();
    } catch (const FormatError& e) {
        return e.what();
    }
}

}  // namespace

// Every text reads as the library reads it, valid or not: the same value with the same kinds of
// number, or the same failure at the same byte. The texts sit at the edges of what JSON allows:
// escapes and surrogate pairs, each boundary of UTF-8, numbers at the edges of 64 bits and of a
// double (those beyond it are the test above), and syntax cut short or bent at every kind of token.
TEST(JsonReadTest, ParseAgreesWithTheLibraryAtTheEdgesOfTheSyntax) {
    const std::string texts[] = {
        // strings and escapes
        R"(["", "a\"b\\c\/d", "\b\f\n\r\t"])", R"(["\u0000", "\u001f", "\u00E9\u00e9", "\uffff"])",
        R"(["\ud83d\ude00", "x\uD834\uDD1Ey"])", R"(["\ud83d"])", R"(["\ud83dx"])", R"(["\ud83d\u0041"])",
        R"(["\ude00"])", R"(["\u12"])", R"(["\u12g4"])", R"(["\x"])", R"(["\'"])", "[\"tab\there\"]",
        std::string("[\"nul\0byte\"]", 12), "[\"open", "[\"open\\", "{\"k\":\"v\",\"k\":\"w\",\"j\":1}",
        // UTF-8 sequences at each boundary, valid and not
        "[\"\xC2\x80\xDF\xBF\"]", "[\"\xE0\xA0\x80\xEF\xBF\xBF\"]", "[\"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF\"]",
        "[\"\xED\x9F\xBF\"]", "[\"\xC0\x80\"]", "[\"\xC1\xBF\"]", "[\"\xE0\x9F\xBF\"]", "[\"\xED\xA0\x80\"]",
        "[\"\xF0\x8F\xBF\xBF\"]", "[\"\xF4\x90\x80\x80\"]", "[\"\xF5\x80\x80\x80\"]", "[\"\x80\"]",
        "[\"\xE2\x82\"]", "[\"\xE2\x82", "[\"caf\xC3\xA9 \xE2\x82\xAC\"]",
        // numbers
        "0", "-0", "7", "-7", "[0, -0, 1, -1, 10, 9007199254740993]", "9223372036854775807",
        "9223372036854775808", "18446744073709551615", "18446744073709551616", "-9223372036854775808",
        "-9223372036854775809", "123456789012345678901234567890", "[0.5, -0.0, 1e2, 1E+2, 1e-2, 2.50e1]",
        "[1.7976931348623157e308, 4.9e-324, 2.2250738585072014e-308]", "[1e-400]", "-1e-400",
        "01", "-", "-a", "1.", ".5", "+1", "1e", "1e+", "[1.e3]", "0x10", "[1 2]", "1.5e3.2",
        // literals, structure and space
        "true", "false", "null", "[true,false,null]", "tru", "nul", "True", "[nulls]",
        " \t\r\n[ 1 , { \"a\" : [ ] } ]\n", "[1,]", "[,1]", "{\"a\":1,}", "{\"a\" 1}", "{a:1}", "{\"a\":}",
        "{1:2}", "[1", "{\"a\":1", "[]]", "{}x", "[] []", "", "   ", "\xEF\xBB\xBF[1]", "\xEF\xBB[1]",
        "[[[{\"a\":[{\"b\":{}}]}]]]",
    };
    for (const std::string& text : texts) EXPECT_EQ(boundedParseOutcome(text), plainParseOutcome(text)) << text;
}
