// What the differential corpus cannot show: line numbers of syntax errors, the bounds that stop
// runaway templates, checked integer arithmetic, the print sink and the undefined-name text.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "jinja/environment.hpp"
#include "jinja/errors.hpp"
#include "support/test_values.hpp"

namespace {

using Json = nlohmann::ordered_json;
using namespace ksv::jinja;

std::string errorOf(const Environment& env, const std::string& source, const Json& values = Json::object()) {
    try {
        env.render(source, values);
    } catch (const TemplateError& e) {
        return e.what();
    }
    return "(no error)";
}

// Catches syntax errors reported without, or with the wrong, line number.
TEST(JinjaEngine, SyntaxErrorsCarryTheirLine) {
    Environment env(UndefinedPolicy::placeholder);
    struct Case {
        const char* source;
        int line;
    } cases[] = {
        {"{{ 1 + }}", 1}, {"a\nb\n{% if x %}\nnever closed", 4}, {"line\n{{ x | }}", 2},
        {"{#\n\n#}\n{% for %}", 4}, {"'\n{{ 'open string }}", 2}, {"ok\n\n{% unknown %}", 3},
        {"{% raw %}\n{{ x }}\n", 1}, {"{{ x|nope }}", 1},
    };
    for (const auto& c : cases) {
        try {
            env.parse(c.source);
            ADD_FAILURE() << "parsed " << c.source;
        } catch (const TemplateSyntaxError& e) {
            EXPECT_EQ(e.line(), c.line) << c.source << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find("(line " + std::to_string(c.line) + ")"), std::string::npos);
        }
    }
}

// Catches the strict policy's error text differing from "UndefinedError: " and the name, and
// the lenient policy failing where it must keep the placeholder.
TEST(JinjaEngine, UndefinedPolicies) {
    Environment strict(UndefinedPolicy::strict);
    EXPECT_EQ(errorOf(strict, "{{ title }}"), "UndefinedError: title");
    EXPECT_EQ(errorOf(strict, "{{ title ~ 'x' }}"), "UndefinedError: title");
    EXPECT_EQ(errorOf(strict, "{% for x in items %}{% endfor %}"), "UndefinedError: items");
    Environment lenient(UndefinedPolicy::placeholder);
    EXPECT_EQ(lenient.render("{{ title }}|{{ title|length }}", Json::object()), "{{title}}|9");
    Environment silent(UndefinedPolicy::silent);
    EXPECT_EQ(silent.render("[{{ title }}]{{ title is defined }}", Json::object()), "[]false");
}

// Catches overflow and division by zero reaching undefined behaviour instead of a render error.
TEST(JinjaEngine, IntegerArithmeticIsChecked) {
    Environment env(UndefinedPolicy::placeholder);
    for (const char* source : {"{{ 9223372036854775807 + 1 }}", "{{ -9223372036854775807 - 2 }}", "{{ 2 ** 64 }}",
                               "{{ 4294967296 * 4294967296 }}", "{{ (-9223372036854775807 - 1) // -1 }}",
                               "{{ -(-9223372036854775807 - 1) }}", "{{ 5 // 0 }}", "{{ 5 % 0 }}", "{{ 5.0 % 0 }}",
                               "{{ 1 / 0.0 }}", "{{ (-9223372036854775807 - 1)|abs }}", "{{ 99999999999999999999 }}",
                               "{{ '9223372036854775808'|int }}", "{{ 1e300|int * 10 }}"}) {
        EXPECT_NE(errorOf(env, source), "(no error)") << source;
    }
    EXPECT_EQ(env.render("{{ 9223372036854775807 }} {{ -9223372036854775807 - 1 }} {{ 3037000499 ** 2 }}", Json::object()),
              "9223372036854775807 -9223372036854775808 9223372030926249001");
}

// Catches a template that runs without end, grows its output or values without limit, or
// nests deeply enough to exhaust the stack; each must end promptly with an error.
TEST(JinjaEngine, RunawayTemplatesStopWithAnError) {
    Environment env(UndefinedPolicy::placeholder);
    std::string brackets = "{{ " + std::string(100000, '(') + "1" + std::string(100000, ')') + " }}";
    std::string lists = "{{ " + std::string(100000, '[') + std::string(100000, ']') + " }}";
    std::string chain = "{{ 1";
    for (int i = 0; i < 100000; ++i) chain += "+1";
    chain += " }}";
    std::string attributes = "{{ x";
    for (int i = 0; i < 100000; ++i) attributes += ".a";
    attributes += " }}";
    std::string nots = "{{ ";
    for (int i = 0; i < 100000; ++i) nots += "not ";
    nots += "x }}";
    std::string ifs;
    for (int i = 0; i < 10000; ++i) ifs += "{% if true %}";
    for (int i = 0; i < 10000; ++i) ifs += "{% endif %}";
    const std::vector<std::string> sources = {
        "{% for i in range(10**9) %}{% endfor %}",
        "{{ range(10**9)|list|length }}",
        "{% for i in range(10**9) if i < 0 %}{% endfor %}",
        "{% for i in range(10**9) %}{{ i }}{% endfor %}",
        "{{ 'x' * 10**9 }}",
        "{{ [1] * 10**9 }}",
        "{{ 'x'|center(10**9) }}",
        "{{ '%1000000000s'|format('x') }}",
        "{% set ns = namespace(s='x') %}{% for i in range(100) %}{% set ns.s = ns.s ~ ns.s %}{% endfor %}",
        "{% set ns = namespace(a=[]) %}{% for i in range(100000) %}{% set ns.a = [ns.a] %}{% endfor %}{{ ns.a }}",
        "{% set a = [] %}{% set _ = a.append(a) %}{{ a }}",
        "{% for x in [[1]] recursive %}{{ loop([[1]]) }}{% endfor %}",
        brackets, lists, chain, attributes, nots, ifs,
    };
    for (const std::string& source : sources) {
        std::string error;
        double took = ksv::test::secondsOf([&] { error = errorOf(env, source); });
        EXPECT_NE(error, "(no error)") << source.substr(0, 80);
        // generous for sanitizer builds on a busy machine; without the bounds these never end
        EXPECT_LT(took, 60.0) << source.substr(0, 80);
    }
    // nested input values are bounded too
    Json deep = Json::array();
    for (int i = 0; i < 1000; ++i) deep = Json::array({deep});
    EXPECT_NE(errorOf(env, "{{ v }}", Json{{"v", deep}}), "(no error)");
}

// Catches a loop object that can still be called after its loop ended (its scope is gone).
TEST(JinjaEngine, LoopCannotBeCalledAfterItsLoop) {
    Environment env(UndefinedPolicy::placeholder);
    EXPECT_NE(errorOf(env, "{% set ns = namespace() %}{% for x in [1] recursive %}{% set ns.l = loop %}{% endfor %}{{ ns.l([1]) }}"),
              "(no error)");
}

// Catches print writing into the output or losing its arguments.
TEST(JinjaEngine, PrintLogsAndYieldsNone) {
    Environment env(UndefinedPolicy::placeholder);
    std::vector<std::string> lines;
    env.setPrintSink([&](std::string_view line) { lines.emplace_back(line); });
    EXPECT_EQ(env.render("a{{ print('x', 1, true, sep='-') }}b", Json::object()), "aNoneb");
    EXPECT_EQ(lines, std::vector<std::string>{"x-1-True"});
}

// Catches escaping that double-escapes safe texts or misses values when autoescape is on.
TEST(JinjaEngine, PluggableEscaper) {
    Environment env(UndefinedPolicy::placeholder);
    env.setAutoescape(true, &jsonStringEscape);
    EXPECT_EQ(env.render(R"({{ v }}|{{ v|safe }}|{% set s %}"{{ v }}"{% endset %}{{ s }}|{{ n }})", Json{{"v", "a\"b\\c\n"}, {"n", 2}}),
              R"(a\"b\\c\n|a"b\c
|"a\"b\\c\n"|2)");
}

}  // namespace
