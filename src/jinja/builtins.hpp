// The standard filters, tests, global functions and value methods (str, list and dict methods)
// of the engine, and the argument binding they share.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "jinja/value.hpp"

namespace ksv::jinja {

class Renderer;

bool isKnownFilter(const std::string& name);
bool isKnownTest(const std::string& name);
Value callFilter(Renderer& r, const std::string& name, const Value& value, CallArgs& args);
bool callTest(Renderer& r, const std::string& name, const Value& value, CallArgs& args);

// The global functions `namespace`, `list`, `print` and `range`; false for any other name.
bool lookupGlobal(const std::string& name, Value& out);
// A method of a text, list or mapping bound to its value; false when the type has none of
// that name.
bool lookupMethod(const Value& self, const std::string& name, Value& out);

// Arguments matched to parameter names the way Python matches them.
struct BoundArgs {
    std::vector<Value> values;
    std::vector<bool> given;
    const Value& operator[](std::size_t i) const { return values[i]; }
    bool has(std::size_t i) const { return given[i]; }
};
BoundArgs bindArgs(const std::string& fn, CallArgs& args, std::initializer_list<const char*> names,
                   std::size_t required = 0);

std::int64_t toIndex(const Value& v, const std::string& what);

}  // namespace ksv::jinja
