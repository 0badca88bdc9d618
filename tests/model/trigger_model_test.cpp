// Trigger rules as JSON: the union's selector, each kind's required values and list-or-text
// lists, the conversion error's text, and round trips.
#include <gtest/gtest.h>

#include "model/json_conversion_error.hpp"
#include "model/trigger_model.hpp"
#include "platform/errors.hpp"

using namespace ksv;
using nlohmann::ordered_json;

namespace {
ordered_json parse(const char* s) { return ordered_json::parse(s); }
}  // namespace

// The selector is compared exactly: another case, a number or a missing key must give the
// union error naming the value, with the four-line text screens show.
TEST(TriggerModelTest, UnknownPattern) {
    struct Case {
        const char* json;
        const char* shown;
    } cases[] = {
        {R"({"pattern":"daterp","every":"Mon"})", "daterp"},
        {R"({"pattern":3})", "3"},
        {R"({"pattern":null})", "null"},
        {R"({"every":"Mon"})", "null"},
    };
    for (const auto& c : cases) {
        try {
            triggerModelFromJson(parse(c.json));
            ADD_FAILURE() << c.json;
        } catch (const JsonConversionError& e) {
            const std::string message = "Invalid union type \"" + std::string(c.shown) + "\"!";
            EXPECT_EQ(e.key(), "pattern");
            EXPECT_EQ(e.recordName(), "TriggerModel");
            EXPECT_EQ(e.message(), message);
            EXPECT_EQ(std::string(e.what()), "JsonConversionError\nCould not create `TriggerModel`.\n"
                                             "There is a problem with \"pattern\".\n" + message);
        }
    }
}

// A required value of a kind that is missing or of the wrong type is a type error; a bad day
// list is the converter's format error.
TEST(TriggerModelTest, KindReadingFailures) {
    for (const char* json : {R"({"pattern":"AdvancedRP"})", R"({"pattern":"DependP"})", R"({"pattern":"DynCheckP"})",
                             R"({"pattern":"DependP","if":5})", R"({"pattern":"DateRP","from":5})",
                             R"({"pattern":"DynCheckP","ask":{"about":"x","that":{}}})",
                             R"({"pattern":"DynCheckP","ask":{"about":"x","that":[],"last_value":""}})"})
        EXPECT_THROW(triggerModelFromJson(parse(json)), JsonTypeError) << json;
    try {
        triggerModelFromJson(parse(R"({"pattern":"DateRP","on":[1]})"));
        ADD_FAILURE();
    } catch (const FormatError& e) {
        EXPECT_STREQ(e.what(), "Invalid TagsAndDate list element");
    }
    try {
        triggerModelFromJson(parse(R"({"pattern":"AdvancedRP","every":"week","last":7})"));
        ADD_FAILURE();
    } catch (const FormatError& e) {
        EXPECT_STREQ(e.what(), "Invalid TagsAndDate type");
    }
}

// Each kind writes every key in its order with nulls; a one-entry list is written as its text,
// an empty list as null; unknown keys are dropped.
TEST(TriggerModelTest, Writing) {
    struct Case {
        const char* in;
        const char* out;
        bool readsBackEqual = true;  // an empty list comes back as none
    } cases[] = {
        {R"({"pattern":"DateRP","every":"Mon","last":["x"]})", R"({"pattern":"DateRP","from":null,"every":"Mon","on":null})"},
        {R"({"on":["1","15"],"pattern":"DateRP","every":[]})", R"({"pattern":"DateRP","from":null,"every":null,"on":["1","15"]})", false},
        {R"({"pattern":"AdvancedRP","from":"2026-01-05","every":"2week","on":["Mon"],"last":null})",
         R"({"pattern":"AdvancedRP","from":"2026-01-05","every":"2week","on":"Mon","last":null})"},
        {R"({"pattern":"DependP","if":"gym","after":"1d"})",
         R"({"pattern":"DependP","from":null,"if":"gym","after":"1d","before":null})"},
        {R"({"pattern":"DynCheckP","ask":{"last_value":"v1","about":"github_release","that":{"repo":"a/b","n":1}}})",
         R"({"pattern":"DynCheckP","from":null,"ask":{"about":"github_release","that":{"repo":"a/b","n":1},"last_value":"v1"}})"},
    };
    for (const auto& c : cases) {
        const TriggerModel t = triggerModelFromJson(parse(c.in));
        EXPECT_EQ(toJson(t).dump(), c.out) << c.in;
        const TriggerModel back = triggerModelFromJson(toJson(t));
        EXPECT_EQ(back == t, c.readsBackEqual) << c.in;
        EXPECT_EQ(toJson(back).dump(), c.out) << c.in;
    }
    const auto date = std::get<DateRP>(triggerModelFromJson(parse(R"({"pattern":"DateRP","every":"Mon"})")));
    EXPECT_EQ(date.every, TextList{"Mon"});
}

// Text forms name the union and the kind; kinds with equal field values stay unequal.
TEST(TriggerModelTest, TextFormAndEquality) {
    DependP d;
    d.ifValue = "gym";
    EXPECT_EQ(valueText(TriggerModel(d)),
              "TriggerModel.dependP(pattern: DependP, from: null, ifValue: gym, after: null, before: null)");
    EXPECT_TRUE(toString(DynCheckP{}).starts_with("TriggerModel.dynCheckP(pattern: DynCheckP, from: null, ask: AskModel("));
    DynCheckP a, b;
    a.ask.that = parse(R"({"x":1,"y":2})");
    b.ask.that = parse(R"({"y":2,"x":1.0})");
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<DynCheckP>{}(a), std::hash<DynCheckP>{}(b));
    DateRP onMon;
    onMon.on = TextList{"Mon"};
    DateRP everyMon;
    everyMon.every = TextList{"Mon"};
    EXPECT_NE(TriggerModel(onMon), TriggerModel(everyMon));
}
