#include "model/plan_model.hpp"

namespace ksv {

namespace {

using Json = nlohmann::ordered_json;

Json orNull(const std::optional<std::string>& s) { return s ? Json(*s) : Json(nullptr); }
Json orNull(const std::optional<std::int64_t>& n) { return n ? Json(*n) : Json(nullptr); }
Json orNull(const std::optional<bool>& b) { return b ? Json(*b) : Json(nullptr); }

}  // namespace

PlanModel PlanModel::fromJson(const Json& value) {
    jsonRequireObject(value, kRecordName);
    PlanModel p;
    // Taken over without a look at its type; a desc of an unexpected kind shows up only in
    // resolvedDesc.
    p.desc = jsonRequiredMember(value, "desc");
    p.index = jsonOptionalInteger(value, "index");
    p.id = jsonOptionalInteger(value, "id");
    const Json& triggers = jsonRequiredMember(value, "trigger");
    if (!triggers.is_array()) throwJsonType("trigger", "a list", triggers);
    p.trigger.reserve(triggers.size());
    for (const auto& t : triggers) {
        if (!t.is_object()) throwJsonType("trigger", "a list of objects", t);
        p.trigger.push_back(triggerModelFromJson(t));
    }
    p.match = jsonOptionalText(value, "match");
    p.tag = valueFromJson<TextList>(jsonRequiredMember(value, "tag"), "tag");
    p.at = jsonOptionalText(value, "at");
    p.except = TagsAndDateConverter::fromMember(value, "except");
    p.delayIf = TagsAndDateConverter::fromMember(value, "delay_if");
    // Unlike "off", this has three states: absent stays unset and is written back as null, not as
    // false.
    if (const auto* v = jsonMember(value, "active")) p.active = jsonToBool(*v, "active");
    p.off = jsonToBool(jsonRequiredMember(value, "off"), "off");
    p.startIf = TagsAndDateConverter::fromMember(value, "start_if");
    p.stopIf = TagsAndDateConverter::fromMember(value, "stop_if");
    p.sleep = jsonOptionalInteger(value, "sleep");
    p.delIf = TagsAndDateConverter::fromMember(value, "del_if");
    p.maxCount = jsonOptionalInteger(value, "max_count");
    if (const auto* v = jsonMember(value, "style")) p.style = StyleModel::fromJson(*v);
    if (const auto* v = jsonMember(value, "assign")) p.assign = Assign::fromJson(*v);
    if (const auto* v = jsonMember(value, "comment")) p.comment = jsonToString(*v, "comment");
    return p;
}

Json PlanModel::toJson() const {
    Json out = Json::object();
    out["desc"] = desc;
    out["index"] = orNull(index);
    if (id) out["id"] = *id;
    Json triggers = Json::array();
    // The qualified name is required: inside this member function a plain toJson would find
    // PlanModel::toJson, which takes no argument.
    for (const auto& t : trigger) triggers.push_back(ksv::toJson(t));
    out["trigger"] = std::move(triggers);
    out["match"] = orNull(match);
    out["tag"] = Json(tag);
    out["at"] = orNull(at);
    out["except"] = TagsAndDateConverter::toJson(except);
    out["delay_if"] = TagsAndDateConverter::toJson(delayIf);
    out["active"] = orNull(active);
    out["off"] = off;
    out["start_if"] = TagsAndDateConverter::toJson(startIf);
    out["stop_if"] = TagsAndDateConverter::toJson(stopIf);
    out["sleep"] = orNull(sleep);
    out["del_if"] = TagsAndDateConverter::toJson(delIf);
    out["max_count"] = orNull(maxCount);
    out["style"] = StyleModel::toJsonOrNull(style);
    out["assign"] = assign.toJson();
    out["comment"] = comment;
    return out;
}

// The -1 asks for output without line breaks or indentation, and false keeps non-ASCII characters
// as UTF-8 instead of escapes.
std::string PlanModel::toJsonText() const {
    // Texts built in code may hold broken UTF-8; they are written with replacement characters
    // rather than failing the save.
    return toJson().dump(-1, ' ', false, Json::error_handler_t::replace);
}

PlanModel PlanModel::parse(std::string_view jsonText) {
    try {
        return fromJson(parseJsonBounded(jsonText));
    } catch (const std::exception&) {
        PlanModel p;
        p.desc = std::string(kUnreadableDesc);
        return p;
    }
}

std::string PlanModel::resolvedDesc() const {
    if (desc.is_string()) return desc.get<std::string>();
    if (desc.is_array()) {
        // This exit also protects the remainder below from a division by zero.
        if (desc.empty()) return comment;
        std::size_t at = 0;
        // The index is 1-based and wraps: with three entries, index 5 gives (5 - 1) % 3 = 1, the
        // second entry, and index 3 gives the third. An unset, zero or negative index leaves the
        // position at 0.
        if (index && *index > 0) at = static_cast<std::size_t>((static_cast<std::uint64_t>(*index) - 1) % desc.size());
        return jsonToString(desc[at], "desc");
    }
    if (auto source = descSource()) return source->name;
    return "error behavior";
}

// The string test has to come before get_ref, which throws on a value of another type.
std::optional<std::string> PlanModel::descFormat() const {
    if (!desc.is_object()) return std::nullopt;
    const auto it = desc.find("format");
    if (it == desc.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace ksv
