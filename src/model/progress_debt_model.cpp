/*
 * Creates progress accounts and converts them to and from JSON key by key. The duration balance is
 * held in microseconds and passes through durationToMs and durationFromMs, while durationSum is
 * already in milliseconds and is copied unchanged. Keys must match in toJson and fromJson: a
 * missing key keeps its default, so a mismatch would lose the value without an error.
 */
#include "model/progress_debt_model.hpp"

#include <limits>

namespace ksv {

namespace {

using Json = nlohmann::ordered_json;

// Both branches are wrapped in Json because a conditional expression needs a common type for the
// text and the null.
Json optionalTimeJson(const std::optional<DateTime>& t) { return t ? Json(t->toIso8601()) : Json(nullptr); }

}  // namespace

// Anything below a millisecond is lost, so 1,999 µs is written as 1 and reads back as 1,000 µs.
std::int64_t durationToMs(Duration d) { return d.count() / 1000; }

Duration durationFromMs(std::int64_t ms) {
    // The limit is 9,223,372,036,854,775 ms, the largest value that still fits 64 bits after
    // multiplying by 1000. It is tested before the multiplication because signed overflow is
    // undefined behaviour.
    constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / 1000;
    if (ms > kLimit || ms < -kLimit) throw FormatError("duration out of range: " + std::to_string(ms) + " ms");
    return Duration(ms * 1000);
}

ProgressDebtModel ProgressDebtModel::create(std::string name, ProgressDebtMode mode, bool enableSync, std::int64_t seq) {
    ProgressDebtModel m;
    m.name = std::move(name);
    m.mode = mode;
    m.seq = seq;
    // A new account starts as pending even when enableSync is false.
    m.sync = SyncModel{0, SyncStatus::pending, "", enableSync};
    return m;
}

nlohmann::ordered_json ProgressDebtModel::toJson() const {
    Json out = Json::object();
    out["uuid"] = uuidToJson(uuid);
    out["name"] = name;
    out["desc"] = desc;
    out["duration"] = durationToMs(duration);
    out["unit"] = unit ? Json(*unit) : Json(nullptr);
    out["mode"] = std::string(enumName(mode));
    // An absent amount is written as null, which keeps it distinct from a stored 0 when read back.
    out["intValue"] = intValue ? Json(*intValue) : Json(nullptr);
    out["floatValue"] = floatValue ? Json(*floatValue) : Json(nullptr);
    out["direction"] = std::string(enumName(direction));
    out["seq"] = seq;
    out["deleted"] = deleted;
    out["times"] = times;
    out["createdAt"] = optionalTimeJson(createdAt);
    out["updatedAt"] = optionalTimeJson(updatedAt);
    // Qualified because the member toJson hides the namespace function of the same name.
    out["sync"] = ksv::toJson(sync);
    out["intSum"] = intSum;
    out["floatSum"] = floatSum;
    out["durationSum"] = durationSum;
    out["timesSum"] = timesSum;
    return out;
}

ProgressDebtModel ProgressDebtModel::fromJson(const nlohmann::ordered_json& value) {
    jsonRequireObject(value, kRecordName);
    ProgressDebtModel m;
    if (const Json* u = jsonMember(value, "uuid")) m.uuid = Uuid::fromJson(*u);
    if (const Json* v = jsonMember(value, "name")) m.name = jsonToString(*v, "name");
    if (const Json* v = jsonMember(value, "desc")) m.desc = jsonToString(*v, "desc");
    if (const Json* v = jsonMember(value, "duration")) m.duration = durationFromMs(jsonToInteger(*v, "duration"));
    m.unit = jsonOptionalText(value, "unit");
    if (const Json* v = jsonMember(value, "mode")) m.mode = valueFromJson<ProgressDebtMode>(*v, "mode");
    m.intValue = jsonOptionalInteger(value, "intValue");
    if (const Json* v = jsonMember(value, "floatValue")) m.floatValue = jsonToDouble(*v, "floatValue");
    if (const Json* v = jsonMember(value, "direction"))
        m.direction = valueFromJson<ProgressDebtDirection>(*v, "direction");
    if (const Json* v = jsonMember(value, "seq")) m.seq = jsonToInteger(*v, "seq");
    if (const Json* v = jsonMember(value, "deleted")) m.deleted = jsonToBool(*v, "deleted");
    if (const Json* v = jsonMember(value, "times")) m.times = jsonToInteger(*v, "times");
    if (const Json* v = jsonMember(value, "createdAt")) m.createdAt = DateTime::parse(jsonToString(*v, "createdAt"));
    if (const Json* v = jsonMember(value, "updatedAt")) m.updatedAt = DateTime::parse(jsonToString(*v, "updatedAt"));
    if (const Json* v = jsonMember(value, "sync")) m.sync = SyncModel::fromJson(*v);
    if (const Json* v = jsonMember(value, "intSum")) m.intSum = jsonToInteger(*v, "intSum");
    if (const Json* v = jsonMember(value, "floatSum")) m.floatSum = jsonToDouble(*v, "floatSum");
    // Taken as plain milliseconds, so the range limit of durationFromMs does not apply here.
    if (const Json* v = jsonMember(value, "durationSum")) m.durationSum = jsonToInteger(*v, "durationSum");
    if (const Json* v = jsonMember(value, "timesSum")) m.timesSum = jsonToInteger(*v, "timesSum");
    return m;
}

}  // namespace ksv
