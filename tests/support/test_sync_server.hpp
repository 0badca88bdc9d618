// A real sync service for tests and for `ksv_test_servers`, on an HttpTestServer at 127.0.0.1.
// Bearer tokens are checked against a TestAccountServer. Per account it keeps (entity, uuid) ->
// data, version and last_modified_by at a monotonic cursor: "add" of a new uuid stores version 1,
// "update" at the stored version stores version + 1, anything else is a conflict; a repeated
// request_id answers from the record of its first answer. Downloads give the latest change per
// uuid after the cursor, at most `limit`, none of the asker's own, each with the operation that
// stored it. After an upload every other open event stream of the account gets "sync_required".
// A full upload replaces the store with the document's rows at the versions the document gives
// (the uploader keeps its own versions, and its next update is based on them); the full
// document gives every row with its uuid and its stored version (a row uploaded without one and
// still at 0 goes back as it came).
//
// Switches shape the event streams (line endings, pieces split inside a name and inside a
// multi-byte character, 503 on connect, "server_shutdown") and the upload answers (held after
// storing until released, dropped after storing, or one entity's changes rejected) and the
// downloads (delta pages or the full document answered with an error status); another
// expires the account's access tokens as the next upload arrives, so that upload meets a 401.
// Every request is in the log.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "support/test_account_server.hpp"
#include "support/test_http_server.hpp"

namespace ksv::test {

class TestSyncServer {
public:
    enum class UploadAnswer { normal, held, dropped };
    struct StoredRow {
        nlohmann::json data;
        std::int64_t version = 0;
        std::string lastModifiedBy;
        std::int64_t cursor = 0;
        // "add" or "update": how the row was stored, and what a download calls the change.
        std::string operation = "add";
    };

    explicit TestSyncServer(TestAccountServer& accounts);

    std::string url(std::string_view path = "/") const { return http_.url(path); }
    HttpTestServer& http() { return http_; }
    const std::vector<RecordedRequest>& requests() const { return http_.requests(); }
    // The requests to one path, in order.
    std::vector<RecordedRequest> requestsTo(const std::string& path) const;

    // Event streams.
    void setLineEnding(std::string ending) { lineEnding_ = std::move(ending); }
    void setSplitPieces(bool split) { splitPieces_ = split; }
    void setEventsStatus(std::optional<int> status) { eventsStatus_ = status; }
    // Writes an event to every open stream (of one account when given).
    void sendEvent(const std::string& name, const std::optional<std::string>& username = std::nullopt);
    void shutdownStreams() { sendEvent("server_shutdown"); }
    void endStreams();
    std::size_t openStreams() const;

    // `held`: the upload is stored and its status and headers sent, the body waits for
    // releaseHeldUploads(). `dropped`: stored, then the connection closes without an answer.
    void setUploadAnswer(UploadAnswer answer) { uploadAnswer_ = answer; }
    // Sends the held answers (to the clients still waiting) and forgets them.
    void releaseHeldUploads();
    // Held answers whose client still waits.
    std::size_t heldUploads() const;
    // While set, every request's connection is closed unanswered, as when the network is gone.
    void setUnreachable(bool unreachable) { unreachable_ = unreachable; }
    // The next upload finds every access token issued so far expired (and answers 401).
    void expireTokensAtNextUpload() { expireAtNextUpload_ = true; }
    // What GET /v1/me reports of every account's limits.
    void setAccountLimits(std::int64_t maxDevices, std::int64_t storageQuotaKb) {
        maxDevices_ = maxDevices;
        storageQuotaKb_ = storageQuotaKb;
    }
    // GET /v1/me answers with this status and a "detail" instead (none: normally).
    void setMeStatus(std::optional<int> status) { meStatus_ = status; }
    // Delta uploads of this entity are answered "rejected" and not stored (none: judged as
    // usual); resolve requests are not affected.
    void setRejectedEntity(std::optional<std::string> entity) { rejectedEntity_ = std::move(entity); }
    // A status for POST /v1/sync/full instead of storing the document (none: stored).
    void setFullUploadStatus(std::optional<int> status) { fullUploadStatus_ = status; }
    // A status for GET /v1/sync/full instead of the document (none: the document).
    void setFullDownloadStatus(std::optional<int> status) { fullDownloadStatus_ = status; }
    // The next `count` delta downloads (GET /v1/sync/delta) are answered with `status` and a
    // "detail" instead of their changes.
    void failDeltaDownloads(int count, int status = 500) {
        failingDownloads_ = count;
        failingDownloadStatus_ = status;
    }
    // The next `count` delta downloads are answered with a reset (no changes, the cursor asked
    // for, start again from a full transfer), as a service answers a cursor it no longer keeps.
    void resetDeltaDownloads(int count) { resettingDownloads_ = count; }
    // The next `count` delta downloads are answered with the last page of changes answered
    // before, labelled with the cursor now asked for, as a go-between replaying a stale answer.
    void replayStaleDeltaPages(int count) { staleDownloads_ = count; }

    // Store inspection and seeding.
    std::optional<StoredRow> row(const std::string& username, const std::string& entity, const std::string& uuid) const;
    void putRow(const std::string& username, const std::string& entity, const std::string& uuid, nlohmann::json data,
                std::int64_t version, const std::string& lastModifiedBy);
    std::int64_t cursor(const std::string& username) const;

private:
    struct OpenStream {
        std::string username;
        std::string clientId;
        std::shared_ptr<ServerStream> stream;
        // Pieces still to write, one per few milliseconds, so each arrives as a read of its own.
        std::shared_ptr<std::deque<std::string>> later = std::make_shared<std::deque<std::string>>();
    };
    struct Account {
        std::map<std::pair<std::string, std::string>, StoredRow> rows;
        std::int64_t cursor = 0;
        std::map<std::string, nlohmann::json> answered;  // request_id -> answer
        std::map<std::string, std::string> clients;     // client_id -> name
        std::vector<std::pair<std::string, std::string>> reportedDeleted;
    };

    void handle(const RecordedRequest& request, ServerReply& reply);
    void writeEvent(OpenStream& open, const std::string& name);
    nlohmann::json upload(Account& account, const std::string& clientId, const nlohmann::json& body);
    nlohmann::json download(const Account& account, const std::string& clientId, std::int64_t after,
                            std::int64_t limit) const;
    nlohmann::json resolve(Account& account, const std::string& clientId, const nlohmann::json& body);
    void storeRow(Account& account, const std::string& entity, const std::string& uuid, nlohmann::json data,
                  std::int64_t version, const std::string& by, std::string operation);

    TestAccountServer& accounts_;
    HttpTestServer http_;
    std::map<std::string, Account> accountsByUser_;
    std::vector<OpenStream> streams_;
    std::string lineEnding_ = "\n";
    bool splitPieces_ = false;
    std::optional<int> eventsStatus_;
    UploadAnswer uploadAnswer_ = UploadAnswer::normal;
    std::vector<std::pair<std::shared_ptr<ServerStream>, nlohmann::json>> heldUploads_;
    bool expireAtNextUpload_ = false;
    bool unreachable_ = false;
    int nextClient_ = 1;
    std::int64_t maxDevices_ = 5;
    std::int64_t storageQuotaKb_ = 102400;
    std::optional<int> meStatus_;
    std::optional<int> fullUploadStatus_;
    std::optional<int> fullDownloadStatus_;
    int failingDownloads_ = 0;
    int resettingDownloads_ = 0;
    int staleDownloads_ = 0;
    nlohmann::json lastPageWithChanges_;
    int failingDownloadStatus_ = 500;
    std::optional<std::string> rejectedEntity_;
};

}  // namespace ksv::test
