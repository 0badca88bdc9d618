/*
 * Decodes a trigger's question from JSON strictly: there are no defaults, so the first absent or
 * mistyped member ends the read.
 */
#include "model/ask_model.hpp"

namespace ksv {

namespace {
// Throws rather than returning null, so fromJson can hand the result straight to the converters.
const nlohmann::ordered_json& required(const nlohmann::ordered_json& object, std::string_view key) {
    const auto* v = jsonMember(object, key);
    if (!v) throw JsonTypeError("\"" + std::string(key) + "\" is missing");
    return *v;
}
}  // namespace

AskModel AskModel::fromJson(const nlohmann::ordered_json& value) {
    jsonRequireObject(value, kRecordName);
    AskModel a;
    a.about = jsonToString(required(value, "about"), "about");
    a.that = jsonRequireObject(required(value, "that"), "that");
    a.lastValue = jsonToString(required(value, "last_value"), "last_value");
    return a;
}

}  // namespace ksv
