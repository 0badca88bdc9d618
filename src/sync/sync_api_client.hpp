// The device's one client of the sync service. Every request goes to an absolute /v1/... path at
// the root of the configured server (its path, and any credentials in it, are dropped), carries
// "Client-Id" while the device has one and "Bearer <token>"; a 401 refreshes the token once
// (shared by the requests that fail meanwhile) and resends the request once, and a resend that
// fails again reports the first failure.
//
// HTTP failures become the operation's failure record (`success` false, `msg` the server's
// "detail" or the HTTP layer's message); `registerClient` is the one operation that throws
// (SyncRequestError). A 2xx answer that is not a JSON object is a failure record too; a JSON
// object that does not read as its record is the reader's error and reaches the caller.
//
// Every request has a connect and a total time-out (longer for the full transfers) and a bounded
// answer. The event stream has a connect time-out and a silence limit; either ends the stream and
// the loop reconnects.
//
// The object is a handle over shared state: copies are the same client, and a running event
// loop keeps what it needs alive. Tokens, the Authorization header and payload values are never
// logged.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/bearer_auth.hpp"
#include "platform/clock.hpp"
#include "platform/task.hpp"
#include "sync/document_look.hpp"
#include "sync/sync_records.hpp"

namespace ksv {

// The failure of an operation that throws; what() is the text a failure record would carry.
class SyncRequestError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    // "Exception: <text>"
    std::string toString() const { return std::string("Exception: ") + what(); }
};

struct SyncApiClientConfig {
    std::string baseUrl;  // the sync server URL; only scheme, host and port are used
    std::optional<std::string> clientId;
    std::string appId;
    TokenFunction accessToken{};
    TokenFunction refreshToken{};

    Duration connectTimeout = std::chrono::seconds(10);
    Duration totalTimeout = std::chrono::seconds(60);
    // Whole-database transfers move far more than a delta.
    Duration fullTransferTimeout = std::chrono::minutes(10);
    // The event stream sends nothing while nothing changes; a longer silence is a dead stream.
    Duration eventsSilenceLimit = std::chrono::minutes(10);
};

class SyncApiClient {
public:
    static constexpr int kDeltaLimit = 100;
    static constexpr const char* kEventsPath = "/v1/events/";
    static constexpr Duration kMaxReconnectDelay = std::chrono::seconds(30);

    using EventCallback = std::function<Task<void>(SyncApiClient)>;

    // FormatError for a base URL that is not an absolute http or https URL.
    explicit SyncApiClient(SyncApiClientConfig config);

    Task<DownloadResponse> getDelta(std::int64_t cursor) const;
    // `requestId` empty: a fresh one. An upload sent again after its answer was lost passes the
    // first attempt's id, so the service answers with what it stored then.
    Task<UploadResponse> postDelta(std::vector<UploadChange> changes, std::string requestId = {}) const;
    Task<ReportDeletedResponse> reportEarliestDeleted(std::string entity, Uuid uuid) const;
    // Throws SyncRequestError on an HTTP failure. A reply with a non-empty client id makes it this
    // client's id.
    Task<RegisterResponse> registerClient(RegisterRequest request) const;
    Task<MeResponse> getMe() const;
    Task<ClientResponse> getClients() const;
    // Deleting this client's own id (also when the server no longer knows it) clears clientId.
    Task<DeleteResponse> deleteClient(std::string clientId) const;
    Task<FullDownloadResponse> fullDownload() const;
    // The same answer read as it arrives and scanned, never held whole (DocumentLook): with the
    // full transfer's time-outs and caps, the bearer refresh on a 401 included. HTTP failures and
    // an answer that cannot be read give a look that is not complete, with the text.
    Task<DocumentLook> lookAtFullDocument() const;
    Task<FullUploadResponse> fullUpload(SyncJson data) const;
    Task<GetDataResponse> getEntity(std::string entity, Uuid uuid) const;
    Task<ResolveResponse> resolve(std::vector<ResolveItem> changes) const;

    // Listens to the event stream until stopEvents() or "server_shutdown"; reconnects after
    // failures with a delay of 1, 2, 4, 8, 16, then 30 s, back to 1 s after any reply. Each
    // callback finishes before the next event is read. Ends at once on a stopped client.
    Task<void> listenEvents(EventCallback onForceFullDownload, EventCallback onSyncRequired) const;
    // Ends the event loop for good (an open stream is closed).
    void stopEvents() const;

    bool eventsConnected() const;
    bool eventsStopped() const;
    const std::optional<std::string>& clientId() const;
    const std::string& appId() const;
    // The root URL requests resolve against.
    const std::string& baseUrl() const;
    Duration refreshBackoff() const;

    struct State;

private:
    std::shared_ptr<State> s_;
};

}  // namespace ksv
