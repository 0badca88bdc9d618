// The inference client against a real SoupServer on 127.0.0.1 that records what it is sent: the
// request body, the local filling of plans without triggers, the decoding of the per-day answer,
// the day range in the zone, failures, time-outs and the token refresh on 401.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "engine/api_failure.hpp"
#include "engine/infer_client.hpp"
#include "model/json_read.hpp"
#include "platform/async.hpp"
#include "platform/run.hpp"
#include "support/test_env.hpp"
#include "support/test_http_server.hpp"

using namespace ksv;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

namespace {

constexpr const char* kPath = "/infer_state/";

InferRequestPlan planWithTrigger(const std::string& day = "mon") {
    InferRequestPlan p;
    DateRP rule;
    rule.every = TextList{day};
    p.trigger = {rule};
    return p;
}

Json stateJson(int status, std::string content, Json needDel = nullptr) {
    return Json{{"status", status}, {"need_del", std::move(needDel)}, {"diff", nullptr}, {"code", 0},
                {"content", std::move(content)}};
}

Json dayJson(const std::string& date, std::vector<Json> states, Json tables = nullptr) {
    Json list = Json::array();
    for (auto& s : states) list.push_back(std::move(s));
    return Json{{"date", date}, {"plan_states", std::move(list)}, {"tables", std::move(tables)}};
}

PlanState state(PlanStatus status, std::string content = "", std::optional<bool> needDel = std::nullopt) {
    PlanState s;
    s.status = status;
    s.content = std::move(content);
    s.needDel = needDel;
    return s;
}

DateTime midnight(const char* zone, CivilDate d) { return ZoneTime::named(zone).startOfDay(d); }

template <typename T>
std::exception_ptr failureOf(Task<T> task) {
    try {
        runUntilComplete(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

template <typename E>
std::optional<E> caught(std::exception_ptr e) {
    if (!e) return std::nullopt;
    try {
        std::rethrow_exception(e);
    } catch (const E& x) {
        return x;
    } catch (...) {
    }
    return std::nullopt;
}

std::string messageOf(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return x.what();
    }
}

class InferApiTest : public ::testing::Test {
protected:
    InferApiConfig config(const char* zone = "Asia/Shanghai") {
        InferApiConfig c;
        // The path and query of the configured URL are not where requests go.
        c.baseUrl = server.url("/some/base?x=1");
        c.apiVersion = "jsonv1";
        c.timezone = zone;
        return c;
    }
    // Answers every request with `answer`.
    void answer(Json body, int status = 200) {
        server.on(kPath, [body = std::move(body), status](const test::RecordedRequest&, test::ServerReply& r) {
            r.json(body, status);
        });
    }
    Json sentBody(std::size_t i = 0) const { return parseJsonBounded(server.requests().at(i).body); }

    test::HttpTestServer server;
};

}  // namespace

// The body must be exactly what the service reads: keys in their order, only the plans with
// triggers (each with its own keys in order, unset ones left out), the range from the first day
// in the zone's offset form, and the result must be the last day of the range with the locally
// filled plan at its place.
TEST_F(InferApiTest, BodyIsExactAndTheLastDayIsTheResult) {
    PlanModel full;
    DateRP everyMonday;
    everyMonday.every = TextList{"mon"};
    full.trigger = {everyMonday};
    full.at = "08:00";
    full.match = "any";
    full.tag = {"work", "a"};
    full.except = TextList{"2026-05-01"};
    full.delayIf = TextList{};
    full.active = true;
    full.startIf = TextList{"x"};
    full.stopIf = TextList{"y"};
    full.sleep = 2;
    full.delIf = TextList{"z"};
    full.maxCount = 3;
    PlanModel triggerless;
    triggerless.at = "09:00";
    PlanModel bare;
    DependP onWork;
    onWork.ifValue = "work";
    bare.trigger = {onWork};
    bare.off = true;
    std::vector<Plan> plans(3);
    plans[0].model = full;
    plans[1].model = triggerless;
    plans[2].model = bare;

    std::vector<Json> days;
    for (int d = 2; d <= 5; ++d) {
        const std::string date = "2026-03-0" + std::to_string(d);
        days.push_back(dayJson(date, {stateJson(1, "a" + date), stateJson(2, "b" + date)},
                               d == 5 ? Json{{"t", 1}} : Json(nullptr)));
    }
    answer(Json(days));

    InferApiConfig c = config();
    c.location = std::make_pair(31.23, 121.47);
    InferClient client(c);
    const NewState result = runUntilComplete(
        client.inferPlanStates(plans, midnight("Asia/Shanghai", {2026, 3, 2}), CivilDate{2026, 3, 5}));

    ASSERT_EQ(server.requests().size(), 1u);
    const auto& sent = server.requests()[0];
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, kPath);
    EXPECT_EQ(sent.rawQuery, "");
    EXPECT_EQ(sent.headers.get("Content-Type"), "application/json");
    EXPECT_FALSE(sent.headers.contains("Authorization"));
    EXPECT_EQ(sent.body,
              R"({"version":"jsonv1","plans":[)"
              R"({"trigger":[{"pattern":"DateRP","every":"mon"}],"at":"08:00","off":false,"match":"any",)"
              R"("tag":["work","a"],"except":["2026-05-01"],"delay_if":[],"active":true,"start_if":["x"],)"
              R"("stop_if":["y"],"sleep":2,"del_if":["z"],"max_count":3},)"
              R"({"trigger":[{"pattern":"DependP","if":"work"}],"at":null,"off":true}],)"
              R"("refer":{},"range":{"start_from":"2026-03-02T00:00:00+08:00","last_for_days":4},)"
              R"("timezone":"Asia/Shanghai","location":[31.23,121.47],"with_states":true,)"
              R"("assemble_tasks":false,"depict_tasks":false,"with_table":true})");

    EXPECT_EQ(result.date, "2026-03-05");
    EXPECT_EQ(result.tables, (Json{{"t", 1}}));
    EXPECT_EQ(result.planStates, (std::vector<PlanState>{state(PlanStatus::shouldOutput, "a2026-03-05"), PlanState{},
                                                         state(PlanStatus::shouldDelay, "b2026-03-05")}));
}

// Without a zone and a location both are sent as null, and a zone of UTC sends the start as a
// UTC text; a wrong default here would put every day in another zone at the service.
TEST_F(InferApiTest, MissingZoneAndLocationAreNullAndUtcStartsAreUtcTexts) {
    answer(Json::array({dayJson("2026-01-01", {stateJson(0, "")})}));
    InferApiConfig noZone = config();
    noZone.timezone.reset();
    InferApiConfig utcZone = config("UTC");
    runUntilComplete(InferApi(noZone).requestInferState({planWithTrigger()}, DateTime::utc(2026, 1, 1), {2026, 1, 1}));
    runUntilComplete(InferApi(utcZone).requestInferState({planWithTrigger()}, DateTime::utc(2026, 1, 1), {2026, 1, 1}));
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(sentBody(0)["timezone"], nullptr);
    EXPECT_EQ(sentBody(0)["location"], nullptr);
    // The local zone (UTC in tests) is no configured UTC zone: it writes the offset form.
    EXPECT_EQ(sentBody(0)["range"]["start_from"], "2026-01-01T00:00:00+00:00");
    EXPECT_EQ(sentBody(1)["timezone"], "UTC");
    EXPECT_EQ(sentBody(1)["range"]["start_from"], "2026-01-01T00:00:00.000Z");
}

// Plans without triggers are never sent: with no plan left there is no request, and every day
// of the range is made locally, one calendar day apart in the zone (the DST change on
// 2026-03-29 in Berlin must not shift the third day to 01:00).
TEST_F(InferApiTest, TriggerlessPlansAreFilledLocallyWithoutARequest) {
    std::vector<InferRequestPlan> plans(2);
    InferApi api(config("Europe/Berlin"));
    const auto days = runUntilComplete(api.postInferState(plans, 3, midnight("Europe/Berlin", {2026, 3, 28})));
    EXPECT_TRUE(server.requests().empty());
    ASSERT_EQ(days.size(), 3u);
    EXPECT_EQ(days[0].date, "2026-03-28T00:00:00+01:00");
    EXPECT_EQ(days[1].date, "2026-03-29T00:00:00+01:00");
    EXPECT_EQ(days[2].date, "2026-03-30T00:00:00+02:00");
    for (const auto& d : days) {
        EXPECT_EQ(d.planStates, std::vector<PlanState>(2));
        EXPECT_FALSE(d.tables.has_value());
    }
}

// A plan the service marks for deletion on day one is left out of the following days' lists;
// the client must keep it handled and marked on those days and give the later entries to the
// right plans, also around a plan filled locally.
TEST_F(InferApiTest, NeedDelOnDayOneCarriesThroughTheRange) {
    answer(Json::array({
        dayJson("2026-03-02", {stateJson(1, "A1"), stateJson(1, "B1", true), stateJson(1, "C1")}),
        dayJson("2026-03-03", {stateJson(2, "A2"), stateJson(3, "C2")}),
        dayJson("2026-03-04", {stateJson(4, "A3"), stateJson(0, "C3")}),
    }));
    std::vector<InferRequestPlan> plans{planWithTrigger(), InferRequestPlan{}, planWithTrigger("tue"),
                                        planWithTrigger("wed")};
    InferApi api(config());
    const auto days = runUntilComplete(api.postInferState(plans, 3, midnight("Asia/Shanghai", {2026, 3, 2})));
    ASSERT_EQ(days.size(), 3u);
    const PlanState deleted = state(PlanStatus::beenHandled, "", true);
    EXPECT_EQ(days[0].planStates, (std::vector<PlanState>{state(PlanStatus::shouldOutput, "A1"), PlanState{},
                                                          state(PlanStatus::shouldOutput, "B1", true),
                                                          state(PlanStatus::shouldOutput, "C1")}));
    EXPECT_EQ(days[1].planStates, (std::vector<PlanState>{state(PlanStatus::shouldDelay, "A2"), PlanState{}, deleted,
                                                          state(PlanStatus::delayOutput, "C2")}));
    EXPECT_EQ(days[2].planStates, (std::vector<PlanState>{state(PlanStatus::catchException, "A3"), PlanState{},
                                                          deleted, state(PlanStatus::beenHandled, "C3")}));
    EXPECT_EQ(sentBody()["plans"].size(), 3u);
}

// The range in the zone: a start after the target date must ask for the target date alone from
// its own midnight (not the later start's states), and the days up to the target are calendar
// days, so the 23-hour spring day in Berlin still counts.
TEST_F(InferApiTest, RangeIsCountedInCalendarDaysOfTheZone) {
    struct Case {
        const char* zone;
        DateTime start;
        CivilDate target;
        const char* startFrom;
        int days;
    };
    const Case cases[] = {
        {"Asia/Shanghai", ZoneTime::named("Asia/Shanghai").toInstant({{2026, 3, 7}, 10, 30}), {2026, 3, 5},
         "2026-03-05T00:00:00+08:00", 1},
        {"Asia/Shanghai", ZoneTime::named("Asia/Shanghai").toInstant({{2026, 3, 5}, 23, 59}), {2026, 3, 5},
         "2026-03-05T23:59:00+08:00", 1},
        {"Europe/Berlin", midnight("Europe/Berlin", {2026, 3, 28}), {2026, 3, 30}, "2026-03-28T00:00:00+01:00", 3},
        {"Europe/Berlin", midnight("Europe/Berlin", {2026, 3, 29}), {2026, 3, 30}, "2026-03-29T00:00:00+01:00", 2},
    };
    for (const auto& c : cases) {
        const std::size_t before = server.requests().size();
        server.on(kPath, [](const test::RecordedRequest& req, test::ServerReply& r) {
            const Json body = parseJsonBounded(req.body);
            Json days = Json::array();
            const std::string from = body["range"]["start_from"];
            const int n = body["range"]["last_for_days"];
            const CivilDate start{std::stoi(from.substr(0, 4)), std::stoi(from.substr(5, 2)), std::stoi(from.substr(8, 2))};
            for (int j = 0; j < n; ++j) {
                const CivilDate d = start.plusDays(j);
                char text[16];
                std::snprintf(text, sizeof text, "%04lld-%02d-%02d", static_cast<long long>(d.year), d.month, d.day);
                days.push_back(dayJson(text, {stateJson(1, text)}));
            }
            r.json(days);
        });
        const NewState result =
            runUntilComplete(InferApi(config(c.zone)).requestInferState({planWithTrigger()}, c.start, c.target));
        ASSERT_EQ(server.requests().size(), before + 1) << c.startFrom;
        const Json range = sentBody(before)["range"];
        EXPECT_EQ(range["start_from"], c.startFrom);
        EXPECT_EQ(range["last_for_days"], c.days) << c.startFrom;
        char target[16];
        std::snprintf(target, sizeof target, "%04lld-%02d-%02d", static_cast<long long>(c.target.year), c.target.month,
                      c.target.day);
        EXPECT_EQ(result.date, target) << c.startFrom;
    }
}

// An answer that does not hold exactly the requested days, in order, must fail as an ApiFailure
// instead of handing another day's states (or a short range's last day) to the generation; a
// date text without a leading date is the service's own business.
TEST_F(InferApiTest, AnswersOfOtherDaysAreFailures) {
    struct Case {
        const char* what;
        std::vector<const char*> dates;
        bool accepted;
    };
    const Case cases[] = {
        {"complete", {"2026-03-02", "2026-03-03T00:00:00+08:00", "2026-03-04"}, true},
        {"free-form dates", {"day 1", "day 2", "d3"}, true},
        {"one day short", {"2026-03-02", "2026-03-03"}, false},
        {"one day too many", {"2026-03-02", "2026-03-03", "2026-03-04", "2026-03-05"}, false},
        {"no day", {}, false},
        {"wrong date", {"2026-03-02", "2026-03-04", "2026-03-05"}, false},
        {"days out of order", {"2026-03-03", "2026-03-02", "2026-03-04"}, false},
    };
    InferApi api(config());
    for (const auto& c : cases) {
        Json days = Json::array();
        for (const char* d : c.dates) days.push_back(dayJson(d, {stateJson(1, d)}));
        answer(days);
        const auto error = failureOf(api.postInferState({planWithTrigger()}, 3, midnight("Asia/Shanghai", {2026, 3, 2})));
        if (c.accepted) {
            EXPECT_FALSE(error) << c.what;
        } else {
            const auto failure = caught<ApiFailure>(error);
            ASSERT_TRUE(failure) << c.what;
            EXPECT_EQ(failure->statusCode(), 200) << c.what;
        }
    }
}

// Answers of the wrong shape fail with the reader's error as it is (not an ApiFailure), and a
// day whose list of states does not match the plans asked about is refused rather than pinned
// on the wrong plans.
TEST_F(InferApiTest, MisshapenAnswersFailWithTheReadersError) {
    struct Case {
        const char* what;
        Json body;
        const char* message;
    };
    const Json goodState = stateJson(1, "");
    const Case cases[] = {
        {"not a list", Json{{"detail", "ok"}}, "\"answer\" must be a list, got an object"},
        {"text status", Json::array({dayJson("2026-03-02", {Json{{"status", "x"}, {"code", 0}, {"content", ""}}})}),
         "Invalid PlanStatus value: x"},
        {"unknown code", Json::array({dayJson("2026-03-02", {Json{{"status", 9}, {"code", 0}, {"content", ""}}})}),
         "No PlanStatus has the code 9"},
        {"too few states", Json::array({dayJson("2026-03-02", {})}),
         "The inference service gave 0 plan states for 1 plans on 2026-03-02"},
        {"too many states", Json::array({dayJson("2026-03-02", {goodState, goodState})}),
         "The inference service gave 2 plan states for 1 plans on 2026-03-02"},
        {"content no text", Json::array({dayJson("2026-03-02", {Json{{"status", 1}, {"code", 0}, {"content", 5}}})}),
         "\"content\" must be a text, got a number"},
        {"tables a list", Json::array({dayJson("2026-03-02", {goodState}, Json::array())}),
         "\"tables\" must be an object, got a list"},
    };
    InferApi api(config());
    for (const auto& c : cases) {
        answer(c.body);
        const auto error = failureOf(api.postInferState({planWithTrigger()}, 1, midnight("Asia/Shanghai", {2026, 3, 2})));
        ASSERT_TRUE(error) << c.what;
        EXPECT_FALSE(caught<ApiFailure>(error)) << c.what;
        EXPECT_EQ(messageOf(error), c.message) << c.what;
    }
    // A number no double holds is the bounded parse's format error, not the library's out_of_range.
    std::string hugeText =
        Json::array({dayJson("2026-03-02", {Json{{"status", 1}, {"code", 0}, {"content", ""}}})}).dump();
    const std::string plainCode = "\"code\":0";
    ASSERT_NE(hugeText.find(plainCode), std::string::npos);
    hugeText.replace(hugeText.find(plainCode), plainCode.size(), "\"code\":1e400");
    server.on(kPath, [hugeText](const test::RecordedRequest&, test::ServerReply& r) {
        r.status(200);
        r.body(hugeText, "application/json");
    });
    const auto hugeError = failureOf(api.postInferState({planWithTrigger()}, 1, midnight("Asia/Shanghai", {2026, 3, 2})));
    ASSERT_TRUE(hugeError) << hugeText;
    EXPECT_TRUE(caught<FormatError>(hugeError)) << messageOf(hugeError);
    EXPECT_TRUE(messageOf(hugeError).starts_with("Invalid JSON at byte ")) << messageOf(hugeError);

    // A code given as a real is truncated, as the service's numbers may be.
    answer(Json::array({dayJson("2026-03-02", {Json{{"status", 1}, {"code", 7.9}, {"content", "c"}}})}));
    const auto days = runUntilComplete(api.postInferState({planWithTrigger()}, 1, midnight("Asia/Shanghai", {2026, 3, 2})));
    EXPECT_EQ(days.at(0).planStates.at(0).code, 7);
}

// Failed requests become ApiFailures: the service's "detail" (a text as it is, anything else as
// JSON) is the message, else the HTTP layer's own; no answer means no status.
TEST_F(InferApiTest, FailedRequestsBecomeApiFailures) {
    InferApi api(config());
    const auto failureFor = [&](Json body, int status) {
        answer(std::move(body), status);
        return caught<ApiFailure>(failureOf(api.postInferState({planWithTrigger()}, 1, DateTime::utc(2026, 3, 2))));
    };
    auto f = failureFor(Json{{"detail", "plan 2 has no rule"}}, 422);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->message(), "plan 2 has no rule");
    EXPECT_EQ(f->statusCode(), 422);
    EXPECT_STREQ(f->what(), "ApiFailure: plan 2 has no rule (status: 422)");

    f = failureFor(Json{{"detail", Json::array({Json{{"loc", "body"}}})}}, 400);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->message(), R"([{"loc":"body"}])");

    f = failureFor(Json{{"detail", nullptr}, {"error", "x"}}, 503);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->statusCode(), 503);
    EXPECT_NE(f->message(), "");
    EXPECT_EQ(f->message().find("\"error\""), std::string::npos);

    InferApiConfig nowhere = config();
    nowhere.baseUrl = "http://127.0.0.1:" + std::to_string(test::unusedPort());
    const auto refused = caught<ApiFailure>(
        failureOf(InferApi(nowhere).postInferState({planWithTrigger()}, 1, DateTime::utc(2026, 3, 2))));
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->statusCode().has_value());
    EXPECT_NE(std::string(refused->what()).find("(status: null)"), std::string::npos);
}

// A service that accepts the request and never answers must end the call with an ApiFailure
// once the total time-out passes, not hold the day generation for ever. (The time-out leaves a
// loaded machine time to deliver the request, which the server must have seen.)
TEST_F(InferApiTest, AServiceThatNeverAnswersTimesOut) {
    server.on(kPath, [](const test::RecordedRequest&, test::ServerReply& r) { r.hang(); });
    InferApiConfig c = config();
    c.totalTimeout = 2s;
    const auto started = std::chrono::steady_clock::now();
    const auto failure =
        caught<ApiFailure>(failureOf(InferApi(c).postInferState({planWithTrigger()}, 1, DateTime::utc(2026, 3, 2))));
    ASSERT_TRUE(failure);
    EXPECT_FALSE(failure->statusCode().has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    EXPECT_EQ(server.requests().size(), 1u);
}

// A URL that is no http or https URL is refused when the client is made, and the endpoint keeps
// only scheme, host and port of the configured one.
TEST_F(InferApiTest, BaseUrlMustBeHttp) {
    for (const char* bad : {"", "not a url", "ftp://example.test/", "file:///etc/passwd", "http://"}) {
        InferApiConfig c;
        c.baseUrl = bad;
        EXPECT_THROW(InferApi{c}, FormatError) << bad;
    }
    InferApiConfig c;
    c.baseUrl = "https://user:secret@infer.example.test:8443/v2/base?q=1#f";
    EXPECT_EQ(InferApi(c).endpoint(), "https://infer.example.test:8443/infer_state/");
}

// The offset form must follow the zone's offset at that instant, with a sign and minutes, for
// zones east, west and on UTC, and half and three-quarter hours.
TEST(OffsetIsoTextTest, WritesTheWallTimeAndTheOffset) {
    struct Case {
        const char* zone;
        CivilDateTime wall;
        const char* text;
    };
    const Case cases[] = {
        {"Asia/Shanghai", {{2026, 3, 5}}, "2026-03-05T00:00:00+08:00"},
        {"America/St_Johns", {{2026, 1, 10}, 7, 5, 9, 999999}, "2026-01-10T07:05:09-03:30"},
        {"Asia/Kathmandu", {{2026, 6, 1}, 12}, "2026-06-01T12:00:00+05:45"},
        {"Europe/London", {{2026, 1, 1}, 23, 59, 59}, "2026-01-01T23:59:59+00:00"},
        {"America/Los_Angeles", {{2026, 7, 4}, 9}, "2026-07-04T09:00:00-07:00"},
    };
    for (const auto& c : cases) {
        const ZoneTime zone = ZoneTime::named(c.zone);
        EXPECT_EQ(offsetIsoText(zone.toInstant(c.wall), zone), c.text) << c.zone;
    }
}

// ---- authorisation --------------------------------------------------------------------------

namespace {

// A service that accepts only "Bearer <good>" and answers 401 otherwise; `resendStatus` other
// than 200 makes it fail the request that carries the good token too.
void acceptOnly(test::HttpTestServer& server, std::string good, int resendStatus = 200) {
    server.on(kPath, [good = std::move(good), resendStatus](const test::RecordedRequest& req, test::ServerReply& r) {
        if (req.headers.get("Authorization") != "Bearer " + good) {
            r.json(Json{{"detail", "token expired"}}, 401);
        } else if (resendStatus != 200) {
            r.json(Json{{"detail", "failed after the refresh"}}, resendStatus);
        } else {
            r.json(Json::array({dayJson("2026-03-02", {stateJson(1, "ok")})}));
        }
    });
}

TokenFunction constantToken(std::optional<std::string> token, int* calls = nullptr) {
    return [token, calls]() -> Task<std::optional<std::string>> {
        if (calls) ++*calls;
        co_return token;
    };
}

}  // namespace

// On a 401 the token must be refreshed once and the request sent once more with the new token;
// a resend that fails again must report its own failure (a second 401, or the error that came
// after the refresh), never the first 401, and never loop.
TEST_F(InferApiTest, A401RefreshesOnceAndResendsOnce) {
    struct Case {
        const char* what;
        std::string accepted;
        int resendStatus;
        std::optional<int> failureStatus;
        const char* failureMessage;
    };
    const Case cases[] = {
        {"refresh helps", "new", 200, std::nullopt, ""},
        {"still refused", "other", 200, 401, "token expired"},
        {"fails after the refresh", "new", 500, 500, "failed after the refresh"},
    };
    for (const auto& c : cases) {
        test::HttpTestServer s;
        acceptOnly(s, c.accepted, c.resendStatus);
        int refreshes = 0;
        InferApiConfig cfg = config();
        cfg.baseUrl = s.url();
        cfg.accessToken = constantToken("old");
        cfg.refreshToken = constantToken("new", &refreshes);
        const auto error = failureOf(InferApi(cfg).postInferState({planWithTrigger()}, 1, DateTime::utc(2026, 3, 2)));
        EXPECT_EQ(refreshes, 1) << c.what;
        ASSERT_EQ(s.requests().size(), 2u) << c.what;
        EXPECT_EQ(s.requests()[0].headers.get("Authorization"), "Bearer old") << c.what;
        EXPECT_EQ(s.requests()[1].headers.get("Authorization"), "Bearer new") << c.what;
        EXPECT_EQ(s.requests()[1].body, s.requests()[0].body) << c.what;
        if (!c.failureStatus) {
            EXPECT_FALSE(error) << c.what;
            continue;
        }
        const auto failure = caught<ApiFailure>(error);
        ASSERT_TRUE(failure) << c.what;
        EXPECT_EQ(failure->statusCode(), c.failureStatus) << c.what;
        EXPECT_EQ(failure->message(), c.failureMessage) << c.what;
    }
}

// Without a token the request goes without the header; a refresh that yields nothing, an empty
// text or fails passes the 401 on without a resend (the refresh's own error stays in the log);
// other failures never refresh.
TEST_F(InferApiTest, NoTokenNoHeaderAndNoUsableRefreshPassesThe401On) {
    int refreshes = 0;
    const std::vector<std::pair<const char*, TokenFunction>> refreshers{
        {"none", constantToken(std::nullopt, &refreshes)},
        {"empty", constantToken("", &refreshes)},
        {"fails", [&refreshes]() -> Task<std::optional<std::string>> {
             ++refreshes;
             throw HttpError::failure(HttpError::Kind::connection, "account.test");
             co_return std::nullopt;
         }},
    };
    for (const auto& [what, refresher] : refreshers) {
        refreshes = 0;
        test::HttpTestServer s;
        acceptOnly(s, "never");
        InferApiConfig cfg = config();
        cfg.baseUrl = s.url();
        cfg.accessToken = constantToken("");
        cfg.refreshToken = refresher;
        const auto failure =
            caught<ApiFailure>(failureOf(InferApi(cfg).postInferState({planWithTrigger()}, 1, DateTime::utc(2026, 3, 2))));
        ASSERT_TRUE(failure) << what;
        EXPECT_EQ(failure->statusCode(), 401) << what;
        EXPECT_EQ(failure->message(), "token expired") << what;
        EXPECT_EQ(refreshes, 1) << what;
        ASSERT_EQ(s.requests().size(), 1u) << what;
        EXPECT_FALSE(s.requests()[0].headers.contains("Authorization")) << what;
    }
    refreshes = 0;
    answer(Json{{"detail", "forbidden"}}, 403);
    InferApiConfig cfg = config();
    cfg.refreshToken = constantToken("new", &refreshes);
    EXPECT_TRUE(caught<ApiFailure>(failureOf(InferApi(cfg).postInferState({planWithTrigger()}, 1, DateTime::utc(2026, 3, 2)))));
    EXPECT_EQ(refreshes, 0);
}

// Requests that fail with 401 while a refresh is under way must share it: three at once cause
// one refresh and three resends with the new token.
TEST_F(InferApiTest, Concurrent401sShareOneRefresh) {
    acceptOnly(server, "new");
    int refreshes = 0;
    Completer<void> release;
    InferApiConfig cfg = config();
    cfg.accessToken = constantToken("old");
    cfg.refreshToken = [&refreshes, gate = release.future()]() -> Task<std::optional<std::string>> {
        ++refreshes;
        co_await gate;
        co_return std::optional<std::string>("new");
    };
    InferApi api(cfg);
    int done = 0;
    std::vector<Job> jobs;
    for (int i = 0; i < 3; ++i)
        jobs.push_back(start(api.postInferState({planWithTrigger()}, 1, DateTime::utc(2026, 3, 2)),
                             [&](Result<std::vector<NewState>> r) {
                                 EXPECT_TRUE(r.hasValue());
                                 ++done;
                             }));
    ASSERT_TRUE(test::spinUntil([&] { return server.requests().size() == 3 && refreshes == 1; }, 10s));
    // Let the other two 401 answers reach the client while the refresh is held.
    test::spinUntil([] { return false; }, 1500ms);
    release.complete();
    ASSERT_TRUE(test::spinUntil([&] { return done == 3; }, 10s));
    EXPECT_EQ(refreshes, 1);
    ASSERT_EQ(server.requests().size(), 6u);
    for (std::size_t i = 3; i < 6; ++i) EXPECT_EQ(server.requests()[i].headers.get("Authorization"), "Bearer new");
}

// After a failed refresh no refresh is tried until the back-off has passed (2 s, then 4 s, up
// to 32 s), and a successful one resets it to 1 s. Time is a fake clock, moved by the test.
TEST_F(InferApiTest, FailedRefreshesBackOff) {
    test::FakeClockScope clock;
    acceptOnly(server, "new");
    int refreshes = 0;
    std::optional<std::string> next;
    InferApiConfig cfg = config();
    cfg.refreshToken = [&]() -> Task<std::optional<std::string>> {
        ++refreshes;
        co_return next;
    };
    InferApi api(cfg);
    // Driven by real I/O only: the fake clock moves when the test says so, so no time-out fires.
    const auto send = [&] {
        std::optional<Result<std::vector<NewState>>> result;
        Job job = start(api.postInferState({planWithTrigger()}, 1, DateTime::utc(2026, 3, 2)),
                        [&](Result<std::vector<NewState>> r) { result.emplace(std::move(r)); });
        EXPECT_TRUE(test::spinUntil([&] { return result.has_value(); }, 10s));
        return result && result->hasValue();
    };

    EXPECT_FALSE(send());
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(api.refreshBackoff(), 2s);
    clock.clock().advance(1900ms);
    EXPECT_FALSE(send());
    EXPECT_EQ(refreshes, 1) << "refreshed inside the back-off";
    clock.clock().advance(200ms);
    EXPECT_FALSE(send());
    EXPECT_EQ(refreshes, 2);
    EXPECT_EQ(api.refreshBackoff(), 4s);
    for (int i = 0; i < 5; ++i) {
        clock.clock().advance(40s);
        EXPECT_FALSE(send());
    }
    EXPECT_EQ(api.refreshBackoff(), 32s);
    clock.clock().advance(31s);
    EXPECT_FALSE(send());
    EXPECT_EQ(refreshes, 7);
    clock.clock().advance(2s);
    next = "new";
    EXPECT_TRUE(send());
    EXPECT_EQ(refreshes, 8);
    EXPECT_EQ(api.refreshBackoff(), 1s);
}
