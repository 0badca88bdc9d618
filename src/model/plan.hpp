// A plan as the program handles it after loading it from plan_infos: the definition together
// with the row's identity, order key, links, category, zone, package origin, time stamps and
// sync part, and, where a list computes them, its sub-plans. Rows become plans and plans rows
// through the plan data access; here it is a plain value.
//
// JSON (written only; plans are stored as rows and documents carry only the definition): keys
// model, uuid, seq, link, deleted, updatedAt, createdAt, category, timezone, pack_plan_path,
// sync, numberOfSubs, subs, each always written. The mix of snake and camel case is what
// readers of exported plans see, so it stays.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "model/link_model.hpp"
#include "model/plan_model.hpp"
#include "model/record.hpp"
#include "model/sync_model.hpp"

namespace ksv {

struct Plan {
    static constexpr std::string_view kRecordName = "Plan";

    PlanModel model;
    Uuid uuid;
    std::int64_t seq = 0;
    LinkModel link;
    bool deleted = false;
    std::optional<DateTime> updatedAt;
    DateTime createdAt;
    std::optional<Uuid> category;
    std::optional<std::string> timezone;
    std::string packPlanPath;  // "<package version>#<template id>" for a plan made from a package
    SyncModel sync;
    std::optional<std::int64_t> numberOfSubs;  // set where a list counts the sub-plans
    std::optional<std::vector<Plan>> subs;     // set where a list loads them

    static constexpr auto fields = std::make_tuple(
        field("model", &Plan::model), field("uuid", &Plan::uuid), field("seq", &Plan::seq),
        field("link", &Plan::link), field("deleted", &Plan::deleted), field("updatedAt", &Plan::updatedAt),
        field("createdAt", &Plan::createdAt), field("category", &Plan::category),
        field("timezone", &Plan::timezone), field("packPlanPath", &Plan::packPlanPath, "pack_plan_path"),
        field("sync", &Plan::sync), field("numberOfSubs", &Plan::numberOfSubs), field("subs", &Plan::subs));

    friend bool operator==(const Plan&, const Plan&) = default;

    nlohmann::ordered_json toJson() const { return fieldsToJson(*this); }

    // The plan with its nested list replaced and counted.
    Plan withSubs(std::vector<Plan> newSubs) const {
        Plan copy = *this;
        copy.numberOfSubs = static_cast<std::int64_t>(newSubs.size());
        copy.subs = std::move(newSubs);
        return copy;
    }
};

}  // namespace ksv
