// Rendering plan entries of a package into plans: the result record on success and on each kind
// of failure, the coercion of rendered texts into numbers and flags, a template's id, and the
// messages of a result.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "packs/plan_template_render.hpp"

namespace {

using Json = nlohmann::ordered_json;
using namespace ksv;

PlanTemplate entry(const char* json) { return PlanTemplate{Json::parse(json)}; }

PlanPackVariable variable(const char* name, PlanPackVarType type, std::optional<Json> def = std::nullopt) {
    PlanPackVariable v;
    v.varName = name;
    v.type = type;
    v.defaultValue = std::move(def);
    return v;
}

// Catches a successful render losing the plan, the rendered text, or the typing of values
// (samples, defaults, given texts) on the way to the plan.
TEST(PlanTemplateRender, RendersIntoAPlan) {
    const auto plan = entry(R"({"desc":"{% if flag %}Read{% else %}Skip{% endif %} {{ book }}","id":4,"sleep":"{{ days }}",)"
                            R"("tag":"{{ tagName }}","trigger":[{"every":["day"]}]})");
    const std::vector<PlanPackVariable> vars = {variable("flag", PlanPackVarType::boolean),
                                                variable("book", PlanPackVarType::string),
                                                variable("days", PlanPackVarType::integer, Json(0)),
                                                variable("tagName", PlanPackVarType::string, Json("books"))};
    const PlanRenderResult r = renderPlanTemplate(plan, vars, {{"flag", "false"}, {"book", "Read \"Dune\"\n"}});
    ASSERT_TRUE(r.model) << r.error.value_or("");
    EXPECT_FALSE(r.error);
    EXPECT_FALSE(r.isTemplateError);
    EXPECT_EQ(r.model->desc, "Skip Read \"Dune\"\n");
    EXPECT_EQ(r.model->sleep, 0);  // a default of 0 is a value, not a missing default
    EXPECT_EQ(r.model->id, 4);
    EXPECT_EQ(r.model->tag, (TextList{"books"}));  // the older one-text form is upgraded
    ASSERT_EQ(r.model->trigger.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<DateRP>(r.model->trigger[0]));
    EXPECT_EQ(Json::parse(r.output)["desc"], "Skip Read \"Dune\"\n");

    const PlanRenderResult samples = renderPlanTemplate(plan, vars);
    ASSERT_TRUE(samples.model);
    EXPECT_EQ(samples.model->desc, "Read sample");
    EXPECT_EQ(renderPlanTemplate(plan, vars, {{"flag", "False"}, {"book", ""}}).model->desc, "Read sample");
}

// Catches failures reported with the wrong text or flag, a model alongside an error, or the
// fallback output of an undefined name not keeping its placeholder.
TEST(PlanTemplateRender, FailuresAreReportedNotRaised) {
    struct Case {
        const char* plan;
        std::vector<PlanPackVariable> vars;
        const char* error;  // exact, or the beginning when it ends in "..."
        bool templateError;
        const char* output;  // null: not checked
    } cases[] = {
        {R"({"desc":"{{ title }}"})", {variable("other", PlanPackVarType::string)}, "render failed: UndefinedError: title", true,
         R"({"desc":"{{title}}"})"},
        {R"({"desc":"{{ title }}"})", {}, "render failed: UndefinedError: title", true, R"({"desc":"{{ title }}"})"},
        {R"({"desc":"{% include 'x' %}"})", {variable("a", PlanPackVarType::string)},
         "render failed: unsupported jinja statement: {% include", false, R"({"desc":"{% include 'x' %}"})"},
        {R"({"desc":"{% if x %}"})", {}, "render failed: TemplateSyntaxError: ...", false, nullptr},
        {R"({"desc":"d","off":"yes"})", {}, "render result is invalid: ...", false, R"({"desc":"d","off":"yes"})"},
        {R"({"desc":"d","sleep":"{{ n }} days"})", {variable("n", PlanPackVarType::integer)}, "render result is invalid: ...", false,
         nullptr},
        {R"({"desc":"d","trigger":[{"from":"x"}]})", {}, "render result is invalid: cannot infer trigger pattern from ...", false,
         nullptr},
        {R"({"{#":"a","desc":"#}"})", {}, "render result is invalid: ...", false, R"({""})"},
        // a list or map default holding a byte that is not UTF-8 fails the render, not the caller
        {R"({"desc":"{{ v }}"})", {variable("v", PlanPackVarType::string, Json::array({"a\xFF"}))},
         "render failed: the value of v is not valid UTF-8", false,
         nullptr},
        {R"({"desc":"{{ v }}"})", {variable("v", PlanPackVarType::string, Json{{"k", "\xC3"}})},
         "render failed: the value of v is not valid UTF-8", false,
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plan);
        const PlanRenderResult r = renderPlanTemplate(entry(c.plan), c.vars);
        ASSERT_TRUE(r.error);
        EXPECT_FALSE(r.model);
        const std::string expected = c.error;
        if (expected.size() > 3 && expected.ends_with("..."))
            EXPECT_EQ(r.error->rfind(expected.substr(0, expected.size() - 3), 0), 0u) << *r.error;
        else
            EXPECT_EQ(*r.error, expected);
        EXPECT_EQ(r.isTemplateError, c.templateError);
        if (c.output) {
            EXPECT_EQ(r.output, c.output);
        }
    }
}

// Catches rendered number and flag texts left as texts (so the plan reading fails), texts in
// other keys being converted, and words other than true and false becoming flags.
TEST(PlanTemplateRender, CoercesRenderedTexts) {
    Json map = Json::parse(R"({"index":" 3 ","id":"0x10","sleep":"3.5","max_count":"-2","off":"TRUE","active":" false ",)"
                           R"("comment":"7","tag":["true"],"at":"12",)"
                           R"("style":{"color":"255","show_in_banner":"True","reminder":"yes","hide":"false","time_taken":"60"}})");
    coerceRenderedPlanMap(map);
    EXPECT_EQ(map.dump(), R"({"index":3,"id":16,"sleep":"3.5","max_count":-2,"off":true,"active":false,)"
                          R"("comment":"7","tag":["true"],"at":"12",)"
                          R"("style":{"color":255,"show_in_banner":true,"reminder":"yes","hide":false,"time_taken":"60"}})");
    Json notObject = Json::array({"1"});
    coerceRenderedPlanMap(notObject);
    EXPECT_EQ(notObject.dump(), R"(["1"])");

    const auto r = renderPlanTemplate(entry(R"({"desc":"d","sleep":"{{ n }}","off":"{{ f }}"})"),
                                      {variable("n", PlanPackVarType::string, Json(" 3 ")),
                                       variable("f", PlanPackVarType::string, Json("TRUE"))});
    ASSERT_TRUE(r.model) << *r.error;
    EXPECT_EQ(r.model->sleep, 3);
    EXPECT_TRUE(r.model->off);
}

// Catches a plan without desc failing to read, instead of reading so validation can say why.
TEST(PlanTemplateRender, MissingDescReadsAsNull) {
    for (const char* plan : {R"({"id":3})", R"({"desc":null,"tag":["a"]})"}) {
        const auto r = renderPlanTemplate(entry(plan), {});
        ASSERT_TRUE(r.model) << plan << " " << r.error.value_or("");
        EXPECT_TRUE(r.model->desc.is_null());
        EXPECT_EQ(renderResultMessages(r), (std::vector<std::string>{"desc must be String, List<String> or an external source map"}));
    }
}

// Catches ids that are not numbers or beyond 64 bits being read as numbers, and reals not
// being truncated.
TEST(PlanTemplateRender, IdKinds) {
    using Kind = PlanTemplateId::Kind;
    struct Case {
        const char* plan;
        Kind kind;
        std::int64_t value;
        bool numbered;
    } cases[] = {
        {R"({})", Kind::absent, 0, false},          {R"({"id":null})", Kind::absent, 0, false},
        {R"({"id":3})", Kind::number, 3, true},     {R"({"id":1.5})", Kind::number, 1, true},
        {R"({"id":0.9})", Kind::number, 0, false},  {R"({"id":-2})", Kind::number, -2, false},
        {R"({"id":"3"})", Kind::notANumber, 0, false}, {R"({"id":true})", Kind::notANumber, 0, false},
        {R"({"id":[1]})", Kind::notANumber, 0, false}, {R"({"id":1e30})", Kind::outOfRange, 0, false},
        {R"({"id":18446744073709551615})", Kind::outOfRange, 0, false},
    };
    for (const auto& c : cases) {
        const auto id = entry(c.plan).id();
        EXPECT_EQ(id.kind, c.kind) << c.plan;
        if (c.kind == Kind::number) {
            EXPECT_EQ(id.value, c.value) << c.plan;
        }
        EXPECT_EQ(id.isNumbered(), c.numbered) << c.plan;
    }
}

// Catches a result's messages mixing its error with plan validation, or dropping either.
TEST(PlanTemplateRender, ResultMessages) {
    EXPECT_EQ(renderResultMessages(renderPlanTemplate(entry(R"({"desc":"d","sleep":0,"max_count":-1})"), {})),
              (std::vector<std::string>{"sleep must be a positive number", "maxCount must be a positive number"}));
    EXPECT_TRUE(renderResultMessages(renderPlanTemplate(entry(R"({"desc":"d"})"), {})).empty());
    EXPECT_EQ(renderResultMessages(renderPlanTemplate(entry(R"({"desc":"{{ x }}"})"), {})),
              (std::vector<std::string>{"render failed: UndefinedError: x"}));
}

}  // namespace
