// A stored plan package: its content with the row's identity (none before it is stored), its
// position in the package list, the trash flag, the sync part and the row's time stamps.
//
// JSON, the form of a package in the full-data document, keys in this order: model (the
// package document object), uuid (standard base64 or null), seq, deleted, sync, createdAt and
// updatedAt (ISO-8601 texts or null).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>

#include "model/plan_pack_model.hpp"
#include "model/record.hpp"
#include "model/sync_model.hpp"

namespace ksv {

struct PlanPack {
    static constexpr std::string_view kRecordName = "PlanPack";

    PlanPackModel model;
    std::optional<Uuid> uuid;
    std::int64_t seq = 0;
    bool deleted = false;
    SyncModel sync;
    std::optional<DateTime> createdAt;
    std::optional<DateTime> updatedAt;

    static constexpr auto fields = std::make_tuple(
        field("model", &PlanPack::model), field("uuid", &PlanPack::uuid), field("seq", &PlanPack::seq),
        field("deleted", &PlanPack::deleted), field("sync", &PlanPack::sync), field("createdAt", &PlanPack::createdAt),
        field("updatedAt", &PlanPack::updatedAt));

    friend bool operator==(const PlanPack&, const PlanPack&) = default;
};

}  // namespace ksv
