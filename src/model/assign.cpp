/*
 * Decodes an assignment by overwriting defaults only for members jsonMember finds, so an empty
 * object gives myself via app.
 */
#include "model/assign.hpp"

namespace ksv {

Assign Assign::fromJson(const nlohmann::ordered_json& value) {
    jsonRequireObject(value, kRecordName);
    Assign a;
    if (const auto* v = jsonMember(value, "to")) a.to = *enumFromJson<AssignTarget>(*v);
    if (const auto* v = jsonMember(value, "via")) a.via = *enumFromJson<AssignChannel>(*v);
    // Without a url the optional stays unset, which differs from an empty text.
    if (const auto* v = jsonMember(value, "url")) a.url = jsonToString(*v, "url");
    if (const auto* v = jsonMember(value, "data")) a.data = jsonRequireObject(*v, "data");
    if (const auto* v = jsonMember(value, "auth")) a.auth = jsonToString(*v, "auth");
    return a;
}

}  // namespace ksv
