/*
 * Reads and writes the kinds of trigger as JSON. triggerModelFromJson picks the kind by its
 * "pattern" text and hands the whole object to that kind's fromJson, where readCommon fills the
 * shared members before the kind reads its own. A kind's fromJson called directly does not compare
 * the pattern, so an unknown one is refused only by the union reader. Writing goes through the
 * free toJson, which calls the one of the kind held.
 */
#include "model/trigger_model.hpp"

#include "model/clipped_text.hpp"
#include "model/json_conversion_error.hpp"

namespace ksv {

namespace {

using Json = nlohmann::ordered_json;

// The kind's readers keep the stored pattern text; through the union it is always the kind's name.
template <typename Kind>
void readCommon(const Json& value, Kind& k) {
    jsonRequireObject(value, Kind::kRecordName);
    // Without a pattern, k keeps the one it was constructed with; from, in contrast, is assigned
    // even when absent.
    if (auto p = jsonOptionalText(value, "pattern")) k.pattern = *p;
    k.from = jsonOptionalText(value, "from");
}

Json textOrNull(const std::optional<std::string>& s) { return s ? Json(*s) : Json(nullptr); }

}  // namespace

DateRP DateRP::fromJson(const Json& value) {
    DateRP t;
    readCommon(value, t);
    t.every = TagsAndDateConverter::fromMember(value, "every");
    t.on = TagsAndDateConverter::fromMember(value, "on");
    return t;
}

Json DateRP::toJson() const {
    // The ordered JSON type keeps keys as inserted, so moving these assignments would change the
    // written text.
    Json out = Json::object();
    out["pattern"] = pattern;
    out["from"] = textOrNull(from);
    out["every"] = TagsAndDateConverter::toJson(every);
    out["on"] = TagsAndDateConverter::toJson(on);
    return out;
}

AdvancedRP AdvancedRP::fromJson(const Json& value) {
    AdvancedRP t;
    readCommon(value, t);
    // Plain text and required here, unlike the member of the same name in DateRP, which goes
    // through the converter.
    t.every = jsonToString(jsonRequiredMember(value, "every"), "every");
    t.on = TagsAndDateConverter::fromMember(value, "on");
    t.last = TagsAndDateConverter::fromMember(value, "last");
    return t;
}

Json AdvancedRP::toJson() const {
    Json out = Json::object();
    out["pattern"] = pattern;
    out["from"] = textOrNull(from);
    out["every"] = every;
    out["on"] = TagsAndDateConverter::toJson(on);
    out["last"] = TagsAndDateConverter::toJson(last);
    return out;
}

DependP DependP::fromJson(const Json& value) {
    DependP t;
    readCommon(value, t);
    // The key "if" is a C++ keyword, so the member needs another name.
    t.ifValue = jsonToString(jsonRequiredMember(value, "if"), "if");
    t.after = jsonOptionalText(value, "after");
    t.before = jsonOptionalText(value, "before");
    return t;
}

DynCheckP DynCheckP::fromJson(const Json& value) {
    DynCheckP t;
    readCommon(value, t);
    t.ask = AskModel::fromJson(jsonRequiredMember(value, "ask"));
    return t;
}

TriggerModel triggerModelFromJson(const Json& value) {
    jsonRequireObject(value, "TriggerModel");
    const auto it = value.find("pattern");
    // Testing the type first keeps get_ref from throwing the library's own type error; a missing
    // or non-text pattern falls through to the same error as an unknown name.
    if (it != value.end() && it->is_string()) {
        const auto& p = it->get_ref<const std::string&>();
        if (p == DateRP::kPattern) return DateRP::fromJson(value);
        if (p == AdvancedRP::kPattern) return AdvancedRP::fromJson(value);
        if (p == DependP::kPattern) return DependP::fromJson(value);
        if (p == DynCheckP::kPattern) return DynCheckP::fromJson(value);
    }
    const std::string shown = it == value.end() ? "null" : clippedText(deepText(*it));
    throw JsonConversionError("TriggerModel", "pattern", "Invalid union type \"" + shown + "\"!");
}

Json toJson(const TriggerModel& trigger) {
    return std::visit([](const auto& t) { return t.toJson(); }, trigger);
}

}  // namespace ksv
