// The wire records of the sync service: what each reader accepts, defaults and refuses, the
// status decoder's two texts, the text forms and JSON key order, and the error text of a failed
// request.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "model/json_read.hpp"
#include "platform/errors.hpp"
#include "platform/http_error.hpp"
#include "platform/http_response.hpp"
#include "sync/sync_records.hpp"

using namespace ksv;
using Json = nlohmann::ordered_json;

namespace {

// Twenty-four base64 characters, two of them padding, make exactly 16 bytes, the one length the
// uuid reader accepts here. The tests also expect this same text back when a uuid read from it is
// written to JSON.
constexpr const char* kUuidB64 = "AZNCp1z1cQCAAAAAAAAAAQ==";

// Turns a throw into its message, so one string comparison checks both that a read failed and why.
// A read that succeeds gives an empty string, which never equals an expected message. Anything
// thrown that does not derive from std::exception passes through and fails the test.
std::string errorOf(const std::function<void()>& read) {
    try {
        read();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// Pins how lenient the readers are: which keys may be absent or null, and what value then takes
// their place. The defaults differ per record, so a change to one reader can't be judged by
// another.
TEST(SyncRecordsTest, RepliesReadWithTheirDefaultsAndTruncatedIntegers) {
    // A missing "success" reads as true here, and so does an explicit null in the next reply.
    // Other records refuse a null "success", as the failure table below shows.
    const auto report = fromJson<ReportDeletedResponse>(Json::parse(R"({"updated": true})"));
    EXPECT_EQ(report, (ReportDeletedResponse{true, true}));
    const auto reportNull = fromJson<ReportDeletedResponse>(Json::parse(R"({"success": null, "updated": false})"));
    EXPECT_EQ(reportNull, (ReportDeletedResponse{true, false}));

    // Without "data" the reply carries an empty object, and without "msg" an empty text, so
    // callers get usable values rather than an absent one.
    const auto full = fromJson<FullDownloadResponse>(Json::parse(R"({"success": true, "cursor": 7})"));
    EXPECT_TRUE(full.success);
    EXPECT_EQ(full.cursor, 7);
    EXPECT_EQ(full.data, Json::object());
    EXPECT_EQ(full.msg, "");

    const auto resolve = fromJson<ResolveResponse>(Json::parse(R"({"success": true, "request_id": "r", "results": {}})"));
    EXPECT_EQ(resolve.msg, "");

    // 12.9 is cut to 12 and the null flags become false. The absent message stays nullopt here,
    // unlike the empty text of the full download above.
    const auto delta = fromJson<DownloadResponse>(
        Json::parse(R"({"success": true, "changes": [], "next_cursor": 12.9, "has_more": null, "reset": null})"));
    EXPECT_EQ(delta.nextCursor, 12);
    EXPECT_FALSE(delta.hasMore);
    EXPECT_FALSE(delta.reset);
    EXPECT_EQ(delta.msg, std::nullopt);
    // The cut goes toward zero: -3.7 gives -3, where rounding down would give -4.
    const auto negative = fromJson<DownloadResponse>(Json::parse(R"({"success": true, "changes": [], "next_cursor": -3.7})"));
    EXPECT_EQ(negative.nextCursor, -3);

    const auto fullUp = fromJson<FullUploadResponse>(Json::parse(R"({"success": false, "cursor": 0})"));
    EXPECT_EQ(fullUp.msg, "");

    // "tags" and "clients" may be left out and stay nullopt, which keeps "not sent" apart from an
    // empty list.
    const auto me = fromJson<MeResponse>(Json::parse(
        R"({"success": true, "role": "pro", "max_devices": 3, "storage_quota": 100, "used_storage_kb": 1, "client_count": 2})"));
    EXPECT_EQ(me.tags, std::nullopt);
    EXPECT_EQ(me.clients, std::nullopt);
    EXPECT_EQ(me.maxDevices, 3);

    const auto item = fromJson<UploadItemResult>(Json::parse(R"({"uuid": "", "status": "applied", "new_version": 4})"));
    EXPECT_EQ(item.uuid, Uuid::zero());
    EXPECT_EQ(item.status, SyncStatus::applied);

    // The JSON is joined from raw literals around the uuid constant. Results are grouped by entity
    // name, each with its own list, and the uuid must survive reading and writing unchanged.
    const auto upload = fromJson<UploadResponse>(Json::parse(std::string(R"({"success": true, "server_time": 5,
        "last_cursor": 9, "request_id": "q", "results": {"planInfos": [{"uuid": ")") + kUuidB64 +
                                                             R"(", "status": "conflict", "new_version": 2}]}})"));
    ASSERT_EQ(upload.results.at("planInfos").size(), 1u);
    EXPECT_EQ(upload.results.at("planInfos")[0].uuid.toJson(), kUuidB64);
    EXPECT_EQ(upload.results.at("planInfos")[0].status, SyncStatus::conflict);

    // Version and last modifier fall back to 0 and an empty text, but "data" has to be present
    // even when "success" is false; the next test covers its absence.
    const auto entity = fromJson<GetDataResponse>(Json::parse(R"({"success": false, "entity": "x", "data": {}})"));
    EXPECT_EQ(entity.baseVersion, 0);
    EXPECT_EQ(entity.lastModifiedBy, "");
}

TEST(SyncRecordsTest, RepliesMissingRequiredKeysOrOfTheWrongKindFailToRead) {
    struct Case {
        const char* what;
        std::function<void()> read;
        const char* error;
    };
    // Each read is wrapped in a lambda so that it runs inside the try block of errorOf. Run while
    // the table is being built, the first exception would end the test before any case was
    // compared.
    const std::vector<Case> cases{
        {"report without updated", [] { fromJson<ReportDeletedResponse>(Json::parse(R"({"success": true})")); },
         "\"updated\" is missing"},
        {"me without max_devices",
         [] {
             // The optional "tags" and "clients" are absent as well, yet the error must name
             // "max_devices", the required key.
             fromJson<MeResponse>(Json::parse(
                 R"({"success": true, "role": "r", "storage_quota": 1, "used_storage_kb": 1, "client_count": 1})"));
         },
         "\"max_devices\" is missing"},
        {"entity reply without data, even when failing",
         [] { fromJson<GetDataResponse>(Json::parse(R"({"success": false, "entity": "x"})")); }, "\"data\" is missing"},
        {"entity data that is a list",
         [] { fromJson<GetDataResponse>(Json::parse(R"({"success": true, "entity": "x", "data": []})")); },
         "\"data\" must be an object, got a list"},
        {"cursor as text",
         [] { fromJson<DownloadResponse>(Json::parse(R"({"success": true, "changes": [], "next_cursor": "5"})")); },
         "\"next_cursor\" must be a number, got a text"},
        {"change that is no object",
         [] { fromJson<DownloadResponse>(Json::parse(R"({"success": true, "changes": [1], "next_cursor": 5})")); },
         "\"DownloadChange\" must be an object, got a number"},
        {"change without last_modified_by",
         [] {
             // A change from the server must say who modified it last, whereas the entity reply
             // above accepts the same key's absence.
             fromJson<DownloadChange>(Json::parse(R"({"entity": "e", "operation": "add", "data": {}, "version": 1})"));
         },
         "\"last_modified_by\" is missing"},
        {"unknown status",
         [] { fromJson<UploadItemResult>(Json::parse(R"({"status": "accepted", "new_version": 1})")); },
         "`accepted` is not one of the supported values: pending, applied, rejected, ignore, conflict"},
        {"missing status",
         [] { fromJson<ResolveItemResult>(Json::parse(R"({"base_version": 1})")); },
         "A value must be provided. Supported values: pending, applied, rejected, ignore, conflict"},
        {"null status",
         [] { fromJson<UploadItemResult>(Json::parse(R"({"status": null, "new_version": 1})")); },
         "A value must be provided. Supported values: pending, applied, rejected, ignore, conflict"},
        {"uuid of 3 bytes",
         [] { fromJson<UploadItemResult>(Json::parse(R"({"uuid": "AQID", "status": "applied", "new_version": 1})")); },
         "UUID must be 16 bytes, got 3"},
        {"required success null", [] { fromJson<ClientResponse>(Json::parse(R"({"success": null, "clients": []})")); },
         "\"success\" is missing"},
        {"register without cursor",
         [] { fromJson<RegisterResponse>(Json::parse(R"({"client_id": "c", "server_time": 1})")); },
         "\"cursor\" is missing"},
    };
    for (const auto& c : cases) EXPECT_EQ(errorOf(c.read), c.error) << c.what;
}

TEST(SyncRecordsTest, StatusDecoderTakesExactlyTheFiveNames) {
    for (const char* name : {"pending", "applied", "rejected", "ignore", "conflict"}) {
        // The decoder takes a pointer, so the value needs a named object whose address can be
        // passed.
        const Json v = name;
        EXPECT_EQ(enumName(decodeSyncStatus(&v)), name);
    }
    // Matching is case-sensitive, and the message quotes the text as received, not a lowercased
    // form.
    const Json upper = "Applied";
    EXPECT_EQ(errorOf([&] { decodeSyncStatus(&upper); }),
              "`Applied` is not one of the supported values: pending, applied, rejected, ignore, conflict");
    // A null pointer means there is no value at all, and it is refused with an exception rather
    // than mapped to a default status.
    EXPECT_THROW(decodeSyncStatus(nullptr), ArgumentError);
}

TEST(SyncRecordsTest, TextFormsAndJsonFollowTheFieldOrder) {
    const Uuid u = Uuid::fromJson(Json(kUuidB64));
    UploadChange change{"planInfos", "add", u, Json{{"name", "a"}}, 3};
    // The text form prints data without quotes and the uuid through toString, while the JSON below
    // carries the uuid as base64. The two forms are not interchangeable.
    EXPECT_EQ(toString(change), "UploadChange(entity: planInfos, operation: add, uuid: " + u.toString() +
                                    ", data: {name: a}, version: 3)");
    // Comparing the dumped text makes key order part of the check; ordered_json keeps the order in
    // which keys were inserted.
    EXPECT_EQ(toJson(change).dump(), std::string(R"({"entity":"planInfos","operation":"add","uuid":")") + kUuidB64 +
                                         R"(","data":{"name":"a"},"version":3})");

    // In text an enum value carries its type name and fields are camelCase; in JSON the status is
    // the bare name and keys are snake_case.
    EXPECT_EQ(toString(UploadItemResult{u, SyncStatus::ignore, 2}),
              "UploadItemResult(uuid: " + u.toString() + ", status: SyncStatus.ignore, newVersion: 2)");
    EXPECT_EQ(toString(DownloadResponse::failure()),
              "DownloadResponse(success: false, changes: [], nextCursor: 0, hasMore: false, reset: false, msg: null)");
    // The empty role prints as nothing between its separators, while absent optionals print as
    // null, so the two remain distinguishable in a log.
    EXPECT_EQ(toString(MeResponse::failure("x")),
              "MeResponse(success: false, role: , tags: null, maxDevices: 0, storageQuota: 0, usedStorageKb: 0, "
              "clientCount: 0, clients: null, msg: x)");
    EXPECT_EQ(toString(ReportDeletedRequest{"independentTasks", u}),
              "ReportDeletedRequest(entity: independentTasks, uuid: " + u.toString() + ")");

    EXPECT_EQ(toJson(RegisterRequest{"n", "linux", "1.0", "pc", "6.1"}).dump(),
              R"({"name":"n","platform":"linux","app_version":"1.0","device_model":"pc","os_version":"6.1"})");
    const ResolveRequest resolve{"app", "req", {ResolveItem{"planInfos", u, Json::object(), 4}}};
    EXPECT_EQ(toJson(resolve).dump(), std::string(R"({"app_id":"app","request_id":"req","changes":[{"entity":"planInfos","uuid":")") +
                                          kUuidB64 + R"(","data":{},"base_version":4}]})");

    // Equal by value, data compared by content.
    UploadChange same = change;
    // Parsed afresh, so equality can't come from shared storage.
    same.data = Json::parse(R"({"name": "a"})");
    EXPECT_EQ(same, change);
    same.version = 4;
    EXPECT_NE(same, change);
}

TEST(SyncRecordsTest, InstancesBuiltWithoutAReply) {
    EXPECT_EQ(DownloadResponse::uploadFailed().msg, "Because upload failed, download won't start.");
    EXPECT_FALSE(DownloadResponse::uploadFailed().success);
    // Success and reset are both true here: "success" alone doesn't mean that changes were
    // transferred, so callers must look at "reset" too.
    EXPECT_TRUE(DownloadResponse::noDownloadCursor().success);
    EXPECT_TRUE(DownloadResponse::noDownloadCursor().reset);
    EXPECT_TRUE(UploadResponse::nothingToSend().success);
    EXPECT_FALSE(UploadResponse::nothingToSend().reset);
    EXPECT_TRUE(UploadResponse::noUploadBaseline().reset);
    // Deleting a client that no longer exists counts as success, with the message kept to tell it
    // from a real deletion.
    EXPECT_EQ(DeleteResponse::alreadyGone(), (DeleteResponse{true, std::string("client not found")}));
    // Both flags are false, although the reader would fill in true for a missing "success".
    EXPECT_EQ(ReportDeletedResponse::failure(), (ReportDeletedResponse{false, false}));
    const Uuid u = Uuid::generate();
    // The failure keeps the entity and uuid that were asked for, so a caller can tell which
    // request it answers.
    const auto entity = GetDataResponse::failure("planInfos", u, "need clientId");
    EXPECT_EQ(entity.entity, "planInfos");
    EXPECT_EQ(entity.uuid, u);
    EXPECT_FALSE(entity.success);
    EXPECT_EQ(FullUploadResponse::failure(std::string(kSyncPausedText)).msg, "Sync is paused.");
}

TEST(SyncRecordsTest, RequestErrorTextPrefersTheDetail) {
    // Builds the error from a status and a JSON body, with the content type set as a JSON reply
    // would have it.
    const auto errorWith = [](int status, std::string body) {
        HttpResponse r;
        r.status = status;
        r.body = std::move(body);
        r.headers.set("Content-Type", "application/json");
        return HttpError::fromResponse(r, "127.0.0.1");
    };
    EXPECT_EQ(requestErrorText(errorWith(400, R"({"detail": "bad cursor"})")), "bad cursor");
    // A detail that isn't text is still used, written out as its JSON value: 42 becomes "42".
    EXPECT_EQ(requestErrorText(errorWith(400, R"({"detail": 42})")), "42");
    // With no detail the error's own message is used. Comparing with what() keeps the test
    // independent of that wording; a null detail counts as none.
    const HttpError noDetail = errorWith(500, R"({"error": "x"})");
    EXPECT_EQ(requestErrorText(noDetail), noDetail.what());
    const HttpError nullDetail = errorWith(500, R"({"detail": null})");
    EXPECT_EQ(requestErrorText(nullDetail), nullDetail.what());
    // A connection failure has no reply body to take a detail from, so it too falls back to its
    // own message.
    const HttpError offline = HttpError::failure(HttpError::Kind::connection, "127.0.0.1");
    EXPECT_EQ(requestErrorText(offline), offline.what());
}

}  // namespace
