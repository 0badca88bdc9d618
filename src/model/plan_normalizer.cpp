/*
 * Rewrites a copy of an older plan object into the shape PlanModel::fromJson accepts. The steps
 * build on each other: loose trigger keys are gathered first, so that the new trigger then passes
 * through the pattern inference like the others. Inference goes by which keys hold a value and,
 * for "every", by trying the rule validators. Shapes it does not upgrade are mostly passed on
 * unchanged for the strict reader to judge.
 */
#include "model/plan_normalizer.hpp"

#include <algorithm>
#include <array>

#include "model/clipped_text.hpp"
#include "model/trigger_validation.hpp"
#include "platform/errors.hpp"
#include "platform/text_reading.hpp"

namespace ksv {

namespace {

using Json = nlohmann::ordered_json;

// Messages quote the offending value; a long one is cut so the message stays readable.
std::string shown(const Json& v) { return clippedText(deepText(v), 256); }

// Null counts as no value, so a trigger with "if": null and a real "every" is still judged by its
// "every".
bool hasValue(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && !it->is_null();
}

std::optional<std::string> textOf(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

Json memberOrNull(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? Json(nullptr) : *it;
}

}  // namespace

std::string inferEveryPattern(const Json& trigger) {
    const Json every = memberOrNull(trigger, "every");
    // An empty list passes too, as all_of holds for no elements, and is taken as a DateRP.
    if (every.is_array() && std::all_of(every.begin(), every.end(), [](const Json& e) { return e.is_string(); }))
        return std::string(DateRP::kPattern);
    if (every.is_string()) {
        DateRP date;
        date.from = textOf(trigger, "from");
        date.every = TextList{every.get<std::string>()};
        date.on = readTextListLenient(memberOrNull(trigger, "on"));
        // An empty result means that the rule accepts the values. The date rule is tried first, so
        // a text both rules accept becomes a DateRP; "last" plays no part in that choice, being
        // read only for the period rule.
        if (validate(date).empty()) return std::string(DateRP::kPattern);
        AdvancedRP period;
        period.from = date.from;
        period.every = every.get<std::string>();
        period.on = date.on;
        period.last = readTextListLenient(memberOrNull(trigger, "last"));
        if (validate(period).empty()) return std::string(AdvancedRP::kPattern);
    }
    throw FormatError("cannot infer trigger pattern from \"every\": " + shown(every));
}

// The order settles mixed triggers: "if" wins over "ask", and "ask" over "every".
std::string inferTriggerPattern(const Json& trigger) {
    if (hasValue(trigger, "if")) return std::string(DependP::kPattern);
    if (hasValue(trigger, "ask")) return std::string(DynCheckP::kPattern);
    if (hasValue(trigger, "every")) return inferEveryPattern(trigger);
    throw FormatError("cannot infer trigger pattern from " + shown(trigger));
}

Json normalizePlanMap(const Json& plan) {
    jsonRequireObject(plan, "plan");
    Json out = plan;

    if (const auto it = out.find("tag"); it == out.end() || it->is_null())
        out["tag"] = Json::array();
    else if (it->is_string())
        *it = Json::array({*it});

    if (const auto it = out.find("off"); it == out.end() || it->is_null()) out["off"] = false;

    if (const auto it = out.find("time_taken"); it != out.end()) {
        // Copied out before the erase, which invalidates the iterator. A null is dropped without
        // touching "style"; another value overrides a "time_taken" already there, and a "style"
        // that is no object is replaced by a new one.
        Json timeTaken = *it;
        out.erase(it);
        if (!timeTaken.is_null()) {
            Json style = Json::object();
            if (const auto s = out.find("style"); s != out.end() && s->is_object()) style = *s;
            style["time_taken"] = std::move(timeTaken);
            out["style"] = std::move(style);
        }
    }

    if (const auto it = out.find("trigger"); it == out.end() || it->is_null()) {
        static constexpr std::array<const char*, 9> kLegacyKeys{"pattern", "from", "every",  "on", "last",
                                                                "if",      "after", "before", "ask"};
        Json gathered = Json::object();
        for (const char* key : kLegacyKeys) {
            // Keys are moved even when their value is null. A plan with top-level "from" and
            // "every" ends up with a single trigger holding both, and one with none of these keys
            // gets an empty list.
            if (const auto k = out.find(key); k != out.end()) {
                gathered[key] = *k;
                out.erase(k);
            }
        }
        out["trigger"] = gathered.empty() ? Json::array() : Json::array({std::move(gathered)});
    }

    if (auto& triggers = out["trigger"]; triggers.is_array()) {
        Json upgraded = Json::array();
        for (const auto& t : triggers) {
            if (!t.is_object()) {
                // Kept as it is, so that PlanModel::fromJson refuses it with its own type error.
                upgraded.push_back(t);
                continue;
            }
            Json copy = t;
            const auto p = t.find("pattern");
            // A pattern that is blank or not a text counts as lacking and is overwritten; any
            // other text is kept without checking that it names a known rule.
            if (p == t.end() || !p->is_string() || trimmed(p->get_ref<const std::string&>()).empty())
                copy["pattern"] = inferTriggerPattern(t);
            upgraded.push_back(std::move(copy));
        }
        // Replaced only after the loop, since the loop iterates over this same list.
        triggers = std::move(upgraded);
    }
    return out;
}

PlanModel fromJsonNormalized(const Json& plan) { return PlanModel::fromJson(normalizePlanMap(plan)); }

}  // namespace ksv
