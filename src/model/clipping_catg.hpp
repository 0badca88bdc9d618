// A clipping category: a name, the rule words that file new clippings into it, its switches and
// its order key; one row of clipping_categories, with the number of its live clippings that the
// category list fills in (0 when read from a row). The uncategorised clippings are shown as a
// category without uuid.
//
// JSON: all 11 keys in field order ("should_process" in snake case as the column, "itemCount",
// "createdAt" and "updatedAt" in camel case), none as null, "rules" as a list of texts.
// Reading: missing or null keys keep the defaults of create(); a wrong type is a JsonTypeError.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "model/record.hpp"
#include "model/sync_model.hpp"

namespace ksv {

// One rule word of a category while new clippings are matched against the rules; never stored.
struct CategoryRule {
    static constexpr std::string_view kRecordName = "CategoryRule";

    std::string contain;
    std::optional<std::string> category;

    static constexpr auto fields =
        std::make_tuple(field("contain", &CategoryRule::contain), field("category", &CategoryRule::category));
    friend bool operator==(const CategoryRule&, const CategoryRule&) = default;
};

// The values of a new category; what is not given takes the default here.
struct ClippingCatgCreation {
    std::string name{};
    std::int64_t itemCount = 0;
    bool dedup = true;
    bool shouldProcess = true;
    bool enableSync = true;
};

struct ClippingCatg {
    static constexpr std::string_view kRecordName = "ClippingCatg";

    std::optional<Uuid> uuid;
    std::string name;
    std::vector<std::string> rules;
    bool dedup = true;
    bool shouldProcess = true;
    std::int64_t seq = 1;
    bool deleted = false;
    SyncModel sync;
    std::int64_t itemCount = 0;
    std::optional<DateTime> createdAt;
    std::optional<DateTime> updatedAt;

    static constexpr auto fields = std::make_tuple(
        field("uuid", &ClippingCatg::uuid), field("name", &ClippingCatg::name), field("rules", &ClippingCatg::rules),
        field("dedup", &ClippingCatg::dedup), field("shouldProcess", &ClippingCatg::shouldProcess, "should_process"),
        field("seq", &ClippingCatg::seq), field("deleted", &ClippingCatg::deleted), field("sync", &ClippingCatg::sync),
        field("itemCount", &ClippingCatg::itemCount), field("createdAt", &ClippingCatg::createdAt),
        field("updatedAt", &ClippingCatg::updatedAt));
    friend bool operator==(const ClippingCatg&, const ClippingCatg&) = default;

    // A new category, not stored: no rules, seq 1, sync part pending with the given switch.
    static ClippingCatg create(ClippingCatgCreation values = {});

    // The rules as the matcher uses them, one per word.
    std::vector<CategoryRule> ruleObjects() const;

    nlohmann::ordered_json toJson() const { return fieldsToJson(*this); }
    static ClippingCatg fromJson(const nlohmann::ordered_json& value) { return fieldsFromJson<ClippingCatg>(value); }
};

// The text items of a stored JSON array, in order; the empty list for anything else (not JSON,
// no array). Never fails.
std::vector<std::string> decodeStringList(std::string_view text);

}  // namespace ksv
