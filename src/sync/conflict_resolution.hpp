// The two ways a record in sync conflict is resolved, apart from the cloud record itself
// (cloud_record.hpp): the local row as a resolve item, the write-back of the service's resolve
// answer, and the outcome of "local overrides cloud" that the Resolve Conflict page shows. The
// steps that talk to the service are SyncRepository's (fetchCloudEntity, pushLocalEntity,
// resolveLocalOverridesCloud).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "platform/task.hpp"
#include "sync/cloud_record.hpp"
#include "sync/sync_records.hpp"

namespace ksv {

class AppDatabase;

// The message of a resolve that had no local row to send.
inline constexpr std::string_view kEntityNotFoundLocallyText = "entity not found locally";

// A stored row's portable object as the item the resolve endpoint takes: the sync columns and
// `extraKeys` left out, a null "timezone" sent as "", "version" taken out as the base version.
ResolveItem resolveItemFromRow(SyncJson row, std::string entity, const Uuid& uuid,
                               std::span<const std::string_view> extraKeys = {});
// The local row with `uuid` as a resolve item (a task without its notification_id); none when no
// row has it.
Task<std::optional<ResolveItem>> localResolveItem(SyncRecordType type, Uuid uuid, AppDatabase& db);
// The same for a row of any of the ten synced tables, by its entity name.
Task<std::optional<ResolveItem>> localResolveItem(std::string entity, Uuid uuid, AppDatabase& db);

// Writes the kind's results of a resolve answer into their rows, all in one transaction: version
// = the result's base version, status = its status (`ignore` kept as `conflict`), last_modified_by
// when the result names one. Nothing else of the row changes.
Task<void> applyResolveResults(SyncRecordType type, ResolveResponse response, AppDatabase& db);
Task<void> applyResolveResults(std::string_view entity, ResolveResponse response, AppDatabase& db);

// The result the answer gives for `uuid` under the kind's entity name; none when it gives none.
// Another record's result never stands in for this one.
std::optional<ResolveItemResult> findResolveResult(SyncRecordType type, const ResolveResponse& response,
                                                   const Uuid& uuid);
std::optional<ResolveItemResult> findResolveResult(std::string_view entity, const ResolveResponse& response,
                                                   const Uuid& uuid);

// What "local overrides cloud" came to.
struct ResolveOutcome {
    struct Resolved {};
    // The service kept its own version; the record is that version, as this device reads it.
    struct CloudNewer {
        CloudEntity cloud;
    };
    // The message is text for the user, possibly empty.
    struct Failed {
        std::string message;
    };
    std::variant<Resolved, CloudNewer, Failed> value;

    static ResolveOutcome resolved() { return {Resolved{}}; }
    static ResolveOutcome cloudNewer(CloudEntity cloud) { return {CloudNewer{std::move(cloud)}}; }
    static ResolveOutcome failed(std::string message) { return {Failed{std::move(message)}}; }
    bool isResolved() const { return std::holds_alternative<Resolved>(value); }
    const CloudNewer* newer() const { return std::get_if<CloudNewer>(&value); }
    const Failed* failure() const { return std::get_if<Failed>(&value); }
};

// The two ways out of a conflict (or a rejection).
enum class ResolveChoice { localOverridesCloud, cloudOverridesLocal };

// What resolving one row came to: settled, or the message for the user (the row unchanged, or,
// when the service kept its own newer version, now based on that version, so choosing again can
// settle it).
struct RowResolveOutcome {
    bool resolved = false;
    std::string message;
    static RowResolveOutcome done() { return {true, {}}; }
    static RowResolveOutcome refused(std::string message) { return {false, std::move(message)}; }
};

// The failure shown when a successful resolve answer holds no result for the record: whether the
// service took the local version is unknown, so the row stays in conflict.
std::string noResolveResultText();

}  // namespace ksv
