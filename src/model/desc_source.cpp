/*
 * Reads a JSON value as a reference to an outside description source, answering none when a part
 * is absent or malformed. DescSource::tryParse checks both texts and the presence of the id first,
 * so uuidTryParse runs just for an otherwise complete map.
 */
#include "model/desc_source.hpp"

namespace ksv {

std::optional<Uuid> uuidTryParse(const nlohmann::ordered_json& value) {
    if (!value.is_string() || value.get_ref<const std::string&>().empty()) return std::nullopt;
    try {
        return Uuid::parse(value.get_ref<const std::string&>());
    } catch (const ArgumentError&) {
    } catch (const FormatError&) {
    }
    return std::nullopt;
}

std::optional<DescSource> DescSource::tryParse(const nlohmann::ordered_json& value) {
    if (!value.is_object()) return std::nullopt;
    // Returns a pointer into `value`, so the texts are copied only once all three parts have
    // passed.
    const auto nonEmptyText = [&](const char* key) -> const std::string* {
        const auto it = value.find(key);
        if (it == value.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return nullptr;
        return &it->get_ref<const std::string&>();
    };
    const std::string* source = nonEmptyText("source");
    const std::string* name = nonEmptyText("name");
    const auto idIt = value.find("id");
    if (!source || !name || idIt == value.end()) return std::nullopt;
    auto id = uuidTryParse(*idIt);
    if (!id) return std::nullopt;
    return DescSource{*source, *name, *id};
}

}  // namespace ksv
