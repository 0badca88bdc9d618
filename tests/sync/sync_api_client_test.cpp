// The sync client against the test account and sync services on 127.0.0.1: every endpoint, the
// URL at the host's root, the client-id guards, failure records, the one refresh and resend on a
// 401 and its back-off, and answers that are no JSON object.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "model/deep_json.hpp"
#include "model/json_read.hpp"
#include "sync_test_fixture.hpp"

using namespace ksv;
using namespace ksv::test;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

namespace {

class SyncApiClientTest : public SyncServersFixture {};

UploadChange addOf(const Uuid& u, const std::string& name) {
    return UploadChange{"planInfos", "add", u, Json{{"name", name}}, 0};
}

TEST_F(SyncApiClientTest, EveryEndpointAgainstTheTestServer) {
    SyncApiClient device(config(std::nullopt));
    const RegisterResponse registered =
        awaitOnLoop(device.registerClient(RegisterRequest{"laptop", "linux", "1.0", "pc", "6.1"}));
    EXPECT_FALSE(registered.clientId.empty());
    EXPECT_EQ(device.clientId(), registered.clientId);
    EXPECT_FALSE(sync.requestsTo("/v1/clients").back().headers.contains("Client-Id"));
    EXPECT_EQ(Json::parse(sync.requestsTo("/v1/clients").back().body),
              Json::parse(R"({"name":"laptop","platform":"linux","app_version":"1.0","device_model":"pc","os_version":"6.1"})"));

    SyncApiClient other(config(std::nullopt));
    awaitOnLoop(other.registerClient(RegisterRequest{"phone", "linux", "1.0", "pc", "6.1"}));

    const Uuid u = Uuid::generate();
    const UploadResponse up = awaitOnLoop(device.postDelta({addOf(u, "walk")}));
    ASSERT_TRUE(up.success);
    EXPECT_EQ(up.results.at("planInfos").at(0), (UploadItemResult{u, SyncStatus::applied, 1}));
    EXPECT_EQ(sync.requestsTo("/v1/sync/delta").back().headers.get("Client-Id"), registered.clientId);

    // The uploader does not get its own change back; the other device does.
    const DownloadResponse mine = awaitOnLoop(device.getDelta(0));
    EXPECT_TRUE(mine.success);
    EXPECT_TRUE(mine.changes.empty());
    const DownloadResponse theirs = awaitOnLoop(other.getDelta(0));
    ASSERT_EQ(theirs.changes.size(), 1u);
    EXPECT_EQ(theirs.changes[0].uuid, u);
    EXPECT_EQ(theirs.changes[0].data, (Json{{"name", "walk"}}));
    EXPECT_EQ(theirs.changes[0].lastModifiedBy, registered.clientId);
    EXPECT_EQ(sync.requestsTo("/v1/sync/delta").back().query.at("limit"), "100");
    EXPECT_EQ(sync.requestsTo("/v1/sync/delta").back().query.at("cursor"), "0");

    const GetDataResponse fetched = awaitOnLoop(other.getEntity("planInfos", u));
    EXPECT_TRUE(fetched.success);
    EXPECT_EQ(fetched.baseVersion, 1);
    EXPECT_EQ(fetched.data.at("version"), 1);
    EXPECT_EQ(sync.requests().back().path, "/v1/sync/entities/planInfos/" + u.toString());

    const ResolveResponse resolved = awaitOnLoop(other.resolve({ResolveItem{"planInfos", u, Json{{"name", "run"}}, 1}}));
    EXPECT_TRUE(resolved.success);
    EXPECT_EQ(resolved.results.at("planInfos").at(0).status, SyncStatus::applied);
    const Json resolveBody = Json::parse(sync.requests().back().body);
    EXPECT_EQ(resolveBody.at("app_id"), "kestrova-test");
    EXPECT_EQ(resolveBody.at("request_id").get<std::string>().size(), 36u);
    EXPECT_EQ(sync.row(kUser, "planInfos", u.toJson())->version, 2);

    const ReportDeletedResponse reported = awaitOnLoop(device.reportEarliestDeleted("independentTasks", u));
    EXPECT_EQ(reported, (ReportDeletedResponse{true, true}));

    const MeResponse me = awaitOnLoop(device.getMe());
    EXPECT_TRUE(me.success);
    EXPECT_EQ(me.clientCount, 2);
    const ClientResponse clients = awaitOnLoop(device.getClients());
    EXPECT_EQ(clients.clients.size(), 2u);

    const Json document = Json::parse(R"({"planInfos": [{"uuid": "AZNCp1z1cQCAAAAAAAAAAQ==", "name": "x"}]})");
    const FullUploadResponse fullUp = awaitOnLoop(device.fullUpload(document));
    EXPECT_TRUE(fullUp.success);
    const FullDownloadResponse fullDown = awaitOnLoop(other.fullDownload());
    EXPECT_TRUE(fullDown.success);
    EXPECT_TRUE(deepEquals(fullDown.data, document)) << fullDown.data.dump();
    EXPECT_EQ(fullDown.cursor, fullUp.cursor);

    // Removing another device keeps this one's id; removing its own clears it, also when the
    // server no longer knows it.
    const DeleteResponse removedOther = awaitOnLoop(device.deleteClient(*other.clientId()));
    EXPECT_TRUE(removedOther.success);
    EXPECT_EQ(device.clientId(), registered.clientId);
    const DeleteResponse gone = awaitOnLoop(other.deleteClient(*other.clientId()));
    EXPECT_EQ(gone, DeleteResponse::alreadyGone());
    EXPECT_EQ(other.clientId(), std::nullopt);
    EXPECT_TRUE(awaitOnLoop(device.deleteClient(registered.clientId)).success);
    EXPECT_EQ(device.clientId(), std::nullopt);

    // An id from outside stays one path segment: it adds no query and reaches no other endpoint.
    EXPECT_EQ(awaitOnLoop(device.deleteClient("x?all=1#top")), DeleteResponse::alreadyGone());
    EXPECT_EQ(sync.requests().back().method, "DELETE");
    EXPECT_EQ(sync.requests().back().path, "/v1/clients/x?all=1#top");
    EXPECT_EQ(sync.requests().back().rawQuery, "");
    const std::size_t before = sync.requests().size();
    EXPECT_FALSE(awaitOnLoop(device.deleteClient("../../v1/me")).success);
    for (std::size_t i = before; i < sync.requests().size(); ++i)
        EXPECT_TRUE(sync.requests()[i].path.starts_with("/v1/clients/")) << sync.requests()[i].path;
}

TEST_F(SyncApiClientTest, RequestsGoToTheRootOfTheHostWithoutCredentials) {
    SyncApiClientConfig c = config();
    c.baseUrl = "http://someone:secret@127.0.0.1:" + std::to_string(sync.http().port()) + "/prefix/api/?q=1";
    SyncApiClient device(c);
    EXPECT_EQ(device.baseUrl(), sync.url("/"));
    EXPECT_TRUE(awaitOnLoop(device.getMe()).success);
    const RecordedRequest& sent = sync.requests().back();
    EXPECT_EQ(sent.path, "/v1/me");
    EXPECT_EQ(sent.rawQuery, "");
    EXPECT_EQ(sent.headers.get("Authorization"), "Bearer " + access);
    EXPECT_EQ(sent.headers.get("Client-Id"), "client-a");

    SyncApiClientConfig ftp;
    ftp.baseUrl = "ftp://127.0.0.1/";
    EXPECT_THROW(SyncApiClient{ftp}, FormatError);
}

TEST_F(SyncApiClientTest, WithoutAClientIdTheGuardedOperationsSendNothing) {
    SyncApiClient device(config(std::nullopt));
    const Uuid u = Uuid::generate();
    EXPECT_EQ(awaitOnLoop(device.getDelta(3)), DownloadResponse::failure());
    EXPECT_EQ(awaitOnLoop(device.postDelta({addOf(u, "x")})), UploadResponse::failure());
    EXPECT_EQ(awaitOnLoop(device.reportEarliestDeleted("independentTasks", u)), ReportDeletedResponse::failure());
    EXPECT_EQ(awaitOnLoop(device.fullDownload()), FullDownloadResponse::failure("need clientId"));
    EXPECT_EQ(awaitOnLoop(device.fullUpload(Json::object())), FullUploadResponse::failure("need clientId"));
    EXPECT_EQ(awaitOnLoop(device.getEntity("planInfos", u)), GetDataResponse::failure("planInfos", u, "need clientId"));
    EXPECT_EQ(awaitOnLoop(device.resolve({})), ResolveResponse::failure("need clientId"));
    EXPECT_TRUE(sync.requests().empty());

    // Unguarded ones go out without the header.
    EXPECT_TRUE(awaitOnLoop(device.getMe()).success);
    ASSERT_EQ(sync.requests().size(), 1u);
    EXPECT_FALSE(sync.requests()[0].headers.contains("Client-Id"));
}

TEST_F(SyncApiClientTest, HttpFailuresBecomeFailureRecordsAndRegisterThrows) {
    access = "not-a-token";
    refreshYields = std::optional<std::string>();  // no refresh possible
    SyncApiClient device(config());
    const std::string detail = "Given token not valid for any token type";
    EXPECT_EQ(awaitOnLoop(device.getMe()), MeResponse::failure(detail));
    EXPECT_EQ(awaitOnLoop(device.getClients()), ClientResponse::failure(detail));
    try {
        awaitOnLoop(device.registerClient(RegisterRequest{}));
        ADD_FAILURE() << "register must throw";
    } catch (const SyncRequestError& e) {
        EXPECT_EQ(e.toString(), "Exception: " + detail);
    }

    // A server that is not there: the HTTP layer's text.
    SyncApiClientConfig offline = config();
    offline.baseUrl = "http://127.0.0.1:" + std::to_string(unusedPort()) + "/";
    const DownloadResponse down = awaitOnLoop(SyncApiClient(offline).getDelta(0));
    EXPECT_FALSE(down.success);
    ASSERT_TRUE(down.msg.has_value());
    EXPECT_FALSE(down.msg->empty());
}

// A 2xx answer must be a JSON object; anything else is the operation's failure, while an object
// that misses a required key is the reader's error.
TEST_F(SyncApiClientTest, AnswersThatAreNoJsonObject) {
    HttpTestServer odd;
    std::string answer;
    odd.on("/v1/me", [&](const RecordedRequest&, ServerReply& r) { r.body(answer, "application/json"); });
    odd.on("/v1/clients", [&](const RecordedRequest&, ServerReply& r) { r.body(answer, "application/json"); });
    SyncApiClientConfig c = config();
    c.baseUrl = odd.url("/");
    SyncApiClient device(c);
    for (const char* text : {"[1, 2]", "", "not json", "\"text\""}) {
        answer = text;
        const MeResponse me = awaitOnLoop(device.getMe());
        EXPECT_FALSE(me.success) << text;
        ASSERT_TRUE(me.msg.has_value()) << text;
        EXPECT_EQ(*me.msg, "The sync service sent an answer that could not be read") << text;
        EXPECT_THROW(awaitOnLoop(device.registerClient(RegisterRequest{})), SyncRequestError) << text;
    }
    answer = R"({"success": true})";
    EXPECT_THROW(awaitOnLoop(device.getMe()), JsonTypeError);
}

TEST_F(SyncApiClientTest, A401RefreshesOnceAndResendsTheSameRequest) {
    SyncApiClient device(config());
    const std::string old = access;
    accounts.expireAccessTokens();
    const Uuid u = Uuid::generate();
    const UploadResponse up = awaitOnLoop(device.postDelta({addOf(u, "walk")}));
    EXPECT_TRUE(up.success);
    EXPECT_EQ(refreshes, 1);
    const auto sent = sync.requestsTo("/v1/sync/delta");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].body, sent[1].body);
    EXPECT_EQ(Json::parse(sent[1].body).at("request_id"), up.requestId);
    EXPECT_EQ(sent[0].headers.get("Authorization"), "Bearer " + old);
    EXPECT_EQ(sent[1].headers.get("Authorization"), "Bearer " + access);
    EXPECT_EQ(sent[1].headers.get("Client-Id"), "client-a");
    EXPECT_EQ(sync.row(kUser, "planInfos", u.toJson())->version, 1);
}

TEST_F(SyncApiClientTest, ConcurrentUnauthorisedRequestsShareOneRefresh) {
    // The refresh ends only well after the server answered all three, so each 401 meets it in
    // flight.
    const auto began = std::chrono::steady_clock::now();
    refreshGate = [this, began] {
        return sync.requestsTo("/v1/me").size() >= 3 && std::chrono::steady_clock::now() - began > 300ms;
    };
    SyncApiClient device(config());
    accounts.expireAccessTokens();
    std::vector<std::optional<MeResponse>> answers(3);
    std::vector<Job> jobs;
    for (auto& slot : answers)
        jobs.push_back(start(device.getMe(), [&slot](Result<MeResponse> r) { slot = r.take(); }));
    ASSERT_TRUE(runLoopUntil([&] { return answers[0] && answers[1] && answers[2]; }, 10s));
    for (const auto& a : answers) EXPECT_TRUE(a->success);
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(sync.requestsTo("/v1/me").size(), 6u);
}

// A 401 that arrives after the refresh it should have shared has ended (a slow answer, or a token
// function that still yields the old token) is answered with that refresh's token: refreshing
// again would throw away a good pair. A token that is itself refused still refreshes.
TEST_F(SyncApiClientTest, A401ForATokenAlreadyReplacedResendsWithoutAnotherRefresh) {
    SyncApiClient device(config());
    const std::string old = access;
    accounts.expireAccessTokens();
    const std::string fresh = accounts.issueTokens(kUser).first;
    refreshYields = std::optional<std::string>(fresh);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_TRUE(awaitOnLoop(device.getMe()).success);
        EXPECT_EQ(refreshes, 1);
    }
    const auto sent = sync.requestsTo("/v1/me");
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[2].headers.get("Authorization"), "Bearer " + old);
    EXPECT_EQ(sent[3].headers.get("Authorization"), "Bearer " + fresh);

    // The refreshed token expires too: the next 401 carries it, and refreshes.
    accounts.expireAccessTokens();
    access = fresh;
    refreshYields.reset();
    EXPECT_TRUE(awaitOnLoop(device.getMe()).success);
    EXPECT_EQ(refreshes, 2);
}

// A refreshed token the server still refuses: the caller gets the first 401's text, the refresh
// failure starts a back-off of 2 s in which a 401 is passed on without a refresh.
TEST_F(SyncApiClientTest, ARepeated401GivesTheFirstErrorAndBacksOff) {
    FakeClockScope fakeTime;
    SyncApiClient device(config());
    accounts.expireAccessTokens();
    refreshYields = std::optional<std::string>("still-refused");
    const std::string detail = "Given token not valid for any token type";
    EXPECT_EQ(awaitOnLoop(device.getMe()), MeResponse::failure(detail));
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(sync.requestsTo("/v1/me").size(), 2u);
    EXPECT_EQ(device.refreshBackoff(), 2s);

    fakeTime.clock().advance(1900ms);
    EXPECT_EQ(awaitOnLoop(device.getMe()), MeResponse::failure(detail));
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(sync.requestsTo("/v1/me").size(), 3u);

    // After the back-off a refresh is tried again, and a good one resets it.
    fakeTime.clock().advance(200ms);
    refreshYields.reset();
    EXPECT_TRUE(awaitOnLoop(device.getMe()).success);
    EXPECT_EQ(refreshes, 2);
    EXPECT_EQ(device.refreshBackoff(), 1s);
}

TEST_F(SyncApiClientTest, ARefreshGivingNothingPassesThe401On) {
    for (const std::optional<std::string>& yields : {std::optional<std::string>(), std::optional<std::string>("")}) {
        refreshes = 0;
        refreshYields = yields;
        SyncApiClient device(config());
        accounts.expireAccessTokens();
        const ClientResponse answer = awaitOnLoop(device.getClients());
        EXPECT_FALSE(answer.success);
        EXPECT_EQ(refreshes, 1);
        EXPECT_EQ(device.refreshBackoff(), 2s);
    }
}

// The server stores an upload whose answer never arrives; the client resends the same request
// id and the server answers from its record, storing nothing twice.
TEST_F(SyncApiClientTest, ARepeatedRequestIdIsAnsweredFromTheServersRecord) {
    SyncApiClient device(config());
    const Uuid u = Uuid::generate();
    sync.setUploadAnswer(TestSyncServer::UploadAnswer::dropped);
    const UploadResponse lost = awaitOnLoop(device.postDelta({addOf(u, "walk")}));
    EXPECT_FALSE(lost.success);
    const std::int64_t cursorAfterStore = sync.cursor(kUser);
    EXPECT_EQ(sync.row(kUser, "planInfos", u.toJson())->version, 1);

    // Sent again by hand with the same body: same answer, nothing stored again.
    sync.setUploadAnswer(TestSyncServer::UploadAnswer::normal);
    HttpClient raw(HttpClientOptions{.baseUrl = sync.url("/")});
    HttpRequest again;
    again.method = "POST";
    again.url = "/v1/sync/delta";
    again.headers.set("Authorization", "Bearer " + access);
    again.headers.set("Client-Id", "client-a");
    again.setBody(sync.requestsTo("/v1/sync/delta").back().body, "application/json");
    const HttpResponse first = awaitOnLoop(raw.send(again));
    const HttpResponse second = awaitOnLoop(raw.send(again));
    EXPECT_EQ(Json::parse(first.body).at("results"), Json::parse(second.body).at("results"));
    EXPECT_EQ(Json::parse(first.body).at("results").at("planInfos").at(0).at("status"), "applied");
    EXPECT_EQ(sync.cursor(kUser), cursorAfterStore);
}

TEST_F(SyncApiClientTest, VersionsMoveOnlyFromTheStoredOne) {
    SyncApiClient device(config());
    const Uuid u = Uuid::generate();
    struct Step {
        const char* operation;
        std::int64_t version;
        SyncStatus status;
        std::int64_t newVersion;
    };
    const std::vector<Step> steps{
        {"add", 0, SyncStatus::applied, 1},     {"add", 0, SyncStatus::conflict, 1},
        {"update", 1, SyncStatus::applied, 2},  {"update", 1, SyncStatus::conflict, 2},
        {"update", 2, SyncStatus::applied, 3},
    };
    for (const auto& s : steps) {
        const UploadResponse up =
            awaitOnLoop(device.postDelta({UploadChange{"planInfos", s.operation, u, Json::object(), s.version}}));
        ASSERT_TRUE(up.success);
        EXPECT_EQ(up.results.at("planInfos").at(0).status, s.status) << s.operation << " " << s.version;
        EXPECT_EQ(up.results.at("planInfos").at(0).newVersion, s.newVersion) << s.operation << " " << s.version;
    }
    const UploadResponse unknown =
        awaitOnLoop(device.postDelta({UploadChange{"planInfos", "update", Uuid::generate(), Json::object(), 1}}));
    EXPECT_EQ(unknown.results.at("planInfos").at(0).status, SyncStatus::conflict);
}

}  // namespace
