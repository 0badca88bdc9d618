/*
 * Gives template values their Python behaviour: building containers, printing, truth, equality,
 * ordering, hashing, iteration, conversion from JSON and checked 64-bit arithmetic. The make
 * functions create containers and bound functions and enter them in the render budget current on
 * the thread, which counts steps and bytes and throws a limit error when a template goes too far.
 * Recursive work passes a depth along and checks it, so deep or self-containing values end in an
 * error instead of a stack overflow. Dictionaries pair an ordered entry list with an index of key
 * texts, so keyOf has to agree with equals on which values are the same.
 */
#include "jinja/value.hpp"

#include <cmath>
#include <limits>

#include "jinja/errors.hpp"
#include "jinja/text_util.hpp"

namespace ksv::jinja {

std::string loopRepr(const LoopData& loop);  // renderer.cpp

namespace {
// The innermost budget alive on this thread. When it is null, nothing is counted and the fixed
// fallback limits below apply.
thread_local RenderBudget* currentBudget = nullptr;

int maxDepth() { return currentBudget ? currentBudget->limits().maxDepth : 200; }

// A depth equal to the limit still passes: with the fallback of 200, level 200 is accepted and
// level 201 throws.
void checkDepth(int depth) {
    if (depth > maxDepth()) throw limitError("values nest deeper than " + std::to_string(maxDepth()) + " levels");
}

// Releases the elements of a container without recursing: a child held only here gives up its
// own elements first, so a chain a template nested 100,000 deep is freed in a loop.
void releaseFlat(std::vector<Value>& pending) {
    // The vector serves as a work stack. Each round takes one value, moves its children onto the
    // stack if nobody else holds it, and lets it die empty at the end of the round, so its own
    // destructor finds nothing left to descend into.
    while (!pending.empty()) {
        Value v = std::move(pending.back());
        pending.pop_back();
        // A use count of 1 means v is the last owner; the budget's weak references do not count.
        // With another owner the contents must stay, and dropping v merely lowers the count.
        if (v.isList() && v.asList().use_count() == 1) {
            for (auto& item : v.asList()->items) pending.push_back(std::move(item));
            v.asList()->items.clear();
        } else if (v.isMap() && v.asMap().use_count() == 1) {
            // The index is left stale here, which does no harm because the map itself dies at the
            // end of this round.
            for (auto& [k, item] : v.asMap()->entries) {
                pending.push_back(std::move(k));
                pending.push_back(std::move(item));
            }
            v.asMap()->entries.clear();
        } else if (v.isNamespace() && v.asNamespace().use_count() == 1) {
            for (auto& [k, item] : v.asNamespace()->attrs.entries) pending.push_back(std::move(item));
            v.asNamespace()->attrs.entries.clear();
        } else if (v.kind() == Value::Kind::callable && v.asCallable().use_count() == 1) {
            // A bound function holds its receiver, so it can be a link in a long chain just like a
            // container.
            pending.push_back(std::move(v.asCallable()->self));
        }
    }
}

// The derived destructor body runs before the items of the base are destroyed, so they are already
// gone when the ordinary, recursive destruction would start. The item vector has the right type to
// be the work stack itself.
struct FlatList : ListData {
    ~FlatList() override { releaseFlat(items); }
};
// Keys and values sit in pairs, so they are first moved to a separate work stack. Keys go too,
// since a tuple key can hold further values.
struct FlatMap : MapData {
    ~FlatMap() override {
        std::vector<Value> pending;
        for (auto& [k, v] : entries) {
            pending.push_back(std::move(k));
            pending.push_back(std::move(v));
        }
        releaseFlat(pending);
    }
};
struct FlatNamespace : NamespaceData {
    ~FlatNamespace() override {
        std::vector<Value> pending;
        for (auto& [k, v] : attrs.entries) pending.push_back(std::move(v));
        releaseFlat(pending);
    }
};
struct FlatCallable : CallableData {
    ~FlatCallable() override {
        std::vector<Value> pending;
        pending.push_back(std::move(self));
        releaseFlat(pending);
    }
};

// Joins the items without brackets, so that toRepr can wrap the same text as a list, a tuple or a
// dictionary view.
std::string listRepr(const std::vector<Value>& items, int depth) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        out += toRepr(items[i], depth + 1);
    }
    return out;
}

// Prints entries in insertion order, as in {'a': 1, 'b': 2}. It also prints the attributes of a
// namespace.
std::string mapRepr(const MapData& m, int depth) {
    std::string out = "{";
    for (std::size_t i = 0; i < m.entries.size(); ++i) {
        if (i) out += ", ";
        out += toRepr(m.entries[i].first, depth + 1) + ": " + toRepr(m.entries[i].second, depth + 1);
    }
    return out + "}";
}

// Key views and item views count as one class and may be equal to each other. The other kinds
// match only themselves, so [1] and (1,) differ.
bool sameListClass(ListKind a, ListKind b) {
    auto cls = [](ListKind k) { return k == ListKind::dictItems || k == ListKind::dictKeys ? ListKind::dictKeys : k; };
    return cls(a) == cls(b);
}

}  // namespace

// Counts elements by rounding the division up: range(0, 10, 3) has span 10 and (10 + 3 - 1) / 3 =
// 4 elements, namely 0, 3, 6 and 9. The work is done in 128 bits because stop - start, or the
// negation of the smallest step, may not fit in 64. A span running against the step gives 0, as
// does a step of 0, and a count too large for the result is clamped to the maximum.
std::int64_t Range::size() const {
    __int128 span = static_cast<__int128>(stop) - start;
    __int128 n = 0;
    if (step > 0 && span > 0) n = (span + step - 1) / step;
    if (step < 0 && span < 0) n = (-span + (-static_cast<__int128>(step)) - 1) / (-static_cast<__int128>(step));
    if (n > std::numeric_limits<std::int64_t>::max()) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(n);
}

// The pointer leads into the entry vector, so adding or erasing an entry can invalidate it. An
// unhashable key throws from keyOf instead of counting as absent.
const Value* MapData::find(const Value& key) const {
    auto it = index.find(keyOf(key));
    return it == index.end() ? nullptr : &entries[it->second].second;
}

// Builds the index text of a string key directly, without a Value. The prefix must stay the one
// keyOf uses for strings.
const Value* MapData::findText(const std::string& key) const {
    auto it = index.find("s" + key);
    return it == index.end() ? nullptr : &entries[it->second].second;
}

// An existing key keeps its position and its first form, as in Python: setting 1 and then True
// leaves one entry, still printed with the key 1.
void MapData::set(const Value& key, Value value) {
    std::string k = keyOf(key);
    auto it = index.find(k);
    if (it != index.end()) {
        entries[it->second].second = std::move(value);
        return;
    }
    // The size is read before the entry is appended, so it is the position the new entry will get.
    index.emplace(std::move(k), entries.size());
    entries.emplace_back(key, std::move(value));
}

bool MapData::erase(const Value& key) {
    auto it = index.find(keyOf(key));
    if (it == index.end()) return false;
    // Erasing shifts the later entries down by one, so the stored positions are rebuilt. With a,
    // b, c, removing b moves c from 2 to 1. The cost is linear in the size of the map.
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(it->second));
    index.clear();
    for (std::size_t i = 0; i < entries.size(); ++i) index.emplace(keyOf(entries[i].first), i);
    return true;
}

// The previous budget is saved before this one takes its place, so budgets can nest. They have to
// be destroyed in reverse order on the thread that made them.
RenderBudget::RenderBudget(Limits limits) : limits_(limits), previous_(currentBudget) { currentBudget = this; }

// Objects still alive here may hold each other in a cycle, such as a namespace whose list contains
// that namespace, and reference counts alone would never free them. The lock keeps each object
// alive during its own clearRefs call. Values made under a budget should therefore not be relied
// on for their contents after it ends.
RenderBudget::~RenderBudget() {
    for (auto& weak : heap_)
        if (auto object = weak.lock()) object->clearRefs();
    currentBudget = previous_;
}

RenderBudget* RenderBudget::current() { return currentBudget; }

// Reaching the limit exactly is allowed. The count is not taken back on a throw, so catching the
// error wins a template no further steps.
void RenderBudget::step(std::uint64_t n) {
    steps_ += n;
    if (steps_ > limits_.maxSteps)
        throw limitError("the template took more than " + std::to_string(limits_.maxSteps) + " steps");
}

// Counts bytes made over the whole render, not bytes in use: nothing is given back here when a
// value dies.
void RenderBudget::bytes(std::uint64_t n) {
    bytes_ += n;
    if (bytes_ > limits_.maxBytes)
        throw limitError("the template made more than " + std::to_string(limits_.maxBytes) + " bytes of values");
}

// The step is charged first, so the step limit also bounds the number of tracked objects. The list
// holds weak references, so it does not keep an object alive.
void RenderBudget::track(const std::shared_ptr<HeapObject>& object) {
    step();
    heap_.push_back(object);
}

void chargeSteps(std::uint64_t n) {
    if (currentBudget) currentBudget->step(n);
}
void chargeBytes(std::uint64_t n) {
    if (currentBudget) currentBudget->bytes(n);
}
// Checks one text against its own limit, 4,194,304 bytes without a budget, and then adds it to the
// running total of the render.
void checkTextSize(std::size_t n) {
    std::size_t max = currentBudget ? currentBudget->limits().maxTextBytes : (4u << 20);
    if (n > max) throw limitError("a text of the template grew beyond " + std::to_string(max) + " bytes");
    chargeBytes(n);
}
// Charges only the Value slots, not the texts or containers they refer to. Checking the count
// first also keeps the multiplication small.
void checkItemCount(std::size_t n) {
    std::size_t max = currentBudget ? currentBudget->limits().maxItems : 1'000'000;
    if (n > max) throw limitError("a list of the template grew beyond " + std::to_string(max) + " items");
    chargeBytes(n * sizeof(Value));
}

// The size is checked before the list object is created, so an oversized list fails without
// entering the budget.
ListPtr makeList(std::vector<Value> items, ListKind kind) {
    checkItemCount(items.size());
    auto p = std::make_shared<FlatList>();
    p->kind = kind;
    p->items = std::move(items);
    if (currentBudget) currentBudget->track(p);
    return p;
}

MapPtr makeMap() {
    auto p = std::make_shared<FlatMap>();
    if (currentBudget) currentBudget->track(p);
    return p;
}

NamespacePtr makeNamespace() {
    auto p = std::make_shared<FlatNamespace>();
    if (currentBudget) currentBudget->track(p);
    return p;
}

// A plain function is given none as self. Any other self makes it a bound method and stays alive
// as long as the callable does.
CallablePtr makeCallable(std::string name, NativeFunction fn, Value self) {
    auto p = std::make_shared<FlatCallable>();
    p->name = std::move(name);
    p->fn = fn;
    p->self = std::move(self);
    if (currentBudget) currentBudget->track(p);
    return p;
}

// Throws for lenient undefined values as well as strict ones. The hint is dereferenced for the
// message, so it must be set.
void requireDefined(const Value& v) {
    if (v.isUndefined()) throw UndefinedError(*v.asUndefined().hint);
}

// Lets a lenient undefined value through; callers then go on with a neutral result such as an
// empty text, false or 0.
void requireSoftDefined(const Value& v) {
    if (v.isUndefined() && v.asUndefined().strict) throw UndefinedError(*v.asUndefined().hint);
}

std::string typeName(const Value& v) {
    switch (v.kind()) {
        case Value::Kind::undefined: return "Undefined";
        case Value::Kind::none: return "NoneType";
        case Value::Kind::boolean: return "bool";
        case Value::Kind::integer: return "int";
        case Value::Kind::real: return "float";
        case Value::Kind::string: return v.isSafe() ? "Markup" : "str";
        case Value::Kind::list:
            switch (v.asList()->kind) {
                case ListKind::list: return "list";
                case ListKind::tuple: return "tuple";
                case ListKind::dictKeys: return "dict_keys";
                case ListKind::dictValues: return "dict_values";
                case ListKind::dictItems: return "dict_items";
            }
            return "list";
        case Value::Kind::map: return "dict";
        case Value::Kind::nspace: return "Namespace";
        case Value::Kind::callable: return "builtin_function_or_method";
        case Value::Kind::range: return "range";
        case Value::Kind::loop: return "LoopContext";
    }
    return "object";
}

// A string prints bare here, but inside a container it goes through toRepr and gets quotes. The
// two functions hand over to each other by default, so each kind must be handled outright in at
// least one of them, or the calls would never end.
std::string toStr(const Value& v) {
    switch (v.kind()) {
        case Value::Kind::undefined:
            requireSoftDefined(v);
            return {};
        case Value::Kind::none: return "None";
        case Value::Kind::boolean: return v.asBool() ? "True" : "False";
        case Value::Kind::integer: return std::to_string(v.asInt());
        case Value::Kind::real: return text::floatRepr(v.asReal());
        case Value::Kind::string: return v.asString();
        default: return toRepr(v);
    }
}

// A container that holds itself runs into the depth limit and throws. Undefined prints as a word
// even when strict, unlike in toStr.
std::string toRepr(const Value& v, int depth) {
    checkDepth(depth);
    switch (v.kind()) {
        case Value::Kind::undefined: return "Undefined";
        case Value::Kind::string:
            return v.isSafe() ? "Markup(" + text::stringRepr(v.asString()) + ")" : text::stringRepr(v.asString());
        case Value::Kind::list: {
            const ListData& l = *v.asList();
            std::string inner = listRepr(l.items, depth);
            switch (l.kind) {
                case ListKind::list: return "[" + inner + "]";
                // A tuple of one needs the trailing comma, (1,), to differ from a value in
                // parentheses; an empty one prints as ().
                case ListKind::tuple: return "(" + inner + (l.items.size() == 1 ? ",)" : ")");
                case ListKind::dictKeys: return "dict_keys([" + inner + "])";
                case ListKind::dictValues: return "dict_values([" + inner + "])";
                case ListKind::dictItems: return "dict_items([" + inner + "])";
            }
            return inner;
        }
        case Value::Kind::map: return mapRepr(*v.asMap(), depth);
        case Value::Kind::nspace: return "<Namespace " + mapRepr(v.asNamespace()->attrs, depth) + ">";
        case Value::Kind::range: {
            const Range& r = v.asRange();
            std::string out = "range(" + std::to_string(r.start) + ", " + std::to_string(r.stop);
            if (r.step != 1) out += ", " + std::to_string(r.step);
            return out + ")";
        }
        case Value::Kind::callable: {
            const CallableData& c = *v.asCallable();
            if (c.self.isNone()) return "<built-in function " + c.name + ">";
            return "<built-in method " + c.name + " of " + typeName(c.self) + " object>";
        }
        case Value::Kind::loop: return loopRepr(*v.asLoop());
        default: return toStr(v);
    }
}

// NaN is true because it differs from 0, and range(5, 0) is false because it has no elements.
// Namespaces, callables and loops fall to the default and are true.
bool truthy(const Value& v) {
    switch (v.kind()) {
        case Value::Kind::undefined: requireSoftDefined(v); return false;
        case Value::Kind::none: return false;
        case Value::Kind::boolean: return v.asBool();
        case Value::Kind::integer: return v.asInt() != 0;
        case Value::Kind::real: return v.asReal() != 0;
        case Value::Kind::string: return !v.asString().empty();
        case Value::Kind::list: return !v.asList()->items.empty();
        case Value::Kind::map: return !v.asMap()->entries.empty();
        case Value::Kind::range: return v.asRange().size() > 0;
        default: return true;
    }
}

bool equals(const Value& a, const Value& b, int depth) {
    checkDepth(depth);
    // Each compared pair costs a step, since containers that share children can need far more
    // comparisons than they hold objects.
    chargeSteps();
    if (a.isUndefined() || b.isUndefined()) {
        requireSoftDefined(a);
        requireSoftDefined(b);
        return a.isUndefined() && b.isUndefined();
    }
    // Numbers are compared before the kinds are, so 1, 1.0 and true are equal. Two integral values
    // skip the conversion that could lose digits.
    if (a.isNumber() && b.isNumber()) {
        if (a.isIntegral() && b.isIntegral()) return a.integral() == b.integral();
        return a.number() == b.number();
    }
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
        case Value::Kind::none: return true;
        case Value::Kind::string: return a.asString() == b.asString();
        case Value::Kind::list: {
            const ListData& x = *a.asList();
            const ListData& y = *b.asList();
            if (!sameListClass(x.kind, y.kind) || x.items.size() != y.items.size()) return false;
            for (std::size_t i = 0; i < x.items.size(); ++i)
                if (!equals(x.items[i], y.items[i], depth + 1)) return false;
            return true;
        }
        case Value::Kind::map: {
            const MapData& x = *a.asMap();
            const MapData& y = *b.asMap();
            // With equal sizes and unique keys, finding each key of x in y is enough; the order of
            // entries plays no part.
            if (x.entries.size() != y.entries.size()) return false;
            for (const auto& [k, v] : x.entries) {
                const Value* other = y.find(k);
                if (!other || !equals(v, *other, depth + 1)) return false;
            }
            return true;
        }
        case Value::Kind::range: {
            const Range& x = a.asRange();
            const Range& y = b.asRange();
            // Ranges are equal when they yield the same elements: range(0, 3, 2) and range(0, 4,
            // 2) both give 0 and 2. The start is irrelevant when empty, and the step is irrelevant
            // up to one element.
            std::int64_t n = x.size();
            if (n != y.size()) return false;
            if (n == 0) return true;
            if (x.start != y.start) return false;
            return n == 1 || x.step == y.step;
        }
        // Namespaces, callables and loops are equal only when they are the same object.
        case Value::Kind::nspace: return a.asNamespace() == b.asNamespace();
        case Value::Kind::callable: return a.asCallable() == b.asCallable();
        case Value::Kind::loop: return a.asLoop() == b.asLoop();
        default: return false;
    }
}

// Returns -1, 0 or 1. Unlike equals, it refuses undefined values even when they are lenient.
int compare(const Value& a, const Value& b, int depth) {
    checkDepth(depth);
    chargeSteps();
    requireDefined(a);
    requireDefined(b);
    if (a.isNumber() && b.isNumber()) {
        if (a.isIntegral() && b.isIntegral()) return a.integral() < b.integral() ? -1 : a.integral() > b.integral();
        double x = a.number(), y = b.number();
        // NaN is neither less nor greater than anything, so it yields 0 here although equals calls
        // it different.
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (a.isString() && b.isString()) {
        // Comparing the bytes of valid UTF-8 gives the order of the code points.
        int c = a.asString().compare(b.asString());
        return c < 0 ? -1 : (c > 0);
    }
    if (a.isList() && b.isList() && a.asList()->kind == b.asList()->kind &&
        (a.asList()->kind == ListKind::list || a.asList()->kind == ListKind::tuple)) {
        const auto& x = a.asList()->items;
        const auto& y = b.asList()->items;
        for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) {
            // Equal items are skipped with equals, so items without an order, such as none, do no
            // harm until they differ. The first differing pair decides: [1, 2] comes before [1,
            // 3], and a list comes after its own prefix.
            if (equals(x[i], y[i], depth + 1)) continue;
            return compare(x[i], y[i], depth + 1);
        }
        return x.size() < y.size() ? -1 : (x.size() > y.size());
    }
    throw typeError("'<' not supported between instances of '" + typeName(a) + "' and '" + typeName(b) + "'");
}

// Turns a key into the text the map index uses. The leading letter keeps types apart, so 1 becomes
// i1 and the string "1" becomes s1. Changing a form here means changing findText with it.
std::string keyOf(const Value& v) {
    switch (v.kind()) {
        case Value::Kind::none: return "n";
        case Value::Kind::boolean:
        case Value::Kind::integer: return "i" + std::to_string(v.integral());
        case Value::Kind::real: {
            double d = v.asReal();
            // A whole float shares the key of the integer it equals, so 1.0 finds the entry of 1.
            // The bound lies just under 2^63, about 9.223e18, which keeps the cast defined; 2.5
            // becomes f2.5.
            if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.2e18)
                return "i" + std::to_string(static_cast<std::int64_t>(d));
            return "f" + text::floatRepr(d);
        }
        case Value::Kind::string: return "s" + v.asString();
        case Value::Kind::range: return "r" + toRepr(v);
        case Value::Kind::list:
            if (v.asList()->kind == ListKind::tuple) {
                std::string out = "t";
                for (const Value& item : v.asList()->items) {
                    std::string k = keyOf(item);
                    // The length in front of each part keeps tuples apart: ("a", "b") gives
                    // t2:sa2:sb and ("asb",) gives t4:sasb, while without lengths both would read
                    // tsasb. An unhashable item makes the whole tuple throw.
                    out += std::to_string(k.size()) + ":" + k;
                }
                return out;
            }
            break;
        case Value::Kind::undefined:
            requireSoftDefined(v);
            return "u";
        default: break;
    }
    throw typeError("unhashable type: '" + typeName(v) + "'");
}

// Returns a separate vector of the items, so a loop over it is not disturbed when its body changes
// the container.
std::vector<Value> iterate(const Value& v) {
    switch (v.kind()) {
        case Value::Kind::undefined: requireSoftDefined(v); return {};
        case Value::Kind::list:
            chargeSteps(v.asList()->items.size());
            return v.asList()->items;
        case Value::Kind::string: {
            std::vector<Value> out;
            // Walks code points, not bytes, so an accented letter stored in two bytes is one item.
            std::u32string u = text::decode(v.asString());
            checkItemCount(u.size());
            chargeSteps(u.size());
            for (char32_t c : u) out.emplace_back(text::encode(std::u32string(1, c)));
            return out;
        }
        case Value::Kind::map: {
            std::vector<Value> out;
            chargeSteps(v.asMap()->entries.size());
            for (const auto& entry : v.asMap()->entries) out.push_back(entry.first);
            return out;
        }
        case Value::Kind::range: {
            const Range& r = v.asRange();
            std::int64_t n = r.size();
            // A range stores no elements until this point, so its count must be checked before
            // memory is reserved for it.
            checkItemCount(static_cast<std::size_t>(n));
            chargeSteps(static_cast<std::uint64_t>(n));
            std::vector<Value> out;
            out.reserve(static_cast<std::size_t>(n));
            for (std::int64_t i = 0; i < n; ++i) out.emplace_back(r.at(i));
            return out;
        }
        default: throw typeError("'" + typeName(v) + "' object is not iterable");
    }
}

// Strings are measured in code points, which matches the number of items iterate yields.
std::int64_t lengthOf(const Value& v) {
    switch (v.kind()) {
        case Value::Kind::undefined: requireSoftDefined(v); return 0;
        case Value::Kind::string: return static_cast<std::int64_t>(text::length(v.asString()));
        case Value::Kind::list: return static_cast<std::int64_t>(v.asList()->items.size());
        case Value::Kind::map: return static_cast<std::int64_t>(v.asMap()->entries.size());
        case Value::Kind::range: return v.asRange().size();
        default: throw typeError("object of type '" + typeName(v) + "' has no len()");
    }
}

Value fromJson(const nlohmann::ordered_json& j, int depth) {
    checkDepth(depth);
    switch (j.type()) {
        case nlohmann::ordered_json::value_t::null: return Value();
        case nlohmann::ordered_json::value_t::boolean: return Value(j.get<bool>());
        case nlohmann::ordered_json::value_t::number_integer: return Value(j.get<std::int64_t>());
        // The JSON library parses non-negative integers as unsigned, so even 5 arrives here.
        // Values above the signed maximum become floats and may lose their last digits.
        case nlohmann::ordered_json::value_t::number_unsigned: {
            auto u = j.get<std::uint64_t>();
            if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return Value(static_cast<std::int64_t>(u));
            return Value(static_cast<double>(u));
        }
        case nlohmann::ordered_json::value_t::number_float: return Value(j.get<double>());
        case nlohmann::ordered_json::value_t::string: return Value(j.get<std::string>());
        case nlohmann::ordered_json::value_t::array: {
            std::vector<Value> items;
            items.reserve(j.size());
            for (const auto& e : j) items.push_back(fromJson(e, depth + 1));
            return Value(makeList(std::move(items)));
        }
        case nlohmann::ordered_json::value_t::object: {
            MapPtr m = makeMap();
            // The ordered JSON type and set both keep insertion order, so templates see keys in
            // document order.
            for (const auto& [k, e] : j.items()) m->set(Value(k), fromJson(e, depth + 1));
            return Value(m);
        }
        default: throw typeError("binary values cannot be used in templates");
    }
}

// C++ division cuts toward zero while Python rounds down: for -7 and 2 the quotient -3 leaves a
// remainder and the signs differ, so it becomes -4. The smallest integer divided by -1 has no
// 64-bit result and throws.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    if (b == 0) throw runtimeError("ZeroDivisionError: integer division or modulo by zero");
    if (a == std::numeric_limits<std::int64_t>::min() && b == -1) throw runtimeError("integer overflow");
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

std::int64_t floorMod(std::int64_t a, std::int64_t b) {
    if (b == 0) throw runtimeError("ZeroDivisionError: integer division or modulo by zero");
    // The remainder by -1 is 0 for any number, and answering early avoids the smallest integer %
    // -1, which is undefined in C++.
    if (b == -1) return 0;
    std::int64_t r = a % b;
    // The result takes the sign of the divisor: -7 and 2 leave -1, corrected to 1, which fits
    // floorDiv since -4 * 2 + 1 = -7.
    if (r != 0 && ((r < 0) != (b < 0))) r += b;
    return r;
}

// Python integers grow without bound, but these have 64 bits, so a sum that does not fit throws
// instead of wrapping around.
std::int64_t checkedAdd(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    if (__builtin_add_overflow(a, b, &r)) throw runtimeError("integer overflow");
    return r;
}
std::int64_t checkedSub(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    if (__builtin_sub_overflow(a, b, &r)) throw runtimeError("integer overflow");
    return r;
}
std::int64_t checkedMul(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    if (__builtin_mul_overflow(a, b, &r)) throw runtimeError("integer overflow");
    return r;
}

}  // namespace ksv::jinja
