// The statement guard, strict and simple rendering, the value map of a plan template and the
// text-level rendering of a plan template map, with the example texts of the package format.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "jinja/errors.hpp"
#include "packs/template_rendering.hpp"
#include "platform/errors.hpp"

namespace {

using Json = nlohmann::ordered_json;
using namespace ksv;

// Catches statements that load templates or define callables getting past the guard, and
// harmless ones (done, if) being refused; the exception names the matched text.
TEST(TemplateGuard, RejectsLoadingAndCallableStatements) {
    struct Case {
        const char* text;
        const char* matched;  // null when the guard lets it through
    } cases[] = {
        {"a {% include 'x' %}", "{% include"}, {"{%- import x %}", "{%- import"}, {"{% do x %}", "{% do"},
        {"{%+ macro m() %}{% endmacro %}", "{%+ macro"}, {"{%from 'a' import b %}", "{%from"},
        {"x\n{%   extends 'base' %}", "{%   extends"}, {"{% call m() %}{% endcall %}", "{% call"},
        {"{% done %}", nullptr}, {"{% if x %}y{% endif %}", nullptr}, {"{{ include }}", nullptr},
        {"{% for i in x %}{% endfor %}", nullptr}, {"{% Include x %}", nullptr}, {"{% importer %}", nullptr},
        {"bad \xFF byte {% include 'x' %}", "{% include"},
    };
    for (const auto& c : cases) {
        if (!c.matched) {
            EXPECT_NO_THROW(checkTemplateStatements(c.text)) << c.text;
            continue;
        }
        try {
            checkTemplateStatements(c.text);
            ADD_FAILURE() << "passed " << c.text;
        } catch (const UnsupportedTemplateStatementException& e) {
            EXPECT_EQ(e.statement(), c.matched);
            EXPECT_EQ(std::string(e.what()), std::string("unsupported jinja statement: ") + c.matched);
        }
    }
}

// Catches placeholders of unknown names being rendered away instead of surviving verbatim,
// and the empty-value shortcut that must still apply the guard.
TEST(SimpleTemplate, KeepsPlaceholdersOfUnknownNames) {
    EXPECT_EQ(renderSimpleTemplate("Hello {{name}} and {{ other }}", Json{{"name", "A"}}), "Hello A and {{other}}");
    EXPECT_EQ(renderSimpleTemplate("{{name|upper}} {{ at }} {{at}}", Json{{"at", "08:30"}}), "{{name|upper}} 08:30 08:30");
    EXPECT_EQ(renderSimpleTemplate("{{ content|upper }}!", Json{{"content", "clip"}}), "CLIP!");
    EXPECT_EQ(renderSimpleTemplate("{% if x %}broken", Json::object()), "{% if x %}broken");
    EXPECT_THROW(renderSimpleTemplate("{% import x %}", Json::object()), UnsupportedTemplateStatementException);
    EXPECT_THROW(renderSimpleTemplate("{% if x %}unclosed", Json{{"x", 1}}), jinja::TemplateSyntaxError);
    EXPECT_EQ(substituteVariablesOrKeep("keep {% if x", Json{{"x", 1}}), "keep {% if x");
    EXPECT_EQ(substituteVariablesOrKeep("{% include 'a' %}", Json{{"x", 1}}), "{% include 'a' %}");
    EXPECT_EQ(substituteVariablesOrKeep("at {{ at }}", Json{{"at", "07:05"}}), "at 07:05");
}

// Catches the hidden placeholders coming back wrong: names that run into one another, a name
// inside a block, a marker-like text of the template's own, the same name many times, and a
// placeholder next to braces that are no placeholder.
TEST(SimpleTemplate, RestoresEveryHiddenPlaceholder) {
    const Json known = {{"k", "K"}, {"flag", true}};
    const struct {
        const char* text;
        const char* out;
    } cases[] = {
        {"{{a__b}} {{a}} {{a__}}", "{{a__b}} {{a}} {{a__}}"},
        {"{% if flag %}{{gone|trim}}{{k}}{% endif %}", "{{gone|trim}}K"},
        {"__VAR_y__ __VAR_ {{x}}", "__VAR_y__ __VAR_ {{x}}"},
        {"{{u}}{{u}}-{{k}}-{{u}}", "{{u}}{{u}}-K-{{u}}"},
        {"{{{u}}} {{ u }}", "{{{u}}} {{u}}"},
    };
    for (const auto& c : cases) EXPECT_EQ(renderSimpleTemplate(c.text, known), c.out) << c.text;
}

// Catches strict rendering that prints an undefined name instead of failing with its exact
// text, or that prints booleans in Python's capitalised form.
TEST(StrictTemplate, UndefinedNameIsAnErrorNamingIt) {
    try {
        renderStrictTemplate("Hello {{ title }}", Json{{"name", "x"}});
        ADD_FAILURE() << "rendered an undefined name";
    } catch (const jinja::UndefinedError& e) {
        EXPECT_STREQ(e.what(), "UndefinedError: title");
    }
    EXPECT_EQ(renderStrictTemplate("{{ flag }} {{ not flag }} {{ n + 1 }}", Json{{"flag", true}, {"n", 41}}), "true false 42");
    EXPECT_THROW(renderStrictTemplate("{% include 'x' %}", Json::object()), UnsupportedTemplateStatementException);
}

std::vector<TemplateVariable> vars(std::initializer_list<TemplateVariable> list) { return list; }

// Catches wrong precedence between given values, defaults and samples, and wrong typing of
// given texts (only exact lower-case booleans and trimmed integers are converted).
TEST(TemplateValues, GivenValuesThenDefaultsThenSamples) {
    auto values = buildTemplateValues(
        vars({{"s", PlanPackVarType::string, std::nullopt},
              {"i", PlanPackVarType::integer, std::nullopt},
              {"b", PlanPackVarType::boolean, std::nullopt},
              {"d", PlanPackVarType::duration, std::nullopt},
              {"t", PlanPackVarType::time, std::nullopt},
              {"day", PlanPackVarType::date, std::nullopt},
              {"zero", PlanPackVarType::integer, Json(0)},
              {"blankDefault", PlanPackVarType::string, Json("")},
              {"listDefault", PlanPackVarType::string, Json::array()},
              {"  ", PlanPackVarType::string, Json("skipped")}}));
    EXPECT_EQ(values.dump(), R"({"s":"sample","i":42,"b":true,"d":"30m","t":"08:30","day":"2026-01-01","zero":0,"blankDefault":"sample","listDefault":[]})");

    struct Case {
        PlanPackVarType type;
        const char* given;
        Json expected;
    } cases[] = {
        {PlanPackVarType::integer, " 42 ", 42},          {PlanPackVarType::integer, "4 2", "4 2"},
        {PlanPackVarType::integer, "0x1F", 31},          {PlanPackVarType::integer, "-7", -7},
        {PlanPackVarType::integer, "99999999999999999999", "99999999999999999999"},
        {PlanPackVarType::boolean, "false", false},      {PlanPackVarType::boolean, " true ", true},
        {PlanPackVarType::boolean, "False", "False"},    {PlanPackVarType::time, " 08:30", " 08:30"},
        {PlanPackVarType::string, "", "sample"},
    };
    for (const auto& c : cases) {
        auto v = buildTemplateValues(vars({{"v", c.type, std::nullopt}}), {{"v", c.given}});
        EXPECT_EQ(v["v"], c.expected) << c.given;
        EXPECT_EQ(v["v"].type(), c.expected.type()) << c.given;
    }
    auto later = buildTemplateValues(vars({{"x", PlanPackVarType::string, Json("first")}, {"x", PlanPackVarType::integer, std::nullopt}}));
    EXPECT_EQ(later["x"], 42);
}

// Catches the failure texts, the template-error flag and the fallback output of a plan template
// that does not render, as the package checks read them.
TEST(PlanTemplateText, FailuresCarryTheirTextsAndFallbackOutput) {
    Json plan = Json::parse(R"({"desc": "{{ title }}", "tag": ["x"]})");
    auto undefined = renderPlanTemplateText(plan, vars({{"other", PlanPackVarType::string, std::nullopt}}));
    EXPECT_EQ(undefined.error, "render failed: UndefinedError: title");
    EXPECT_TRUE(undefined.isTemplateError);
    EXPECT_EQ(undefined.output, R"({"desc":"{{title}}","tag":["x"]})");

    auto noVariables = renderPlanTemplateText(plan, {});
    EXPECT_EQ(noVariables.output, R"({"desc":"{{ title }}","tag":["x"]})");
    EXPECT_TRUE(noVariables.isTemplateError);

    Json include = Json::parse(R"({"desc": "{% include 'x' %}"})");
    auto guarded = renderPlanTemplateText(include, vars({{"a", PlanPackVarType::string, std::nullopt}}));
    EXPECT_EQ(guarded.error, "render failed: unsupported jinja statement: {% include");
    EXPECT_FALSE(guarded.isTemplateError);
    EXPECT_EQ(guarded.output, include.dump());

    auto badText = renderPlanTemplateText(Json{{"desc", "caf\xE9 {{ x }}"}}, vars({{"x", PlanPackVarType::string, std::nullopt}}));
    EXPECT_FALSE(badText.error) << *badText.error;

    auto syntax = renderPlanTemplateText(Json::parse(R"({"desc": "{% if %}"})"), {});
    ASSERT_TRUE(syntax.error);
    EXPECT_EQ(syntax.error->rfind("render failed: TemplateSyntaxError: ", 0), 0u) << *syntax.error;
    EXPECT_FALSE(syntax.isTemplateError);
}

// Catches boolean variables whose texts are not typed before rendering (the text "false" would
// be a true condition) and values that break the JSON text they are printed into.
TEST(PlanTemplateText, RendersValuesIntoValidJson) {
    Json plan = Json::parse(R"({"desc": "{% if flag %}on{% else %}off{% endif %} {{ book }}", "sleep": "{{ days }}"})");
    auto variables = vars({{"flag", PlanPackVarType::boolean, std::nullopt},
                           {"book", PlanPackVarType::string, std::nullopt},
                           {"days", PlanPackVarType::integer, Json(3)}});
    auto off = renderPlanTemplateText(plan, variables, {{"flag", "false"}, {"book", "Dune"}});
    EXPECT_FALSE(off.error);
    EXPECT_EQ(off.output, R"({"desc":"off Dune","sleep":"3"})");
    auto capital = renderPlanTemplateText(plan, variables, {{"flag", "False"}, {"book", "Dune"}});
    EXPECT_EQ(Json::parse(capital.output)["desc"], "on Dune");

    for (const char* tricky : {"Read \"Dune\"", "back\\slash", "two\nlines", "tab\tand \x01 control", "quote ' and \xC3\xA9"}) {
        auto r = renderPlanTemplateText(plan, variables, {{"flag", "true"}, {"book", tricky}});
        ASSERT_FALSE(r.error) << tricky;
        Json decoded;
        ASSERT_NO_THROW(decoded = Json::parse(r.output)) << r.output;
        EXPECT_EQ(decoded["desc"], std::string("on ") + tricky);
    }
    // texts without such characters print exactly as the plain strict rendering prints them
    Json values{{"flag", true}, {"book", "Dune"}, {"days", 3}};
    EXPECT_EQ(renderStrictJsonTemplate(plan.dump(), values), renderStrictTemplate(plan.dump(), values));
}

// Catches template syntax being missed inside nested lists and maps, or keys being examined.
TEST(TemplateValueSupport, FindsAndDropsTemplateValues) {
    struct Case {
        Json value;
        bool expected;
    } cases[] = {
        {"{{ x }}", true}, {"{% if %}", true}, {"plain { text }", false}, {Json::array({"a", Json::array({"{{b}}"})}), true},
        {Json{{"k", Json{{"n", "{%x"}}}}, true}, {Json{{"{{key}}", "v"}}, false}, {42, false}, {nullptr, false},
    };
    for (const auto& c : cases) EXPECT_EQ(isTemplateValue(c.value), c.expected) << c.value.dump();
    Json map = Json::parse(R"({"desc": "{{ t }}", "tag": ["a"], "at": "{% if x %}9{% endif %}", "off": false})");
    EXPECT_EQ(withoutTemplateValues(map).dump(), R"({"tag":["a"],"off":false})");
    EXPECT_EQ(tryJsonDecode(R"({"a": [1]})")->dump(), R"({"a":[1]})");
    EXPECT_FALSE(tryJsonDecode("{not json"));
    EXPECT_FALSE(tryJsonDecode(std::string(100000, '[')));
}

// Catches an unknown type name being accepted, and the exact text of the refusal.
TEST(PlanPackVarType, NamesRoundTripAndUnknownNamesAreRefused) {
    for (auto t : {PlanPackVarType::string, PlanPackVarType::integer, PlanPackVarType::boolean, PlanPackVarType::duration,
                   PlanPackVarType::time, PlanPackVarType::date})
        EXPECT_EQ(planPackVarTypeFromName(planPackVarTypeName(t)), t);
    try {
        planPackVarTypeFromName("number");
        ADD_FAILURE();
    } catch (const ArgumentError& e) {
        EXPECT_STREQ(e.what(), "`number` is not one of the supported values: string, integer, boolean, duration, time, date");
    }
}

}  // namespace
