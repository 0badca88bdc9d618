/*
 * Renders a parsed template body to text by walking its statement nodes and evaluating their
 * expressions against a chain of name scopes. render() fills the root scope from the context,
 * renderBody() hands nodes to renderNode(), and that calls eval() for values and write() for
 * output. eval() recurses through an expression and leaves names, attributes, calls, filters and
 * operators to the helpers. The walk shares the root scope pointer, the autoescape flag, the call
 * depth and a stack of captured block texts, which must be pushed before the expression that reads
 * it is evaluated. Errors and exceeded limits leave as exceptions.
 */
#include "jinja/renderer.hpp"

#include <cmath>
#include <limits>

#include "jinja/builtins.hpp"
#include "jinja/errors.hpp"
#include "jinja/text_util.hpp"

namespace ksv::jinja {

// index0 counts from zero, so one is added for display: index0 2 in a loop of 5 gives
// "<LoopContext 3/5>".
std::string loopRepr(const LoopData& loop) {
    return "<LoopContext " + std::to_string(loop.index0 + 1) + "/" + std::to_string(loop.length) + ">";
}

// Works byte by byte in a single pass, so the ampersand of an inserted entity is not escaped
// again. Running it twice on one text does escape twice: "<" becomes "&lt;" and then "&amp;lt;".
// Bytes of multi-byte UTF-8 characters match no case and pass through unchanged.
std::string htmlEscape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&#34;"; break;
            case '\'': out += "&#39;"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

// Escapes only the inside of a JSON string; the surrounding quotes are left to the caller. Bytes
// from 0x20 up, UTF-8 sequences included, are copied as they are, apart from the quote and the
// backslash.
std::string jsonStringEscape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    char buf[8];
    for (char c : s) {
        auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (u < 0x20) {
                    std::snprintf(buf, sizeof buf, "\\u%04x", u);
                    out += buf;
                } else {
                    out.push_back(c);
                }
        }
    }
    return out;
}

namespace {

// Holds a loop object active while its loop runs; calling it afterwards is refused.
struct LoopActive {
    LoopData& loop;
    // Runs on exceptions too. A template can keep the loop object beyond its loop, while its outer
    // pointer refers to a scope that may be gone by then; callLoop() tests this flag before it
    // follows that pointer.
    ~LoopActive() { loop.active = false; }
};

struct CallDepth {
    int& depth;
    CallDepth(int& d, int max) : depth(d) {
        if (++depth > max) {
            // A destructor does not run for an object whose constructor threw, so the count is
            // taken back by hand. With max 3, a fourth level raises depth to 4, puts it back to 3
            // and throws.
            --depth;
            throw limitError("recursion deeper than " + std::to_string(max) + " levels");
        }
    }
    ~CallDepth() { --depth; }
};

// fmod gives a remainder with the sign of a, while the result here takes the sign of the divisor.
// For -7 and 3, fmod gives -1, the signs differ, and adding 3 yields 2; for 7 and -3, 1 becomes
// -2. A zero remainder also gets the sign of b.
double realMod(double a, double b) {
    if (b == 0) throw runtimeError("ZeroDivisionError: float modulo");
    double m = std::fmod(a, b);
    if (m != 0) {
        if ((b < 0) != (m < 0)) m += b;
    } else {
        m = std::copysign(0.0, b);
    }
    return m;
}

// Takes the remainder off first so that the division comes out at or very near a whole number. For
// -7 and 3 the remainder is -1, (-7 + 1) / 3 is -2, and the differing signs lower it to -3.
double realFloorDiv(double a, double b) {
    if (b == 0) throw runtimeError("ZeroDivisionError: float floor division by zero");
    double m = std::fmod(a, b);
    double div = (a - m) / b;
    if (m != 0 && ((b < 0) != (m < 0))) div -= 1.0;
    if (div != 0) {
        double fl = std::floor(div);
        // Rounding can leave div just under the whole number it stands for, where floor would drop
        // one too far; a fraction above one half therefore moves up to the next whole number.
        if (div - fl > 0.5) fl += 1.0;
        return fl;
    }
    // A zero quotient keeps the sign of the true quotient, so 0.0 divided by -3.0 gives -0.0.
    return std::copysign(0.0, a / b);
}

// Squares the base once per bit of the exponent and multiplies in the squares whose bit is set.
// For 3 ** 5 the bits are 101: result 3, base 9, base 81, result 243. exp must not be negative,
// since the loop would be skipped and 1 returned; evalBinary() sends negative exponents to
// std::pow.
std::int64_t intPow(std::int64_t base, std::int64_t exp) {
    std::int64_t result = 1;
    while (exp > 0) {
        if (exp & 1) result = checkedMul(result, base);
        exp >>= 1;
        // Squaring stops once no bit is left, because that last square is not needed and may not
        // fit: 2 ** 62 ends with base 2^32, whose square is beyond 64 bits although the result is
        // not.
        if (exp) base = checkedMul(base, base);
    }
    return result;
}

std::string repeatText(const std::string& s, std::int64_t n) {
    if (n <= 0 || s.empty()) return {};
    // Compares by division because the product itself could wrap around and look small. The early
    // return for an empty text also keeps this from dividing by zero.
    if (static_cast<std::uint64_t>(n) > (std::numeric_limits<std::size_t>::max() / s.size()))
        throw limitError("a text of the template grew too large");
    checkTextSize(s.size() * static_cast<std::size_t>(n));
    std::string out;
    out.reserve(s.size() * static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) out += s;
    return out;
}

// noreturn lets add() end with this call without returning a value.
[[noreturn]] void operandError(const std::string& op, const Value& a, const Value& b) {
    throw typeError("unsupported operand type(s) for " + op + ": '" + typeName(a) + "' and '" + typeName(b) + "'");
}

}  // namespace

// Looks in this scope only; lookup() walks the parents. A non-empty index means it covers all of
// vars, so a miss there is final. The pointer leads into vars, so it should be used before the
// scope is changed; lookup() copies the value at once.
const Value* Scope::find(const std::string& name) const {
    if (!index.empty()) {
        auto it = index.find(name);
        return it == index.end() ? nullptr : &vars[it->second].second;
    }
    for (const auto& [n, v] : vars)
        if (n == name) return &v;
    return nullptr;
}

// Replaces the value of a name already in this scope, otherwise appends it. A name held by a
// parent scope is not touched but hidden, which keeps assignments inside a loop or block body
// local.
void Scope::set(const std::string& name, Value value) {
    if (!index.empty()) {
        auto it = index.find(name);
        if (it != index.end()) {
            vars[it->second].second = std::move(value);
            return;
        }
    } else {
        for (auto& [n, v] : vars)
            if (n == name) {
                v = std::move(value);
                return;
            }
    }
    vars.emplace_back(name, std::move(value));
    // Small scopes are searched in order. The eighth name indexes the whole of vars, and later
    // names are added singly. The index holds positions, which stay right only while entries are
    // appended or the whole scope is emptied; removing a single entry from vars would shift those
    // behind it.
    if (vars.size() == 8)
        for (std::size_t i = 0; i < vars.size(); ++i) index.emplace(vars[i].first, i);
    else if (vars.size() > 8)
        index.emplace(name, vars.size() - 1);
}

Renderer::Renderer(const RenderSettings& settings) : settings_(settings), autoescape_(settings.autoescape) {}

// Context entries whose key is not a string cannot be named in a template and are skipped; a
// context that is not a map leaves the root scope empty. root_ points at a local variable and is
// meant for this call only, so one renderer handles one render at a time.
std::string Renderer::render(const Body& body, const Value& context) {
    Scope root;
    if (context.isMap())
        for (const auto& [k, v] : context.asMap()->entries)
            if (k.isString()) root.set(k.asString(), v);
    root_ = &root;
    std::string out;
    renderBody(body, root, out);
    root_ = nullptr;
    return out;
}

// Only the strict policy sets the strict flag. Under the placeholder policy a missing attribute or
// item is still an undefined value, since the "{{name}}" text comes from lookup() alone.
Value Renderer::makeUndefined(std::string hint) const {
    return Value::undefined(std::move(hint), settings_.policy == UndefinedPolicy::strict);
}

void Renderer::print(std::string_view line) const {
    if (settings_.printSink) settings_.printSink(line);
}

// The limit is tested before the append, so out does not pass it: at 990 bytes with a limit of
// 1000, ten more are accepted and eleven throw. It applies to the buffer passed in, and captured
// blocks and loop calls use their own, so their text is charged again when it is written onward.
void Renderer::write(std::string& out, std::string_view s) {
    if (out.size() + s.size() > settings_.limits.maxTextBytes)
        throw limitError("the output grew beyond " + std::to_string(settings_.limits.maxTextBytes) + " bytes");
    chargeBytes(s.size());
    out.append(s);
}

void Renderer::renderBody(const Body& body, Scope& scope, std::string& out) {
    for (const auto& node : body) renderNode(*node, scope, out);
}

// A value already marked safe is returned as it stands, because escaping it again would show its
// entities as text. With autoescape off, the safe mark makes no difference here.
std::string Renderer::outputText(const Value& v) const {
    if (autoescape_) {
        if (v.isSafe()) return v.asString();
        return escape(toStr(v));
    }
    return toStr(v);
}

// Serves output statements and filter blocks. The concat operator goes through outputText()
// directly, so this special form of booleans does not apply to its operands.
std::string Renderer::finalizeText(const Value& v) const {
    // Booleans print in lower case at the top of an output, as the program's texts expect.
    if (v.isBool()) return v.asBool() ? "true" : "false";
    return outputText(v);
}

void Renderer::renderNode(const Node& node, Scope& scope, std::string& out) {
    chargeSteps();
    switch (node.kind) {
        case Node::Kind::text: write(out, node.text); return;
        case Node::Kind::output: write(out, finalizeText(eval(*node.expr, scope))); return;
        case Node::Kind::ifStmt:
            // Conditions are evaluated in order up to the first true one; later ones are not
            // evaluated at all. The chosen body runs in the current scope, so a name set inside an
            // if remains visible after it.
            for (const auto& [cond, body] : node.branches) {
                if (truthy(eval(*cond, scope))) {
                    renderBody(body, scope, out);
                    return;
                }
            }
            renderBody(node.elseBody, scope, out);
            return;
        case Node::Kind::forStmt: renderFor(node, scope, out, eval(*node.expr, scope), 0); return;
        case Node::Kind::set: assign(node.target, eval(*node.expr, scope), scope); return;
        // The body is rendered into its own buffer and scope, so names set in it vanish, while the
        // target is assigned in the surrounding scope.
        case Node::Kind::setBlock: {
            Scope inner(&scope);
            std::string buf;
            renderBody(node.body, inner, buf);
            Value value = markupIfEscaping(std::move(buf));
            if (node.expr) {
                // The filter expression finds the captured text on top of this stack. It is a
                // stack because evaluating the expression may run another captured block, for
                // instance through a recursive loop call, and that block's entry must be gone
                // again before this one is read.
                blockValues_.push_back(value);
                value = eval(*node.expr, scope);
                blockValues_.pop_back();
            }
            assign(node.target, value, scope);
            return;
        }
        case Node::Kind::filterBlock: {
            Scope inner(&scope);
            std::string buf;
            renderBody(node.body, inner, buf);
            // Push, eval and pop must stay in this order, as in the set block above. The filtered
            // result is then written like a normal output, so it is escaped under autoescape if
            // the filter returned a text not marked safe.
            blockValues_.push_back(markupIfEscaping(std::move(buf)));
            Value value = eval(*node.expr, scope);
            blockValues_.pop_back();
            write(out, finalizeText(value));
            return;
        }
        case Node::Kind::with: {
            Scope inner(&scope);
            std::vector<Value> values;
            // Evaluates the expressions in the outer scope before any target is assigned, so they
            // cannot see each other. With an outer a of 5, "a = 1, b = a" gives b the value 5.
            for (const auto& [target, expr] : node.assignments) values.push_back(eval(*expr, scope));
            for (std::size_t i = 0; i < values.size(); ++i) assign(node.assignments[i].first, values[i], inner);
            renderBody(node.body, inner, out);
            return;
        }
        // root_ is the live root scope, so a block that is not scoped sees top-level names set
        // before it, but not names from an enclosing with or loop. Its own assignments go to inner
        // and end with it.
        case Node::Kind::block: {
            if (node.required) throw runtimeError("Required block '" + node.text + "' not found");
            // A block sees the template's own names; only a scoped block sees the enclosing loop.
            Scope inner(node.recursive ? &scope : root_);
            renderBody(node.body, inner, out);
            return;
        }
        case Node::Kind::autoescape: {
            bool saved = autoescape_;
            // The condition is evaluated while the old setting still holds. The flag is a member,
            // so both the normal and the exception path must restore it, or the setting would leak
            // into whatever is rendered next.
            bool on = truthy(eval(*node.expr, scope));
            Scope inner(&scope);
            autoescape_ = on;
            try {
                renderBody(node.body, inner, out);
            } catch (...) {
                autoescape_ = saved;
                throw;
            }
            autoescape_ = saved;
            return;
        }
    }
}

// Works in two stages: the items are fixed first, then the body runs over them. The total has to
// be known in advance because loop.length, loop.last, loop.revindex and loop.nextitem depend on
// it. Nested loops count towards the recursion limit as well as recursive calls.
void Renderer::renderFor(const Node& node, Scope& scope, std::string& out, const Value& iterable, int depth0) {
    CallDepth depth(callDepth_, settings_.limits.maxDepth);
    auto loop = std::make_shared<LoopData>();
    if (auto* budget = RenderBudget::current()) budget->track(loop);
    loop->node = &node;
    loop->outer = &scope;
    loop->depth0 = depth0;
    // An unfiltered range is kept as its bounds, and itemAt() supplies each number when it is
    // needed, so a loop over a million numbers stores no list. A condition rules this out, because
    // the length is known only after filtering.
    if (iterable.isRange() && !node.condition) {
        loop->lazyRange = true;
        loop->range = iterable.asRange();
        loop->length = loop->range.size();
    } else {
        std::vector<Value> items;
        if (iterable.isRange()) {
            // filter while walking so that a huge range stops on the step budget, not on memory
            const Range& r = iterable.asRange();
            for (std::int64_t i = 0, n = r.size(); i < n; ++i) {
                chargeSteps();
                // The probe holds just the loop target, so the condition sees the item and the
                // outer names. The new loop object is not set yet; "loop" in a condition means an
                // enclosing loop, if there is one.
                Scope probe(&scope);
                assign(node.target, Value(r.at(i)), probe);
                if (truthy(eval(*node.condition, probe))) {
                    checkItemCount(items.size() + 1);
                    items.emplace_back(r.at(i));
                }
            }
        } else {
            items = iterate(iterable);
            if (node.condition) {
                std::vector<Value> kept;
                for (auto& item : items) {
                    Scope probe(&scope);
                    assign(node.target, item, probe);
                    if (truthy(eval(*node.condition, probe))) kept.push_back(std::move(item));
                }
                items = std::move(kept);
            }
        }
        // Counts the kept items only: [1, 2, 3, 4] filtered to even numbers has length 2, and
        // loop.index runs from 1 to 2.
        loop->length = static_cast<std::int64_t>(items.size());
        loop->items = std::move(items);
    }
    LoopActive active{*loop};
    // The else body runs when there are no items, also when the condition removed them all.
    // Neither the target nor loop is set in its scope.
    if (loop->length == 0) {
        Scope inner(&scope);
        renderBody(node.elseBody, inner, out);
        return;
    }
    Value loopValue(loop);
    // one scope, emptied per iteration: each iteration starts from the outer names, and a long
    // loop does not pay for a fresh scope every time
    Scope inner(&scope);
    for (std::int64_t i = 0; i < loop->length; ++i) {
        chargeSteps();
        // The loop object is shared by all iterations and its attributes are computed from index0
        // when read, so this must be updated before the target is assigned and the body runs. A
        // stored copy of loop follows along.
        loop->index0 = i;
        inner.vars.clear();
        // Must be cleared together with vars: leftover positions would point at entries that no
        // longer exist. Plain names set in one iteration are therefore gone in the next; a
        // namespace object from an outer scope keeps its attributes.
        inner.index.clear();
        assign(node.target, loop->itemAt(i), inner);
        // Set after the target, so a target that is itself named "loop" is replaced by the loop
        // object.
        inner.set("loop", loopValue);
        renderBody(node.body, inner, out);
    }
}

// Runs the same loop node over a new iterable and returns the text as a value instead of writing
// it. The body gets the scope around the original loop as its parent, so names of the calling
// iteration are not visible. Called from the outermost loop, depth0 goes from 0 to 1 and
// loop.depth reads 2.
Value Renderer::callLoop(LoopData& loop, CallArgs& args) {
    if (!loop.node->recursive) throw typeError("Tried to call non recursive loop. Maybe you forgot the 'recursive' modifier.");
    if (!loop.active) throw runtimeError("a loop can only be called while it runs");
    if (args.positional.size() != 1 || !args.named.empty()) throw typeError("loop() takes exactly one argument");
    std::string buf;
    renderFor(*loop.node, *loop.outer, buf, args.positional[0], loop.depth0 + 1);
    return markupIfEscaping(std::move(buf));
}

void Renderer::assign(const Target& target, const Value& value, Scope& scope) {
    switch (target.kind) {
        case Target::Kind::name: scope.set(target.name, value); return;
        case Target::Kind::attribute: {
            // Unlike a plain name, an attribute target is searched through the parent scopes and
            // the object found is changed in place. This is how a loop body can pass a result out
            // of its iteration.
            Value ns = lookup(target.name, scope);
            if (!ns.isNamespace()) throw runtimeError("cannot assign attribute on non-namespace object");
            ns.asNamespace()->attrs.set(Value(target.attribute), value);
            return;
        }
        case Target::Kind::tuple: {
            if (!(value.isList() || value.isString() || value.isMap() || value.isRange() || value.isUndefined()))
                throw typeError("cannot unpack non-iterable " + typeName(value) + " object");
            std::vector<Value> items = iterate(value);
            // Both counts are compared before anything is assigned, so a mismatch leaves the
            // targets unchanged: two values for three names fail with "expected 3, got 2".
            // Assigning recurses, so a nested target such as a, (b, c) is unpacked by the same
            // rules.
            if (items.size() < target.items.size())
                throw valueError("not enough values to unpack (expected " + std::to_string(target.items.size()) +
                                 ", got " + std::to_string(items.size()) + ")");
            if (items.size() > target.items.size())
                throw valueError("too many values to unpack (expected " + std::to_string(target.items.size()) + ")");
            for (std::size_t i = 0; i < items.size(); ++i) assign(target.items[i], items[i], scope);
            return;
        }
    }
}

// Searches from the innermost scope to the root, then the globals, so a context variable hides a
// global of the same name. What a miss gives depends on the policy; the placeholder policy returns
// an ordinary text, "{{user}}" for user, which later code cannot tell from a defined value.
Value Renderer::lookup(const std::string& name, Scope& scope) {
    for (Scope* s = &scope; s; s = s->parent) {
        if (const Value* v = s->find(name)) return *v;
    }
    Value global;
    if (lookupGlobal(name, global)) return global;
    switch (settings_.policy) {
        case UndefinedPolicy::placeholder: return Value("{{" + name + "}}");
        case UndefinedPolicy::strict: return Value::undefined(name, true);
        case UndefinedPolicy::silent: return Value::undefined("'" + name + "' is undefined", false);
    }
    return Value();
}

Value Renderer::getAttr(const Value& obj, const std::string& name) {
    chargeSteps();
    requireDefined(obj);
    Value method;
    switch (obj.kind()) {
        case Value::Kind::map:
            // Methods come before entries here, so a dot reaches the method even if the map has a
            // key of that name. getItem() goes the other way round: it looks for the entry first
            // and falls back to this method.
            if (lookupMethod(obj, name, method)) return method;
            if (const Value* v = obj.asMap()->findText(name)) return *v;
            break;
        case Value::Kind::nspace:
            if (const Value* v = obj.asNamespace()->attrs.findText(name)) return *v;
            break;
        case Value::Kind::loop: {
            LoopData& l = *obj.asLoop();
            if (name == "index") return Value(l.index0 + 1);
            if (name == "index0") return Value(l.index0);
            // Counts down to 1: with length 5 and index0 1, revindex is 4 and revindex0 is 3.
            if (name == "revindex") return Value(l.length - l.index0);
            if (name == "revindex0") return Value(l.length - l.index0 - 1);
            if (name == "first") return Value(l.index0 == 0);
            if (name == "last") return Value(l.index0 == l.length - 1);
            if (name == "length") return Value(l.length);
            if (name == "depth") return Value(static_cast<std::int64_t>(l.depth0 + 1));
            if (name == "depth0") return Value(static_cast<std::int64_t>(l.depth0));
            if (name == "previtem")
                return l.index0 > 0 ? l.itemAt(l.index0 - 1) : makeUndefined("there is no previous item");
            if (name == "nextitem")
                return l.index0 + 1 < l.length ? l.itemAt(l.index0 + 1) : makeUndefined("there is no next item");
            // These callables carry no function, only the loop as self; call() recognises them by
            // the missing function and handles them itself.
            if (name == "cycle" || name == "changed") return Value(makeCallable(name, nullptr, obj));
            break;
        }
        case Value::Kind::list:
            // A grouped list holds its key in items[0] and its members in items[1], so it must
            // have both entries.
            if (obj.asList()->grouped && (name == "grouper" || name == "list"))
                return obj.asList()->items[name == "grouper" ? 0 : 1];
            if (lookupMethod(obj, name, method)) return method;
            break;
        case Value::Kind::range: {
            const Range& r = obj.asRange();
            if (name == "start") return Value(r.start);
            if (name == "stop") return Value(r.stop);
            if (name == "step") return Value(r.step);
            break;
        }
        default:
            if (lookupMethod(obj, name, method)) return method;
            break;
    }
    if (obj.isNone()) return makeUndefined("None has no attribute '" + name + "'");
    return makeUndefined("'" + typeName(obj) + " object' has no attribute '" + name + "'");
}

Value Renderer::getItem(const Value& obj, const Value& key) {
    chargeSteps();
    requireDefined(obj);
    requireSoftDefined(key);
    // A text key that finds no element is tried as an attribute, so obj["name"] can reach what
    // obj.name reaches. Other keys give an undefined value rather than an error.
    auto elementMissing = [&]() {
        if (key.isString()) return getAttr(obj, key.asString());
        return makeUndefined("'" + typeName(obj) + " object' has no element " + toRepr(key));
    };
    switch (obj.kind()) {
        case Value::Kind::map: {
            // Only a tuple may serve as a list-like key; other lists, maps, namespaces and
            // callables count as missing without the map being searched.
            if (key.isList() && key.asList()->kind != ListKind::tuple) return elementMissing();
            if (key.isMap() || key.isNamespace() || key.isCallable()) return elementMissing();
            if (const Value* v = obj.asMap()->find(key)) return *v;
            return elementMissing();
        }
        case Value::Kind::list:
        case Value::Kind::string:
        case Value::Kind::range: {
            if (obj.isList() && obj.asList()->kind != ListKind::list && obj.asList()->kind != ListKind::tuple)
                return elementMissing();
            if (!key.isIntegral()) return elementMissing();
            std::int64_t n = lengthOf(obj);
            std::int64_t i = key.integral();
            // Negative indices count from the end: with five elements, -1 becomes 4, while -6
            // becomes -1 and is treated as out of range below.
            if (i < 0) i += n;
            if (i < 0 || i >= n) return makeUndefined("'" + typeName(obj) + " object' has no element " + toRepr(key));
            if (obj.isList()) return obj.asList()->items[static_cast<std::size_t>(i)];
            if (obj.isRange()) return Value(obj.asRange().at(i));
            // Indexing counts code points, not bytes, so the text is decoded first; a byte
            // position could cut a multi-byte character in half. The whole text is decoded for a
            // single character, which costs time on long texts. The result keeps the safe mark.
            std::u32string u = text::decode(obj.asString());
            return Value(text::encode(std::u32string(1, u[static_cast<std::size_t>(i)])), obj.isSafe());
        }
        default: return elementMissing();
    }
}

Value Renderer::slice(const Value& obj, const Value& startV, const Value& stopV, const Value& stepV) {
    requireDefined(obj);
    auto part = [&](const Value& v, const char* what) -> std::optional<std::int64_t> {
        if (v.isNone()) return std::nullopt;
        if (!v.isIntegral()) throw typeError(std::string("slice ") + what + " indices must be integers or None");
        return v.integral();
    };
    std::optional<std::int64_t> start = part(startV, "start"), stop = part(stopV, "stop"), stepO = part(stepV, "step");
    std::int64_t step = stepO.value_or(1);
    if (step == 0) throw valueError("slice step cannot be zero");
    if (!(obj.isList() || obj.isString() || obj.isRange()))
        return makeUndefined("'" + typeName(obj) + " object' has no element slice");
    std::int64_t n = lengthOf(obj);
    // Turns a bound into a position the loops below can use without leaving the sequence. With
    // length 5, [-2:] starts at 3 and ends at 5, and a start of -9 becomes 0. For a negative step
    // the limits shift down by one: [::-1] on length 4 runs from 3 to -1, giving 3, 2, 1, 0.
    auto clamp = [&](std::optional<std::int64_t> v, bool isStart) -> std::int64_t {
        if (!v) return step > 0 ? (isStart ? 0 : n) : (isStart ? n - 1 : -1);
        std::int64_t x = *v;
        if (x < 0) {
            x += n;
            if (x < 0) x = step > 0 ? 0 : -1;
        } else if (x >= n) {
            x = step > 0 ? n : n - 1;
        }
        return x;
    };
    std::int64_t b = clamp(start, true), e = clamp(stop, false);
    std::vector<std::int64_t> picks;
    if (step > 0)
        for (std::int64_t i = b; i < e; i += step) picks.push_back(i);
    else
        for (std::int64_t i = b; i > e; i += step) picks.push_back(i);
    chargeSteps(picks.size());
    if (obj.isRange()) {
        const Range& r = obj.asRange();
        if (picks.empty()) return Value(Range{r.start, r.start, 1});
        std::int64_t first = r.at(picks.front());
        std::int64_t newStep = checkedMul(r.step, step);
        // The stop lies one beyond the last picked value in the direction of the step. For
        // range(0, 20, 2)[1:8:3] the picks are 1, 4 and 7, their values 2, 8 and 14, and the
        // result is a range from 2 to 15 with step 6.
        return Value(Range{first, checkedAdd(r.at(picks.back()), newStep > 0 ? 1 : -1), newStep});
    }
    if (obj.isString()) {
        std::u32string u = text::decode(obj.asString());
        std::u32string outU;
        for (std::int64_t i : picks) outU.push_back(u[static_cast<std::size_t>(i)]);
        return Value(text::encode(outU), obj.isSafe());
    }
    std::vector<Value> items;
    for (std::int64_t i : picks) items.push_back(obj.asList()->items[static_cast<std::size_t>(i)]);
    // A slice of a tuple stays a tuple; a slice of any other list kind becomes a plain list.
    ListKind kind = obj.asList()->kind == ListKind::tuple ? ListKind::tuple : ListKind::list;
    return Value(makeList(std::move(items), kind));
}

Value Renderer::call(const Value& callee, CallArgs& args) {
    chargeSteps();
    requireDefined(callee);
    // Goes first and takes no depth guard here, because renderFor() counts the level itself.
    if (callee.isLoop()) return callLoop(*callee.asLoop(), args);
    if (callee.kind() == Value::Kind::callable) {
        const CallableData& c = *callee.asCallable();
        if (!c.fn) {
            // loop.cycle and loop.changed
            LoopData& l = *c.self.asLoop();
            if (c.name == "cycle") {
                if (args.positional.empty()) throw typeError("no items for cycling given");
                // The position follows the iteration, not the number of calls: with three
                // arguments and index0 4, 4 % 3 picks the second one.
                return args.positional[static_cast<std::size_t>(l.index0) % args.positional.size()];
            }
            Value current(makeList(args.positional, ListKind::tuple));
            // The arguments are compared as one tuple with those of the previous call, and the
            // first call returns true. The remembered tuple belongs to the loop object, so
            // separate loop.changed calls in one body share it and replace each other's value.
            if (!l.hasChanged || !equals(current, l.lastChanged)) {
                l.hasChanged = true;
                l.lastChanged = current;
                return Value(true);
            }
            return Value(false);
        }
        CallDepth depth(callDepth_, settings_.limits.maxDepth);
        return c.fn(*this, c.self, c.name, args);
    }
    throw typeError("'" + typeName(callee) + "' object is not callable");
}

Value Renderer::applyFilter(const std::string& name, const Value& value, CallArgs& args) {
    // Arguments are evaluated before this point, so an error inside them is reported ahead of an
    // unknown filter name. The same holds for applyTest().
    if (!isKnownFilter(name)) throw runtimeError("No filter named '" + name + "' found.");
    chargeSteps();
    return callFilter(*this, name, value, args);
}

bool Renderer::applyTest(const std::string& name, const Value& value, CallArgs& args) {
    if (!isKnownTest(name)) throw runtimeError("No test named '" + name + "' found.");
    chargeSteps();
    return callTest(*this, name, value, args);
}

// first is 1 in the calls from eval(), where items[0] is the callee or the tested value. Starred
// values follow the written positional ones even if a keyword comes between: f(1, k=2, *[3, 4])
// passes 1, 3, 4 and k=2. Names from ** are appended without looking for duplicates.
void Renderer::evalArgs(const Expr& e, std::size_t first, Scope& scope, CallArgs& args) {
    for (std::size_t i = first; i < e.items.size(); ++i) args.positional.push_back(eval(*e.items[i], scope));
    for (const auto& [name, expr] : e.named) args.named.emplace_back(name, eval(*expr, scope));
    if (e.star) {
        Value extra = eval(*e.star, scope);
        for (auto& v : iterate(extra)) args.positional.push_back(std::move(v));
    }
    if (e.starStar) {
        Value extra = eval(*e.starStar, scope);
        if (!extra.isMap()) throw typeError("argument after ** must be a mapping, not " + typeName(extra));
        for (const auto& [k, v] : extra.asMap()->entries) {
            if (!k.isString()) throw typeError("keywords must be strings");
            args.named.emplace_back(k.asString(), v);
        }
    }
}

Value Renderer::add(const Value& a, const Value& b) {
    if (a.isNumber() && b.isNumber()) {
        if (a.isIntegral() && b.isIntegral()) return Value(checkedAdd(a.integral(), b.integral()));
        return Value(a.number() + b.number());
    }
    if (a.isString() && b.isString()) {
        // A safe text stays safe and escapes what is added to it, as markup does.
        std::string left = a.asString(), right = b.asString();
        bool safe = a.isSafe() || b.isSafe();
        if (safe && !a.isSafe()) left = escape(left);
        if (safe && !b.isSafe()) right = escape(right);
        checkTextSize(left.size() + right.size());
        return Value(left + right, safe);
    }
    // Both sides must be of the same kind, list or tuple; a list plus a tuple, or a view such as
    // the dictKeys kind, ends in the operand error. The items are copied, so neither operand
    // changes.
    if (a.isList() && b.isList() && a.asList()->kind == b.asList()->kind &&
        (a.asList()->kind == ListKind::list || a.asList()->kind == ListKind::tuple)) {
        std::vector<Value> items = a.asList()->items;
        items.insert(items.end(), b.asList()->items.begin(), b.asList()->items.end());
        return Value(makeList(std::move(items), a.asList()->kind));
    }
    operandError("+", a, b);
}

Value Renderer::evalBinary(const std::string& op, const Value& a, const Value& b) {
    requireDefined(a);
    requireDefined(b);
    if (op == "+") return add(a, b);
    if (op == "-") {
        if (!a.isNumber() || !b.isNumber()) operandError("-", a, b);
        if (a.isIntegral() && b.isIntegral()) return Value(checkedSub(a.integral(), b.integral()));
        return Value(a.number() - b.number());
    }
    if (op == "*") {
        if (a.isNumber() && b.isNumber()) {
            if (a.isIntegral() && b.isIntegral()) return Value(checkedMul(a.integral(), b.integral()));
            return Value(a.number() * b.number());
        }
        // The count may stand on either side, so 3 * "ab" and "ab" * 3 both give "ababab". If
        // neither side is an integer, count ends up as b and the next line refuses it.
        const Value* seq = a.isIntegral() ? &b : &a;
        const Value* count = a.isIntegral() ? &a : &b;
        if (!count->isIntegral()) operandError("*", a, b);
        if (seq->isString()) return Value(repeatText(seq->asString(), count->integral()), seq->isSafe());
        if (seq->isList() && (seq->asList()->kind == ListKind::list || seq->asList()->kind == ListKind::tuple)) {
            std::int64_t n = std::max<std::int64_t>(0, count->integral());
            const auto& src = seq->asList()->items;
            // The count is capped before the multiplication so that a huge one cannot wrap the
            // product to a small number and slip past the check. Negative counts have become 0 and
            // give an empty list.
            if (!src.empty()) checkItemCount(static_cast<std::size_t>(std::min<std::int64_t>(n, 1 << 30)) * src.size());
            std::vector<Value> items;
            for (std::int64_t i = 0; i < n && !src.empty(); ++i) items.insert(items.end(), src.begin(), src.end());
            return Value(makeList(std::move(items), seq->asList()->kind));
        }
        operandError("*", a, b);
    }
    if (op == "/") {
        if (!a.isNumber() || !b.isNumber()) operandError("/", a, b);
        if (b.number() == 0) throw runtimeError("ZeroDivisionError: division by zero");
        // Always yields a real number, also for two integers: 7 / 2 is 3.5. The operator // keeps
        // integers whole.
        return Value(a.number() / b.number());
    }
    if (op == "//") {
        if (!a.isNumber() || !b.isNumber()) operandError("//", a, b);
        if (a.isIntegral() && b.isIntegral()) return Value(floorDiv(a.integral(), b.integral()));
        return Value(realFloorDiv(a.number(), b.number()));
    }
    if (op == "%") {
        // Tested before the number check because a text on the left makes % a formatting operator.
        if (a.isString()) return percentFormat(a, b);
        if (!a.isNumber() || !b.isNumber()) operandError("%", a, b);
        if (a.isIntegral() && b.isIntegral()) return Value(floorMod(a.integral(), b.integral()));
        return Value(realMod(a.number(), b.number()));
    }
    if (op == "**") {
        if (!a.isNumber() || !b.isNumber()) operandError("** or pow()", a, b);
        // Integers stay exact for exponents from 0 up. A negative exponent needs a fraction, so 2
        // ** -1 goes through std::pow below and gives 0.5.
        if (a.isIntegral() && b.isIntegral() && b.integral() >= 0) return Value(intPow(a.integral(), b.integral()));
        double x = a.number(), y = b.number();
        if (x == 0 && y < 0) throw runtimeError("ZeroDivisionError: 0.0 cannot be raised to a negative power");
        // std::pow gives NaN for a negative base with a fractional exponent, so that case is
        // refused first. Likewise, an infinite result from finite operands is reported as an
        // overflow instead of being passed on.
        if (x < 0 && y != std::floor(y)) throw valueError("math domain error");
        double r = std::pow(x, y);
        if (std::isinf(r) && std::isfinite(x) && std::isfinite(y)) throw runtimeError("OverflowError: (34, 'Numerical result out of range')");
        return Value(r);
    }
    throw runtimeError("unknown operator " + op);
}

bool Renderer::contains(const Value& container, const Value& item) {
    switch (container.kind()) {
        case Value::Kind::undefined:
            requireSoftDefined(container);
            return false;
        case Value::Kind::string:
            // For a text this is a substring search, not a test for one character: "ell" is in
            // "hello", and an empty text is in any text.
            requireDefined(item);
            if (!item.isString())
                throw typeError("'in <string>' requires string as left operand, not " + typeName(item));
            return container.asString().find(item.asString()) != std::string::npos;
        case Value::Kind::list:
            if (container.asList()->kind == ListKind::dictKeys) {
                for (const auto& v : container.asList()->items)
                    if (equals(v, item)) return true;
                return false;
            }
            for (const auto& v : container.asList()->items)
                if (equals(v, item)) return true;
            return false;
        case Value::Kind::map:
            if (item.isList() && item.asList()->kind != ListKind::tuple) throw typeError("unhashable type: 'list'");
            return container.asMap()->find(item) != nullptr;
        case Value::Kind::range: {
            if (!item.isNumber()) return false;
            const Range& r = container.asRange();
            double x = item.number();
            if (x != std::floor(x)) return false;
            std::int64_t v = item.isIntegral() ? item.integral() : static_cast<std::int64_t>(x);
            // Answers by arithmetic instead of walking the range. The stop is excluded, and for a
            // negative step the bounds swap sides.
            if (r.step > 0 ? (v < r.start || v >= r.stop) : (v > r.start || v <= r.stop)) return false;
            // The value belongs to the range if its distance from start is a multiple of step: for
            // range(0, 10, 3), 6 does and 7 does not. The distance between two 64-bit numbers may
            // need more than 64 bits, hence the wider type.
            return (static_cast<__int128>(v) - r.start) % r.step == 0;
        }
        default: throw typeError("argument of type '" + typeName(container) + "' is not iterable");
    }
}

bool Renderer::evalCompare(const std::string& op, const Value& a, const Value& b) {
    if (op == "==") return equals(a, b);
    if (op == "!=") return !equals(a, b);
    // The operands swap places: in "a in b" the right side is the container.
    if (op == "in") return contains(b, a);
    if (op == "notin") return !contains(b, a);
    int c = compare(a, b);
    if (op == "<") return c < 0;
    if (op == "<=") return c <= 0;
    if (op == ">") return c > 0;
    return c >= 0;
}

// Scans the format once, copying plain characters and parsing each conversion as key, flags,
// width, precision, letter. A tuple supplies one argument per conversion; any other value counts
// as a single argument, and a map also serves "%(key)s". The result is safe exactly if the format
// is, and then inserted texts are escaped unless %s gets a safe value.
Value Renderer::percentFormat(const Value& formatValue, const Value& argsValue) {
    const std::string& fmt = formatValue.asString();
    bool safe = formatValue.isSafe();
    std::vector<Value> args;
    const MapData* mapping = nullptr;
    if (argsValue.isList() && argsValue.asList()->kind == ListKind::tuple) args = argsValue.asList()->items;
    else {
        args.push_back(argsValue);
        if (argsValue.isMap()) mapping = argsValue.asMap().get();
    }
    std::size_t next = 0;
    bool usedMapping = false;
    std::string out;
    auto textOf = [&](const std::string& s) { return safe ? escape(s) : s; };
    for (std::size_t i = 0; i < fmt.size(); ++i) {
        if (fmt[i] != '%') {
            out.push_back(fmt[i]);
            continue;
        }
        if (++i >= fmt.size()) throw valueError("incomplete format");
        const Value* arg = nullptr;
        if (fmt[i] == '(') {
            std::size_t close = fmt.find(')', i);
            if (close == std::string::npos) throw valueError("incomplete format key");
            if (!mapping) throw typeError("format requires a mapping");
            // i stands on the opening bracket. For "%(ab)s", i is 1 and close is 4, so two
            // characters from position 2 are the key, and parsing goes on at 5.
            const Value* v = mapping->findText(fmt.substr(i + 1, close - i - 1));
            if (!v) throw runtimeError("KeyError: " + text::stringRepr(fmt.substr(i + 1, close - i - 1)));
            arg = v;
            usedMapping = true;
            i = close + 1;
        }
        std::string flags;
        while (i < fmt.size() && std::string_view("-+ #0").find(fmt[i]) != std::string_view::npos) flags.push_back(fmt[i++]);
        // Hands out the arguments strictly in order. A star takes one before the value does:
        // "%*.*f" with (8, 2, 3.14159) uses 8 as width, 2 as precision and formats the third.
        auto takeArg = [&]() -> const Value& {
            if (next >= args.size()) throw typeError("not enough arguments for format string");
            return args[next++];
        };
        int width = 0;
        if (i < fmt.size() && fmt[i] == '*') {
            width = static_cast<int>(toIndex(takeArg(), "* wants int"));
            ++i;
        } else {
            while (i < fmt.size() && std::isdigit(static_cast<unsigned char>(fmt[i]))) {
                width = width * 10 + (fmt[i++] - '0');
                // Checked after each digit, so a long run of digits stops well before width could
                // overflow an int. The precision below is guarded in the same way.
                if (width > 100000) throw limitError("format width too large");
            }
        }
        // -1 means that no precision was given. A dot without digits is different and means 0.
        int precision = -1;
        if (i < fmt.size() && fmt[i] == '.') {
            ++i;
            precision = 0;
            if (i < fmt.size() && fmt[i] == '*') {
                precision = static_cast<int>(toIndex(takeArg(), "* wants int"));
                ++i;
            } else {
                while (i < fmt.size() && std::isdigit(static_cast<unsigned char>(fmt[i]))) {
                    precision = precision * 10 + (fmt[i++] - '0');
                    if (precision > 100000) throw limitError("format precision too large");
                }
            }
        }
        while (i < fmt.size() && (fmt[i] == 'h' || fmt[i] == 'l' || fmt[i] == 'L')) ++i;
        if (i >= fmt.size()) throw valueError("incomplete format");
        char conv = fmt[i];
        // "%%" prints a percent sign and returns to the loop before an argument is taken.
        if (conv == '%') {
            out.push_back('%');
            continue;
        }
        const Value& v = arg ? *arg : takeArg();
        requireSoftDefined(v);
        switch (conv) {
            case 's':
            case 'r':
            case 'a': {
                std::string s = conv == 's' ? toStr(v) : toRepr(v);
                // Order matters: the text is cut first, by code points, so that an entity is not
                // split; then it is escaped, then padded. Width therefore counts the escaped form.
                // "%.2s" with "abc" gives "ab".
                if (precision >= 0) {
                    std::u32string u = text::decode(s);
                    if (u.size() > static_cast<std::size_t>(precision)) s = text::encode(u.substr(0, static_cast<std::size_t>(precision)));
                }
                if (safe && !(conv == 's' && v.isSafe())) s = escape(s);
                out += text::pad(s, flags, width);
                break;
            }
            case 'd':
            case 'i':
            case 'u':
            case 'o':
            case 'x':
            case 'X': {
                if (!v.isNumber()) {
                    throw typeError(std::string("%") + conv + " format: " +
                                    (conv == 'd' || conv == 'i' || conv == 'u' ? "a real number" : "an integer") +
                                    " is required, not " + typeName(v));
                }
                if (v.isReal() && conv != 'd' && conv != 'i' && conv != 'u')
                    throw typeError(std::string("%") + conv + " format: an integer is required, not float");
                long long n;
                if (v.isReal()) {
                    // Reals are cut towards zero, so %d of -3.9 gives -3. The bound lies just
                    // below 2^63, about 9.22e18, because converting a larger value to a 64-bit
                    // integer is undefined in C++; NaN and infinity are caught by the same test.
                    double d = std::trunc(v.asReal());
                    if (!std::isfinite(d) || std::fabs(d) > 9.2e18) throw runtimeError("cannot convert float to integer");
                    n = static_cast<long long>(d);
                } else {
                    n = v.integral();
                }
                out += text::formatInt(n, flags, width, precision, conv);
                break;
            }
            case 'e':
            case 'E':
            case 'f':
            case 'F':
            case 'g':
            case 'G':
                if (!v.isNumber()) throw typeError(std::string("must be real number, not ") + typeName(v));
                out += text::formatFloat(v.number(), flags, width, precision, conv);
                break;
            case 'c': {
                std::string s;
                // An integer is taken as a code point, so 65 gives "A". A text must be exactly one
                // code point long, whatever its size in bytes.
                if (v.isIntegral()) {
                    if (v.integral() < 0 || v.integral() > 0x10FFFF) throw runtimeError("OverflowError: %c arg not in range(0x110000)");
                    text::append(s, static_cast<char32_t>(v.integral()));
                } else if (v.isString() && text::length(v.asString()) == 1) {
                    s = v.asString();
                } else {
                    throw typeError("%c requires int or char");
                }
                out += text::pad(textOf(s), flags, width);
                break;
            }
            default:
                throw valueError(std::string("unsupported format character '") + conv + "'");
        }
        checkTextSize(out.size());
    }
    // Leftover arguments are an error, as in "%s" with (1, 2). A map is exempt, since a format may
    // use some of its keys or none.
    if (!usedMapping && !mapping && next < args.size()) throw typeError("not all arguments converted during string formatting");
    return Value(std::move(out), safe);
}

// Charges a step for each expression visited, then returns the value of the node. Operands are
// evaluated by recursion in the same scope, and the order of the calls decides which error appears
// first.
Value Renderer::eval(const Expr& e, Scope& scope) {
    chargeSteps();
    switch (e.kind) {
        case Expr::Kind::literal: return e.value;
        case Expr::Kind::name: return lookup(e.text, scope);
        case Expr::Kind::list:
        case Expr::Kind::tuple: {
            std::vector<Value> items;
            items.reserve(e.items.size());
            for (const auto& item : e.items) items.push_back(eval(*item, scope));
            return Value(makeList(std::move(items), e.kind == Expr::Kind::tuple ? ListKind::tuple : ListKind::list));
        }
        case Expr::Kind::dict: {
            MapPtr m = makeMap();
            // Keys and values alternate in items: 0 and 1 form the first pair, 2 and 3 the second.
            // Pairs are set in the written order.
            for (std::size_t i = 0; i + 1 < e.items.size(); i += 2) {
                Value k = eval(*e.items[i], scope);
                m->set(k, eval(*e.items[i + 1], scope));
            }
            return Value(m);
        }
        case Expr::Kind::getattr: return getAttr(eval(*e.items[0], scope), e.text);
        case Expr::Kind::getitem: {
            Value obj = eval(*e.items[0], scope);
            const Expr& key = *e.items[1];
            if (key.kind == Expr::Kind::slice) {
                auto part = [&](const ExprPtr& p) { return p ? eval(*p, scope) : Value(); };
                return slice(obj, part(key.items[0]), part(key.items[1]), part(key.items[2]));
            }
            return getItem(obj, eval(key, scope));
        }
        case Expr::Kind::slice: throw runtimeError("a slice is only valid inside []");
        case Expr::Kind::call: {
            Value callee = eval(*e.items[0], scope);
            CallArgs args;
            evalArgs(e, 1, scope, args);
            return call(callee, args);
        }
        case Expr::Kind::filter: {
            // A null first item marks a filter applied to a captured block. Its input is the top
            // of blockValues_, so such an expression may only be evaluated after renderNode() has
            // pushed the text.
            Value value = e.items[0] ? eval(*e.items[0], scope) : blockValues_.back();
            CallArgs args;
            evalArgs(e, 1, scope, args);
            return applyFilter(e.text, value, args);
        }
        case Expr::Kind::test: {
            Value value = eval(*e.items[0], scope);
            CallArgs args;
            evalArgs(e, 1, scope, args);
            return Value(applyTest(e.text, value, args));
        }
        case Expr::Kind::notOp: return Value(!truthy(eval(*e.items[0], scope)));
        case Expr::Kind::negate:
        case Expr::Kind::plus: {
            Value v = eval(*e.items[0], scope);
            requireDefined(v);
            bool neg = e.kind == Expr::Kind::negate;
            // Subtracts from zero through the checked helper because the smallest 64-bit integer
            // has no positive counterpart.
            if (v.isIntegral()) return Value(neg ? checkedSub(0, v.integral()) : v.integral());
            if (v.isReal()) return Value(neg ? -v.asReal() : v.asReal());
            throw typeError(std::string("bad operand type for unary ") + (neg ? "-" : "+") + ": '" + typeName(v) + "'");
        }
        case Expr::Kind::binary: {
            Value a = eval(*e.items[0], scope);
            Value b = eval(*e.items[1], scope);
            return evalBinary(e.text, a, b);
        }
        case Expr::Kind::compare: {
            Value left = eval(*e.items[0], scope);
            // Comparisons chain, with each operand evaluated at most once and the rest skipped
            // after the first false. For 1 < 7 < 5, 1 < 7 holds, 7 moves to the left, and 7 < 5
            // ends it with false.
            for (std::size_t i = 0; i < e.ops.size(); ++i) {
                Value right = eval(*e.items[i + 1], scope);
                if (!evalCompare(e.ops[i], left, right)) return Value(false);
                left = std::move(right);
            }
            return Value(true);
        }
        case Expr::Kind::concat: {
            std::string out;
            for (const auto& item : e.items) {
                Value v = eval(*item, scope);
                // Under autoescape each operand is escaped on its own unless it is safe, which is
                // why the joined text may be marked safe as a whole.
                out += outputText(v);
                checkTextSize(out.size());
            }
            return Value(std::move(out), autoescape_);
        }
        case Expr::Kind::andOp: {
            Value left = eval(*e.items[0], scope);
            // Returns the deciding operand itself, not a boolean, and evaluates the right side
            // only if needed: 0 and x gives 0. The or below mirrors this, so an empty text or "a"
            // gives "a".
            if (!truthy(left)) return left;
            return eval(*e.items[1], scope);
        }
        case Expr::Kind::orOp: {
            Value left = eval(*e.items[0], scope);
            if (truthy(left)) return left;
            return eval(*e.items[1], scope);
        }
        case Expr::Kind::condition: {
            // Only the chosen side is evaluated, so the other may use names that would fail.
            // items[2] is null when there is no else.
            if (truthy(eval(*e.items[0], scope))) return eval(*e.items[1], scope);
            if (e.items[2]) return eval(*e.items[2], scope);
            // never strict: an inline if without else is allowed to yield nothing
            return Value::undefined("the inline if-expression on line " + std::to_string(e.line) +
                                        " evaluated to false and no else section was defined.",
                                    false);
        }
        case Expr::Kind::blockValue: return blockValues_.back();
    }
    return Value();
}

}  // namespace ksv::jinja
