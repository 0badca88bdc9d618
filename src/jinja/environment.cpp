/*
 * Turns template source into a parsed body paired with its own copy of the settings, then renders
 * that body against JSON values, so a setter affects only templates parsed after it.
 */
#include "jinja/environment.hpp"

#include "jinja/errors.hpp"
#include "jinja/lexer.hpp"
#include "jinja/parser.hpp"

namespace ksv::jinja {

// Copies of an environment share this settings object, so a setter called on one also changes what
// the others parse later.
Environment::Environment(UndefinedPolicy policy, EngineLimits limits)
    : limits_(limits), settings_(std::make_shared<RenderSettings>()) {
    settings_->policy = policy;
    settings_->limits = limits.render;
}

void Environment::setAutoescape(bool on, Escaper escaper) {
    settings_->autoescape = on;
    settings_->escaper = escaper;
}

void Environment::setPrintSink(std::function<void(std::string_view)> sink) { settings_->printSink = std::move(sink); }

Template Environment::parse(std::string_view source) const {
    // Checked before tokenizing, so oversized text is never lexed; exactly maxSourceBytes still
    // passes.
    if (source.size() > limits_.maxSourceBytes)
        throw TemplateSyntaxError("the template is larger than " + std::to_string(limits_.maxSourceBytes) + " bytes", 1);
    Parser parser(Lexer::tokenize(source, limits_.maxTokens), limits_.maxNesting);
    auto body = std::make_shared<const Body>(parser.parseTemplate());
    return Template(std::move(body), std::make_shared<const RenderSettings>(*settings_));
}

std::string Template::render(const nlohmann::ordered_json& values) const {
    // Null means no values and becomes an empty mapping below; an array, string or number raises.
    if (!values.is_null() && !values.is_object()) throw TemplateRuntimeError("TypeError: template values must be a mapping");
    RenderBudget budget(settings_->limits);
    Value context = values.is_null() ? Value(makeMap()) : fromJson(values);
    Renderer renderer(*settings_);
    return renderer.render(*body_, context);
}

}  // namespace ksv::jinja
