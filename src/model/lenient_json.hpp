// Readers of JSON texts that stored columns and downloaded records hold where a record needs a
// list or a small map: the variables of a plan category, the variables, plan entries and public
// tags of a plan package. Stored text may be empty, malformed or of an unexpected shape; none of
// that may stop a list of categories or packages from loading, so these readers never fail.
//
// What they cannot read they leave out and describe: the caller logs it, and a writer that gets
// the value back unchanged keeps the stored text instead of the lossy reading. One element that
// does not read is left out on its own; the others stay. Elements left out keep their raw JSON
// and position, so a list written back after an edit can carry them unchanged.
#pragma once

#include <cstddef>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/record.hpp"

namespace ksv {

// An element of a stored list that a reader could not take.
struct LenientSkipped {
    std::size_t index = 0;  // position in the stored array
    nlohmann::ordered_json raw;
    std::string reason;
};

template <typename T>
struct LenientList {
    std::vector<T> items;
    // Why the text as a whole was not read (not JSON, not an array); none when it was.
    std::optional<std::string> textProblem;
    std::vector<LenientSkipped> skipped;

    bool lossy() const { return textProblem.has_value() || !skipped.empty(); }
};

struct LenientMap {
    std::map<std::string, std::string> values;
    std::optional<std::string> textProblem;
    bool lossy() const { return textProblem.has_value(); }
};

// The elements of a JSON array text, in order: every element in `items`, or, for a text that is
// not a JSON array, nothing and the reason. The empty text is an empty list without a problem.
LenientList<nlohmann::ordered_json> decodeJsonArray(std::string_view text);

// The texts of an array text; other elements are left out.
LenientList<std::string> decodeStringList(std::string_view text);

// The records that `read` makes of the array's objects, in order. Elements that are not objects,
// and objects the reader fails on, are left out with the reason.
template <typename T, typename Reader>
LenientList<T> decodeJsonList(std::string_view text, Reader&& read) {
    LenientList<nlohmann::ordered_json> array = decodeJsonArray(text);
    LenientList<T> out;
    out.textProblem = std::move(array.textProblem);
    for (std::size_t i = 0; i < array.items.size(); ++i) {
        nlohmann::ordered_json& element = array.items[i];
        if (!element.is_object()) {
            out.skipped.push_back({i, std::move(element), "not an object"});
            continue;
        }
        try {
            out.items.push_back(read(element));
        } catch (const std::exception& e) {
            out.skipped.push_back({i, std::move(element), e.what()});
        }
    }
    return out;
}

// The array text of `items` (compact) with the skipped elements put back at their stored
// positions (at the end when the list has become shorter): what an edited list writes, so that
// elements this program version cannot read survive the edit.
std::string encodeJsonListKeeping(const std::vector<nlohmann::ordered_json>& items,
                                  const std::vector<LenientSkipped>& skipped);

// A category's variables_json: an object whose values become texts (a text as it is, null as the
// empty text, other values as their compact JSON). The empty map, with the reason, for a text
// that is not a JSON object; the empty text is the empty map without a problem.
LenientMap parseVariablesJson(std::string_view text);
// The compact JSON object text of the map.
std::string encodeVariablesJson(const std::map<std::string, std::string>& values);

}  // namespace ksv
