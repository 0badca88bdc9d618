// The upgrade of older plan objects on the package road: tags, off, time_taken, legacy
// trigger keys, pattern inference and its failures, and the plan corpus read through it.
#include <gtest/gtest.h>

#include "model/plan_normalizer.hpp"
#include "platform/errors.hpp"
#include "support/fixture_files.hpp"

using namespace ksv;
using nlohmann::ordered_json;

namespace {

ordered_json readJson(const std::string& s) { return parseJsonBounded(s); }

std::string failureOf(const ordered_json& plan) {
    try {
        normalizePlanMap(plan);
    } catch (const FormatError& e) {
        return e.what();
    }
    return "no failure";
}

}  // namespace

// Each top-level upgrade must produce exactly the new shape, leave unrelated keys alone and
// never change the caller's object.
TEST(PlanNormalizerTest, TopLevelUpgrades) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {R"({"desc":"x","tag":"work","trigger":[]})", R"({"desc":"x","tag":["work"],"trigger":[],"off":false})"},
        {R"({"desc":"x","trigger":[],"off":true})", R"({"desc":"x","trigger":[],"off":true,"tag":[]})"},
        {R"({"tag":5,"off":null,"trigger":[]})", R"({"tag":5,"off":false,"trigger":[]})"},
        {R"({"tag":[],"off":false,"trigger":[],"time_taken":1800,"style":{"color":1,"time_taken":"2h"}})",
         R"({"tag":[],"off":false,"trigger":[],"style":{"color":1,"time_taken":1800}})"},
        {R"({"tag":[],"off":false,"trigger":[],"style":"red","time_taken":"30m"})",
         R"({"tag":[],"off":false,"trigger":[],"style":{"time_taken":"30m"}})"},
        {R"({"tag":[],"off":false,"trigger":[],"time_taken":null,"style":{"hide":true}})",
         R"({"tag":[],"off":false,"trigger":[],"style":{"hide":true}})"},
        {R"({"tag":[],"off":false,"every":["Mon"],"from":"2026-01-01","if":null,"desc":"d"})",
         R"({"tag":[],"off":false,"desc":"d","trigger":[{"from":"2026-01-01","every":["Mon"],"if":null,"pattern":"DateRP"}]})"},
        {R"({"tag":[],"off":false,"trigger":null})", R"({"tag":[],"off":false,"trigger":[]})"},
        {R"({"tag":[],"off":false})", R"({"tag":[],"off":false,"trigger":[]})"},
        {R"({"tag":[],"off":false,"trigger":[],"every":"Mon"})", R"({"tag":[],"off":false,"trigger":[],"every":"Mon"})"},
        {R"({"tag":[],"off":false,"trigger":"DateRP"})", R"({"tag":[],"off":false,"trigger":"DateRP"})"},
        {R"({"tag":[],"off":false,"trigger":[7,{"pattern":"DependP","if":"a"}]})",
         R"({"tag":[],"off":false,"trigger":[7,{"pattern":"DependP","if":"a"}]})"},
    };
    for (const auto& c : cases) {
        const ordered_json in = readJson(c.in);
        const ordered_json before = in;
        EXPECT_EQ(normalizePlanMap(in).dump(), c.out) << c.in;
        EXPECT_EQ(in, before) << c.in;
    }
    EXPECT_THROW(normalizePlanMap(ordered_json::array()), JsonTypeError);
}

// The kind of a trigger without a usable pattern: "if" first, then "ask", then what the rule
// validation accepts for "every", the date rule before the period rule.
TEST(PlanNormalizerTest, PatternInference) {
    struct Case {
        const char* trigger;
        const char* pattern;
    } cases[] = {
        {R"({"every":["1","15"]})", "DateRP"},
        {R"({"every":[]})", "DateRP"},
        {R"({"if":"rain"})", "DependP"},
        {R"({"ask":{"about":"github_release"},"if":"rain"})", "DependP"},
        {R"({"ask":{"about":"github_release"},"if":null})", "DynCheckP"},
        {R"({"every":"day"})", "DateRP"},
        {R"({"every":"Mar"})", "DateRP"},
        {R"({"every":"2week"})", "AdvancedRP"},
        {R"({"every":"2week","from":"2026-01-05","last":"1d"})", "AdvancedRP"},
        {R"({"every":"Mon","on":"Tues"})", "nothing"},
        {R"({"every":"day","on":["Mon"]})", "nothing"},  // a date rule may not have both lists
        {R"({"every":"month","on":["1Mon"]})", "AdvancedRP"},
        {R"({"every":"1d","from":5})", "AdvancedRP"},  // a non-text start is left out of the guess
        {R"({"every":"2week","from":"soon"})", "nothing"},
        {R"({"every":"2week","on":[1]})", "AdvancedRP"},  // unreadable lists are left out
    };
    for (const auto& c : cases) {
        const ordered_json t = readJson(c.trigger);
        std::string got;
        try {
            got = inferTriggerPattern(t);
        } catch (const FormatError&) {
            got = "nothing";
        }
        EXPECT_EQ(got, c.pattern) << c.trigger;
    }
}

// Triggers that cannot be inferred fail the upgrade with the object or the "every" value in
// its text form; a blank pattern counts as missing.
TEST(PlanNormalizerTest, InferenceFailures) {
    const auto plan = [](const char* trigger) {
        return readJson(std::string(R"({"tag":[],"off":false,"trigger":[)") + trigger + "]}");
    };
    EXPECT_EQ(failureOf(plan(R"({"from":"2026-01-01","on":["Mon",1]})")),
              "cannot infer trigger pattern from {from: 2026-01-01, on: [Mon, 1]}");
    EXPECT_EQ(failureOf(plan(R"({"pattern":"  ","from":"x"})")), "cannot infer trigger pattern from {pattern:   , from: x}");
    EXPECT_EQ(failureOf(plan(R"({"every":"fortnight"})")), "cannot infer trigger pattern from \"every\": fortnight");
    EXPECT_EQ(failureOf(plan(R"({"every":["Mon",2]})")), "cannot infer trigger pattern from \"every\": [Mon, 2]");
    EXPECT_EQ(failureOf(plan(R"({"every":{"a":1.5}})")), "cannot infer trigger pattern from \"every\": {a: 1.5}");
    EXPECT_EQ(normalizePlanMap(plan(R"({"pattern":" \t","every":"day"})"))["trigger"][0]["pattern"], "DateRP");
    EXPECT_EQ(normalizePlanMap(plan(R"({"pattern":7,"if":"x"})"))["trigger"][0]["pattern"], "DependP");
    // A pattern that names no kind is not the upgrade's business: the reader refuses it.
    EXPECT_EQ(normalizePlanMap(plan(R"({"pattern":"daterp","if":"x"})"))["trigger"][0]["pattern"], "daterp");
}

// Every document of the corpus, older shapes included, reads through the package road to the
// same normalised text as the plain reader gives for current documents.
TEST(PlanNormalizerTest, DocumentCorpus) {
    int count = 0;
    for (const auto& path : test::fixtureFiles("model/fixtures/plans", ".json")) {
        const std::string name = path.filename().string();
        if (name.ends_with(".expected.json")) continue;
        const std::string stem = name.substr(0, name.size() - 5);
        std::string expected = test::readFixture(path.parent_path() / (stem + ".expected.json"));
        while (!expected.empty() && expected.back() == '\n') expected.pop_back();
        EXPECT_EQ(fromJsonNormalized(readJson(test::readFixture(path))).toJsonText(), expected) << name;
        ++count;
    }
    EXPECT_GE(count, 7);
}
