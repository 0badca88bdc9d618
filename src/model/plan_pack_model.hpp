// The content of a plan package: name, description, the package format's version (1), the
// package's own version text, author, the idempotent flag, and its variables, plan entries and
// public tags. Users paste or load it as a YAML or JSON document and export it as compact JSON.
//
// JSON keys, in this order: name, description, format_version, package_version, author,
// idempotent, variables, plans, public_tags. Reading a document: keys not listed are ignored,
// every key may be missing or null (texts empty, format_version 1, package_version "0.0.0",
// idempotent false, empty lists), format_version is any number truncated towards zero; a value
// of another type, or a list element that is not a mapping, is a JsonTypeError that names the
// element ("plans[2]: ..."); an unknown variable type is the type reader's ArgumentError.
// Reading and writing package texts belongs to the package layer (packs/plan_pack_text.hpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "model/plan_pack_public_tag.hpp"
#include "model/plan_pack_variable.hpp"
#include "model/plan_template.hpp"
#include "model/record.hpp"

namespace ksv {

struct PlanPackModel {
    static constexpr std::string_view kRecordName = "PlanPackModel";

    std::string name;
    std::string description;
    std::int64_t formatVersion = 1;
    std::string packageVersion = "0.0.0";
    std::string author;
    // Every plan renders, under every combination of the boolean variables, into a plan without
    // the features that make repeated generation differ (recomputed when the package is saved).
    bool idempotent = false;
    std::vector<PlanPackVariable> variables;
    std::vector<PlanTemplate> plans;
    std::vector<PlanPackPublicTag> publicTags;

    static constexpr auto fields = std::make_tuple(
        field("name", &PlanPackModel::name), field("description", &PlanPackModel::description),
        field("formatVersion", &PlanPackModel::formatVersion, "format_version"),
        field("packageVersion", &PlanPackModel::packageVersion, "package_version"),
        field("author", &PlanPackModel::author), field("idempotent", &PlanPackModel::idempotent),
        field("variables", &PlanPackModel::variables), field("plans", &PlanPackModel::plans),
        field("publicTags", &PlanPackModel::publicTags, "public_tags"));

    friend bool operator==(const PlanPackModel&, const PlanPackModel&) = default;

    static PlanPackModel fromJson(const nlohmann::ordered_json& value);
    nlohmann::ordered_json toJson() const { return fieldsToJson(*this); }

    // Gives every plan without an id of 1 or more (none, 0, negative) the smallest positive
    // integer that no numbered plan and no earlier assignment uses, in list order; an id key
    // keeps its place, a new one goes last. Numbered plans stay as they are, repeated ids
    // included. A plan whose id is not a number stays too: validation reports it, and giving it
    // a number would overwrite what the author wrote.
    PlanPackModel withPlanIds() const;
    // FormatError "Unsupported format_version: N" unless the format version is 1.
    const PlanPackModel& checkFormatVersion() const;
};

}  // namespace ksv
