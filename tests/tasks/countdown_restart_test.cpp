// What Adjust skipped of a countdown's target outlives the process: a countdown adjusted in its
// lead-in, stored, and read back by a fresh store (a restart, or the list arriving from another
// device) still measures only the time it ran, and the stored record carries the skipped part
// without changing the records of countdowns that were never adjusted.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/countdown_service.hpp"
#include "engine/task_countdown.hpp"
#include "platform/event_loop.hpp"
#include "platform/preference_store.hpp"
#include "platform/run.hpp"
#include "platform/texts.hpp"
#include "support/fake_notification_service.hpp"
#include "support/recording_sound_player.hpp"
#include "support/test_env.hpp"
#include "tasks/countdown_page_state.hpp"

using namespace ksv;
using namespace std::chrono_literals;

namespace {

const Uuid kRestartTask = Uuid::parse("0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4c77");

// Runs a task to its end without moving the fake clock.
void countdownRestartSettled(Task<void> task) {
    std::optional<Result<void>> result;
    Job job = start(std::move(task), [&](Result<void> r) { result.emplace(std::move(r)); });
    ASSERT_TRUE(test::spinUntil([&] { return result.has_value(); }, 10s));
    result->take();
}

nlohmann::json countdownRestartStoredRecord(const std::filesystem::path& file) {
    PreferenceStore reread(file);
    const auto texts = reread.getStringList(kTaskCountdownsKey).value_or(PreferenceStore::StringList{});
    EXPECT_EQ(texts.size(), 1u);
    return texts.empty() ? nlohmann::json() : nlohmann::json::parse(texts.front());
}

class CountdownRestartTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppLocalizations::setCurrent(Language::en);
        CountdownService::init(std::make_shared<PreferenceStore>(prefsFile), nullptr);
    }
    void TearDown() override {
        page.reset();
        EventLoop::instance().runUntilIdle();
        CountdownService::shutDown();
    }
    CountdownPageState& open(std::shared_ptr<TaskCountdown> countdown) {
        CountdownPageState::Effects effects;
        effects.completed = [this](Duration d) { completed.push_back(d); };
        page = std::make_unique<CountdownPageState>(std::move(countdown), CountdownPresentation::full, effects);
        return *page;
    }
    void advance(Duration by) {
        clock.clock().advance(by);
        EventLoop::instance().runUntilIdle();
    }
    // The process ends with the page closed; a new one reads the stored list.
    void restart() {
        countdownRestartSettled(CountdownService::instance().save());
        page.reset();
        EventLoop::instance().runUntilIdle();
        CountdownService::shutDown();
        CountdownService::init(std::make_shared<PreferenceStore>(prefsFile), nullptr);
    }

    test::FakeClockScope clock;
    test::FakeNotificationScope notifications;
    test::RecordingSoundScope sound;
    std::filesystem::path prefsFile = test::freshDir("countdown-restart") / "prefs.json";
    std::unique_ptr<CountdownPageState> page;
    std::vector<Duration> completed;
};

// Catches the skipped part kept only in the process's memory: after a restart, Complete on a
// 25-minute countdown adjusted to 1 minute would store 25 minutes, not the minute it ran.
TEST_F(CountdownRestartTest, CompleteAfterARestartMeasuresOnlyTheTimeRun) {
    auto made = std::make_shared<TaskCountdown>(kRestartTask, 25min, "Read Countdown Finished", "Read", false);
    made->prepare();
    countdownRestartSettled(CountdownService::instance().add(made));
    auto& first = open(made);
    first.beginAdjust();
    first.endAdjust(1min);
    first.startNow();
    advance(20s);

    restart();
    EXPECT_EQ(countdownRestartStoredRecord(prefsFile).value("adjustSkipped", ""), "0:24:00.000000");
    auto readBack = CountdownService::instance().get(kRestartTask);
    ASSERT_NE(readBack, nullptr);
    ASSERT_EQ(readBack->state, CountdownState::inProgress);
    EXPECT_EQ(readBack->remaining(), 40s) << "the restart must not move the countdown's end";
    auto& again = open(readBack);
    advance(40s);
    again.complete();
    EXPECT_EQ(completed, (std::vector<Duration>{1min}));
}

// Catches a record of an unadjusted countdown that gains the new key (other writers compare and
// rewrite these records), a skipped part that survives into a countdown started afresh, and an
// unreadable or oversized value that loses the running countdown or goes past its target.
TEST_F(CountdownRestartTest, TheSkippedPartIsStoredOnlyWhenThereIsOne) {
    TaskCountdown plain(kRestartTask, 25min, "Read", "", false);
    plain.prepare();
    plain.start();
    EXPECT_FALSE(plain.toJson().contains("adjustSkipped"));
    EXPECT_EQ(plain.skippedByAdjust, 0s);

    TaskCountdown adjusted(kRestartTask, 25min, "Read", "", false);
    adjusted.prepare();
    adjusted.setTarget(10min);
    adjusted.start();
    EXPECT_EQ(adjusted.skippedByAdjust, 15min);
    EXPECT_TRUE(TaskCountdown::fromJson(adjusted.toJson()).sameRecord(adjusted));
    adjusted.end();
    adjusted.state = CountdownState::unused;
    adjusted.prepare();
    EXPECT_EQ(adjusted.skippedByAdjust, 0s) << "a new run starts with nothing skipped";

    // Counting up from a start value: that value was never skipped but is where the count starts.
    TaskCountdown up(kRestartTask, 25min, "Read", "", true);
    up.prepare();
    up.start();
    EXPECT_EQ(up.skippedByAdjust, 0s);

    struct Case {
        const char* name;
        nlohmann::ordered_json value;
        Duration expected;
    };
    const Case cases[] = {
        {"a duration text", "0:24:00.000000", 24min},
        {"whole seconds", 90, 90s},
        {"unreadable text", "soon", 0s},
        {"another JSON type", true, 0s},
        {"longer than the target", "1:00:00.000000", 25min},
        {"negative", -30, 0s},
    };
    for (const Case& c : cases) {
        nlohmann::ordered_json record = plain.toJson();
        record["adjustSkipped"] = c.value;
        const TaskCountdown read = TaskCountdown::fromJson(record);
        EXPECT_EQ(read.skippedByAdjust, c.expected) << c.name;
        EXPECT_EQ(read.state, CountdownState::inProgress) << c.name;
    }
}

}  // namespace
