// The links of a plan or a task: its parent (the parent plan of a sub-plan, the parent task of a
// sub-task), the progress account its bookings go to, and the reason recorded with them.
//
// JSON: {"parent_id", "progress_id", "pg_reason"}, each always written: the uuids in their JSON
// form (standard base64), the reason by name, null when unset. Tasks read it back as part of
// their own JSON.
#pragma once

#include <optional>
#include <string_view>
#include <tuple>

#include "model/enums.hpp"
#include "model/record.hpp"

namespace ksv {

struct LinkModel {
    static constexpr std::string_view kRecordName = "LinkModel";

    std::optional<Uuid> parentId;
    std::optional<Uuid> progressId;
    std::optional<PgReason> pgReason;

    static constexpr auto fields = std::make_tuple(field("parentId", &LinkModel::parentId, "parent_id"),
                                                   field("progressId", &LinkModel::progressId, "progress_id"),
                                                   field("pgReason", &LinkModel::pgReason, "pg_reason"));
    friend bool operator==(const LinkModel&, const LinkModel&) = default;
};

}  // namespace ksv
