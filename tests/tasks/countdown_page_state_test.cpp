// The countdown page's rules without a display, on the injected clock over a real preference
// file and the process's countdown store: what each presentation shows in each state, the label
// of the third button after each press, Complete's snapping to the minute and the measured time
// kept on the task, the alarm asked of a recording notification service only while counting
// down, the sound at zero (also when the store's timer settled the countdown first), and a
// reload of the store followed in place.
#include <gtest/gtest.h>

#include <algorithm>

#include "database/app_database.hpp"
#include "database/task_dao.hpp"
#include "database/user_pref_store.hpp"
#include "engine/countdown_service.hpp"
#include "engine/task_countdown.hpp"
#include "model/task_date_time.hpp"
#include "platform/errors.hpp"
#include "platform/event_loop.hpp"
#include "platform/logger.hpp"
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

const Uuid kPageTask = Uuid::parse("0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4c01");

// Runs a task to its end without moving the fake clock (runUntilComplete would jump it to the
// next tick of a display).
template <typename T>
T countdownSettled(Task<T> task) {
    std::optional<Result<T>> result;
    Job job = start(std::move(task), [&](Result<T> r) { result.emplace(std::move(r)); });
    EXPECT_TRUE(test::spinUntil([&] { return result.has_value(); }, 10s));
    return result->take();
}

void countdownWritten(Future<void> write) {
    countdownSettled([](Future<void> f) -> Task<void> { co_await f; }(std::move(write)));
}

class CountdownPageStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppLocalizations::setCurrent(Language::en);
        CountdownService::init(prefs, nullptr);
    }
    void TearDown() override {
        state.reset();
        EventLoop::instance().runUntilIdle();
        CountdownService::shutDown();
    }

    // A countdown as "Start Countdown" makes it: prepared and added to the store.
    std::shared_ptr<TaskCountdown> started(Duration target, bool countingUp = false) {
        auto c = target == Duration(0)
                     ? std::make_shared<TaskCountdown>(TaskCountdown::countUp("Read Timing Finished", kPageTask))
                     : std::make_shared<TaskCountdown>(kPageTask, target, "Read Countdown Finished", "Read", countingUp);
        c->prepare();
        countdownSettled(CountdownService::instance().add(c));
        return c;
    }
    CountdownPageState& open(std::shared_ptr<TaskCountdown> c,
                             CountdownPresentation presentation = CountdownPresentation::full) {
        CountdownPageState::Effects effects;
        effects.completed = [this](Duration d) { completed.push_back(d); };
        effects.closed = [this] { ++closedCalls; };
        state = std::make_unique<CountdownPageState>(std::move(c), presentation, std::move(effects));
        return *state;
    }
    void advance(Duration by) {
        clock.clock().advance(by);
        EventLoop::instance().runUntilIdle();
    }
    std::vector<ReminderRequest> alarmsArmed() {
        EventLoop::instance().runUntilIdle();
        return notifications.service().armedOfKind(NotificationKind::countdownAlarm);
    }
    std::vector<std::string> storedStates() {
        std::vector<std::string> out;
        for (const auto& text : prefs->getStringList(kTaskCountdownsKey).value_or(PreferenceStore::StringList{}))
            out.push_back(nlohmann::json::parse(text).at("state").get<std::string>());
        return out;
    }

    test::FakeClockScope clock;
    test::FakeNotificationScope notifications;
    test::RecordingSoundScope sound;
    std::shared_ptr<PreferenceStore> prefs =
        std::make_shared<PreferenceStore>(test::freshDir("countdown-page-state") / "prefs.json");
    std::unique_ptr<CountdownPageState> state;
    std::vector<Duration> completed;
    int closedCalls = 0;
};

// Catches snapping that rounds every value, snaps the wrong seconds, or loses the microseconds
// of a value it should keep.
TEST(CountdownCompleteSnapTest, SnapsOnlyOneSecondEitherSideOfAMinute) {
    struct Case {
        Duration taken, expected;
    };
    const Case cases[] = {
        {24min + 59s + 400ms, 25min},
        {25min + 1s + 500ms, 25min},
        {25min + 30s, 25min + 30s},
        {25min + 2s + 250us, 25min + 2s + 250us},
        {25min + 58s + 999ms, 25min + 58s + 999ms},
        {59s + 999ms, 1min},
        {1h + 1s, 1h},
        {25min, 25min},
    };
    for (const Case& c : cases) EXPECT_EQ(snapCompletedDuration(c.taken), c.expected) << c.taken.count();
}

// Catches a lead-in that does not count 3, 2, 1 and start by itself, a wrong start or ring text,
// or a third button whose label does not follow the presses: Pause, Resume, and Continue once
// the countdown stopped at its target.
TEST_F(CountdownPageStateTest, ButtonsWalkACountdownThroughItsStates) {
    auto& page = open(started(25min));
    EXPECT_TRUE(page.view().startRow);
    EXPECT_FALSE(page.view().runRow);
    EXPECT_EQ(page.view().below, "Will count down from 25min");
    EXPECT_EQ(page.view().directionLabel, "Switch to count up");
    EXPECT_FALSE(page.view().ring);
    std::vector<std::string> leadIn{page.display().text()};
    for (int i = 0; i < 3; ++i) {
        advance(1s);
        leadIn.push_back(page.display().text());
    }
    EXPECT_EQ(leadIn, (std::vector<std::string>{"3", "2", "1", "25:00"}));
    ASSERT_EQ(page.countdown()->state, CountdownState::inProgress);
    // 2026-01-01 00:00:03Z plus 25 minutes, read in the test's zone (UTC).
    EXPECT_EQ(page.view().below, "Rings at 00:25");
    EXPECT_TRUE(page.view().ring);
    EXPECT_FALSE(page.view().startRow);
    EXPECT_TRUE(page.view().autoContinueShown);

    struct Step {
        const char* press;
        Duration waitBefore;
        CountdownState state;
        const char* third;
        bool autoContinueShown;
    };
    const Step steps[] = {
        {"third", 5min, CountdownState::paused, "Resume", true},
        {"third", 1min, CountdownState::inProgress, "Pause", true},
        {"auto off", 0s, CountdownState::inProgress, "Pause", true},
        // Twenty minutes were left: at zero it stops at its target.
        {"wait", 20min, CountdownState::paused, "Continue", true},
        {"third", 0s, CountdownState::positiveTiming, "Pause", false},
        {"third", 2min, CountdownState::paused, "Continue", false},
    };
    for (const Step& s : steps) {
        advance(s.waitBefore);
        if (std::string(s.press) == "third") page.pressThird();
        if (std::string(s.press) == "auto off") page.setAutoContinue(false);
        if (std::string(s.press) == "wait") advance(2s);  // the display's last tick
        EXPECT_EQ(page.countdown()->state, s.state) << s.press;
        EXPECT_EQ(page.view().thirdLabel, s.third) << s.press;
        EXPECT_EQ(page.view().autoContinueShown, s.autoContinueShown) << s.press;
        EXPECT_TRUE(page.view().runRow);
    }
    EXPECT_EQ(page.countdown()->passed, 27min);
    EXPECT_EQ(page.view().below, "+25:00");
    EXPECT_FALSE(page.view().ring) << "counting up again when resumed: no ring";
    EXPECT_EQ(sound.events(), (std::vector<std::string>{"alarm-clock-elapsed"}));

    page.complete();
    EXPECT_EQ(completed, (std::vector<Duration>{27min}));
    EventLoop::instance().runUntilIdle();
    EXPECT_EQ(closedCalls, 1);
    EXPECT_EQ(page.countdown()->state, CountdownState::ended);
    EXPECT_FALSE(page.view().shown);
    EventLoop::instance().runUntilIdle();
    EXPECT_EQ(CountdownService::instance().get(kPageTask), nullptr) << "removed from the store";
}

// Catches Complete that hands over the raw time instead of the snapped one, or that pauses a
// countdown already paused (a state error).
TEST_F(CountdownPageStateTest, CompleteHandsOverTheSnappedTime) {
    struct Case {
        Duration running;
        bool pauseFirst;
        Duration expected;
    };
    const Case cases[] = {
        {24min + 59s + 400ms, false, 25min},
        {25min + 1s + 500ms, true, 25min},
        {25min + 30s, false, 25min + 30s},
    };
    for (const Case& c : cases) {
        completed.clear();
        auto& page = open(started(25min));
        page.startNow();
        page.setAutoContinue(true);
        advance(c.running);
        if (c.pauseFirst) page.pressThird();
        page.complete();
        EXPECT_EQ(completed, (std::vector<Duration>{c.expected})) << c.running.count();
        EventLoop::instance().runUntilIdle();
    }
}

// Catches a count-up that is offered a direction switch without a target, shows a ring, or
// arms an alarm, and a third button that reads Resume on a paused count-up.
TEST_F(CountdownPageStateTest, ACountUpHasNoRingAndNoAlarm) {
    auto& page = open(started(0s));
    EXPECT_EQ(page.view().below, "Will start counting up");
    EXPECT_EQ(page.view().directionLabel, std::nullopt);
    page.startNow();
    EXPECT_EQ(page.countdown()->state, CountdownState::positiveTiming);
    advance(90s);
    EXPECT_EQ(page.display().text(), "01:30");
    EXPECT_FALSE(page.view().ring);
    EXPECT_EQ(page.view().below, "") << "no target to show";
    EXPECT_FALSE(page.view().autoContinueShown);
    page.pressThird();
    EXPECT_EQ(page.view().thirdLabel, "Continue");
    page.pressThird();
    EXPECT_EQ(page.countdown()->state, CountdownState::positiveTiming);
    EXPECT_TRUE(alarmsArmed().empty());
    EXPECT_TRUE(notifications.service().scheduled.empty());
}

// Catches a done task's count-up from its time taken read as a countdown, or given the target
// as the picker's maximum.
TEST_F(CountdownPageStateTest, ACountUpFromTheTimeTaken) {
    auto& page = open(started(25min, true));
    EXPECT_EQ(page.view().below, "Will start counting up from 25min");
    EXPECT_EQ(page.view().directionLabel, "Switch to count down");
    const CountdownAdjustRequest request = page.beginAdjust();
    EXPECT_EQ(request.initial, 25min);
    EXPECT_EQ(request.maximum, std::nullopt);
    page.endAdjust(40min);
    EXPECT_EQ(page.view().below, "Will start counting up from 40min");
    page.toggleDirection();
    EXPECT_EQ(page.view().below, "Will count down from 25min");
    EXPECT_EQ(page.view().directionLabel, "Switch to count up");
}

// Catches a lead-in that runs on while the picker is open, one that starts again from 3 seconds
// after it, a chosen value that does not become the start value, or a Complete that counts the
// skipped part of the target as measured.
TEST_F(CountdownPageStateTest, AdjustHoldsTheLeadInAndSetsTheStartValue) {
    auto& page = open(started(25min));
    advance(1s);
    const CountdownAdjustRequest request = page.beginAdjust();
    EXPECT_EQ(request.initial, 25min);
    EXPECT_EQ(request.maximum, 25min);
    EXPECT_TRUE(page.adjusting());
    EXPECT_EQ(page.view().display.mode, TimerDisplayMode::paused);
    EXPECT_EQ(page.view().below, "");
    advance(10s);
    EXPECT_EQ(page.countdown()->state, CountdownState::preparation) << "no start while the picker is open";
    EXPECT_EQ(page.display().text(), "2");
    page.endAdjust(1min);
    EXPECT_FALSE(page.adjusting());
    EXPECT_EQ(page.view().below, "Will count down from 1min");
    advance(1s);
    EXPECT_EQ(page.display().text(), "1");
    advance(1s);
    EXPECT_EQ(page.countdown()->state, CountdownState::inProgress);
    EXPECT_EQ(page.display().text(), "01:00");
    // The 24 minutes Adjust skipped were never measured.
    advance(30s);
    page.complete();
    EXPECT_EQ(completed, (std::vector<Duration>{30s}));

    // A picker left without a choice changes nothing but goes on with the lead-in.
    auto& again = open(started(25min));
    again.beginAdjust();
    again.endAdjust(std::nullopt);
    EXPECT_EQ(again.view().below, "Will count down from 25min");
}

// Catches an alarm armed for a count-up or left armed after a pause, and one whose time is not
// the countdown's end.
TEST_F(CountdownPageStateTest, TheAlarmFollowsTheCountdown) {
    auto& page = open(started(25min));
    EXPECT_TRUE(alarmsArmed().empty()) << "nothing rings during the lead-in";
    page.startNow();
    auto armed = alarmsArmed();
    ASSERT_EQ(armed.size(), 1u);
    EXPECT_EQ(armed[0].at, clock.clock().now() + 25min);
    EXPECT_EQ(armed[0].title, "Read Countdown Finished");
    page.pressThird();
    EXPECT_TRUE(alarmsArmed().empty());
    EXPECT_EQ(notifications.service().cancelled.size(), 1u);
    advance(1min);
    page.pressThird();
    armed = alarmsArmed();
    ASSERT_EQ(armed.size(), 1u);
    EXPECT_EQ(armed[0].at, clock.clock().now() + 25min);
    page.stop();
    EXPECT_TRUE(alarmsArmed().empty());
    EXPECT_EQ(closedCalls, 1);
    EXPECT_TRUE(completed.empty());
}

// Catches a page that stops when the platform refuses the alarm, or that hides the failure.
TEST_F(CountdownPageStateTest, ARefusedAlarmIsLoggedAndThePageGoesOn) {
    notifications.service().failingKeys.insert(kPageTask.toString());
    Logger::instance().clearRecent();
    auto& page = open(started(25min));
    page.startNow();
    EXPECT_TRUE(alarmsArmed().empty());
    const auto log = Logger::instance().recent();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const LogEntry& e) {
        return e.level == LogLevel::warning && e.message.find("alarm") != std::string::npos;
    }));
    advance(2s);
    EXPECT_EQ(page.display().text(), "24:58");
    page.pressThird();
    EXPECT_EQ(page.view().thirdLabel, "Resume");
}

// Catches a sound missed because the store's own timer settled the countdown a moment before
// the page's display reached zero, or played twice for one end.
TEST_F(CountdownPageStateTest, TheSoundPlaysOnceWhoeverSettlesTheEnd) {
    auto& page = open(started(1min));
    page.startNow();
    advance(58s);
    EXPECT_TRUE(sound.events().empty());
    advance(2s);
    EXPECT_EQ(page.countdown()->state, CountdownState::positiveTiming);
    EXPECT_EQ(page.view().below, "+01:00");
    EXPECT_EQ(sound.events(), (std::vector<std::string>{"alarm-clock-elapsed"}));
    advance(5s);
    EXPECT_EQ(sound.events().size(), 1u) << "once per end";

    // The machine slept past the end: the store's timer settles it before the display's tick.
    auto& woken = open(started(1min));
    woken.startNow();
    clock.clock().setNow(clock.clock().now() + 70s);
    advance(0s);
    EXPECT_EQ(woken.countdown()->state, CountdownState::positiveTiming);
    EXPECT_EQ(sound.events().size(), 2u);
    advance(3s);
    EXPECT_EQ(sound.events().size(), 2u);

    // A page off screen stays silent.
    auto& hidden = open(started(1min));
    hidden.startNow();
    hidden.setShown(false);
    advance(62s);
    EXPECT_EQ(hidden.countdown()->state, CountdownState::positiveTiming) << "the store settles it";
    EXPECT_EQ(sound.events().size(), 2u);
}

// Catches a page left on the old object after a reload (its presses no longer reach the store),
// and one that stays open when the downloaded list no longer holds its countdown.
TEST_F(CountdownPageStateTest, AReloadIsFollowedInPlace) {
    auto& page = open(started(25min));
    page.startNow();
    advance(1min);
    page.pressThird();
    EventLoop::instance().runUntilIdle();
    const auto before = page.countdown();

    // Another device resumed it and the list came down.
    TaskCountdown downloaded = TaskCountdown::fromJson(before->toJson());
    downloaded.resume();
    countdownWritten(prefs->setStringList(kTaskCountdownsKey, {downloaded.toJson().dump()}));
    CountdownService::instance().reload();
    ASSERT_NE(page.countdown(), before);
    EXPECT_EQ(page.countdown(), CountdownService::instance().get(kPageTask));
    EXPECT_EQ(page.view().thirdLabel, "Pause");
    EventLoop::instance().runUntilIdle();
    EXPECT_EQ(closedCalls, 0);

    page.pressThird();
    EXPECT_TRUE(test::spinUntil([&] { return storedStates() == std::vector<std::string>{"paused"}; }, 10s))
        << "the press on the reloaded countdown reaches the stored list";

    countdownWritten(prefs->setStringList(kTaskCountdownsKey, PreferenceStore::StringList{}));
    CountdownService::instance().reload();
    EventLoop::instance().runUntilIdle();
    EXPECT_EQ(closedCalls, 1);
}

// Catches Stop or Complete that change the countdown before finding there is no store.
TEST_F(CountdownPageStateTest, StopWithoutAStoreIsAStateError) {
    auto& page = open(started(25min));
    page.startNow();
    CountdownService::shutDown();
    try {
        page.stop();
        ADD_FAILURE() << "no error";
    } catch (const StateError& e) {
        EXPECT_STREQ(e.what(), "CountdownService not initialized. Call CountdownService.init() first.");
    }
    EXPECT_EQ(page.countdown()->state, CountdownState::inProgress);
    EXPECT_EQ(closedCalls, 0);
    CountdownService::init(prefs, nullptr);
}

// Catches texts taken once at opening, so a change of language leaves them in the old one.
TEST_F(CountdownPageStateTest, TextsFollowTheLanguage) {
    auto& page = open(started(25min));
    AppLocalizations::setCurrent(Language::es);
    page.refresh();
    EXPECT_EQ(page.view().below, "Cuenta atrás desde 25min");
    EXPECT_EQ(page.view().directionLabel, "Cambiar a cuenta progresiva");
    page.startNow();
    page.pressThird();
    EXPECT_EQ(page.view().thirdLabel, "Reanudar");
    AppLocalizations::setCurrent(Language::en);
}

// Catches a compact strip with buttons, texts or a ring, or the full presentation's sizes.
TEST_F(CountdownPageStateTest, TheCompactStripShowsTheTimeAlone) {
    auto c = started(25min);
    const CountdownPageView leadIn = countdownPageView(*c, CountdownPresentation::compact, false);
    EXPECT_EQ(leadIn.height, 86);
    EXPECT_EQ(leadIn.textSize, 48.0);
    c->start();
    const CountdownPageView running = countdownPageView(*c, CountdownPresentation::compact, false);
    EXPECT_EQ(running.height, 60);
    EXPECT_EQ(running.textSize, 32.0);
    for (const CountdownPageView& v : {leadIn, running}) {
        EXPECT_TRUE(v.shown);
        EXPECT_FALSE(v.ring || v.startRow || v.runRow || v.autoContinueShown || v.directionLabel);
        EXPECT_EQ(v.below, "");
    }
    const CountdownPageView full = countdownPageView(*c, CountdownPresentation::full, false);
    EXPECT_EQ(full.height, 268);
    EXPECT_EQ(full.textSize, std::nullopt);
    EXPECT_TRUE(full.ring);
}

// Catches a measured time that reaches only the form (lost with Cancel), one written without
// the rest of the stored task, and a missing task reported as stored.
TEST(CountdownTimeTakenTest, CompleteKeepsTheTimeOnTheStoredTask) {
    auto db = AppDatabase::forPath(test::freshDir("countdown-taken") / "k.db");
    TaskModel task = TaskModel::create(wallDate({2026, 3, 10}), {.content = "Read"});
    StyleModel style;
    style.timeTaken = 10min;
    style.reminder = true;
    task.style = style;
    const Uuid uuid = runUntilComplete(db->taskDao().insertTask(task));
    runUntilComplete(storeCountdownTimeTaken(*db, uuid, 25min));
    const auto stored = runUntilComplete(db->taskDao().getTask(uuid));
    ASSERT_TRUE(stored && stored->style);
    EXPECT_EQ(stored->style->timeTaken, 25min);
    EXPECT_TRUE(stored->style->reminder);
    EXPECT_EQ(stored->content, "Read");

    TaskModel plain = TaskModel::create(wallDate({2026, 3, 10}), {.content = "No style"});
    const Uuid plainUuid = runUntilComplete(db->taskDao().insertTask(plain));
    runUntilComplete(storeCountdownTimeTaken(*db, plainUuid, 1min));
    EXPECT_EQ(runUntilComplete(db->taskDao().getTask(plainUuid))->style->timeTaken, 1min);

    try {
        runUntilComplete(storeCountdownTimeTaken(*db, kPageTask, 1min));
        ADD_FAILURE() << "no error";
    } catch (const StateError& e) {
        EXPECT_STREQ(e.what(), "Task not found");
    }
}

}  // namespace
