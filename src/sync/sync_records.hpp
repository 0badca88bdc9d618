// The records that cross the wire to the sync service: request bodies, replies and their parts,
// with the readers' rules (required keys, defaults for absent or null ones, integers truncated
// toward zero, uuids as base64 texts, statuses by name), the fixed instances the client and its
// callers build in place of a reply, and the text of an HTTP failure.
//
// Every record's JSON has exactly its fields' keys in field order; for the records that are sent
// that JSON is what goes on the wire. A reply that does not read as its record is a JsonTypeError
// (or the uuid's and status's ArgumentError), never a failure record.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/enums.hpp"
#include "model/record.hpp"
#include "model/uuid.hpp"

namespace ksv {

// Declared without their headers, since they are used here by reference alone.
class HttpError;
class SecHelper;

using SyncJson = nlohmann::ordered_json;

// The text of a failed request: the reply's JSON "detail" when it has a non-null one, else the
// HTTP layer's message.
std::string requestErrorText(const HttpError& error);

// A status by its exact name. Absent or null: ArgumentError "A value must be provided. Supported
// values: pending, ..."; anything else: ArgumentError "`x` is not one of the supported values: ...".
SyncStatus decodeSyncStatus(const SyncJson* value);

// One row's change as it is sent. The uuid is the one key not marked required, so leaving it out
// is not caught by the required check.
struct UploadChange {
    static constexpr std::string_view kRecordName = "UploadChange";
    std::string entity;
    std::string operation;
    Uuid uuid;
    // Starts as an empty object because a default SyncJson is null, and "data" has to be an object
    // when it is read back.
    SyncJson data = SyncJson::object();
    std::int64_t version = 0;
    // The order of this tuple is the key order of the JSON, so moving an entry changes what is
    // sent. A new member needs an entry here to be read or written.
    static constexpr auto fields = std::make_tuple(
        field("entity", &UploadChange::entity).required(), field("operation", &UploadChange::operation).required(),
        field("uuid", &UploadChange::uuid), field("data", &UploadChange::data).required(),
        field("version", &UploadChange::version).required());
    // Records with a SyncJson member of their own compare through fieldsEqual; the others use a
    // defaulted comparison, which reaches this one for nested records.
    friend bool operator==(const UploadChange& a, const UploadChange& b) { return fieldsEqual(a, b); }
    // Adds the object check on "data" to the field-wise read, so prefer it to calling
    // fieldsFromJson directly.
    static UploadChange fromJson(const SyncJson& value);
};

// One change received from the service. SyncEngine::download counts the sealed fields in its data
// before decrypting, because a field that came in clear marks the row to be sealed and sent again.
// Rows are marked by entity and uuid, while preferences are marked by the "key" inside data
// together with the version.
struct DownloadChange {
    static constexpr std::string_view kRecordName = "DownloadChange";
    std::string entity;
    std::string operation;
    Uuid uuid;
    SyncJson data = SyncJson::object();
    // Integers are truncated when read, so 7.9 becomes 7 and -7.9 becomes -7.
    std::int64_t version = 0;
    std::string lastModifiedBy;
    static constexpr auto fields = std::make_tuple(
        field("entity", &DownloadChange::entity).required(), field("operation", &DownloadChange::operation).required(),
        field("uuid", &DownloadChange::uuid), field("data", &DownloadChange::data).required(),
        field("version", &DownloadChange::version).required(),
        field("lastModifiedBy", &DownloadChange::lastModifiedBy, "last_modified_by").required());
    friend bool operator==(const DownloadChange& a, const DownloadChange& b) { return fieldsEqual(a, b); }
    static DownloadChange fromJson(const SyncJson& value);
};

// Serves both as one page from the service and as the sum of a whole pass. SyncEngine::download
// appends the changes of each page it applied and overwrites nextCursor, hasMore, reset and msg
// with those of the latest, so these four describe where the pass ended.
struct DownloadResponse {
    static constexpr std::string_view kRecordName = "DownloadResponse";
    static constexpr std::string_view kUploadFailedText = "Because upload failed, download won't start.";
    bool success = false;
    // A failed record can still hold changes: when a later page fails, those of the earlier pages,
    // already applied, are handed back. In the sum of a pass the values are decrypted if a
    // SecHelper was given.
    std::vector<DownloadChange> changes;
    // Where the next request starts. With cursor 40, a page answering 55 and hasMore true leads to
    // a request from 55; one answering 40 again ends the pass, as it would only repeat. If a page
    // cannot be applied, the failed record carries the cursor that page was asked with.
    std::int64_t nextCursor = 0;
    // Can still be true after a successful pass, because a pass stops at kMaxPagesPerPass pages.
    // takeOthersChanges therefore calls download again while this is set and the stored cursor
    // moves.
    bool hasMore = false;
    // Ends the paging even if hasMore is set. It goes together with success true, so testing
    // success alone would miss that a full transfer is needed.
    bool reset = false;
    // Null and empty are treated alike by takeOthersChanges, which then shows its general text
    // without a reason.
    std::optional<std::string> msg;
    // An absent has-more or reset flag reads as false, so a reply without either is taken as the
    // last page.
    static constexpr auto fields = std::make_tuple(
        field("success", &DownloadResponse::success).required(),
        field("changes", &DownloadResponse::changes).required(),
        field("nextCursor", &DownloadResponse::nextCursor, "next_cursor").required(),
        field("hasMore", &DownloadResponse::hasMore, "has_more"), field("reset", &DownloadResponse::reset),
        field("msg", &DownloadResponse::msg));
    friend bool operator==(const DownloadResponse&, const DownloadResponse&) = default;

    static DownloadResponse failure(std::optional<std::string> msg = std::nullopt);
    // No download position yet: a full transfer must come first.
    static DownloadResponse noDownloadCursor();
    // Stands for a download that was not started: success is false and msg is kUploadFailedText.
    static DownloadResponse uploadFailed();
};

// The service's verdict on one uploaded row, matched by uuid.
struct UploadItemResult {
    static constexpr std::string_view kRecordName = "UploadItemResult";
    Uuid uuid;
    // A starting value for records built in code. A reply must name its status, as fromJson throws
    // when it is absent or null.
    SyncStatus status = SyncStatus::pending;
    std::int64_t newVersion = 0;
    static constexpr auto fields =
        std::make_tuple(field("uuid", &UploadItemResult::uuid), field("status", &UploadItemResult::status),
                        field("newVersion", &UploadItemResult::newVersion, "new_version").required());
    friend bool operator==(const UploadItemResult&, const UploadItemResult&) = default;
    // Reads the status a second time through decodeSyncStatus, which replaces whatever the field
    // table left there.
    static UploadItemResult fromJson(const SyncJson& value);
};

// The reply to an upload, or a local record when there was nothing to ask the service.
struct UploadResponse {
    static constexpr std::string_view kRecordName = "UploadResponse";
    bool success = false;
    std::int64_t serverTime = 0;
    // Stays 0 in the locally built records, as does serverTime. Check that a reply really came
    // before storing either as a position or a time.
    std::int64_t lastCursor = 0;
    std::string requestId;
    // A std::map, so groups are visited in the sorted order of their keys and not in the order the
    // service sent them; within a group the order of the list is kept.
    std::map<std::string, std::vector<UploadItemResult>> results;
    // Set by noUploadBaseline although success is true there, so it has to be checked separately.
    bool reset = false;
    std::optional<std::string> msg;
    static constexpr auto fields = std::make_tuple(
        field("success", &UploadResponse::success).required(),
        field("serverTime", &UploadResponse::serverTime, "server_time").required(),
        field("lastCursor", &UploadResponse::lastCursor, "last_cursor").required(),
        field("requestId", &UploadResponse::requestId, "request_id").required(),
        field("results", &UploadResponse::results).required(), field("reset", &UploadResponse::reset),
        field("msg", &UploadResponse::msg));
    friend bool operator==(const UploadResponse&, const UploadResponse&) = default;

    static UploadResponse failure(std::optional<std::string> msg = std::nullopt);
    // Success with reset false, empty results and an empty requestId.
    static UploadResponse nothingToSend();
    // No upload baseline yet: a full transfer must come first.
    static UploadResponse noUploadBaseline();
};

// The reply to a full download, with the whole document in data and the cursor that belongs to it.
struct FullDownloadResponse {
    static constexpr std::string_view kRecordName = "FullDownloadResponse";
    bool success = false;
    std::int64_t cursor = 0;
    // Not marked required: a reply without it reads as an empty object even when success is true,
    // so an absent document and an empty one look the same to the caller.
    SyncJson data = SyncJson::object();
    // A plain string, unlike the optional in DownloadResponse, so an absent message reads as empty
    // text.
    std::string msg;
    static constexpr auto fields = std::make_tuple(field("success", &FullDownloadResponse::success).required(),
                                                   field("cursor", &FullDownloadResponse::cursor).required(),
                                                   field("data", &FullDownloadResponse::data),
                                                   field("msg", &FullDownloadResponse::msg));
    friend bool operator==(const FullDownloadResponse& a, const FullDownloadResponse& b) { return fieldsEqual(a, b); }
    static FullDownloadResponse fromJson(const SyncJson& value);
    static FullDownloadResponse failure(std::string msg);
};

// The cursor is required even in a reply that reports failure; without it the reply throws while
// being read.
struct FullUploadResponse {
    static constexpr std::string_view kRecordName = "FullUploadResponse";
    bool success = false;
    std::int64_t cursor = 0;
    std::string msg;
    static constexpr auto fields = std::make_tuple(field("success", &FullUploadResponse::success).required(),
                                                   field("cursor", &FullUploadResponse::cursor).required(),
                                                   field("msg", &FullUploadResponse::msg));
    friend bool operator==(const FullUploadResponse&, const FullUploadResponse&) = default;
    // Leaves cursor at 0, which is no position from the service, so look at success before using
    // it.
    static FullUploadResponse failure(std::string msg);
};

// The message of the full transfers' failure while the user has paused sync.
inline constexpr std::string_view kSyncPausedText = "Sync is paused.";
// The message of the operations that need a registered device.
inline constexpr std::string_view kNeedClientIdText = "need clientId";

// The service's copy of a single row, named by entity and uuid.
struct GetDataResponse {
    static constexpr std::string_view kRecordName = "GetDataResponse";
    bool success = false;
    std::string entity;
    Uuid uuid;
    SyncJson data = SyncJson::object();
    // Absent reads as 0, and so does a real 0; the two cannot be told apart here.
    std::int64_t baseVersion = 0;
    std::string lastModifiedBy;
    std::string msg;
    static constexpr auto fields = std::make_tuple(
        field("success", &GetDataResponse::success).required(), field("entity", &GetDataResponse::entity).required(),
        field("uuid", &GetDataResponse::uuid), field("data", &GetDataResponse::data).required(),
        field("baseVersion", &GetDataResponse::baseVersion, "base_version"),
        field("lastModifiedBy", &GetDataResponse::lastModifiedBy, "last_modified_by"),
        field("msg", &GetDataResponse::msg));
    friend bool operator==(const GetDataResponse& a, const GetDataResponse& b) { return fieldsEqual(a, b); }
    static GetDataResponse fromJson(const SyncJson& value);
    // Keeps the entity and uuid of the request, so a caller holding several answers still knows
    // which row failed. The data stays an empty object.
    static GetDataResponse failure(std::string entity, Uuid uuid, std::string msg);
    // A copy whose data has been through decryptRowFields (sync/payload_encryption.cpp).
    GetDataResponse decrypted(const SecHelper& helper) const;
};

// Both keys are required, so a list entry lacking one makes the reply unreadable instead of being
// skipped.
struct Client {
    static constexpr std::string_view kRecordName = "Client";
    std::string clientId;
    std::string name;
    static constexpr auto fields = std::make_tuple(field("clientId", &Client::clientId, "client_id").required(),
                                                   field("name", &Client::name).required());
    friend bool operator==(const Client&, const Client&) = default;
};

struct ClientResponse {
    static constexpr std::string_view kRecordName = "ClientResponse";
    bool success = false;
    // The key must be present even when there are no devices; an empty list is a valid answer.
    std::vector<Client> clients;
    std::optional<std::string> msg;
    static constexpr auto fields = std::make_tuple(field("success", &ClientResponse::success).required(),
                                                   field("clients", &ClientResponse::clients).required(),
                                                   field("msg", &ClientResponse::msg));
    friend bool operator==(const ClientResponse&, const ClientResponse&) = default;
    static ClientResponse failure(std::string msg);
};

// The account's role, limits and usage. The four numbers are required, while tags and clients may
// be left out.
struct MeResponse {
    static constexpr std::string_view kRecordName = "MeResponse";
    bool success = false;
    std::string role;
    // Optional so that a reply without tags (no value) stays distinct from one with an empty list.
    std::optional<std::vector<std::string>> tags;
    std::int64_t maxDevices = 0;
    std::int64_t storageQuota = 0;
    std::int64_t usedStorageKb = 0;
    std::int64_t clientCount = 0;
    // May have no value while clientCount is above zero, so take the number of devices from
    // clientCount and test this before iterating.
    std::optional<std::vector<Client>> clients;
    std::optional<std::string> msg;
    static constexpr auto fields = std::make_tuple(
        field("success", &MeResponse::success).required(), field("role", &MeResponse::role).required(),
        field("tags", &MeResponse::tags), field("maxDevices", &MeResponse::maxDevices, "max_devices").required(),
        field("storageQuota", &MeResponse::storageQuota, "storage_quota").required(),
        field("usedStorageKb", &MeResponse::usedStorageKb, "used_storage_kb").required(),
        field("clientCount", &MeResponse::clientCount, "client_count").required(),
        field("clients", &MeResponse::clients), field("msg", &MeResponse::msg));
    friend bool operator==(const MeResponse&, const MeResponse&) = default;
    static MeResponse failure(std::string msg);
};

// Sent when a device is registered. Unset members still go out, as empty strings, since the JSON
// carries a key for every field.
struct RegisterRequest {
    static constexpr std::string_view kRecordName = "RegisterRequest";
    std::string name;
    std::string platform;
    std::string appVersion;
    std::string deviceModel;
    std::string osVersion;
    static constexpr auto fields = std::make_tuple(
        field("name", &RegisterRequest::name), field("platform", &RegisterRequest::platform),
        field("appVersion", &RegisterRequest::appVersion, "app_version"),
        field("deviceModel", &RegisterRequest::deviceModel, "device_model"),
        field("osVersion", &RegisterRequest::osVersion, "os_version"));
    friend bool operator==(const RegisterRequest&, const RegisterRequest&) = default;
};

// Has no success flag, message or failure instance: a registration that fails has to reach the
// caller some other way than through this record. All three keys are required, so an incomplete
// reply throws.
struct RegisterResponse {
    static constexpr std::string_view kRecordName = "RegisterResponse";
    std::string clientId;
    std::int64_t serverTime = 0;
    std::int64_t cursor = 0;
    static constexpr auto fields =
        std::make_tuple(field("clientId", &RegisterResponse::clientId, "client_id").required(),
                        field("serverTime", &RegisterResponse::serverTime, "server_time").required(),
                        field("cursor", &RegisterResponse::cursor).required());
    friend bool operator==(const RegisterResponse&, const RegisterResponse&) = default;
};

// Keep success ahead of msg, because alreadyGone fills the members by position.
struct DeleteResponse {
    static constexpr std::string_view kRecordName = "DeleteResponse";
    static constexpr std::string_view kClientNotFoundText = "client not found";
    bool success = false;
    std::optional<std::string> msg;
    static constexpr auto fields =
        std::make_tuple(field("success", &DeleteResponse::success).required(), field("msg", &DeleteResponse::msg));
    friend bool operator==(const DeleteResponse&, const DeleteResponse&) = default;
    static DeleteResponse failure(std::string msg);
    // The device was gone already (404): as good as deleted.
    static DeleteResponse alreadyGone();
};

// Names one row by entity and uuid, with no data or version.
struct ReportDeletedRequest {
    static constexpr std::string_view kRecordName = "ReportDeletedRequest";
    std::string entity;
    Uuid uuid;
    static constexpr auto fields =
        std::make_tuple(field("entity", &ReportDeletedRequest::entity), field("uuid", &ReportDeletedRequest::uuid));
    friend bool operator==(const ReportDeletedRequest&, const ReportDeletedRequest&) = default;
};

// Unlike the other replies it starts with success true, and that key may be absent: {"updated":
// false} reads as a success that changed nothing.
struct ReportDeletedResponse {
    static constexpr std::string_view kRecordName = "ReportDeletedResponse";
    bool success = true;
    bool updated = false;
    static constexpr auto fields = std::make_tuple(field("success", &ReportDeletedResponse::success),
                                                   field("updated", &ReportDeletedResponse::updated).required());
    friend bool operator==(const ReportDeletedResponse&, const ReportDeletedResponse&) = default;
    // Both values are spelled out because the default of success is true. There is no message to
    // carry a reason.
    static ReportDeletedResponse failure() { return {false, false}; }
};

// One row's data in a resolve request, together with the version it is based on.
struct ResolveItem {
    static constexpr std::string_view kRecordName = "ResolveItem";
    std::string entity;
    Uuid uuid;
    SyncJson data = SyncJson::object();
    std::int64_t baseVersion = 0;
    static constexpr auto fields =
        std::make_tuple(field("entity", &ResolveItem::entity), field("uuid", &ResolveItem::uuid),
                        field("data", &ResolveItem::data), field("baseVersion", &ResolveItem::baseVersion, "base_version"));
    friend bool operator==(const ResolveItem& a, const ResolveItem& b) { return fieldsEqual(a, b); }
};

// The items are written in vector order, and an empty list is still written as a key.
struct ResolveRequest {
    static constexpr std::string_view kRecordName = "ResolveRequest";
    std::string appId;
    std::string requestId;
    std::vector<ResolveItem> changes;
    static constexpr auto fields = std::make_tuple(field("appId", &ResolveRequest::appId, "app_id"),
                                                   field("requestId", &ResolveRequest::requestId, "request_id"),
                                                   field("changes", &ResolveRequest::changes));
    friend bool operator==(const ResolveRequest&, const ResolveRequest&) = default;
};

// The answer for one resolved row. baseVersion is required, while data and lastModifiedBy fall
// back to an empty object and an empty string, so empty data may simply mean that none was sent.
struct ResolveItemResult {
    static constexpr std::string_view kRecordName = "ResolveItemResult";
    Uuid uuid;
    SyncStatus status = SyncStatus::pending;
    std::int64_t baseVersion = 0;
    SyncJson data = SyncJson::object();
    std::string lastModifiedBy;
    static constexpr auto fields = std::make_tuple(
        field("uuid", &ResolveItemResult::uuid), field("status", &ResolveItemResult::status),
        field("baseVersion", &ResolveItemResult::baseVersion, "base_version").required(),
        field("data", &ResolveItemResult::data),
        field("lastModifiedBy", &ResolveItemResult::lastModifiedBy, "last_modified_by"));
    friend bool operator==(const ResolveItemResult& a, const ResolveItemResult& b) { return fieldsEqual(a, b); }
    // Applies both extra checks, status first and then data, so a reply wrong in both reports the
    // status.
    static ResolveItemResult fromJson(const SyncJson& value);
};

// The reply to a ResolveRequest, with its results grouped like those of UploadResponse. It has no
// reset flag.
struct ResolveResponse {
    static constexpr std::string_view kRecordName = "ResolveResponse";
    bool success = false;
    std::string requestId;
    std::map<std::string, std::vector<ResolveItemResult>> results;
    std::string msg;
    static constexpr auto fields = std::make_tuple(field("success", &ResolveResponse::success).required(),
                                                   field("requestId", &ResolveResponse::requestId, "request_id").required(),
                                                   field("results", &ResolveResponse::results).required(),
                                                   field("msg", &ResolveResponse::msg));
    friend bool operator==(const ResolveResponse&, const ResolveResponse&) = default;
    // Leaves requestId and results empty, so a failure does not tell which request it belongs to.
    static ResolveResponse failure(std::string msg);
};

}  // namespace ksv
