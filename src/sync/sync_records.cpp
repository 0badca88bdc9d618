/*
 * Turns replies of the sync service into typed records and builds the records that take a reply's
 * place when no request was made or it failed. Reading goes in two steps: fieldsFromJson fills a
 * record from its field table, then the fromJson functions here tighten what that table leaves
 * loose, namely that "data" is an object and that "status" is present. The local records come from
 * two small templates that start from the member defaults, so changing a default in a record also
 * changes its failure and success instances. Bad input leaves the readers as an exception, while
 * the failure functions return an ordinary record with success false.
 */
#include "sync/sync_records.hpp"

#include "platform/errors.hpp"
#include "platform/http_error.hpp"

namespace ksv {

namespace {

// A key the reader takes as a JSON object: absent or null keeps the default (required keys were
// checked by the field-wise reader already).
void syncRequireObjectMember(const SyncJson& value, std::string_view key) {
    if (const auto* m = jsonMember(value, key)) jsonRequireObject(*m, key);
}

SyncStatus syncStatusMember(const SyncJson& value) {
    // Hands on the pointer unchecked, because decodeSyncStatus itself turns a missing status into
    // its ArgumentError.
    return decodeSyncStatus(jsonMember(value, "status"));
}

// A record with its defaults (success false, nothing read) and the given message.
template <typename R, typename M>
R syncFailureWith(M msg) {
    // Relies on R starting with success = false. ReportDeletedResponse starts with true, so it
    // builds its failure by itself.
    R r;
    r.msg = std::move(msg);
    return r;
}

// A successful record built locally; `reset` asks for a full transfer first.
template <typename R>
R syncLocalSuccess(bool reset) {
    R r;
    r.success = true;
    r.reset = reset;
    return r;
}

}  // namespace

std::string requestErrorText(const HttpError& error) {
    // A string detail is returned bare, without JSON quotes, and any other kind as its JSON text:
    // {"detail":"full"} gives full, {"detail":{"code":1}} gives {"code":1}.
    if (const nlohmann::json* body = error.json(); body && body->is_object()) {
        auto it = body->find("detail");
        if (it != body->end() && !it->is_null()) return it->is_string() ? it->get<std::string>() : it->dump();
    }
    return error.what();
}

SyncStatus decodeSyncStatus(const SyncJson* value) {
    if (!value || value->is_null())
        throw ArgumentError("A value must be provided. Supported values: " + enumNamesJoined<SyncStatus>());
    // The null case has already thrown above, so the result is dereferenced without a check.
    return *enumFromJson<SyncStatus>(*value);
}

UploadChange UploadChange::fromJson(const SyncJson& value) {
    UploadChange r = fieldsFromJson<UploadChange>(value);
    // A SyncJson member can hold an array or a number just as well as an object, hence this check
    // after the field-wise read.
    syncRequireObjectMember(value, "data");
    return r;
}

DownloadChange DownloadChange::fromJson(const SyncJson& value) {
    DownloadChange r = fieldsFromJson<DownloadChange>(value);
    syncRequireObjectMember(value, "data");
    return r;
}

DownloadResponse DownloadResponse::failure(std::optional<std::string> msg) { return syncFailureWith<DownloadResponse>(std::move(msg)); }

DownloadResponse DownloadResponse::noDownloadCursor() { return syncLocalSuccess<DownloadResponse>(true); }

DownloadResponse DownloadResponse::uploadFailed() { return failure(std::string(kUploadFailedText)); }

UploadItemResult UploadItemResult::fromJson(const SyncJson& value) {
    UploadItemResult r = fieldsFromJson<UploadItemResult>(value);
    // The field table does not mark status as required, so without this line a result lacking one
    // would stay at the default pending.
    r.status = syncStatusMember(value);
    return r;
}

UploadResponse UploadResponse::failure(std::optional<std::string> msg) { return syncFailureWith<UploadResponse>(std::move(msg)); }

UploadResponse UploadResponse::nothingToSend() { return syncLocalSuccess<UploadResponse>(false); }

// Differs from nothingToSend in reset alone; success is true in both, so a caller has to look at
// reset as well.
UploadResponse UploadResponse::noUploadBaseline() { return syncLocalSuccess<UploadResponse>(true); }

FullDownloadResponse FullDownloadResponse::fromJson(const SyncJson& value) {
    FullDownloadResponse r = fieldsFromJson<FullDownloadResponse>(value);
    syncRequireObjectMember(value, "data");
    return r;
}

FullDownloadResponse FullDownloadResponse::failure(std::string msg) { return syncFailureWith<FullDownloadResponse>(std::move(msg)); }

FullUploadResponse FullUploadResponse::failure(std::string msg) { return syncFailureWith<FullUploadResponse>(std::move(msg)); }

GetDataResponse GetDataResponse::fromJson(const SyncJson& value) {
    GetDataResponse r = fieldsFromJson<GetDataResponse>(value);
    syncRequireObjectMember(value, "data");
    return r;
}

GetDataResponse GetDataResponse::failure(std::string entity, Uuid uuid, std::string msg) {
    // Filled by hand because the entity and uuid that were asked for are kept in the failure.
    GetDataResponse r;
    r.entity = std::move(entity);
    r.uuid = uuid;
    r.msg = std::move(msg);
    return r;
}

ClientResponse ClientResponse::failure(std::string msg) { return syncFailureWith<ClientResponse>(std::move(msg)); }

MeResponse MeResponse::failure(std::string msg) { return syncFailureWith<MeResponse>(std::move(msg)); }

DeleteResponse DeleteResponse::failure(std::string msg) { return syncFailureWith<DeleteResponse>(std::move(msg)); }

// Brace values follow member order, success and then msg: a success that still carries a message.
DeleteResponse DeleteResponse::alreadyGone() { return {true, std::string(kClientNotFoundText)}; }

ResolveItemResult ResolveItemResult::fromJson(const SyncJson& value) {
    ResolveItemResult r = fieldsFromJson<ResolveItemResult>(value);
    // Same strict status as in UploadItemResult; "data" may be absent here, but must be an object
    // when given.
    r.status = syncStatusMember(value);
    syncRequireObjectMember(value, "data");
    return r;
}

ResolveResponse ResolveResponse::failure(std::string msg) { return syncFailureWith<ResolveResponse>(std::move(msg)); }

}  // namespace ksv
