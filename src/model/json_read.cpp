#include "model/json_read.hpp"

namespace ksv {

namespace {
// Raised from inside the parser callback to stop at the first limit crossed.
struct LimitReached {
    std::string message;
};
}  // namespace

nlohmann::ordered_json parseJsonBounded(std::string_view text, const JsonLimits& limits) {
    if (text.size() > limits.maxBytes)
        throw FormatError("JSON text is too long: " + std::to_string(text.size()) + " bytes, at most " +
                          std::to_string(limits.maxBytes));
    std::size_t elements = 0;
    auto check = [&](int depth, nlohmann::ordered_json::parse_event_t event, nlohmann::ordered_json&) {
        using E = nlohmann::ordered_json::parse_event_t;
        if ((event == E::object_start || event == E::array_start) && depth >= limits.maxDepth)
            throw LimitReached{"JSON is nested too deeply: more than " + std::to_string(limits.maxDepth) + " levels"};
        if (event == E::value && ++elements > limits.maxElements)
            throw LimitReached{"JSON has too many elements: more than " + std::to_string(limits.maxElements)};
        return true;
    };
    try {
        return nlohmann::ordered_json::parse(text.begin(), text.end(), check);
    } catch (const LimitReached& e) {
        throw FormatError(e.message);
    } catch (const nlohmann::json::parse_error& e) {
        throw FormatError("Invalid JSON at byte " + std::to_string(e.byte));
    }
}

}  // namespace ksv
