// parseYamlOrJsonMap and the bounded readers: core-schema typing, JSON number kinds, the root
// rule, duplicate keys, and the bounds that must stop hostile documents early.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "packs/yaml_json_reader.hpp"
#include "support/test_values.hpp"

namespace {

using Json = nlohmann::ordered_json;
using ksv::DocumentLimitError;
using ksv::FormatError;
using ksv::parseYamlOrJsonMap;
using ksv::readYamlOrJsonValue;

// Catches YAML 1.1 typing (yes/on as booleans, sexagesimal times) and core-schema forms read
// with the wrong type.
TEST(YamlJsonReader, PlainScalarsFollowTheCoreSchema) {
    struct Case {
        const char* yaml;
        Json expected;
    } cases[] = {
        {"true", true},     {"True", true},      {"FALSE", false},   {"yes", "yes"},     {"on", "on"},
        {"No", "No"},       {"~", nullptr},      {"null", nullptr},  {"", nullptr},      {"NULL", nullptr},
        {"42", 42},         {"-7", -7},          {"+5", 5},          {"01", 1},          {"0x1F", 31},
        {"0o17", 15},       {"1.5", 1.5},        {"1.0", 1.0},       {"1e3", 1000.0},    {".5", 0.5},
        {"08:30", "08:30"}, {"2026-01-01", "2026-01-01"}, {"1_000", "1_000"}, {"0b11", "0b11"}, {"'42'", "42"},
        {"\"true\"", "true"}, {"!!str 12", "12"}, {"!!float 3", 3.0}, {"12345678901234567890", 12345678901234567890ULL},
        {"-99999999999999999999", -1e20},
    };
    for (const auto& c : cases) {
        Json doc = parseYamlOrJsonMap(std::string("k: ") + c.yaml);
        const Json& v = doc["k"];
        EXPECT_EQ(v.type(), c.expected.type()) << c.yaml << " read as " << v.dump();
        EXPECT_EQ(v, c.expected) << c.yaml;
    }
    Json special = parseYamlOrJsonMap("a: .inf\nb: -.Inf\nc: .nan");
    EXPECT_TRUE(std::isinf(special["a"].get<double>()) && special["a"].get<double>() > 0);
    EXPECT_TRUE(std::isinf(special["b"].get<double>()) && special["b"].get<double>() < 0);
    EXPECT_TRUE(std::isnan(special["c"].get<double>()));
}

// Catches a JSON text losing the kind of its numbers (1.0 becoming 1) or its key order, and a
// YAML flow mapping that is not JSON being refused.
TEST(YamlJsonReader, JsonTextKeepsNumberKindsAndFlowMappingsFallBackToYaml) {
    Json j = parseYamlOrJsonMap(R"(  {"b": 1.0, "a": 1, "c": [true, null, "x"], "d": 1e2})");
    EXPECT_TRUE(j["b"].is_number_float());
    EXPECT_TRUE(j["a"].is_number_integer());
    EXPECT_TRUE(j["d"].is_number_float());
    EXPECT_EQ(j.begin().key(), "b");
    Json y = parseYamlOrJsonMap("b: 1.0\na: 1\nc: [true, null, x]\nd: 1e2");
    EXPECT_EQ(j, y);
    EXPECT_TRUE(y["b"].is_number_float());

    Json flow = parseYamlOrJsonMap("{a: 1, b: [x, 'y']}");
    EXPECT_EQ(flow, Json::parse(R"({"a": 1, "b": ["x", "y"]})"));
    EXPECT_EQ(parseYamlOrJsonMap("1: one\ntrue: t\n1.5: f"), Json::parse(R"({"1": "one", "true": "t", "1.5": "f"})"));
}

// Catches a root that is not a mapping slipping through, and the exact message it must carry.
TEST(YamlJsonReader, RootMustBeAMapping) {
    for (const char* text : {"", "   \n", "- a\n- b", "42", "plain text", "[1, 2]", "null", "\"s\""}) {
        try {
            parseYamlOrJsonMap(text);
            ADD_FAILURE() << "accepted " << text;
        } catch (const FormatError& e) {
            EXPECT_STREQ(e.what(), "YAML/JSON root must be a mapping") << text;
        }
    }
}

// Catches a duplicate YAML key silently replacing the first (data lost), while JSON keeps its
// reader's rule (the later value), and syntax errors that do not surface as format errors.
TEST(YamlJsonReader, DuplicateYamlKeysAndSyntaxErrorsAreFormatErrors) {
    EXPECT_THROW(parseYamlOrJsonMap("a: 1\nb: 2\na: 3"), FormatError);
    EXPECT_THROW(parseYamlOrJsonMap("a:\n  x: 1\n  x: 2"), FormatError);
    EXPECT_EQ(parseYamlOrJsonMap(R"({"a": 1, "a": 2})")["a"], 2);
    EXPECT_THROW(parseYamlOrJsonMap("a: [1, 2"), FormatError);
    EXPECT_THROW(parseYamlOrJsonMap("a: b: c"), FormatError);
    EXPECT_THROW(parseYamlOrJsonMap("--- {a: 1}\n--- {b: 2}"), FormatError);
    EXPECT_THROW(parseYamlOrJsonMap("? [a]\n: 1"), FormatError);
    EXPECT_THROW(parseYamlOrJsonMap("a: &x [1, *x]"), FormatError);
}

// Catches aliases that are not expanded as copies of their anchor.
TEST(YamlJsonReader, AliasesRepeatTheirAnchor) {
    Json doc = parseYamlOrJsonMap("base: &b {x: 1, y: [2]}\ncopy: *b\nlist: [*b, *b]");
    EXPECT_EQ(doc["copy"], doc["base"]);
    EXPECT_EQ(doc["list"][1], doc["base"]);
}

// Catches a reader that lets a document grow without limit: nested aliases (each level ten
// times the last), 100,000 nested brackets in JSON and in YAML, too many nodes, too many bytes.
TEST(YamlJsonReader, BoundsStopHostileDocumentsEarly) {
    std::string laughs = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
    for (int i = 1; i < 12; ++i) {
        laughs += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [";
        for (int k = 0; k < 10; ++k) laughs += (k ? ", *a" : "*a") + std::to_string(i - 1);
        laughs += "]\n";
    }
    std::string deepJson = std::string(100000, '[') + std::string(100000, ']');
    std::string deepYaml = "a: " + std::string(100000, '[') + std::string(100000, ']');
    std::string deepMap;
    for (int i = 0; i < 100000; ++i) deepMap += "{a: ";
    deepMap += std::string(100000, '}');
    std::string wide = "[1";
    for (int i = 0; i < 300000; ++i) wide += ",1";
    wide += "]";

    for (const std::string* doc : {&laughs, &deepJson, &deepYaml, &deepMap}) {
        double took = ksv::test::secondsOf([&] { EXPECT_THROW(readYamlOrJsonValue(*doc), DocumentLimitError) << doc->substr(0, 40); });
        EXPECT_LT(took, 10.0) << doc->substr(0, 40);
    }
    EXPECT_THROW(readYamlOrJsonValue(wide), DocumentLimitError);
    ksv::DocumentLimits small;
    small.maxBytes = 16;
    EXPECT_THROW(readYamlOrJsonValue("key: a text longer than sixteen bytes", small), DocumentLimitError);
    // a document just inside the bounds still reads
    std::string fine = std::string(60, '[') + std::string(60, ']');
    EXPECT_NO_THROW(readYamlOrJsonValue(fine));
}

}  // namespace

namespace {

std::string packFailureText(const std::string& text) {
    try {
        readYamlOrJsonValue(text);
    } catch (const DocumentLimitError& e) {
        return std::string("limit: ") + e.what();
    } catch (const FormatError& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("escaped: ") + e.what();
    }
    return "read";
}

}  // namespace

// A JSON number no double holds is the package reader's format error; it is not retried as YAML
// (which would read it as infinity) since the text is JSON.
TEST(YamlJsonReader, JsonNumberBeyondDoubleRangeIsAFormatError) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {R"({"a": 1e400})", "number overflow parsing '1e400'"},
        {R"([1, -1e400])", "number overflow parsing '-1e400'"},
        {R"({"a": 1e-400})", "read"},
    };
    for (const auto& c : cases) EXPECT_EQ(packFailureText(c.text), c.expected) << c.text;
    EXPECT_THROW(ksv::readJsonValue("1e400"), FormatError);
}

// Containers count as nodes here, and a list of many objects reads whole and equal to a plain parse.
TEST(YamlJsonReader, WideJsonListsReadWholeWithinTheNodeBound) {
    std::string wide = "[";
    for (int i = 0; i < 40'000; ++i) wide += std::string(i ? "," : "") + R"({"n":)" + std::to_string(i) + "}";
    wide += "]";
    const Json read = readYamlOrJsonValue(wide);  // 80,001 nodes
    EXPECT_EQ(read, Json::parse(wide));
    ksv::DocumentLimits tight;
    tight.maxNodes = 80'000;
    EXPECT_THROW(readYamlOrJsonValue(wide, tight), DocumentLimitError);
    tight.maxNodes = 80'001;
    EXPECT_EQ(readYamlOrJsonValue(wide, tight).size(), 40'000u);
}
