// A filter over tasks: a keyword, tags, a plan, a progress account and three switches. The task
// lists keep one active filter (saved under the preference "ksv_filter") and the advanced search
// builds its pages from one. The empty filter has nothing set and every switch off.
//
// JSON: keyword, tags, planPk, includeDeleted, pgrId, includeChildren, showHidden, all always
// written (none as null). Reading: null or missing gives none or false; planPk and pgrId read
// as uuids, where null, "", "null", non-texts and the zero uuid give none; duplicate tags
// collapse. JsonTypeError for a wrong type, FormatError for a uuid text that is not base64 of 16
// bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "model/ordered_set.hpp"
#include "model/record.hpp"

namespace ksv {

struct SearchModel {
    static constexpr std::string_view kRecordName = "SearchModel";

    std::optional<std::string> keyword;
    std::optional<OrderedSet<std::string>> tags;
    std::optional<Uuid> planPk;
    bool includeDeleted = false;
    std::optional<Uuid> pgrId;
    bool includeChildren = false;
    bool showHidden = false;

    static constexpr auto fields = std::make_tuple(
        field("keyword", &SearchModel::keyword), field("tags", &SearchModel::tags),
        field("planPk", &SearchModel::planPk), field("includeDeleted", &SearchModel::includeDeleted),
        field("pgrId", &SearchModel::pgrId), field("includeChildren", &SearchModel::includeChildren),
        field("showHidden", &SearchModel::showHidden));
    friend bool operator==(const SearchModel&, const SearchModel&) = default;
    // A family keyed by a query (the search results) hashes and names its members by value.
    std::size_t hash() const { return recordHash(*this); }
    std::string toString() const { return ksv::toString(*this); }

    // Whether the filter asks for anything: a keyword or tags that are not empty, a plan, a
    // progress account, or one of includeChildren and includeDeleted (showHidden does not count).
    bool hasCriterion() const;
    bool isFiltering() const { return hasCriterion(); }
    // Whether it narrows by content: a keyword or tags that are not empty, a plan or a progress
    // account. The switches do not count (a list keeps its manual order under them).
    bool hasFilter() const;

    nlohmann::ordered_json toJson() const { return fieldsToJson(*this); }
    static SearchModel fromJson(const nlohmann::ordered_json& value);
};

}  // namespace ksv
