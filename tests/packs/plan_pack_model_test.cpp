// Package documents: reading YAML and JSON into the package records, the defaults and type
// checks, plan ids, the compact JSON and YAML forms that read back equal, the records' JSON and
// text forms, and the export file name.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "model/json_read.hpp"
#include "model/plan_pack.hpp"
#include "model/plan_pack_model.hpp"
#include "packs/plan_pack_text.hpp"
#include "packs/yaml_json_reader.hpp"
#include "platform/errors.hpp"
#include "support/fixture_files.hpp"

namespace {

using Json = nlohmann::ordered_json;
using namespace ksv;

std::string errorText(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

std::vector<Json> planIds(const PlanPackModel& m) {
    std::vector<Json> out;
    for (const auto& p : m.plans) out.push_back(p.map.contains("id") ? p.map["id"] : Json("(none)"));
    return out;
}

// Catches a YAML document and its JSON twin reading differently (scalar typing, block texts,
// flow styles, null members), and either failing to come back unchanged from its own JSON and
// YAML forms, with the same number kinds and key order.
TEST(PlanPackDocument, YamlAndJsonTwinsReadEqualAndRoundTrip) {
    const auto files = test::fixtureFiles("packs/fixtures", ".yaml");
    ASSERT_GE(files.size(), 2u);
    for (const auto& yamlPath : files) {
        SCOPED_TRACE(yamlPath.filename().string());
        auto jsonPath = yamlPath;
        jsonPath.replace_extension(".json");
        const PlanPackModel fromYaml = parsePlanPackText(test::readFixture(yamlPath));
        const PlanPackModel fromJson = parsePlanPackText(test::readFixture(jsonPath));
        EXPECT_EQ(fromYaml, fromJson);
        // equality is by value (1 equals 1.0); the texts also compare kinds and key order
        const std::string compact = planPackToJsonText(fromJson);
        EXPECT_EQ(planPackToJsonText(fromYaml), compact);

        const PlanPackModel again = parsePlanPackText(compact);
        EXPECT_EQ(again, fromJson);
        EXPECT_EQ(planPackToJsonText(again), compact);

        const std::string yaml = planPackToYamlText(fromJson);
        const PlanPackModel fromOwnYaml = parsePlanPackText(yaml);
        EXPECT_EQ(fromOwnYaml, fromJson) << yaml;
        EXPECT_EQ(planPackToJsonText(fromOwnYaml), compact) << yaml;
        EXPECT_EQ(planPackToYamlText(fromOwnYaml), yaml);
    }
}

// Catches a package that does not come back equal from its own JSON and YAML texts: keys
// beyond the length a YAML reader takes in the plain form (as a mapping member, a nested
// mapping's key and the first key of a list element), and bytes that are not UTF-8, which both
// writers give as replacement characters.
TEST(PlanPackDocument, UnusualPackagesRoundTripThroughBothTexts) {
    const std::string longKey(1025, 'k');
    const std::string longerKey = std::string(1200, 'q') + ": not a value";
    PlanPackModel longKeys;
    longKeys.name = "Long keys";
    longKeys.plans.push_back(PlanTemplate{Json{{"id", 1}, {"desc", "d"}, {longKey, "plain"},
                                               {longerKey, Json{{longKey, Json::array({1, 2})}}}}});
    PlanPackVariable v;
    v.varName = "v";
    v.defaultValue = Json::array({Json{{longKey, "first"}, {"b", 2}}, Json{{"c", Json{{longKey, nullptr}}}}});
    longKeys.variables.push_back(v);

    PlanPackModel broken;
    broken.name = "caf\xE9";
    broken.description = "two\nlines \xFF\xFE";
    broken.plans.push_back(PlanTemplate{Json{{"id", 1}, {"desc", "bad \xC3 byte"}, {"k\x80y", "v"}}});
    PlanPackModel repaired = broken;
    const std::string fffd = "\xEF\xBF\xBD";
    repaired.name = "caf" + fffd;
    repaired.description = "two\nlines " + fffd + fffd;
    repaired.plans[0].map = Json{{"id", 1}, {"desc", "bad " + fffd + " byte"}, {"k" + fffd + "y", "v"}};

    const struct {
        const char* what;
        const PlanPackModel& written;
        const PlanPackModel& expected;
    } cases[] = {{"long keys", longKeys, longKeys}, {"bytes that are not UTF-8", broken, repaired}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string json = planPackToJsonText(c.written);
        const std::string yaml = planPackToYamlText(c.written);
        PlanPackModel fromJson, fromYaml;
        ASSERT_NO_THROW(fromJson = parsePlanPackText(json)) << json;
        ASSERT_NO_THROW(fromYaml = parsePlanPackText(yaml)) << yaml;
        EXPECT_EQ(fromJson, c.expected);
        EXPECT_EQ(fromYaml, c.expected) << yaml;
        EXPECT_EQ(planPackToJsonText(fromYaml), planPackToJsonText(fromJson));
    }
}

// Catches the two readers disagreeing on a text that is not UTF-8: both refuse it, where
// ever the byte sits, instead of one of them passing it into the package.
TEST(PlanPackDocument, TextThatIsNotUtf8IsRefusedByBothReaders) {
    const char* texts[] = {
        "name: caf\xE9\n",
        "name: ok\ndescription: \"quoted \xFF\"\n",
        "{\"name\": \"caf\xE9\"}",
        "k\xC3y: 1\n",
    };
    for (const char* text : texts) {
        EXPECT_THROW(parsePlanPackText(text), FormatError) << text;
        EXPECT_THROW(readYamlValue(text), FormatError) << text;
    }
    EXPECT_EQ(errorText([] { readYamlValue("a: 1\nb: \xFF\n"); }), "YAML text is not valid UTF-8 (line 2)");
}

// Catches the fixture twins being read without the details they were written to exercise
// (a missing id given out, a one-text tag kept as written, a real kept a real).
TEST(PlanPackDocument, ReadsTheFixtureAsWritten) {
    const PlanPackModel m = parsePlanPackText(test::readFixture(test::fixturePath("packs/fixtures/morning_routine.yaml")));
    EXPECT_EQ(m.name, "Morning Routine");
    EXPECT_EQ(m.description, "Start the day gently.\nTwo lines, kept as written.\n");
    ASSERT_EQ(m.variables.size(), 4u);
    EXPECT_EQ(m.variables[0].type, PlanPackVarType::time);
    EXPECT_EQ(*m.variables[0].defaultValue, "06:30");
    EXPECT_FALSE(m.variables[1].required);
    EXPECT_EQ(m.variables[3].type, PlanPackVarType::string);
    EXPECT_TRUE(m.variables[3].required);
    EXPECT_FALSE(m.variables[3].defaultValue);
    ASSERT_EQ(m.plans.size(), 2u);
    EXPECT_EQ(m.plans[1].map.dump(),
              R"({"desc":["Drink water","Open the window"],"index":2,"tag":"morning","sleep":1.5,"ratio":0.25,"note":null,"id":2})");
    ASSERT_EQ(m.publicTags.size(), 2u);
    EXPECT_EQ(m.publicTags[1].description, "");
}

// Catches wrong defaults for missing or null keys, and non-mapping roots being accepted.
TEST(PlanPackDocument, DefaultsAndRootErrors) {
    for (const char* text : {"name: Only", R"({"name": "Only", "author": null, "plans": null, "variables": null})"}) {
        const PlanPackModel m = parsePlanPackText(text);
        EXPECT_EQ(m.name, "Only");
        EXPECT_EQ(m.formatVersion, 1);
        EXPECT_EQ(m.packageVersion, "0.0.0");
        EXPECT_EQ(m.author, "");
        EXPECT_FALSE(m.idempotent);
        EXPECT_TRUE(m.variables.empty() && m.plans.empty() && m.publicTags.empty());
    }
    for (const char* text : {"", "   \n", "- a\n- b", "[1, 2]", "just text", "42"}) {
        try {
            parsePlanPackText(text);
            ADD_FAILURE() << "read " << text;
        } catch (const FormatError& e) {
            EXPECT_STREQ(e.what(), "YAML/JSON root must be a mapping") << text;
        }
    }
}

// Catches values of the wrong type slipping through (or failing with the wrong kind of error),
// format versions other than 1 being imported, and 1.5 not being read as 1.
TEST(PlanPackDocument, TypeChecksAndFormatVersion) {
    struct Case {
        const char* text;
        const char* error;  // null: reads
    } cases[] = {
        {"format_version: 1.5", nullptr},
        {"format_version: 2", "Unsupported format_version: 2"},
        {"format_version: -1.9", "Unsupported format_version: -1"},
        {"format_version: '1'", "\"format_version\" must be a number, got a text"},
        {"format_version: 1e300", "\"format_version\" is out of range: 1e+300"},
        {"name: 5", "\"name\" must be a text, got a number"},
        {"idempotent: yes", "\"idempotent\" must be a bool, got a text"},
        {"plans: {a: 1}", "\"plans\" must be a list, got an object"},
        {"plans: [{desc: a}, 3]", "\"plans[2]\" must be a mapping, got a number"},
        {"variables: [{var_name: [x]}]", "variables[1]: \"var_name\" must be a text, got a list"},
        {"variables: [{var_name: x, required: 'no'}]", "variables[1]: \"required\" must be a bool, got a text"},
        {"variables: [{var_name: x, type: number}]",
         "`number` is not one of the supported values: string, integer, boolean, duration, time, date"},
        {"public_tags: [{name: a}, {description: 1}]", "public_tags[2]: \"description\" must be a text, got a number"},
        {"plans: [{id: '3', desc: a}]", "plans[1]: \"id\" must be a number, got a text"},
        {"plans: [{id: 1e30, desc: a}]", "plans[1]: \"id\" is out of range"},
    };
    for (const auto& c : cases) {
        if (!c.error) {
            EXPECT_EQ(parsePlanPackText(c.text).formatVersion, 1) << c.text;
            continue;
        }
        EXPECT_EQ(errorText([&] { parsePlanPackText(c.text); }), c.error) << c.text;
    }
    // the import page tells type errors from unreadable text by the error's kind
    EXPECT_THROW(parsePlanPackText("name: [x]"), JsonTypeError);
    EXPECT_THROW(parsePlanPackText("variables: [{type: number}]"), ArgumentError);
}

// Catches ids being given out in the wrong order, numbered plans being renumbered, an id key
// moving, and a plan whose id is no number being overwritten.
TEST(PlanPackDocument, PlanIdsAreGivenToUnnumberedPlans) {
    PlanPackModel m;
    for (const char* plan : {R"({"desc":"a"})", R"({"id":1,"desc":"b"})", R"({"desc":"c","id":0})", R"({"id":3})",
                             R"({"id":-2.5,"desc":"e"})", R"({"id":1.9})", R"({"desc":"g","id":null})"})
        m.plans.push_back(PlanTemplate{Json::parse(plan)});
    const PlanPackModel numbered = m.withPlanIds();
    EXPECT_EQ(planIds(numbered), (std::vector<Json>{2, 1, 4, 3, 5, 1.9, 6}));
    EXPECT_EQ(numbered.plans[2].map.dump(), R"({"desc":"c","id":4})");
    EXPECT_EQ(numbered.plans[0].map.dump(), R"({"desc":"a","id":2})");

    PlanPackModel sevens;
    sevens.plans = {PlanTemplate{Json{{"id", 7}}}, PlanTemplate{Json{{"id", 7}}}, PlanTemplate{Json{{"id", "x"}}}};
    EXPECT_EQ(sevens.withPlanIds(), sevens);
    EXPECT_EQ(planIds(sevens.withPlanIds()), (std::vector<Json>{7, 7, "x"}));
}

// Catches keys out of order in the written forms, a missing default written as anything but
// null, and whitespace in the compact text.
TEST(PlanPackDocument, JsonFormsKeepTheirKeyOrder) {
    PlanPackModel m;
    m.name = "N";
    m.variables.push_back({"v", "V", "", PlanPackVarType::boolean, std::nullopt, false});
    m.plans.push_back(PlanTemplate{Json::parse(R"({"tag":[],"desc":"x","id":1})")});
    m.publicTags.push_back({"t", "d"});
    EXPECT_EQ(planPackToJsonText(m),
              R"({"name":"N","description":"","format_version":1,"package_version":"0.0.0","author":"","idempotent":false,)"
              R"("variables":[{"var_name":"v","name":"V","description":"","type":"boolean","default":null,"required":false}],)"
              R"("plans":[{"tag":[],"desc":"x","id":1}],"public_tags":[{"name":"t","description":"d"}]})");

    PlanPack pack;
    pack.model = m;
    pack.uuid = Uuid::parse("0190a6a4-1b2c-7d3e-8f40-5a6b7c8d9e0f");
    pack.seq = 3;
    pack.createdAt = DateTime::utc(2025, 3, 14, 9, 30, 5);
    const Json j = toJson(pack);
    std::vector<std::string> keys;
    for (const auto& [k, v] : j.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"model", "uuid", "seq", "deleted", "sync", "createdAt", "updatedAt"}));
    EXPECT_EQ(j["model"], m.toJson());
    EXPECT_EQ(j["uuid"], "AZCmpBssfT6PQFprfI2eDw==");
    EXPECT_EQ(j["createdAt"], "2025-03-14T09:30:05.000Z");
    EXPECT_TRUE(j["updatedAt"].is_null());
    EXPECT_EQ(j["sync"].dump(), R"({"version":0,"syncStatus":"pending","lastModifiedBy":"","enableSync":true})");
    EXPECT_EQ(fromJson<PlanPack>(j), pack);
    PlanPack unsaved;
    EXPECT_TRUE(toJson(unsaved)["uuid"].is_null());
}

// Catches the template's text form printing the record's field name, and records that differ
// in a nested value comparing or hashing equal.
TEST(PlanPackDocument, TextFormsEqualityAndHash) {
    EXPECT_EQ(toString(PlanTemplate{Json::parse(R"({"desc":"a","id":1})")}), "PlanTemplate({desc: a, id: 1})");
    PlanPackVariable v{"v", "V", "", PlanPackVarType::integer, Json(25), true};
    EXPECT_EQ(toString(v),
              "PlanPackVariable(varName: v, name: V, description: , type: PlanPackVarType.integer, defaultValue: 25, required: true)");
    PlanPackModel a;
    a.plans.push_back(PlanTemplate{Json{{"desc", "x"}, {"id", 1}}});
    PlanPackModel b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<PlanPackModel>{}(a), std::hash<PlanPackModel>{}(b));
    b.plans[0].map["desc"] = "y";
    EXPECT_NE(a, b);
    EXPECT_NE(std::hash<PlanPackModel>{}(a), std::hash<PlanPackModel>{}(b));
}

// Catches default texts with JSON quotes around texts, or a missing default giving "null".
TEST(PlanPackVariable, DefaultText) {
    struct Case {
        std::optional<Json> value;
        const char* text;
    } cases[] = {{std::nullopt, ""}, {Json(true), "true"}, {Json(25), "25"}, {Json("08:30"), "08:30"}, {Json(0), "0"}};
    for (const auto& c : cases) {
        PlanPackVariable v;
        v.defaultValue = c.value;
        EXPECT_EQ(v.defaultText(), c.text);
    }
}

// Catches file names with separators or blanks that a file system or a shell would trip on,
// and stamps read in another zone than the time's own.
TEST(PlanPackDocument, ExportFileName) {
    PlanPackModel m;
    m.name = "Morning Routine";
    m.packageVersion = "1.0.0";
    EXPECT_EQ(planPackExportFileName(m, DateTime::utc(2025, 3, 14, 9, 30, 5)), "ksv-Morning-Routine-1.0.0-20250314093005-pack.json");
    m.name = "  ";
    EXPECT_EQ(planPackExportFileName(m, DateTime::utc(987, 1, 2, 3, 4, 5)), "ksv--1.0.0-09870102030405-pack.json");
    // A NUL or another control character in the name must not cut the file name short.
    m.name = std::string("evil\0.sh\x01", 9);
    EXPECT_EQ(planPackExportFileName(m, DateTime::utc(2025, 3, 14, 9, 30, 5)), "ksv-evil.sh-1.0.0-20250314093005-pack.json");
    using namespace std::string_view_literals;
    struct Case {
        std::string_view in;
        const char* out;
    } cases[] = {
        {"a/b: c", "a-b-c"},        {" x ", "x"},  {"a\\\\b", "a-b"},       {"q?*\"<>|z", "q-z"},
        {"tab\there", "tab-here"},  {"no\xE2\x80\x83" "space", "no-space"}, {"日本 語", "日本-語"},
        {"v1.0", "v1.0"},           {"", ""},
        {"a\0b"sv, "ab"},           {"bell\x07" "x", "bellx"}, {"del\x7F" "x", "delx"},
        {"c1\xC2\x85" "x", "c1x"},  {"ctl \x01 x", "ctl-x"},  {"\xFF" "raw", "\xFF" "raw"},
    };
    for (const auto& c : cases) EXPECT_EQ(sanitizeFileNamePart(c.in), c.out) << c.in;
}

}  // namespace
