// The day screens' notifier: a forced pass per call, its outcome in the state, never thrown.
#include <gtest/gtest.h>

#include "app/app_providers.hpp"
#include "support/day_generation_fixture.hpp"
#include "support/fake_notification_service.hpp"
#include "tasks/today_task_generate.hpp"

using namespace ksv;
using test::runSpinning;

namespace {

class TodayTaskGenerateTest : public ::testing::Test {
protected:
    TodayTaskGenerateTest() {
        test::ensureInferCore();
        test::DayPlanRow plan;
        plan.model = test::everyDayPlanModel("Water the plants");
        auto body = [&](Tx& tx) { test::insertDayPlan(tx, *db, plan); };
        runSpinning(db->transaction(body));
    }

    std::unique_ptr<ProviderContainer> container(std::shared_ptr<InferClient> client) {
        return std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            generationDatabaseProvider.overrideWithValue(db.get()),
            planInferProvider.overrideWithValue(std::move(client)),
            loggerProvider.overrideWithValue(&Logger::instance())});
    }

    test::FakeNotificationScope notifications;
    std::unique_ptr<AppDatabase> db = AppDatabase::forPath(test::freshDir("notifier") / "kestrova.db");
    test::FakeInferService service;
};

}  // namespace

// Without an inference client the call completes done and asks nobody.
TEST_F(TodayTaskGenerateTest, NoClientIsDone) {
    auto c = container(nullptr);
    auto& notifier = c->notifier(todayTaskGenerateProvider);
    runSpinning(notifier.ensureTasksGenerated({2026, 3, 10}));
    EXPECT_TRUE(c->read(todayTaskGenerateProvider).valueOrNull());
    EXPECT_EQ(notifier.lastDate(), (std::optional<CivilDate>(CivilDate{2026, 3, 10})));
    EXPECT_EQ(service.server.requests().size(), 0u);
}

// A forced pass stores the day and keeps its count; potential tasks the same way; a failing
// service ends in the error state without an exception.
TEST_F(TodayTaskGenerateTest, RunsPassesAndKeepsFailuresInTheState) {
    auto c = container(service.client("UTC"));
    auto& notifier = c->notifier(todayTaskGenerateProvider);
    runSpinning(notifier.ensurePTasksGenerated({2030, 1, 2}));
    EXPECT_EQ(notifier.lastCount(), 1);
    EXPECT_EQ(test::countOf(*db, "SELECT COUNT(*) FROM potential_tasks"), 1);
    runSpinning(notifier.ensureTasksGenerated({2030, 1, 1}));
    EXPECT_EQ(notifier.lastCount(), 1);
    EXPECT_EQ(test::countOf(*db, "SELECT COUNT(*) FROM independent_tasks"), 1);

    service.server.on("/infer_state/", [](const test::RecordedRequest&, test::ServerReply& r) {
        r.json({{"detail", "down"}}, 503);
    });
    EXPECT_NO_THROW(runSpinning(notifier.ensureTasksGenerated({2030, 1, 3})));
    EXPECT_TRUE(c->read(todayTaskGenerateProvider).error());
}
