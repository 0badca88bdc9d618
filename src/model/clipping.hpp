// A clipping: a short saved text (often a link) in a category or uncategorised, standing for
// `number` uses of which `used` are used up; plans draw task texts from a category's clippings.
// One row of clipping_items.
//
// JSON: all 12 keys in field order ("category_id" and "processed_status" in snake case as the
// columns), none as null; "info" is the compact JSON text of the page information (a string,
// not a nested object). Reading: missing or null keys keep the defaults of create(); "info" may
// be that text or an object; a wrong type is a JsonTypeError.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "model/clipping_title_info.hpp"
#include "model/enums.hpp"
#include "model/record.hpp"
#include "model/sync_model.hpp"

namespace ksv {

struct Clipping {
    static constexpr std::string_view kRecordName = "Clipping";

    std::optional<Uuid> uuid;
    std::optional<Uuid> categoryId;
    std::string content;
    std::int64_t number = 1;
    std::int64_t used = 0;
    std::int64_t seq = 1;
    bool deleted = false;
    ClippingTitleStatus processedStatus = ClippingTitleStatus::unprocessed;
    ClippingTitleInfo info;
    SyncModel sync;
    std::optional<DateTime> createdAt;
    std::optional<DateTime> updatedAt;

    static constexpr auto fields = std::make_tuple(
        field("uuid", &Clipping::uuid), field("categoryId", &Clipping::categoryId, "category_id"),
        field("content", &Clipping::content), field("number", &Clipping::number), field("used", &Clipping::used),
        field("seq", &Clipping::seq), field("deleted", &Clipping::deleted),
        field("processedStatus", &Clipping::processedStatus, "processed_status"), field("info", &Clipping::info),
        field("sync", &Clipping::sync), field("createdAt", &Clipping::createdAt),
        field("updatedAt", &Clipping::updatedAt));
    friend bool operator==(const Clipping&, const Clipping&) = default;

    // A new clipping, not stored: nothing used, seq 1, unprocessed, the empty info, sync part
    // pending with the given switch. The store gives it its uuid and its real key.
    static Clipping create(std::optional<Uuid> categoryId, std::string content, bool enableSync, std::int64_t number = 1);

    nlohmann::ordered_json toJson() const;
    static Clipping fromJson(const nlohmann::ordered_json& value);
};

}  // namespace ksv
