/*
 * Answers a sync protocol over HTTP from an in-memory store kept per account. Requests enter
 * through handle, which finds the account from the bearer token and picks a branch by path and
 * method; upload, download and resolve build the larger JSON answers. Rows are written through
 * storeRow alone, which moves the account's cursor on, and downloads select rows by that cursor,
 * so a write that went around it would never reach a client. An upload that stored something also
 * tells the account's other clients through writeEvent, which can hand an event to a GLib timer in
 * pieces.
 */
#include "support/test_sync_server.hpp"

#include <glib.h>

#include <algorithm>

#include "model/uuid.hpp"
#include "platform/event_loop.hpp"

namespace ksv::test {

namespace {

using SyncServerJson = nlohmann::json;

// Parsing runs with exceptions off, so an empty or malformed body gives a discarded value rather
// than a throw. That, and valid JSON such as an array, becomes an empty object, and the branches
// see missing fields.
SyncServerJson syncServerBody(const RecordedRequest& request) {
    SyncServerJson body = SyncServerJson::parse(request.body, nullptr, false);
    return body.is_object() ? body : SyncServerJson::object();
}

// Reads the event loop's clock, so a test that fakes that clock sees its own time in server_time.
std::int64_t syncServerNowMs() { return toEpochMs(EventLoop::instance().now()); }

// A missing key or a value that is not a number gives the fallback, so the string "3" reads as 0
// by default. A float loses its fraction: 2.9 reads as 2.
std::int64_t syncServerInt(const SyncServerJson& v, const char* key, std::int64_t fallback = 0) {
    auto it = v.find(key);
    if (it == v.end() || !it->is_number()) return fallback;
    return it->is_number_float() ? static_cast<std::int64_t>(it->get<double>()) : it->get<std::int64_t>();
}

// What the timer needs to finish an event. The weak pointers let endStreams drop a stream while
// pieces are waiting, and they point at shared objects rather than into streams_, whose elements
// move when the vector grows.
struct SyncServerPieces {
    std::weak_ptr<ServerStream> stream;
    std::weak_ptr<std::deque<std::string>> later;
};

// Timer callback that sends one piece per call and keeps itself scheduled while more remain. After
// the client has left, the pieces are still taken off the queue, unwritten, so the queue empties
// and the timer stops.
gboolean syncServerWriteNextPiece(gpointer data) {
    auto* pieces = static_cast<SyncServerPieces*>(data);
    auto stream = pieces->stream.lock();
    auto later = pieces->later.lock();
    if (stream && later && !later->empty()) {
        if (stream->open()) stream->write(later->front());
        later->pop_front();
        if (!later->empty()) return G_SOURCE_CONTINUE;
    }
    // Reached once, when the queue is empty or gone. Returning G_SOURCE_REMOVE right after the
    // delete keeps GLib from calling again with the freed pointer.
    delete pieces;
    return G_SOURCE_REMOVE;
}

// A missing or non-string value gives an empty string, which upload and resolve treat as having no
// request_id.
std::string syncServerText(const SyncServerJson& v, const char* key) {
    auto it = v.find(key);
    return it != v.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

TestSyncServer::TestSyncServer(TestAccountServer& accounts) : accounts_(accounts) {
    // Every path starts with "/", so this one prefix sends all requests to handle. The handler
    // keeps a pointer to this object, which cannot be copied because its HttpTestServer cannot.
    http_.onPrefix("/", [this](const RecordedRequest& r, ServerReply& reply) { handle(r, reply); });
}

// Returns copies, so a test can keep the result while later requests are added to the log.
std::vector<RecordedRequest> TestSyncServer::requestsTo(const std::string& path) const {
    std::vector<RecordedRequest> out;
    for (const auto& r : http_.requests())
        if (r.path == path) out.push_back(r);
    return out;
}

// Streams whose client has left stay in streams_ until endStreams, so the size of the vector would
// count too many.
std::size_t TestSyncServer::openStreams() const {
    return static_cast<std::size_t>(
        std::count_if(streams_.begin(), streams_.end(), [](const OpenStream& s) { return s.stream->open(); }));
}

// Sends one event, whole or in three pieces. The empty line at the end matters: a reader of an
// event stream acts on an event only when it meets one.
void TestSyncServer::writeEvent(OpenStream& open, const std::string& name) {
    if (!open.stream->open()) return;
    const std::string& eol = lineEnding_;
    const std::string text = "event: " + name + eol + "data: \xe5\x90\x8c\xe6\xad\xa5" + eol + eol;
    if (!splitPieces_) {
        open.stream->write(text);
        return;
    }
    // Cut inside the name and between the bytes of the first multi-byte character.
    const std::size_t inName = std::string("event: ").size() + std::min<std::size_t>(4, name.size() / 2);
    // One byte past the start of the character. For "sync_required" with "\n" endings, inName is 7
    // + 4 = 11 and inCharacter is 27 + 1 = 28, so the pieces are "event: sync", then the rest of
    // the name up to the character's first byte, then the remainder.
    const std::size_t inCharacter = text.find("\xe5") + 1;
    // Must be read before the pushes. A queue that still holds pieces already has a timer, which
    // will reach the new ones in order; a second timer would shorten the gaps between pieces.
    const bool idle = open.later->empty();
    open.later->push_back(text.substr(0, inName));
    open.later->push_back(text.substr(inName, inCharacter - inName));
    open.later->push_back(text.substr(inCharacter));
    // Real time, not the loop's clock: tests with a fake clock still get their pieces.
    if (idle) g_timeout_add(5, &syncServerWriteNextPiece, new SyncServerPieces{open.stream, open.later});
}

void TestSyncServer::sendEvent(const std::string& name, const std::optional<std::string>& username) {
    for (auto& open : streams_)
        if (!username || open.username == *username) writeEvent(open, name);
}

// Clearing the list also frees the queues, so an event still going out in pieces is cut off, and
// its timer finds its weak pointer empty and stops.
void TestSyncServer::endStreams() {
    for (auto& open : streams_) open.stream->end();
    streams_.clear();
}

std::optional<TestSyncServer::StoredRow> TestSyncServer::row(const std::string& username, const std::string& entity,
                                                             const std::string& uuid) const {
    // Looks up with find, because operator[] would create an account just by asking about it.
    auto a = accountsByUser_.find(username);
    if (a == accountsByUser_.end()) return std::nullopt;
    auto it = a->second.rows.find({entity, uuid});
    if (it == a->second.rows.end()) return std::nullopt;
    return it->second;
}

// Creates the account when it is new. No event stream is told about the row, so a client finds it
// only at its next download.
void TestSyncServer::putRow(const std::string& username, const std::string& entity, const std::string& uuid,
                            nlohmann::json data, std::int64_t version, const std::string& lastModifiedBy) {
    storeRow(accountsByUser_[username], entity, uuid, std::move(data), version, lastModifiedBy,
             version <= 1 ? "add" : "update");
}

std::int64_t TestSyncServer::cursor(const std::string& username) const {
    auto a = accountsByUser_.find(username);
    return a == accountsByUser_.end() ? 0 : a->second.cursor;
}

void TestSyncServer::storeRow(Account& account, const std::string& entity, const std::string& uuid,
                              nlohmann::json data, std::int64_t version, const std::string& by,
                              std::string operation) {
    // Replacing a row gives it a new cursor, so it appears once, at its latest place. With A
    // stored at 1 and B at 2, writing A again moves it to 3, and a download after 2 gives A alone.
    account.rows[{entity, uuid}] = StoredRow{std::move(data), version, by, ++account.cursor, std::move(operation)};
}

SyncServerJson TestSyncServer::upload(Account& account, const std::string& clientId, const SyncServerJson& body) {
    const std::string requestId = syncServerText(body, "request_id");
    // This has to come before the changes are judged: an "add" that was stored but whose answer
    // got lost would otherwise come back as a conflict when retried.
    if (auto done = account.answered.find(requestId); !requestId.empty() && done != account.answered.end())
        return done->second;
    SyncServerJson results = SyncServerJson::object();
    const auto changes = body.find("changes");
    if (changes != body.end() && changes->is_array()) {
        for (const auto& change : *changes) {
            // value() below throws on anything but an object, so other entries are skipped and get
            // no result.
            if (!change.is_object()) continue;
            const std::string entity = syncServerText(change, "entity");
            const std::string uuid = syncServerText(change, "uuid");
            const std::string operation = syncServerText(change, "operation");
            const std::int64_t version = syncServerInt(change, "version");
            auto stored = account.rows.find({entity, uuid});
            SyncServerJson result{{"uuid", uuid}};
            const bool isNew = stored == account.rows.end();
            // Tested before the operation, so even a change that would apply is refused. With no
            // entity set, the empty optional equals no string.
            if (rejectedEntity_ == entity) {
                result["status"] = "rejected";
                result["new_version"] = isNew ? 0 : stored->second.version;
            } else if (operation == "add" && isNew) {
                storeRow(account, entity, uuid, change.value("data", SyncServerJson::object()), 1, clientId, "add");
                result["status"] = "applied";
                result["new_version"] = 1;
            } else if (operation == "update" && !isNew && stored->second.version == version) {
                // With version 3 stored, an update sent at 3 is stored as 4. A second update still
                // based on 3 then ends in the conflict branch and is told new_version 4.
                storeRow(account, entity, uuid, change.value("data", SyncServerJson::object()), version + 1, clientId,
                         "update");
                result["status"] = "applied";
                result["new_version"] = version + 1;
            } else {
                // Covers an "add" of a known uuid, an update from another version, an update of an
                // unknown uuid (new_version 0) and any other operation.
                result["status"] = "conflict";
                result["new_version"] = isNew ? 0 : stored->second.version;
            }
            // The first push turns the null entry into an array, so results are grouped by entity
            // in the order the changes came.
            results[entity].push_back(std::move(result));
        }
    }
    SyncServerJson answer{{"success", true},          {"server_time", syncServerNowMs()},
                          {"last_cursor", account.cursor}, {"request_id", requestId},
                          {"results", std::move(results)}};
    // Recorded before handle decides whether to hold or drop the answer, so a retry after a
    // dropped connection still gets it, with the first server_time and last_cursor.
    if (!requestId.empty()) account.answered[requestId] = answer;
    return answer;
}

// Builds one page of changes without touching the store, so the pointers into rows stay valid
// throughout.
SyncServerJson TestSyncServer::download(const Account& account, const std::string& clientId, std::int64_t after,
                                        std::int64_t limit) const {
    std::vector<std::pair<const std::pair<std::string, std::string>*, const StoredRow*>> later;
    for (const auto& [key, stored] : account.rows)
        if (stored.cursor > after) later.emplace_back(&key, &stored);
    // The map is ordered by entity and uuid; paging by cursor needs the order of storing.
    std::sort(later.begin(), later.end(), [](const auto& a, const auto& b) { return a.second->cursor < b.second->cursor; });
    SyncServerJson changes = SyncServerJson::array();
    std::int64_t next = after;
    std::size_t i = 0;
    for (; i < later.size() && static_cast<std::int64_t>(changes.size()) < limit; ++i) {
        const auto& [key, stored] = later[i];
        // Moves on before the asker's own rows are skipped, so they are not looked at again. After
        // cursor 4 with limit 2 and rows at 5 (the asker's), 6, 7 and 8, the page holds 6 and 7,
        // next_cursor is 7 and has_more is true.
        next = stored->cursor;
        if (stored->lastModifiedBy == clientId) continue;
        changes.push_back({{"entity", key->first},
                           {"operation", stored->operation},
                           {"uuid", key->second},
                           {"data", stored->data},
                           {"version", stored->version},
                           {"last_modified_by", stored->lastModifiedBy}});
    }
    // has_more counts the asker's own rows too, so a following page can turn out empty.
    return {{"success", true}, {"changes", std::move(changes)}, {"next_cursor", next}, {"has_more", i < later.size()}};
}

SyncServerJson TestSyncServer::resolve(Account& account, const std::string& clientId, const SyncServerJson& body) {
    const std::string requestId = syncServerText(body, "request_id");
    // Shares its record with upload, so a request_id used for one must not be used again for the
    // other.
    if (auto done = account.answered.find(requestId); !requestId.empty() && done != account.answered.end())
        return done->second;
    SyncServerJson results = SyncServerJson::object();
    if (auto changes = body.find("changes"); changes != body.end() && changes->is_array()) {
        for (const auto& change : *changes) {
            if (!change.is_object()) continue;
            const std::string entity = syncServerText(change, "entity");
            const std::string uuid = syncServerText(change, "uuid");
            const std::int64_t base = syncServerInt(change, "base_version");
            auto stored = account.rows.find({entity, uuid});
            SyncServerJson result{{"uuid", uuid}};
            // An unknown row is accepted at any base: base 4 stores it as an "add" at version 5. A
            // known row must still be at the base the client merged against.
            if (stored == account.rows.end() || stored->second.version == base) {
                const char* operation = stored == account.rows.end() ? "add" : "update";
                storeRow(account, entity, uuid, change.value("data", SyncServerJson::object()), base + 1, clientId,
                         operation);
                result["status"] = "applied";
                result["base_version"] = base + 1;
            } else {
                // Returns the stored row, so the client can merge again and retry. With 6 stored
                // and base 4 sent, it gets base_version 6, and a resolve based on 6 then stores 7.
                result["status"] = "conflict";
                result["base_version"] = stored->second.version;
                result["data"] = stored->second.data;
                result["last_modified_by"] = stored->second.lastModifiedBy;
            }
            results[entity].push_back(std::move(result));
        }
    }
    SyncServerJson answer{{"success", true}, {"request_id", requestId}, {"results", std::move(results)}};
    if (!requestId.empty()) account.answered[requestId] = answer;
    return answer;
}

// Status and headers went out when the upload was held, so only the body is written here, and
// end() completes it.
void TestSyncServer::releaseHeldUploads() {
    for (auto& [stream, answer] : heldUploads_) {
        if (!stream->open()) continue;
        stream->write(answer.dump());
        stream->end();
    }
    heldUploads_.clear();
}

std::size_t TestSyncServer::heldUploads() const {
    return static_cast<std::size_t>(std::count_if(heldUploads_.begin(), heldUploads_.end(),
                                                  [](const auto& held) { return held.first->open(); }));
}

void TestSyncServer::handle(const RecordedRequest& request, ServerReply& reply) {
    if (unreachable_) return reply.closeConnection();
    // Has to run before the token is looked up, so that this very upload meets the 401 and stores
    // nothing. The flag is cleared first, so the retry with a new token goes through.
    if (expireAtNextUpload_ && request.path == "/v1/sync/delta" && request.method == "POST") {
        expireAtNextUpload_ = false;
        accounts_.expireAccessTokens();
    }
    const std::optional<std::string> username = accounts_.userOfBearer(request.headers.get("Authorization").value_or(""));
    if (!username) return reply.json({{"detail", "Given token not valid for any token type"}}, 401);
    // The first request with a valid token creates the account. References into a std::map survive
    // later insertions, so this one holds for the whole request.
    Account& account = accountsByUser_[*username];
    const std::string clientId = request.headers.get("Client-Id").value_or("");
    const std::string& path = request.path;
    const std::string& method = request.method;
    const SyncServerJson body = syncServerBody(request);

    if (path == "/v1/events/" && method == "GET") {
        if (eventsStatus_) return reply.json({{"detail", "events unavailable"}}, *eventsStatus_);
        // The queue for pieces comes from the member's default, so each stream has its own.
        streams_.push_back(OpenStream{*username, clientId, reply.stream(200)});
        return;
    }
    if (path == "/v1/clients" && method == "POST") {
        // The counter is shared by all accounts, so an id never repeats within one server.
        const std::string id = "client-" + std::to_string(nextClient_++);
        account.clients[id] = syncServerText(body, "name");
        return reply.json({{"client_id", id}, {"server_time", syncServerNowMs()}, {"cursor", account.cursor}});
    }
    const auto clientList = [&] {
        // Starts as an array so that an account without clients reports [] and not null.
        SyncServerJson list = SyncServerJson::array();
        for (const auto& [id, name] : account.clients) list.push_back({{"client_id", id}, {"name", name}});
        return list;
    };
    if (path == "/v1/clients" && method == "GET") return reply.json({{"success", true}, {"clients", clientList()}});
    if (path.starts_with("/v1/clients/") && method == "DELETE") {
        const std::string id = path.substr(std::string("/v1/clients/").size());
        if (!account.clients.erase(id)) return reply.json({{"detail", "client not found"}}, 404);
        return reply.json({{"success", true}});
    }
    if (path == "/v1/me" && method == "GET") {
        if (meStatus_) return reply.json({{"detail", "account figures unavailable"}}, *meStatus_);
        // Each stored row counts as one kilobyte: three rows report used_storage_kb 3.
        return reply.json({{"success", true},
                           {"role", "user"},
                           {"tags", SyncServerJson::array()},
                           {"max_devices", maxDevices_},
                           {"storage_quota", storageQuotaKb_},
                           {"used_storage_kb", static_cast<std::int64_t>(account.rows.size())},
                           {"client_count", account.clients.size()},
                           {"clients", clientList()}});
    }
    if (path == "/v1/sync/delta" && method == "GET") {
        // The switches are tried in the order failing, reset, stale, and a request uses up only
        // the one that answers it.
        if (failingDownloads_ > 0) {
            --failingDownloads_;
            return reply.json({{"detail", "delta download unavailable"}}, failingDownloadStatus_);
        }
        const auto cursorIt = request.query.find("cursor");
        const auto limitIt = request.query.find("limit");
        std::int64_t after = 0, limit = 100;
        // stoll throws both on text without a number and on one out of range. A missing cursor
        // starts at 0 and a missing limit means 100.
        try {
            if (cursorIt != request.query.end()) after = std::stoll(cursorIt->second);
            if (limitIt != request.query.end()) limit = std::stoll(limitIt->second);
        } catch (const std::exception&) {
            return reply.json({{"detail", "cursor and limit must be integers"}}, 400);
        }
        if (resettingDownloads_ > 0) {
            --resettingDownloads_;
            return reply.json({{"success", true},
                               {"changes", SyncServerJson::array()},
                               {"next_cursor", after},
                               {"has_more", false},
                               {"reset", true}});
        }
        if (staleDownloads_ > 0) {
            --staleDownloads_;
            // Before any page with changes has been sent, one is built from cursor 0 with an empty
            // client id, so that rows stored by named clients are all candidates.
            SyncServerJson stale = lastPageWithChanges_.is_object() ? lastPageWithChanges_ : download(account, "", 0, limit);
            stale["next_cursor"] = after;
            stale["has_more"] = false;
            return reply.json(stale);
        }
        SyncServerJson page = download(account, clientId, after, limit);
        // Empty pages are not kept, since the empty page that often ends a sync would leave
        // nothing to replay.
        if (!page.at("changes").empty()) lastPageWithChanges_ = page;
        return reply.json(page);
    }
    if (path == "/v1/sync/delta" && method == "POST") {
        const std::int64_t before = account.cursor;
        SyncServerJson answer = upload(account, clientId, body);
        // An unchanged cursor means nothing was stored, as with a repeated request or only
        // conflicts, and then no event goes out. Events are sent even when the answer is held or
        // dropped below.
        if (account.cursor != before)
            for (auto& open : streams_)
                if (open.username == *username && open.clientId != clientId) writeEvent(open, "sync_required");
        if (uploadAnswer_ == UploadAnswer::held) {
            heldUploads_.emplace_back(reply.stream(200, "application/json"), std::move(answer));
            return;
        }
        if (uploadAnswer_ == UploadAnswer::dropped) return reply.closeConnection();
        return reply.json(answer);
    }
    if (path == "/v1/sync/full" && method == "GET") {
        if (fullDownloadStatus_) return reply.json({{"detail", "full download unavailable"}}, *fullDownloadStatus_);
        SyncServerJson data = SyncServerJson::object();
        for (const auto& [key, stored] : account.rows) {
            // A row that came as a delta carries neither its uuid nor its version in its data.
            SyncServerJson row = stored.data;
            if (!row.contains("uuid")) row["uuid"] = key.second;
            // The stored version replaces one inside the data, which may be older: data saying 1
            // in a row stored at 3 goes out as 3.
            if (row.contains("version") || stored.version != 0) row["version"] = stored.version;
            data[key.first].push_back(std::move(row));
        }
        return reply.json({{"success", true}, {"cursor", account.cursor}, {"data", std::move(data)}});
    }
    if (path == "/v1/sync/full" && method == "POST") {
        if (fullUploadStatus_) return reply.json({{"detail", "full upload unavailable"}}, *fullUploadStatus_);
        const auto data = body.find("data");
        if (data == body.end() || !data->is_object()) return reply.json({{"detail", "data must be an object"}}, 400);
        // Cleared only after the body has been checked, so a bad one leaves the store as it was.
        // The cursor is kept: from 7, three uploaded rows take 8, 9 and 10, and another client at
        // 7 still gets them all.
        account.rows.clear();
        for (const auto& [entity, rows] : data->items()) {
            if (!rows.is_array()) continue;
            // A row without a version is stored at 0, and when a uuid occurs twice the later row
            // wins.
            for (const auto& r : rows)
                if (r.is_object())
                    storeRow(account, entity, syncServerText(r, "uuid"), r, syncServerInt(r, "version"), clientId, "add");
        }
        return reply.json({{"success", true}, {"cursor", account.cursor}});
    }
    if (path.starts_with("/v1/sync/entities/") && method == "GET") {
        const std::string rest = path.substr(std::string("/v1/sync/entities/").size());
        const auto slash = rest.find('/');
        if (slash == std::string::npos) return reply.json({{"detail", "not found"}}, 404);
        const std::string entity = rest.substr(0, slash);
        std::string uuid;
        try {
            // The lookup uses the text that toJson gives, so a row is found only if it was stored
            // under exactly that form.
            uuid = Uuid::parse(rest.substr(slash + 1)).toJson();
        } catch (const std::exception&) {
            return reply.json({{"detail", "invalid uuid"}}, 400);
        }
        auto stored = account.rows.find({entity, uuid});
        if (stored == account.rows.end()) return reply.json({{"detail", "not found"}}, 404);
        // A copy, so the fields added below do not enter the stored data.
        SyncServerJson data = stored->second.data;
        data["version"] = stored->second.version;
        data["last_modified_by"] = stored->second.lastModifiedBy;
        return reply.json({{"success", true},
                           {"entity", entity},
                           {"uuid", uuid},
                           {"data", std::move(data)},
                           {"base_version", stored->second.version},
                           {"last_modified_by", stored->second.lastModifiedBy}});
    }
    if (path == "/v1/sync/resolve" && method == "POST") return reply.json(resolve(account, clientId, body));
    if (path == "/v1/sync/report-earliest-deleted" && method == "POST") {
        // Only noted down; the row itself stays in the store.
        account.reportedDeleted.emplace_back(syncServerText(body, "entity"), syncServerText(body, "uuid"));
        return reply.json({{"success", true}, {"updated", true}});
    }
    // Also reached by a known path with a method that no branch takes.
    reply.json({{"detail", "Not found."}}, 404);
}

}  // namespace ksv::test
