// The day screens' notifier: a forced pass per call, its outcome in the state, never thrown.
#include <gtest/gtest.h>

#include "app/app_messenger.hpp"
#include "app/app_providers.hpp"
#include "support/day_generation_fixture.hpp"
#include "support/fake_notification_service.hpp"
#include "tasks/task_providers.hpp"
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

// Without an inference client the call completes done, asks nobody, and the message bar says
// why nothing was generated.
TEST_F(TodayTaskGenerateTest, NoClientIsDone) {
    struct Bar final : MessageBarHost {
        std::vector<std::string> shown;
        void showMessageBar(const std::string& text, Duration) override { shown.push_back(text); }
    } bar;
    appMessengerKey.mount(&bar);
    auto c = container(nullptr);
    auto& notifier = c->notifier(todayTaskGenerateProvider);
    runSpinning(notifier.ensureTasksGenerated({2026, 3, 10}));
    EXPECT_TRUE(c->read(todayTaskGenerateProvider).valueOrNull());
    EXPECT_EQ(notifier.lastDate(), (std::optional<CivilDate>(CivilDate{2026, 3, 10})));
    EXPECT_EQ(service.server.requests().size(), 0u);
    runSpinning(notifier.ensurePTasksGenerated({2026, 3, 11}));
    appMessengerKey.unmount(&bar);
    EXPECT_EQ(bar.shown, std::vector<std::string>(2, noInferenceServiceText()));
    EXPECT_NE(noInferenceServiceText().find("inference service"), std::string::npos);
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

    service.failStatus = 503;
    EXPECT_NO_THROW(runSpinning(notifier.ensureTasksGenerated({2030, 1, 3})));
    EXPECT_TRUE(c->read(todayTaskGenerateProvider).error());
    // The failure stands above the day's stored tasks; its retry, once the service is back,
    // generates the day and takes the notice away.
    const auto notice = c->read(dayGenerationNoticeProvider);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->date, (CivilDate{2030, 1, 3}));
    service.failStatus = 0;
    c->notifier(dayGenerationNoticeProvider).retry();
    ASSERT_TRUE(test::spinUntil([&] { return !c->read(dayGenerationNoticeProvider); }));
    EXPECT_EQ(test::countOf(*db, "SELECT COUNT(*) FROM independent_tasks"), 2);
}
