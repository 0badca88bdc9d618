// The page information fetched for a clipping that holds a link: the address and the page's
// title. Kept in clipping_items.info as compact JSON text, "{}" for the empty info.
//
// JSON: "url" and "title", each written only when set, so the empty info writes {}. Reading:
// each key an optional text; a value of another type is a JsonTypeError. tryParse is the
// forgiving reader of a stored text: none for text that is empty, not JSON, no object, or an
// object without content; it never fails.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "model/record.hpp"

namespace ksv {

struct ClippingTitleInfo {
    static constexpr std::string_view kRecordName = "ClippingTitleInfo";

    std::optional<std::string> url;
    std::optional<std::string> title;

    static constexpr auto fields =
        std::make_tuple(field("url", &ClippingTitleInfo::url), field("title", &ClippingTitleInfo::title));
    friend bool operator==(const ClippingTitleInfo&, const ClippingTitleInfo&) = default;

    // A non-empty url or title.
    bool hasContent() const;

    nlohmann::ordered_json toJson() const;
    // The compact JSON text the info column stores.
    std::string toJsonText() const;
    static ClippingTitleInfo fromJson(const nlohmann::ordered_json& value);
    static std::optional<ClippingTitleInfo> tryParse(std::string_view text);
    // A stored text read leniently: the empty info for anything tryParse gives none for.
    static ClippingTitleInfo fromColumn(std::string_view text);
    // A value from outside (a server record): an object is read by fromJson, a text by
    // tryParse; anything else, or an object that does not read, is the empty info.
    static ClippingTitleInfo fromValue(const nlohmann::ordered_json& value);
};

}  // namespace ksv
