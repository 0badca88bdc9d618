/*
 * Builds a plan package from a parsed JSON object and offers two further steps on the finished
 * model. withPlanIds returns a copy in which plans lacking a usable number have one, and
 * checkFormatVersion throws unless the version is 1. Reading accepts whatever version number the
 * document gives, so a caller that must refuse other versions has to call the check itself.
 */
#include "model/plan_pack_model.hpp"

#include <set>

#include "model/json_read.hpp"
#include "platform/errors.hpp"

namespace ksv {

namespace {

using Json = nlohmann::ordered_json;

// Element errors name their place in the document, so a long package points at the entry.
template <typename T, typename Read>
std::vector<T> readPackList(const Json& object, const char* key, Read read) {
    std::vector<T> out;
    const Json* list = jsonMember(object, key);
    if (!list) return out;
    if (!list->is_array()) throwJsonType(key, "a list", *list);
    out.reserve(list->size());
    for (std::size_t i = 0; i < list->size(); ++i) {
        const std::string where = std::string(key) + "[" + std::to_string(i + 1) + "]";
        const Json& element = (*list)[i];
        if (!element.is_object()) throwJsonType(where, "a mapping", element);
        try {
            // Only a JsonTypeError gains the position prefix; an exception of another type, such
            // as the ArgumentError for an unknown variable type, leaves without it.
            out.push_back(read(element));
        } catch (const JsonTypeError& e) {
            throw JsonTypeError(where + ": " + e.what());
        }
    }
    return out;
}

}  // namespace

PlanPackModel PlanPackModel::fromJson(const Json& value) {
    jsonRequireObject(value, "plan pack");
    PlanPackModel m;
    if (const Json* v = jsonMember(value, "name")) m.name = jsonToString(*v, "name");
    if (const Json* v = jsonMember(value, "description")) m.description = jsonToString(*v, "description");
    if (const Json* v = jsonMember(value, "format_version")) m.formatVersion = jsonToInteger<std::int64_t>(*v, "format_version");
    if (const Json* v = jsonMember(value, "package_version")) m.packageVersion = jsonToString(*v, "package_version");
    if (const Json* v = jsonMember(value, "author")) m.author = jsonToString(*v, "author");
    if (const Json* v = jsonMember(value, "idempotent")) m.idempotent = jsonToBool(*v, "idempotent");
    // The ksv:: qualifier is needed because the member fromJson would otherwise hide the
    // namespace's template.
    m.variables = readPackList<PlanPackVariable>(value, "variables", [](const Json& e) { return ksv::fromJson<PlanPackVariable>(e); });
    m.plans = readPackList<PlanTemplate>(value, "plans", [](const Json& e) { return PlanTemplate::fromJson(e); });
    m.publicTags = readPackList<PlanPackPublicTag>(value, "public_tags", [](const Json& e) { return ksv::fromJson<PlanPackPublicTag>(e); });
    return m;
}

PlanPackModel PlanPackModel::withPlanIds() const {
    // All existing numbers are collected before any is given out, so an earlier plan cannot take a
    // later plan's id. With ids none, 1 and 0, the first plan gets 2 and the third gets 3.
    std::set<std::int64_t> used;
    for (const auto& plan : plans)
        if (const auto id = plan.id(); id.isNumbered()) used.insert(id.value);
    PlanPackModel out = *this;
    std::int64_t candidate = 1;
    for (auto& plan : out.plans) {
        const auto id = plan.id();
        // A number too large for 64 bits is left as written, just like a text id.
        if (id.isNumbered() || id.kind == PlanTemplateId::Kind::notANumber || id.kind == PlanTemplateId::Kind::outOfRange)
            continue;
        while (used.count(candidate)) ++candidate;
        plan.map["id"] = candidate;  // an existing key keeps its place in the object
        used.insert(candidate);
    }
    return out;
}

const PlanPackModel& PlanPackModel::checkFormatVersion() const {
    if (formatVersion != 1) throw FormatError("Unsupported format_version: " + std::to_string(formatVersion));
    return *this;
}

}  // namespace ksv
