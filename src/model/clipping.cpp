/*
 * Builds clippings and converts them to and from JSON, handling the page information apart from
 * the generic field code.
 */
#include "model/clipping.hpp"

namespace ksv {

Clipping Clipping::create(std::optional<Uuid> categoryId, std::string content, bool enableSync, std::int64_t number) {
    Clipping c;
    c.categoryId = categoryId;
    c.content = std::move(content);
    c.number = number;
    c.sync = SyncModel{0, SyncStatus::pending, "", enableSync};
    return c;
}

nlohmann::ordered_json Clipping::toJson() const {
    nlohmann::ordered_json out = fieldsToJson(*this);
    // Replaces the value fieldsToJson wrote under the existing key, so the key order stays.
    out["info"] = info.toJsonText();
    return out;
}

Clipping Clipping::fromJson(const nlohmann::ordered_json& value) {
    jsonRequireObject(value, kRecordName);
    // A copy, because "info" is taken out before the generic decoder runs.
    nlohmann::ordered_json rest = value;
    const auto info = rest.find("info");
    ClippingTitleInfo parsed;
    if (info != rest.end()) {
        parsed = ClippingTitleInfo::fromValue(*info);
        // Comes after parsing, since erasing invalidates the iterator.
        rest.erase(info);
    }
    Clipping c = fieldsFromJson<Clipping>(rest);
    c.info = std::move(parsed);
    return c;
}

}  // namespace ksv
