#include "platform/json_text.hpp"

#include "platform/errors.hpp"

namespace ksv {

nlohmann::json parseJsonText(std::string_view text, int maxDepth) {
    using nlohmann::json;
    // The parser itself is iterative; the callback only watches the depth it reports.
    json::parser_callback_t watch = [&](int depth, json::parse_event_t event, json&) {
        if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
            depth >= maxDepth) {
            throw FormatError("JSON nests deeper than " + std::to_string(maxDepth) + " levels");
        }
        return true;
    };
    try {
        return json::parse(text.begin(), text.end(), watch);
    } catch (const json::exception& e) {
        throw FormatError(std::string("Not valid JSON: ") + e.what());
    }
}

}  // namespace ksv
