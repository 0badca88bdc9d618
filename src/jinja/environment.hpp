// The engine's entry point: an environment fixes the undefined policy, escaping and bounds;
// it parses a template text and renders it with a JSON object of values. Nothing is cached or
// kept between calls, so one environment may be shared for the life of the process.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "jinja/ast.hpp"
#include "jinja/renderer.hpp"

namespace ksv::jinja {

struct EngineLimits {
    std::size_t maxSourceBytes = 1u << 20;
    std::size_t maxTokens = 200'000;
    int maxNesting = 100;  // statements inside statements, brackets inside brackets
    RenderBudget::Limits render;
};

class Template {
public:
    std::string render(const nlohmann::ordered_json& values) const;

private:
    friend class Environment;
    Template(std::shared_ptr<const Body> body, std::shared_ptr<const RenderSettings> settings)
        : body_(std::move(body)), settings_(std::move(settings)) {}
    std::shared_ptr<const Body> body_;
    std::shared_ptr<const RenderSettings> settings_;
};

class Environment {
public:
    explicit Environment(UndefinedPolicy policy, EngineLimits limits = {});

    // Escapes every printed value that is not marked safe, with `escaper`.
    void setAutoescape(bool on, Escaper escaper = &htmlEscape);
    // Receives the line of each `print(...)` call of a template.
    void setPrintSink(std::function<void(std::string_view)> sink);

    // Raises TemplateSyntaxError (with the line) for a text that does not parse.
    Template parse(std::string_view source) const;
    std::string render(std::string_view source, const nlohmann::ordered_json& values) const {
        return parse(source).render(values);
    }

private:
    EngineLimits limits_;
    std::shared_ptr<RenderSettings> settings_;
};

}  // namespace ksv::jinja
