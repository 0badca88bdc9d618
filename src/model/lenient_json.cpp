/*
 * Turns stored JSON text into lists and string maps without letting a parse error escape, and
 * writes them back as compact JSON. Both container readers go through one helper that parses under
 * the default limits and checks the outer type, so a failure there ends up in `textProblem` with
 * an empty result. The string list builds on the array reader and sets aside single elements with
 * their index, which the list writer later uses to restore their places.
 */
#include "model/lenient_json.hpp"

#include "model/json_read.hpp"

namespace ksv {

namespace {

// The parsed text when it is JSON of the wanted kind; otherwise none, and the reason in `problem`.
std::optional<nlohmann::ordered_json> parseLenientlyAs(std::string_view text, nlohmann::json::value_t kind,
                                                       std::optional<std::string>& problem) {
    std::optional<nlohmann::ordered_json> value;
    try {
        // Crossing the default size, depth or element limit throws as bad syntax does, so it also
        // ends as a `problem`.
        value = parseJsonBounded(text);
    } catch (const std::exception& e) {
        problem = std::string("not JSON: ") + e.what();
        return std::nullopt;
    }
    if (value->type() != kind) {
        const char* wanted = kind == nlohmann::json::value_t::array ? "array" : "object";
        problem = std::string("not a JSON ") + wanted + " but " + value->type_name();
        return std::nullopt;
    }
    return value;
}

}  // namespace

LenientList<nlohmann::ordered_json> decodeJsonArray(std::string_view text) {
    LenientList<nlohmann::ordered_json> out;
    if (text.empty()) return out;
    std::optional<nlohmann::ordered_json> value = parseLenientlyAs(text, nlohmann::json::value_t::array, out.textProblem);
    if (!value) return out;
    out.items.reserve(value->size());
    for (auto& element : *value) out.items.push_back(std::move(element));
    return out;
}

LenientList<std::string> decodeStringList(std::string_view text) {
    LenientList<nlohmann::ordered_json> array = decodeJsonArray(text);
    LenientList<std::string> out;
    out.textProblem = std::move(array.textProblem);
    for (std::size_t i = 0; i < array.items.size(); ++i) {
        // `i` counts every stored element, kept or not, because the writer needs positions in the
        // stored array.
        if (array.items[i].is_string())
            out.items.push_back(array.items[i].get<std::string>());
        else
            out.skipped.push_back({i, std::move(array.items[i]), "not a text"});
    }
    return out;
}

std::string encodeJsonListKeeping(const std::vector<nlohmann::ordered_json>& items,
                                  const std::vector<LenientSkipped>& skipped) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    std::size_t next = 0;
    std::size_t position = 0;
    // Rebuild the stored order: a skipped element goes back where it stood while the list up to
    // it is long enough.
    for (const LenientSkipped& s : skipped) {
        // Needs `skipped` in ascending index order, as the decoders fill it. With items [a] and
        // skipped X at 1 and Y at 3, a and X go out, the items run out, and Y follows: [a, X, Y].
        while (position < s.index && next < items.size()) {
            out.push_back(items[next++]);
            ++position;
        }
        out.push_back(s.raw);
        ++position;
    }
    while (next < items.size()) out.push_back(items[next++]);
    return out.dump();
}

LenientMap parseVariablesJson(std::string_view text) {
    LenientMap out;
    if (text.empty()) return out;
    std::optional<nlohmann::ordered_json> value = parseLenientlyAs(text, nlohmann::json::value_t::object, out.textProblem);
    if (!value) return out;
    // The original type is not kept: {"n": 5} gives "5", which `encodeVariablesJson` writes as
    // {"n":"5"}.
    for (const auto& [key, v] : value->items()) {
        if (v.is_string())
            out.values[key] = v.get<std::string>();
        else if (v.is_null())
            out.values[key] = "";
        else
            out.values[key] = v.dump();
    }
    return out;
}

std::string encodeVariablesJson(const std::map<std::string, std::string>& values) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    // Keys come out in the map's sorted order, not that of the text once read.
    for (const auto& [k, v] : values) out[k] = v;
    return out.dump();
}

}  // namespace ksv
