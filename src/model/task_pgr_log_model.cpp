/*
 * Converts a journal entry to and from JSON and decides whether its deltas matter to an account of
 * a given mode. toJson writes every key, with null for an absent integer or float delta, while
 * fromJson starts from a default entry and overwrites the optional members it finds. The creation
 * time leaves as decimal text and comes back through createdAtOfJson, which takes either form.
 */
#include "model/task_pgr_log_model.hpp"

#include "platform/text_reading.hpp"

namespace ksv {

namespace {

using Json = nlohmann::ordered_json;

// A value that is not a number must be a string. Text that cannot be read as a whole number ends
// in FormatError instead of leaving the time at its default 0.
std::int64_t createdAtOfJson(const Json& v) {
    if (v.is_number()) return jsonToInteger(v, "createdAt");
    const std::string& text = jsonToString(v, "createdAt");
    const auto n = parseInteger(text);
    if (!n) throw FormatError("\"createdAt\" is not a whole number: " + text);
    return *n;
}

}  // namespace

// An absent custom delta counts like 0. An entry with delta4times 1 and delta4duration 0 affects a
// count account but not a time account.
bool TaskPgrLogModel::affects(ProgressDebtMode mode) const {
    switch (mode) {
        case ProgressDebtMode::count: return delta4times != 0;
        case ProgressDebtMode::time: return delta4duration.count() != 0;
        case ProgressDebtMode::customInt: return delta4int && *delta4int != 0;
        case ProgressDebtMode::customFloat: return delta4float && *delta4float != 0.0;
    }
    return false;
}

nlohmann::ordered_json TaskPgrLogModel::toJson() const {
    Json out = Json::object();
    out["uuid"] = uuid.toJson();
    out["progressId"] = progressId.toJson();
    out["delta4duration"] = delta4duration.count();
    out["delta4int"] = delta4int ? Json(*delta4int) : Json(nullptr);
    out["delta4float"] = delta4float ? Json(*delta4float) : Json(nullptr);
    out["delta4times"] = delta4times;
    out["reason"] = std::string(enumName(reason));
    out["revertedLogId"] = uuidToJson(revertedLogId);
    out["relatedTaskId"] = uuidToJson(relatedTaskId);
    out["createdAt"] = std::to_string(createdAt);
    return out;
}

TaskPgrLogModel TaskPgrLogModel::fromJson(const nlohmann::ordered_json& value) {
    jsonRequireObject(value, kRecordName);
    TaskPgrLogModel m;
    m.uuid = Uuid::fromJson(jsonRequiredMember(value, "uuid"));
    m.progressId = Uuid::fromJson(jsonRequiredMember(value, "progressId"));
    // The number is taken unscaled, matching count() in toJson; scaling on one side alone would
    // break the round trip.
    m.delta4duration = Duration(jsonToInteger(jsonRequiredMember(value, "delta4duration"), "delta4duration"));
    m.delta4int = jsonOptionalInteger(value, "delta4int");
    if (const Json* v = jsonMember(value, "delta4float")) m.delta4float = jsonToDouble(*v, "delta4float");
    if (const Json* v = jsonMember(value, "delta4times")) m.delta4times = jsonToInteger(*v, "delta4times");
    m.reason = valueFromJson<ProgressLogReason>(jsonRequiredMember(value, "reason"), "reason");
    if (const Json* v = jsonMember(value, "revertedLogId")) m.revertedLogId = Uuid::fromJson(*v);
    if (const Json* v = jsonMember(value, "relatedTaskId")) m.relatedTaskId = Uuid::fromJson(*v);
    if (const Json* v = jsonMember(value, "createdAt")) m.createdAt = createdAtOfJson(*v);
    return m;
}

}  // namespace ksv
