/*
 * Builds a PlanPackModel from a YAML or JSON text, writes one back as text, and makes the name of
 * an export file. A text is parsed into one object, its members are read into the model, plan ids
 * are checked, free numbers are given out and the format version is tested last. The id check has
 * to come before the numbering, because withPlanIds passes over unusable ids silently. Problems
 * found on the way are raised as exceptions.
 */
#include "packs/plan_pack_model.hpp"

#include <glib.h>

#include <cstdio>
#include <set>

#include "packs/yaml_json_reader.hpp"
#include "packs/yaml_writer.hpp"
#include "platform/text_reading.hpp"

namespace ksv {

namespace {

using Json = nlohmann::ordered_json;

// Element errors name their place in the document, so a long package points at the entry.
template <typename T, typename Read>
std::vector<T> readList(const Json& object, const char* key, Read read) {
    // A key that jsonMember does not find gives an empty list, while a value of another type is
    // refused.
    std::vector<T> out;
    const Json* list = jsonMember(object, key);
    if (!list) return out;
    if (!list->is_array()) throwJsonType(key, "a list", *list);
    out.reserve(list->size());
    for (std::size_t i = 0; i < list->size(); ++i) {
        // Positions count from 1, so the second entry of plans is reported as "plans[2]".
        const std::string where = std::string(key) + "[" + std::to_string(i + 1) + "]";
        const Json& element = (*list)[i];
        if (!element.is_object()) throwJsonType(where, "a mapping", element);
        try {
            out.push_back(read(element));
        } catch (const JsonTypeError& e) {
            // Only type errors are caught and raised again with the position in front; other
            // exceptions from the reader pass through unchanged.
            throw JsonTypeError(where + ": " + e.what());
        }
    }
    return out;
}

bool isFileNameSeparator(gunichar c) {
    // Besides the listed characters, Unicode blanks count too, so tabs, line breaks and no-break
    // spaces are separators.
    switch (c) {
        case '\\': case '/': case ':': case '*': case '?': case '"': case '<': case '>': case '|': return true;
        default: return g_unichar_isspace(c);
    }
}

}  // namespace

PlanPackModel PlanPackModel::fromJson(const Json& value) {
    jsonRequireObject(value, "plan pack");
    PlanPackModel m;
    // A key that is not found leaves the member at its default, so reading a partial document
    // still gives a model.
    if (const Json* v = jsonMember(value, "name")) m.name = jsonToString(*v, "name");
    if (const Json* v = jsonMember(value, "description")) m.description = jsonToString(*v, "description");
    if (const Json* v = jsonMember(value, "format_version")) m.formatVersion = jsonToInteger<std::int64_t>(*v, "format_version");
    if (const Json* v = jsonMember(value, "package_version")) m.packageVersion = jsonToString(*v, "package_version");
    if (const Json* v = jsonMember(value, "author")) m.author = jsonToString(*v, "author");
    if (const Json* v = jsonMember(value, "idempotent")) m.idempotent = jsonToBool(*v, "idempotent");
    m.variables = readList<PlanPackVariable>(value, "variables", [](const Json& e) { return ksv::fromJson<PlanPackVariable>(e); });
    m.plans = readList<PlanTemplate>(value, "plans", [](const Json& e) { return PlanTemplate::fromJson(e); });
    m.publicTags = readList<PlanPackPublicTag>(value, "public_tags", [](const Json& e) { return ksv::fromJson<PlanPackPublicTag>(e); });
    return m;
}

// Works in two passes: ids of 1 or more are gathered first, so a number given to an early plan
// cannot clash with one a later plan holds. Plans with ids 3, none, 1, none end up with 3, 2, 1,
// 4. A number below 1, such as 0, is replaced like a missing id. Ids shared by several plans stay
// as they are.
PlanPackModel PlanPackModel::withPlanIds() const {
    std::set<std::int64_t> used;
    for (const auto& plan : plans)
        if (const auto id = plan.id(); id.isNumbered()) used.insert(id.value);
    PlanPackModel out = *this;
    std::int64_t candidate = 1;
    for (auto& plan : out.plans) {
        const auto id = plan.id();
        // Values that are no number or do not fit stay in place, as a new number would hide what
        // the document held.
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

PlanPackModel parsePlanPackText(std::string_view text) {
    PlanPackModel model = PlanPackModel::fromJson(parseYamlOrJsonMap(text));
    for (std::size_t i = 0; i < model.plans.size(); ++i) {
        const auto id = model.plans[i].id();
        const std::string where = "plans[" + std::to_string(i + 1) + "]: ";
        // The kind notANumber implies that the key exists, so the lookup in the message adds
        // nothing to the map.
        if (id.kind == PlanTemplateId::Kind::notANumber)
            throw JsonTypeError(where + "\"id\" must be a number, got " + jsonTypeName(model.plans[i].map["id"]));
        if (id.kind == PlanTemplateId::Kind::outOfRange) throw FormatError(where + "\"id\" is out of range");
    }
    model = model.withPlanIds();
    model.checkFormatVersion();
    return model;
}

std::string planPackToJsonText(const PlanPackModel& model) {
    // Texts built in code may hold broken UTF-8; written with replacement characters rather
    // than failing the export.
    return model.toJson().dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string planPackToYamlText(const PlanPackModel& model) { return toYamlText(model.toJson()); }

std::string planPackExportFileName(const PlanPackModel& model, const DateTime& time) {
    const CivilDateTime t = time.civil();
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04lld%02d%02d%02d%02d%02d", static_cast<long long>(t.date.year),
                  t.date.month, t.date.day, t.hour, t.minute, t.second);
    // The name "My Pack" with version "1.0" at 2026-01-02 03:04:05 gives
    // "ksv-My-Pack-1.0-20260102030405-pack.json".
    return "ksv-" + sanitizeFileNamePart(model.name) + "-" + sanitizeFileNamePart(model.packageVersion) + "-" + stamp +
           "-pack.json";
}

std::string sanitizeFileNamePart(std::string_view text) {
    const std::string_view s = trimmed(text);
    std::string out;
    // True while the last thing written was a dash for a separator, so "a: b" becomes "a-b" and
    // not "a--b".
    bool inRun = false;
    const char* p = s.data();
    const char* end = s.data() + s.size();
    while (p < end) {
        // The remaining length is passed because a string_view need not end in a NUL, and a
        // character cut off at the end must not be read past it.
        const gunichar c = g_utf8_get_char_validated(p, end - p);
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
            // a byte that is no UTF-8 is kept as it is
            out += *p++;
            inRun = false;
            continue;
        }
        const char* next = g_utf8_next_char(p);
        if (isFileNameSeparator(c)) {
            if (!inRun) out += '-';
            inRun = true;
        } else {
            out.append(p, next);
            inRun = false;
        }
        p = next;
    }
    return out;
}

}  // namespace ksv
