// Walks a parsed template with a set of values and writes its output: name lookup through
// nested scopes, the statements, the operators, attribute and index access, calls, and the
// undefined policy. One Renderer serves one render; the builtins call back into it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "jinja/ast.hpp"
#include "jinja/value.hpp"

namespace ksv::jinja {

enum class UndefinedPolicy {
    placeholder,  // an unknown name is the text "{{name}}"; other undefined values print empty
    strict,       // every use of an undefined value raises UndefinedError
    silent,       // undefined values print empty and count as false
};

using Escaper = std::string (*)(std::string_view);
std::string htmlEscape(std::string_view s);
std::string jsonStringEscape(std::string_view s);

struct RenderSettings {
    UndefinedPolicy policy = UndefinedPolicy::placeholder;
    bool autoescape = false;
    Escaper escaper = &htmlEscape;
    std::function<void(std::string_view)> printSink;
    RenderBudget::Limits limits;
};

// Names bound at one level. Most scopes hold one or two names (a loop target and `loop`), so a
// flat list is faster than a hash map; the root scope with the render values gets an index.
struct Scope {
    explicit Scope(Scope* up = nullptr) : parent(up) {}
    Scope* parent;
    std::vector<std::pair<std::string, Value>> vars;
    std::unordered_map<std::string, std::size_t> index;  // used once vars grows past a few names

    const Value* find(const std::string& name) const;
    void set(const std::string& name, Value value);
};

struct LoopData : HeapObject {
    std::vector<Value> items;
    bool lazyRange = false;
    Range range;
    std::int64_t length = 0;
    std::int64_t index0 = 0;
    int depth0 = 0;
    bool active = true;
    bool hasChanged = false;
    Value lastChanged;
    const Node* node = nullptr;
    Scope* outer = nullptr;
    Value itemAt(std::int64_t i) const { return lazyRange ? Value(range.at(i)) : items[static_cast<std::size_t>(i)]; }
    void clearRefs() override {
        items.clear();
        lastChanged = Value();
    }
};

class Renderer {
public:
    explicit Renderer(const RenderSettings& settings);

    std::string render(const Body& body, const Value& context);

    // Used by the builtins.
    bool autoescape() const { return autoescape_; }
    std::string escape(std::string_view s) const { return settings_.escaper(s); }
    UndefinedPolicy policy() const { return settings_.policy; }
    Value makeUndefined(std::string hint) const;
    Value getAttr(const Value& obj, const std::string& name);
    Value getItem(const Value& obj, const Value& key);
    Value call(const Value& callee, CallArgs& args);
    Value applyFilter(const std::string& name, const Value& value, CallArgs& args);
    bool applyTest(const std::string& name, const Value& value, CallArgs& args);
    void print(std::string_view line) const;
    // The value of a template text under the current escaping: marked safe when autoescaping.
    Value markupIfEscaping(std::string s) const { return Value(std::move(s), autoescape_); }
    // The text of a value for output or concatenation, escaped when autoescaping.
    std::string outputText(const Value& v) const;
    Value add(const Value& a, const Value& b);
    Value percentFormat(const Value& format, const Value& args);
    Value callLoop(LoopData& loop, CallArgs& args);

private:
    void renderBody(const Body& body, Scope& scope, std::string& out);
    void renderNode(const Node& node, Scope& scope, std::string& out);
    void renderFor(const Node& node, Scope& scope, std::string& out, const Value& iterable, int depth0);
    void write(std::string& out, std::string_view s);
    void assign(const Target& target, const Value& value, Scope& scope);
    Value lookup(const std::string& name, Scope& scope);
    Value eval(const Expr& e, Scope& scope);
    Value evalBinary(const std::string& op, const Value& a, const Value& b);
    bool evalCompare(const std::string& op, const Value& a, const Value& b);
    bool contains(const Value& container, const Value& item);
    Value slice(const Value& obj, const Value& start, const Value& stop, const Value& step);
    void evalArgs(const Expr& e, std::size_t first, Scope& scope, CallArgs& args);
    std::string finalizeText(const Value& v) const;

    const RenderSettings& settings_;
    bool autoescape_;
    Scope* root_ = nullptr;
    std::vector<Value> blockValues_;
    int callDepth_ = 0;
};

}  // namespace ksv::jinja
