// Rendering of plan templates and generated texts in Jinja syntax: the guard against statements
// that would load other templates or define callables, strict rendering (an unknown name is an
// error), lenient rendering that keeps placeholders of unknown names, the value map a plan
// template is rendered with, and the first, text-level half of rendering a plan template.
#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "jinja/environment.hpp"
#include "model/plan_pack_var_type.hpp"
#include "model/plan_pack_variable.hpp"

namespace ksv {

class UnsupportedTemplateStatementException : public std::runtime_error {
public:
    explicit UnsupportedTemplateStatementException(std::string statement)
        : std::runtime_error("unsupported jinja statement: " + statement), statement_(std::move(statement)) {}
    const std::string& statement() const { return statement_; }

private:
    std::string statement_;
};

// Raises UnsupportedTemplateStatementException for the first include, import, from, extends,
// macro, call or do statement of the text.
void checkTemplateStatements(std::string_view text);

// Shared for the life of the process; both print booleans as true and false.
const jinja::Environment& strictTemplateEnvironment();
const jinja::Environment& lenientTemplateEnvironment();

// The guard, then the strict environment: an undefined name raises "UndefinedError: " + name.
std::string renderStrictTemplate(std::string_view text, const nlohmann::ordered_json& values);
// The same, for a text that sits inside a JSON document: every printed value that is not
// marked safe is escaped for a JSON string, so a quote or a line break in a value keeps the
// document valid. Values without such characters print exactly as with renderStrictTemplate.
std::string renderStrictJsonTemplate(std::string_view text, const nlohmann::ordered_json& values);
// The guard, then lenient rendering in which a placeholder "{{name}}" of a name the values do
// not hold survives verbatim (also with a filter inside the braces). An empty value map returns
// the text unchanged.
std::string renderSimpleTemplate(std::string_view text, const nlohmann::ordered_json& values);
// renderSimpleTemplate, or the text unchanged when that fails in any way.
std::string substituteVariablesOrKeep(std::string_view text, const nlohmann::ordered_json& values) noexcept;

// What buildTemplateValues needs of a package variable.
struct TemplateVariable {
    std::string varName;
    PlanPackVarType type = PlanPackVarType::string;
    std::optional<nlohmann::ordered_json> defaultValue;
};

// What rendering takes of package variables, mapped once for any number of renders.
TemplateVariable templateVariable(const PlanPackVariable& variable);
std::vector<TemplateVariable> templateVariables(const std::vector<PlanPackVariable>& variables);

// An integer or boolean where the text reads as one for that type; otherwise the text itself.
nlohmann::ordered_json typedVariableValue(PlanPackVarType type, const std::string& text);

// Per variable with a non-blank name: the given non-empty value text typed for the variable,
// else its default when that has a non-empty text form, else its type's sample.
nlohmann::ordered_json buildTemplateValues(const std::vector<TemplateVariable>& variables,
                                           const std::map<std::string, std::string>& values = {});
nlohmann::ordered_json buildTemplateValues(const std::vector<PlanPackVariable>& variables,
                                           const std::map<std::string, std::string>& values = {});

// The text-level part of rendering one plan template map: on success `output` is the rendered
// JSON text and `error` is empty; on failure `output` is the fallback text and `error` holds
// "render failed: " and the reason.
struct PlanTemplateText {
    std::string output;
    std::optional<std::string> error;
    bool isTemplateError = false;  // the failure was an undefined value in strict rendering
};
PlanTemplateText renderPlanTemplateText(const nlohmann::ordered_json& templateMap,
                                        const std::vector<TemplateVariable>& variables,
                                        const std::map<std::string, std::string>& values = {});

// A text holding "{{" or "{%", or a list or map holding one at any depth (map keys not looked at).
bool isTemplateValue(const nlohmann::ordered_json& value);
// The top-level entries whose values are not template values, in their order.
nlohmann::ordered_json withoutTemplateValues(const nlohmann::ordered_json& map);
// The decoded JSON value, or none when the text is not JSON (bounded like every document read).
std::optional<nlohmann::ordered_json> tryJsonDecode(std::string_view text);

}  // namespace ksv
