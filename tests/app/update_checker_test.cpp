// The update check: version comparison, the 24-hour rule on the loop's fake clock (with a
// counting stand-in for the server), and the version document read from a local server.
#include <gtest/gtest.h>

#include "app/settings/update_checker.hpp"
#include "model/date_time.hpp"
#include "platform/event_loop.hpp"
#include "platform/errors.hpp"
#include "platform/preference_store.hpp"
#include "platform/run.hpp"
#include "support/test_env.hpp"
#include "support/test_http_server.hpp"

using namespace ksv;

TEST(UpdateCheckerTest, CompareVersions) {
    struct Case {
        std::string other;
        int sign;  // of running (0.8.27) against other
    };
    const std::vector<Case> cases{{"0.8.28", -1}, {"0.9", -1},     {"1.0.0", -1}, {"0.8.27", 0},
                                  {"0.8.26", 1},  {"0.8.27.5", 0}, {"0.8", 1},    {"0.8.27.0.1", 0}};
    for (const auto& c : cases) {
        const int r = compareVersions(c.other);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.other;
    }
    for (const char* bad : {"0.8.28-beta", "v0.8.28", "", "0..1", "0.-1.0", "1.x"})
        EXPECT_THROW(compareVersions(bad), FormatError) << bad;
}

namespace {

class UpdateCheckTimingTest : public ::testing::Test {
protected:
    void SetUp() override {
        store = std::make_shared<PreferenceStore>(test::freshDir("update_check") / "prefs.json");
    }
    UpdateChecker checker() {
        return UpdateChecker(store, [this]() -> Task<std::optional<std::string>> {
            ++requests;
            co_return answer;
        });
    }
    std::optional<std::string> latest() { return runUntilComplete(checker().latestVersion()); }

    test::FakeClockScope clock{WallTime(std::chrono::seconds(1767225600))};
    std::shared_ptr<PreferenceStore> store;
    std::optional<std::string> answer = "0.8.28";
    int requests = 0;
};

}  // namespace

// Within 24 hours the stored answer comes back without a request; at 24 hours a request is made,
// and a request that finds nothing removes the stored answer.
TEST_F(UpdateCheckTimingTest, AskedAtMostOnceADay) {
    EXPECT_EQ(latest(), "0.8.28");
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(store->getString(kLastVersionCheckResultKey), "0.8.28");
    clock.clock().advance(std::chrono::hours(23) + std::chrono::minutes(59));
    EXPECT_EQ(latest(), "0.8.28");
    EXPECT_EQ(requests, 1);
    clock.clock().advance(std::chrono::minutes(1));
    answer.reset();
    EXPECT_EQ(latest(), std::nullopt);
    EXPECT_EQ(requests, 2);
    EXPECT_FALSE(store->containsKey(kLastVersionCheckResultKey));
    EXPECT_EQ(store->getString(kLastVersionCheckTimeKey), DateTime::now().toLocal().toIso8601());
}

// A stored time that does not read, or lies ahead (a clock set back), counts as no request.
TEST_F(UpdateCheckTimingTest, UnreadableOrFutureTimeCountsAsAbsent) {
    for (const std::string& stored : {std::string("yesterday"), DateTime::now().toLocal().toIso8601().replace(0, 4, "2030")}) {
        runUntilComplete([](Future<void> f) -> Task<void> { co_await f; }(store->setString(kLastVersionCheckTimeKey, stored)));
        runUntilComplete([](Future<void> f) -> Task<void> { co_await f; }(store->setString(kLastVersionCheckResultKey, "9.9.9")));
        const int before = requests;
        EXPECT_EQ(latest(), "0.8.28") << stored;
        EXPECT_EQ(requests, before + 1) << stored;
    }
}

// A build without a distribution server never asks and stores nothing.
TEST(UpdateCheckerTest, NoServerNoCheck) {
    auto store = std::make_shared<PreferenceStore>(test::freshDir("update_none") / "prefs.json");
    UpdateChecker checker(store, {});
    if (!distributionServerUrl().empty()) GTEST_SKIP() << "this build has a distribution server";
    EXPECT_EQ(runUntilComplete(checker.latestVersion()), std::nullopt);
    EXPECT_FALSE(store->containsKey(kLastVersionCheckTimeKey));
}

// The version document as a server sends it: only a newer dotted version is reported; every
// other answer gives none.
TEST(UpdateCheckerTest, VersionDocumentFromALocalServer) {
    test::HttpTestServer server;
    nlohmann::json document = nlohmann::json::object();
    int status = 200;
    std::string raw;
    server.on(std::string(kVersionDocumentPath), [&](const test::RecordedRequest&, test::ServerReply& reply) {
        if (!raw.empty()) return reply.body(raw, "application/json");
        reply.json(document, status);
    });
    auto fetch = [&] { return runUntilComplete(fetchNewerVersion(server.url(""))); };
    document = {{"version", "0.8.28"}, {"url", "https://example.invalid/k.apk"}};
    EXPECT_EQ(fetch(), "0.8.28");
    document = {{"version", "0.8.27"}, {"url", "x"}};
    EXPECT_EQ(fetch(), std::nullopt);
    document = {{"version", "0.8.28-beta"}};
    EXPECT_EQ(fetch(), std::nullopt);
    document = {{"version", 828}};
    EXPECT_EQ(fetch(), std::nullopt);
    document = {{"version", "0.9"}, {"url", 5}};
    EXPECT_EQ(fetch(), std::nullopt);
    document = {{"version", "1.0.0"}};
    status = 500;
    EXPECT_EQ(fetch(), std::nullopt);
    raw = "[\"0.9.0\"]";
    EXPECT_EQ(fetch(), std::nullopt);
    raw = std::string(100 * 1024, ' ') + "{\"version\": \"0.9\"}";
    EXPECT_EQ(fetch(), std::nullopt) << "an oversized answer is no version document";
    EXPECT_EQ(server.requests().size(), 8u);
    EXPECT_EQ(runUntilComplete(fetchNewerVersion("http://127.0.0.1:" + std::to_string(test::unusedPort()))), std::nullopt);
}
