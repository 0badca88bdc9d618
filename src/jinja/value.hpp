// The values templates compute with: none, booleans, checked 64-bit integers, reals, texts
// (with a "safe" mark for escaped output), lists and tuples, insertion-ordered mappings,
// namespaces, callables, ranges, loop objects and undefined values. Containers are shared by
// reference the way the reference engine shares them, so a list appended to through one name
// shows the change through every other; every container made during a render is tracked by that
// render's budget, which also bounds the work a render may do.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace ksv::jinja {

class Value;
class Renderer;
struct ListData;
struct MapData;
struct NamespaceData;
struct CallableData;
struct LoopData;
using ListPtr = std::shared_ptr<ListData>;
using MapPtr = std::shared_ptr<MapData>;
using NamespacePtr = std::shared_ptr<NamespaceData>;
using CallablePtr = std::shared_ptr<CallableData>;
using LoopPtr = std::shared_ptr<LoopData>;

struct Str {
    std::shared_ptr<const std::string> text;
    bool safe = false;
};

struct Undefined {
    std::shared_ptr<const std::string> hint;  // what the error names when the value is used
    bool strict = false;                      // raises on every use, not only on hard ones
};

struct Range {
    std::int64_t start = 0, stop = 0, step = 1;
    std::int64_t size() const;
    std::int64_t at(std::int64_t i) const { return start + i * step; }
};

class Value {
public:
    enum class Kind { undefined, none, boolean, integer, real, string, list, map, nspace, callable, range, loop };

    Value() : v_(std::monostate{}) {}
    Value(bool b) : v_(b) {}
    Value(std::int64_t i) : v_(i) {}
    Value(int i) : v_(static_cast<std::int64_t>(i)) {}
    Value(double d) : v_(d) {}
    Value(std::string s, bool safe = false) : v_(Str{std::make_shared<const std::string>(std::move(s)), safe}) {}
    Value(const char* s) : Value(std::string(s)) {}
    Value(Str s) : v_(std::move(s)) {}
    Value(ListPtr p) : v_(std::move(p)) {}
    Value(MapPtr p) : v_(std::move(p)) {}
    Value(NamespacePtr p) : v_(std::move(p)) {}
    Value(CallablePtr p) : v_(std::move(p)) {}
    Value(Range r) : v_(r) {}
    Value(LoopPtr p) : v_(std::move(p)) {}
    Value(Undefined u) : v_(std::move(u)) {}

    static Value undefined(std::string hint, bool strict) {
        return Value(Undefined{std::make_shared<const std::string>(std::move(hint)), strict});
    }
    static Value none() { return Value(); }

    Kind kind() const { return static_cast<Kind>(v_.index()); }
    bool isUndefined() const { return kind() == Kind::undefined; }
    bool isNone() const { return kind() == Kind::none; }
    bool isBool() const { return kind() == Kind::boolean; }
    bool isInt() const { return kind() == Kind::integer; }
    bool isReal() const { return kind() == Kind::real; }
    bool isNumber() const { return isBool() || isInt() || isReal(); }
    bool isString() const { return kind() == Kind::string; }
    bool isList() const { return kind() == Kind::list; }
    bool isMap() const { return kind() == Kind::map; }
    bool isNamespace() const { return kind() == Kind::nspace; }
    bool isCallable() const { return kind() == Kind::callable || kind() == Kind::loop; }
    bool isRange() const { return kind() == Kind::range; }
    bool isLoop() const { return kind() == Kind::loop; }
    bool isSafe() const { return isString() && std::get<Str>(v_).safe; }

    bool asBool() const { return std::get<bool>(v_); }
    std::int64_t asInt() const { return std::get<std::int64_t>(v_); }
    double asReal() const { return std::get<double>(v_); }
    const std::string& asString() const { return *std::get<Str>(v_).text; }
    const Str& asStr() const { return std::get<Str>(v_); }
    const ListPtr& asList() const { return std::get<ListPtr>(v_); }
    const MapPtr& asMap() const { return std::get<MapPtr>(v_); }
    const NamespacePtr& asNamespace() const { return std::get<NamespacePtr>(v_); }
    const CallablePtr& asCallable() const { return std::get<CallablePtr>(v_); }
    const Range& asRange() const { return std::get<Range>(v_); }
    const LoopPtr& asLoop() const { return std::get<LoopPtr>(v_); }
    const Undefined& asUndefined() const { return std::get<Undefined>(v_); }

    // Booleans count as the integers 0 and 1, as in the reference engine's arithmetic.
    bool isIntegral() const { return isInt() || isBool(); }
    std::int64_t integral() const { return isBool() ? (asBool() ? 1 : 0) : asInt(); }
    double number() const { return isReal() ? asReal() : static_cast<double>(integral()); }

private:
    std::variant<Undefined, std::monostate, bool, std::int64_t, double, Str, ListPtr, MapPtr,
                 NamespacePtr, CallablePtr, Range, LoopPtr>
        v_;
};

// Anything that can hold other values; cleared when its render ends so that reference cycles
// made by a template (a list appended to itself) are broken.
struct HeapObject {
    virtual ~HeapObject() = default;
    virtual void clearRefs() = 0;
};

enum class ListKind { list, tuple, dictKeys, dictValues, dictItems };

struct ListData : HeapObject {
    ListKind kind = ListKind::list;
    bool grouped = false;  // a (grouper, list) pair of groupby, which also names its two parts
    std::vector<Value> items;
    void clearRefs() override { items.clear(); }
};

struct MapData : HeapObject {
    std::vector<std::pair<Value, Value>> entries;
    std::unordered_map<std::string, std::size_t> index;

    const Value* find(const Value& key) const;
    const Value* findText(const std::string& key) const;
    void set(const Value& key, Value value);
    bool erase(const Value& key);
    void clearRefs() override {
        entries.clear();
        index.clear();
    }
};

struct NamespaceData : HeapObject {
    MapData attrs;
    void clearRefs() override { attrs.clearRefs(); }
};

struct CallArgs {
    std::vector<Value> positional;
    std::vector<std::pair<std::string, Value>> named;
};

using NativeFunction = Value (*)(Renderer&, const Value& self, const std::string& name, CallArgs& args);

struct CallableData : HeapObject {
    std::string name;
    Value self;  // the bound value of a method, none for a plain function
    NativeFunction fn = nullptr;
    void clearRefs() override { self = Value(); }
};

// The work one render may do and the containers it made. Installed for the duration of a render.
class RenderBudget {
public:
    struct Limits {
        std::uint64_t maxSteps = 1'000'000;
        std::uint64_t maxBytes = 32u << 20;    // all texts and elements made, summed
        std::size_t maxTextBytes = 4u << 20;   // one text value or the output
        std::size_t maxItems = 1'000'000;      // one list
        int maxDepth = 200;                    // nesting of values and of recursive calls
    };
    explicit RenderBudget(Limits limits);
    ~RenderBudget();
    RenderBudget(const RenderBudget&) = delete;
    RenderBudget& operator=(const RenderBudget&) = delete;

    static RenderBudget* current();
    const Limits& limits() const { return limits_; }
    void step(std::uint64_t n = 1);
    void bytes(std::uint64_t n);
    void track(const std::shared_ptr<HeapObject>& object);

private:
    Limits limits_;
    std::uint64_t steps_ = 0;
    std::uint64_t bytes_ = 0;
    std::vector<std::weak_ptr<HeapObject>> heap_;
    RenderBudget* previous_;
};

// Charges the current render (if any) for work; throw once a bound is passed.
void chargeSteps(std::uint64_t n = 1);
void chargeBytes(std::uint64_t n);
void checkTextSize(std::size_t n);
void checkItemCount(std::size_t n);

ListPtr makeList(std::vector<Value> items = {}, ListKind kind = ListKind::list);
MapPtr makeMap();
NamespacePtr makeNamespace();
CallablePtr makeCallable(std::string name, NativeFunction fn, Value self = Value());

// Python's str() and repr() of a value; str() of an undefined value is empty (raises when
// strict).
std::string toStr(const Value& v);
std::string toRepr(const Value& v, int depth = 0);
bool truthy(const Value& v);
bool equals(const Value& a, const Value& b, int depth = 0);
// -1, 0 or 1; raises a type error for values that have no order.
int compare(const Value& a, const Value& b, int depth = 0);
// The key under which a mapping files the value; raises for values that cannot be keys.
std::string keyOf(const Value& v);
// The type names the reference engine shows in its messages ("dict", "str", "NoneType").
std::string typeName(const Value& v);
// Raises the value's undefined error when it is undefined (any undefined, strict or not).
void requireDefined(const Value& v);
// Raises when the value is a strict undefined; a lenient one passes.
void requireSoftDefined(const Value& v);

// The elements a loop over the value visits: list items, characters, mapping keys, range numbers.
std::vector<Value> iterate(const Value& v);
std::int64_t lengthOf(const Value& v);

Value fromJson(const nlohmann::ordered_json& j, int depth = 0);

// Checked integer arithmetic: overflow is a render error, never undefined behaviour.
std::int64_t checkedAdd(std::int64_t a, std::int64_t b);
std::int64_t checkedSub(std::int64_t a, std::int64_t b);
std::int64_t checkedMul(std::int64_t a, std::int64_t b);
// Python's // and % on integers (rounding toward minus infinity); zero is a render error.
std::int64_t floorDiv(std::int64_t a, std::int64_t b);
std::int64_t floorMod(std::int64_t a, std::int64_t b);

}  // namespace ksv::jinja
