// The errors the template engine raises. Each text starts with the error's kind, the way the
// reference engine names them ("UndefinedError: title"), so a caller can show it as it is.
#pragma once

#include <stdexcept>
#include <string>

namespace ksv::jinja {

class TemplateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The template text does not follow the grammar; carries the line the parser stopped at.
class TemplateSyntaxError : public TemplateError {
public:
    TemplateSyntaxError(const std::string& message, int line)
        : TemplateError("TemplateSyntaxError: " + message + " (line " + std::to_string(line) + ")"),
          line_(line) {}
    int line() const { return line_; }

private:
    int line_;
};

// An undefined value was used where a real one is needed.
class UndefinedError : public TemplateError {
public:
    explicit UndefinedError(const std::string& what) : TemplateError("UndefinedError: " + what) {}
};

// Anything else that stops a render: a wrong type, a division by zero, an overflow, a bound.
class TemplateRuntimeError : public TemplateError {
public:
    explicit TemplateRuntimeError(const std::string& what) : TemplateError(what) {}
};

inline TemplateRuntimeError typeError(const std::string& what) {
    return TemplateRuntimeError("TypeError: " + what);
}
inline TemplateRuntimeError valueError(const std::string& what) {
    return TemplateRuntimeError("ValueError: " + what);
}
inline TemplateRuntimeError runtimeError(const std::string& what) {
    return TemplateRuntimeError("TemplateRuntimeError: " + what);
}
inline TemplateRuntimeError limitError(const std::string& what) {
    return TemplateRuntimeError("TemplateRuntimeError: " + what);
}

}  // namespace ksv::jinja
