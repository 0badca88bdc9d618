/*
 * Turns a linked page's address and title into JSON and back. fromJson is the strict reader and
 * throws. tryParse bounds the parse of a stored text, hands the object to fromJson and keeps only
 * a result with content. fromColumn and fromValue build on these two and replace a failed read
 * with the empty info.
 */
#include "model/clipping_title_info.hpp"

namespace ksv {

namespace {

// Stored info texts are small; a bigger one is not ours and reads as no info.
constexpr JsonLimits kInfoLimits{.maxBytes = 64 * 1024, .maxDepth = 8, .maxElements = 1024};

}  // namespace

bool ClippingTitleInfo::hasContent() const { return (url && !url->empty()) || (title && !title->empty()); }

nlohmann::ordered_json ClippingTitleInfo::toJson() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    if (url) out["url"] = *url;
    if (title) out["title"] = *title;
    return out;
}

std::string ClippingTitleInfo::toJsonText() const {
    // A fetched title may hold broken UTF-8; it is stored with replacement characters rather
    // than refused.
    return toJson().dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

ClippingTitleInfo ClippingTitleInfo::fromJson(const nlohmann::ordered_json& value) {
    jsonRequireObject(value, kRecordName);
    return ClippingTitleInfo{jsonOptionalText(value, "url"), jsonOptionalText(value, "title")};
}

std::optional<ClippingTitleInfo> ClippingTitleInfo::tryParse(std::string_view text) {
    // The stored form of the empty info is settled here without running the parser.
    if (text.empty() || text == "{}") return std::nullopt;
    try {
        const nlohmann::ordered_json j = parseJsonBounded(text, kInfoLimits);
        if (!j.is_object()) return std::nullopt;
        ClippingTitleInfo info = fromJson(j);
        if (!info.hasContent()) return std::nullopt;
        return info;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

ClippingTitleInfo ClippingTitleInfo::fromColumn(std::string_view text) { return tryParse(text).value_or(ClippingTitleInfo{}); }

// An object is not put through the hasContent check that a text meets in tryParse.
ClippingTitleInfo ClippingTitleInfo::fromValue(const nlohmann::ordered_json& value) {
    if (value.is_string()) return fromColumn(value.get_ref<const std::string&>());
    if (!value.is_object()) return {};
    try {
        return fromJson(value);
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace ksv
