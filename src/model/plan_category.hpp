// A plan category (PlanCatg) as the plan screens and the plan engine handle it: one
// plan_categories row as typed values. A closed category takes its plans out of task
// generation; a category may be an instance of a plan package, bound to it and holding the values
// of the package's variables by variable name. A category not yet stored holds the zero uuid.
//
// JSON: {"uuid", "name", "desc", "seq", "closed", "deleted", "plan_pack_id", "variables_json",
// "sync"}, each always written; "variables_json" is a text, the compact JSON object the column
// holds ("{}" for none), not a nested object. Reading takes that text (or, leniently, an object)
// through parseVariablesJson.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "model/record.hpp"
#include "model/sync_model.hpp"

namespace ksv {

struct PlanCatg {
    static constexpr std::string_view kRecordName = "PlanCatg";

    Uuid uuid;
    std::string name;
    std::string desc;
    std::int64_t seq = 1;
    bool closed = false;
    bool deleted = false;
    std::optional<Uuid> planPack;
    std::map<std::string, std::string> variables;
    SyncModel sync;

    static constexpr auto fields = std::make_tuple(
        field("uuid", &PlanCatg::uuid), field("name", &PlanCatg::name), field("desc", &PlanCatg::desc),
        field("seq", &PlanCatg::seq), field("closed", &PlanCatg::closed), field("deleted", &PlanCatg::deleted),
        field("planPack", &PlanCatg::planPack, "plan_pack_id"),
        field("variables", &PlanCatg::variables, "variables_json"), field("sync", &PlanCatg::sync));

    friend bool operator==(const PlanCatg&, const PlanCatg&) = default;

    nlohmann::ordered_json toJson() const;
    static PlanCatg fromJson(const nlohmann::ordered_json& value);
};

}  // namespace ksv
