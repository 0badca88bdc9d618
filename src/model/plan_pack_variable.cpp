#include "model/plan_pack_variable.hpp"

#include "platform/text_reading.hpp"

namespace ksv {

namespace {

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Templates look a variable up by this name, so it must be what the template syntax reads as
// one plain name: ASCII only, whatever other scripts the engine might accept.
bool isIdentifier(std::string_view s) {
    if (s.empty() || !(isAsciiLetter(s[0]) || s[0] == '_')) return false;
    for (char c : s)
        if (!(isAsciiLetter(c) || isAsciiDigit(c) || c == '_')) return false;
    return true;
}

}  // namespace

std::string defaultValueText(const std::optional<nlohmann::ordered_json>& value) {
    if (!value || value->is_null()) return {};
    if (value->is_string()) return value->get<std::string>();
    // a default read from a stored row may hold bytes that are not UTF-8; shown with
    // replacement characters rather than failing whoever asks for the text
    return value->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string PlanPackVariable::defaultText() const { return defaultValueText(defaultValue); }

std::vector<std::string> PlanPackVariable::varNameErrors() const {
    if (trimmed(varName).empty()) return {"var_name cannot be empty"};
    if (!isIdentifier(varName)) return {"var_name must be a valid identifier"};
    return {};
}

}  // namespace ksv
