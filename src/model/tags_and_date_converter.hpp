// The list-or-text form that condition lists and trigger day lists take in plan JSON: one text
// stands for a list of that text, and a list of one text is written as the text alone. An empty
// list is written as null, so it reads back as none.
//
// readTextListLenient is the forgiving reader used where a list is only guessed at (inferring a
// legacy trigger's kind): anything that is not a text or a list of texts is none, never an error.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace ksv {

using TextList = std::vector<std::string>;

struct TagsAndDateConverter {
    // none for null; FormatError "Invalid TagsAndDate list element" for a list holding a
    // non-text, "Invalid TagsAndDate type" for any other value.
    static std::optional<TextList> fromJson(const nlohmann::ordered_json& value);
    // The list under `key` of an object; none when the key is missing.
    static std::optional<TextList> fromMember(const nlohmann::ordered_json& object, std::string_view key);
    static nlohmann::ordered_json toJson(const std::optional<TextList>& list);
};

std::optional<TextList> readTextListLenient(const nlohmann::ordered_json& value);

}  // namespace ksv
