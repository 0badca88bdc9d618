// The checks of a plan package before it is saved or exported: the messages of the package in
// order, the combinations of boolean variables each plan is checked under and their bounds, the
// idempotence test, the cleaned package, and the pack plan editor's check of its text.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "packs/pack_validation.hpp"
#include "packs/plan_template_render.hpp"
#include "packs/yaml_json_reader.hpp"
#include "packs/yaml_writer.hpp"
#include "platform/logger.hpp"

namespace {

using Json = nlohmann::ordered_json;
using namespace ksv;
using Messages = std::vector<std::string>;

// The document as written, without the ids an import would give out.
PlanPackModel pack(const std::string& yaml) { return PlanPackModel::fromJson(parseYamlOrJsonMap(yaml)); }



std::string boolVariables(int count) {
    std::string out = "variables:\n";
    for (int i = 0; i < count; ++i) out += "  - {var_name: b" + std::to_string(i) + ", type: boolean}\n";
    return out;
}

// Counts renders through the template's print(), which the renderer logs.
class RenderCount {
public:
    RenderCount() : level_(Logger::instance().level()) {
        Logger::instance().setLevel(LogLevel::info);
        Logger::instance().clearRecent();
    }
    ~RenderCount() { Logger::instance().setLevel(level_); }
    std::size_t count() const {
        std::size_t n = 0;
        for (const auto& e : Logger::instance().recent()) n += e.message.find("template print: render") != std::string::npos;
        return n;
    }

private:
    LogLevel level_;
};

// Catches messages in the wrong order, with wrong positions or prefixes, repeated over
// combinations, or missing for ids that are not numbers and tags no plan uses.
TEST(PackValidation, PackageMessagesInOrder) {
    struct Case {
        const char* name;
        std::string yaml;
        Messages expected;
    } cases[] = {
        {"the example package",
         "name: ' '\nvariables: [{var_name: 1x}]\nplans: [{id: 3, desc: a}, {id: 3}]\npublic_tags: [{name: work}]\n",
         {"name cannot be empty", "variables[1]: var_name must be a valid identifier", "plans[2]: duplicate plan id 3",
          "plans[2]: desc must be String, List<String> or an external source map",
          "public_tags[1]: tag \"work\" is not used by any plan"}},
        {"variable names",
         "name: P\nvariables: [{var_name: ''}, {var_name: '  ', name: Shown}, {var_name: ' a'}, {var_name: a-b},"
         " {var_name: _ok1}, {var_name: B}, {var_name: é}, {var_name: a}, {var_name: a}]\n",
         {"variables[1]: var_name cannot be empty", "variables[2]: var_name cannot be empty",
          "variables[3]: var_name must be a valid identifier", "variables[4]: var_name must be a valid identifier",
          "variables[7]: var_name must be a valid identifier"}},
        {"plan ids",
         "name: P\nplans: [{desc: a}, {id: 0, desc: b}, {id: -1, desc: c}, {id: x, desc: d}, {id: [1], desc: e},"
         " {id: 2.7, desc: f}, {id: 2, desc: g}, {id: 1e30, desc: h}, {id: 0.5, desc: i}]\n",
         {"plans[1]: id must be a positive integer", "plans[2]: id must be a positive integer",
          "plans[3]: id must be a positive integer", "plans[4]: id must be a positive integer",
          "plans[5]: id must be a positive integer", "plans[7]: duplicate plan id 2", "plans[8]: id must be a positive integer",
          "plans[9]: id must be a positive integer"}},
        {"public tags from rendered and raw tag lists",
         "name: P\nvariables: [{var_name: t, default: home}]\n"
         "plans:\n  - {id: 1, desc: a, tag: [work, '{{ t }}']}\n  - {id: 2, desc: '{{ nope }}', tag: [raw, 5, {x: 1}]}\n"
         "  - {id: 3, desc: '{{ nope }}', tag: notAList}\n"
         "public_tags: [{name: ' work '}, {name: home}, {name: raw}, {name: '  '}, {name: notAList}, {name: '{{ t }}'}]\n",
         {"plans[2]: render failed: UndefinedError: nope", "plans[3]: render failed: UndefinedError: nope",
          "public_tags[4]: name cannot be empty", "public_tags[5]: tag \"notAList\" is not used by any plan",
          "public_tags[6]: tag \"{{ t }}\" is not used by any plan"}},
        {"messages over combinations, once each, in order of first appearance",
         "name: P\nvariables: [{var_name: a, type: boolean}, {var_name: b, type: boolean}]\nplans:\n"
         "  - {id: 1, desc: '{% if a %}{{ nope }}{% endif %}{% if b %}{{ nope }}{% endif %}'}\n"
         "  - {id: 2, desc: d, sleep: '{% if b %}0{% else %}1{% endif %}', max_count: '{% if a %}0{% else %}1{% endif %}'}\n",
         {"plans[1]: render failed: UndefinedError: nope", "plans[2]: maxCount must be a positive number",
          "plans[2]: sleep must be a positive number"}},
        {"plan validation after the id",
         "name: P\nplans: [{desc: [a, b], index: 3, tag: [''], match: some}]\n",
         {"plans[1]: id must be a positive integer", "plans[1]: index must not exceed desc length",
          "plans[1]: match must be \"all\" or \"any\"", "plans[1]: tag elements cannot be empty"}},
        {"more combinations than the render budget",
         "name: P\n" + boolVariables(13) + "plans: [{id: 1, desc: '{{ nope }}', tag: [work]}, {id: 1, desc: a}]\n"
         "public_tags: [{name: work}]\n",
         {"cannot check every combination of 13 boolean variables: 16384 renders needed, at most 4096",
          "plans[2]: duplicate plan id 1"}},
        {"more boolean variables than can be combined",
         "name: P\n" + boolVariables(70) + "plans: [{id: 1, desc: a}]\n",
         {"cannot check every combination of 70 boolean variables: at most 16 can be combined"}},
        {"no plans, no combinations to refuse", "name: P\n" + boolVariables(70), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(validate(pack(c.yaml)), c.expected) << c.name;
}

// Catches the budget being counted per plan instead of per check, or refusing packages whose
// plans are each rendered once.
TEST(PackValidation, RenderBudgetBounds) {
    EXPECT_FALSE(combinationLimitMessage(12, 1));
    EXPECT_FALSE(combinationLimitMessage(16, 0));
    EXPECT_FALSE(combinationLimitMessage(0, 100000));
    EXPECT_FALSE(combinationLimitMessage(2, 1024));
    EXPECT_EQ(combinationLimitMessage(2, 1025), "cannot check every combination of 2 boolean variables: 4100 renders needed, at most 4096");
    EXPECT_EQ(combinationLimitMessage(1, 5000), "cannot check every combination of 1 boolean variables: 10000 renders needed, at most 5000");
    EXPECT_EQ(combinationLimitMessage(17, 1), "cannot check every combination of 17 boolean variables: at most 16 can be combined");
}

// Catches plans rendered more often than once per combination (or not at all), and the
// idempotence test going on after the first combination that fails it.
TEST(PackValidation, RendersOncePerCombinationAndStopsEarly) {
    {
        RenderCount renders;
        validate(pack("name: P\nplans: [{id: 1, desc: \"{{ print('render') }}a\"}, {id: 2, desc: \"{{ print('render') }}b\"}]\n"));
        EXPECT_EQ(renders.count(), 2u);
    }
    {
        RenderCount renders;
        validate(pack("name: P\n" + boolVariables(3) + "plans: [{id: 1, desc: \"{{ print('render') }}a\"}]\n"));
        EXPECT_EQ(renders.count(), 8u);
    }
    {
        RenderCount renders;
        // b0 is true in the second combination, which makes the plan switch itself off
        const auto p = pack("name: P\n" + boolVariables(3) + "plans: [{id: 1, desc: \"{{ print('render') }}a\", off: '{{ b0 }}'}]\n");
        EXPECT_FALSE(isIdempotent(p.plans[0], p.variables));
        EXPECT_EQ(renders.count(), 2u);
    }
}

// Catches features being missed or listed out of order, and empty condition lists or
// AdvancedRP day lists counting as features.
TEST(PackValidation, NonIdempotentKeys) {
    struct Case {
        const char* plan;
        Messages keys;
    } cases[] = {
        {R"({"desc":"a"})", {}},
        {R"({"desc":"a","sleep":2,"off":true})", {"off", "sleep"}},
        {R"({"desc":["a"],"index":1,"max_count":3,"del_if":"x","stop_if":["y"],"start_if":"z","delay_if":"w"})",
         {"delay_if", "start_if", "stop_if", "max_count", "del_if", "index", "desc"}},
        {R"({"desc":"a","delay_if":[],"start_if":null,"off":false})", {}},
        {R"({"desc":{"source":"clipping","name":"n","id":"0190a6a4-1b2c-7d3e-8f40-5a6b7c8d9e0f"}})", {"desc"}},
        {R"({"desc":"a","trigger":[{"pattern":"DateRP","every":["day"],"on":[]}]})", {"trigger.on"}},
        {R"({"desc":"a","trigger":[{"pattern":"DateRP","every":["day"]},{"pattern":"AdvancedRP","every":"2week","on":["1"]}]})", {}},
        {R"({"desc":"a","trigger":[{"pattern":"DateRP","on":["mon"]},{"pattern":"DynCheckP","ask":{"about":"x","that":{},"last_value":""}}]})",
         {"trigger.ask", "trigger.on"}},
    };
    for (const auto& c : cases) EXPECT_EQ(nonIdempotentKeys(readRenderedPlan(Json::parse(c.plan))), c.keys) << c.plan;
}

// Catches idempotence judged from the default values only, a plan that does not render
// counting as idempotent, and a refused check answering yes.
TEST(PackValidation, Idempotence) {
    // the key switched on between two comments only exists when `rainy` is true
    const auto switched = pack(
        "name: P\nvariables: [{var_name: rainy, type: boolean, default: false}]\n"
        "plans: [{id: 1, desc: d, x: '{% if rainy %}', delay_if: [rain], y: '{% endif %}'}]\n");
    const PlanRenderResult byDefault = renderPlanTemplate(switched.plans[0], switched.variables);
    ASSERT_TRUE(byDefault.model) << *byDefault.error;
    EXPECT_FALSE(byDefault.model->delayIf);
    EXPECT_FALSE(isIdempotent(switched.plans[0], switched.variables));

    const auto plain = pack("name: P\nvariables: [{var_name: a, type: boolean}]\nplans: [{desc: '{% if a %}x{% else %}y{% endif %}'}]\n");
    EXPECT_TRUE(isIdempotent(plain.plans[0], plain.variables));
    EXPECT_FALSE(isIdempotent(PlanTemplate{Json{{"desc", "{{ nope }}"}}}, {}));
    const auto many = pack("name: P\n" + boolVariables(17) + "plans: [{desc: a}]\n");
    EXPECT_FALSE(isIdempotent(many.plans[0], many.variables));
    EXPECT_FALSE(allPlansIdempotent(many.plans, many.variables));
    EXPECT_TRUE(allPlansIdempotent({}, many.variables));
    EXPECT_FALSE(allPlansIdempotent({plain.plans[0], switched.plans[0]}, switched.variables));
}

// Catches the cleaning dropping what it must keep (a variable with only a label, a plan with an
// empty desc list), keeping what it must drop, or not recomputing the flag and the ids.
TEST(PackValidation, CleanedPackage) {
    const auto original = pack(
        "name: '  Kept as is '\nidempotent: true\n"
        "variables: [{var_name: ' ', name: ' '}, {var_name: '', name: Label}, {var_name: a, name: ''}]\n"
        "plans: [{desc: '   '}, {desc: []}, {id: 5}, {desc: null}, {desc: {}, sleep: 2}, {desc: x, id: 1}]\n"
        "public_tags: [{name: ' '}, {name: t}]\n");
    const PlanPackModel cleaned = cleanedPlanPackModel(original);
    EXPECT_EQ(cleaned.name, "  Kept as is ");
    ASSERT_EQ(cleaned.variables.size(), 2u);
    EXPECT_EQ(cleaned.variables[0].name, "Label");
    ASSERT_EQ(cleaned.plans.size(), 3u);
    EXPECT_EQ(cleaned.plans[0].map.dump(), R"({"desc":[],"id":2})");
    EXPECT_EQ(cleaned.plans[1].map.dump(), R"({"desc":{},"sleep":2,"id":3})");
    EXPECT_EQ(cleaned.plans[2].map.dump(), R"({"desc":"x","id":1})");
    ASSERT_EQ(cleaned.publicTags.size(), 1u);
    EXPECT_FALSE(cleaned.idempotent);
    EXPECT_EQ(original.plans.size(), 6u);
    EXPECT_EQ(validate(cleaned), (Messages{"variables[1]: var_name cannot be empty",
                                           "plans[2]: desc must be String, List<String> or an external source map",
                                           "public_tags[1]: tag \"t\" is not used by any plan"}));

    EXPECT_TRUE(cleanedPlanPackModel(pack("name: P\nplans: [{desc: ''}, {tag: [a]}]\n")).idempotent);
    EXPECT_TRUE(cleanedPlanPackModel(pack("name: P\nplans: [{desc: a, tag: [b]}]\n")).idempotent);
}

// Catches the editor's check reporting a parse error stale or twice, rejecting an entry as a
// whole for one undeclared name instead of checking the rest, and a corrected text keeping
// the old error.
TEST(PackValidation, PackPlanEditorCheck) {
    const std::vector<PlanPackVariable> vars = {PlanPackVariable{"x", "", "", PlanPackVarType::string, std::nullopt, true}};
    PackPlanEditorState state{"- a\n- b\n", std::nullopt};
    EXPECT_EQ(packPlanEditMessages(state, vars), (Messages{"YAML/JSON root must be a mapping"}));
    EXPECT_EQ(state.parseError, "YAML/JSON root must be a mapping");

    struct Case {
        const char* text;
        Messages expected;
    } cases[] = {
        {"desc: '{{ x }}'\n", {}},
        {"desc: '{{ undeclared }}'\nsleep: 0\nat: '{{ alsoUndeclared }}'\n",
         {"desc must be String, List<String> or an external source map", "sleep must be a positive number"}},
        {"desc: \"{% include 'x' %}\"\n", {"render failed: unsupported jinja statement: {% include"}},
        {"desc: d\noff: maybe\n", {"render result is invalid: \"off\" must be a bool, got a text"}},
        {"{\"desc\": \"{{ x }}\", \"max_count\": -1}", {"maxCount must be a positive number"}},
    };
    for (const auto& c : cases) {
        state.text = c.text;
        EXPECT_EQ(packPlanEditMessages(state, vars), c.expected) << c.text;
        EXPECT_FALSE(state.parseError) << c.text;
    }

    std::vector<PlanPackVariable> flags = vars;
    flags.push_back(PlanPackVariable{"f", "", "", PlanPackVarType::boolean, std::nullopt, true});
    state.text = "desc: '{% if f %}{{ nope }}{% endif %}'\nsleep: '{% if f %}0{% else %}1{% endif %}'\n";
    // with f true the desc uses an undeclared name: it is left out and reported as missing,
    // while the sleep that rendered is still checked
    EXPECT_EQ(packPlanEditMessages(state, flags),
              (Messages{"desc must be String, List<String> or an external source map", "sleep must be a positive number"}));
}

// Catches the change test comparing against anything but the entry's YAML as first shown.
TEST(PackValidation, PackPlanTextChange) {
    const PlanTemplate original{Json::parse(R"({"desc":"a","tag":["x"],"id":1})")};
    PackPlanEditorState state{toYamlText(original.map), std::nullopt};
    EXPECT_FALSE(isPackPlanTextChanged(state.text, original));
    const auto parsed = parsePlanTemplate(state);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, original);
    EXPECT_TRUE(isPackPlanTextChanged(state.text + "sleep: 1\n", original));
    EXPECT_TRUE(isPackPlanTextChanged(R"({"desc":"a","tag":["x"],"id":1})", original));
}

}  // namespace
