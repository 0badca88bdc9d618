/*
 * Translates between an optional list of texts and JSON that holds one text, an array or null. The
 * strict reader throws on a wrong shape, while the lenient one answers none for it.
 */
#include "model/tags_and_date_converter.hpp"

#include "platform/errors.hpp"

namespace ksv {

std::optional<TextList> TagsAndDateConverter::fromMember(const nlohmann::ordered_json& object, std::string_view key) {
    const auto it = object.find(key);
    // A missing key and a null value both end as none, so callers can't tell them apart.
    return it == object.end() ? std::nullopt : fromJson(*it);
}

std::optional<TextList> TagsAndDateConverter::fromJson(const nlohmann::ordered_json& value) {
    if (value.is_null()) return std::nullopt;
    if (value.is_string()) return TextList{value.get<std::string>()};
    if (!value.is_array()) throw FormatError("Invalid TagsAndDate type");
    TextList out;
    out.reserve(value.size());
    for (const auto& e : value) {
        if (!e.is_string()) throw FormatError("Invalid TagsAndDate list element");
        out.push_back(e.get<std::string>());
    }
    return out;
}

nlohmann::ordered_json TagsAndDateConverter::toJson(const std::optional<TextList>& list) {
    if (!list || list->empty()) return nullptr;
    if (list->size() == 1) return list->front();
    return nlohmann::ordered_json(*list);
}

std::optional<TextList> readTextListLenient(const nlohmann::ordered_json& value) {
    if (value.is_string()) return TextList{value.get<std::string>()};
    // Null leaves here as none too, but an empty array passes and gives an empty list.
    if (!value.is_array()) return std::nullopt;
    TextList out;
    out.reserve(value.size());
    for (const auto& e : value) {
        // One non-text drops the texts already collected: ["a", 1] gives none, not ["a"].
        if (!e.is_string()) return std::nullopt;
        out.push_back(e.get<std::string>());
    }
    return out;
}

}  // namespace ksv
