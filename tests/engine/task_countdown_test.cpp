// The countdown record on the injected clock: its transitions with their refusals, the time it
// shows, and its stored JSON form read back from what earlier and other writers left.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/countdown_service.hpp"
#include "engine/task_countdown.hpp"
#include "engine/task_reminders.hpp"
#include "platform/errors.hpp"
#include "support/test_env.hpp"

using namespace ksv;
using namespace std::chrono_literals;

namespace {

// One fixed id for the whole file, so that the expected JSON, the alarm ids and the payload texts
// can be built from the same value the countdown was made with.
const Uuid kReadingTask = Uuid::parse("0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b");

// The starting point of one table row. The tables fill it with designated initializers, which must
// follow the declaration order, so moving a field here breaks the rows. A row of `{}` is an unused
// 25-minute countdown with nothing passed and no running clock.
struct CountdownStart {
    CountdownState state = CountdownState::unused;
    Duration target = 25min;
    Duration passed{0};
    // Marks a count-up. With 10min passed of 25min, a paused countdown shows 15min, but with this
    // flag it shows 10min.
    bool initPositive = false;
    std::optional<Duration> runningFor = std::nullopt;  // the clock started this long ago
};

// Gives each test a clock that moves only when the test advances it, so elapsed times can be
// compared exactly, without tolerances.
class TaskCountdownTest : public ::testing::Test {
protected:
    std::int64_t nowMs() { return toEpochMs(clock.clock().now()); }
    // Builds a countdown directly in the wanted state, without going through the transitions under
    // test. A running clock is expressed as a start time in the past: `runningFor` of 2min puts
    // `startTime` 120000 ms before now. Without `runningFor` the start time keeps the default of
    // the options.
    TaskCountdown make(const CountdownStart& s) {
        TaskCountdown::Options o;
        o.state = s.state;
        o.passed = s.passed;
        if (s.runningFor) o.startTime = nowMs() - std::chrono::duration_cast<std::chrono::milliseconds>(*s.runningFor).count();
        return TaskCountdown(kReadingTask, s.target, "Read", "Chapter 3", s.initPositive, o);
    }
    test::FakeClockScope clock;
};

// Each transition from a state it accepts and from one it refuses: a refusal names both states,
// changes nothing and tells nobody.
TEST_F(TaskCountdownTest, TransitionTable) {
    // One transition and the whole record expected after it. The last four fields are checked for
    // refusals too, so a refused row repeats its starting values there to prove that nothing
    // moved.
    struct Case {
        const char* what;
        CountdownStart from;
        std::function<void(TaskCountdown&)> op;
        std::optional<std::string> error;
        CountdownState state;
        Duration passed;
        std::optional<Duration> startedAgo;  // none: no running clock afterwards
        // Expected count for both the listener and `onChanged`. Zero without an error means the
        // call was accepted but had nothing to do, as when toggling without a target.
        int notified;
    };
    const auto prepare = [](TaskCountdown& c) { c.prepare(); };
    const auto pause = [](TaskCountdown& c) { c.pause(); };
    // Direction is carried by `passed`: preparing or toggling to a count-up sets it to the full
    // target, 25min here, and the time run is added on top. A shorter target keeps the end by
    // moving the difference into `passed`: 25min cut to 10min gives 15min passed, and the lead-in
    // clock runs on. Pausing folds the running clock into `passed`, so 1min plus 2min gives 3min.
    // After 26min, `finishAtTarget` caps the result at 25min while `continuePositive` keeps all
    // 26min.
    const std::vector<Case> cases{
        {"prepare a countdown", {}, prepare, {}, CountdownState::preparation, 0min, 0s, 1},
        {"prepare a count-up with a target", {.initPositive = true}, prepare, {}, CountdownState::preparation, 25min, 0s, 1},
        {"prepare twice", {.state = CountdownState::paused}, prepare,
         "Expected state CountdownState.unused but was CountdownState.paused", CountdownState::paused, 0min, {}, 0},
        {"toggle without a target", {.state = CountdownState::preparation, .target = 0s, .runningFor = 1s},
         [](TaskCountdown& c) { c.toggleDirection(); }, {}, CountdownState::preparation, 0min, 1s, 0},
        {"toggle to counting up", {.state = CountdownState::preparation, .runningFor = 1s},
         [](TaskCountdown& c) { c.toggleDirection(); }, {}, CountdownState::preparation, 25min, 0s, 1},
        {"shorter target", {.state = CountdownState::preparation, .runningFor = 1s},
         [](TaskCountdown& c) { c.setTarget(10min); }, {}, CountdownState::preparation, 15min, 1s, 1},
        {"target not shorter", {.state = CountdownState::preparation, .runningFor = 1s},
         [](TaskCountdown& c) { c.setTarget(25min); }, {}, CountdownState::preparation, 0min, 1s, 0},
        {"set target outside the lead-in", {.state = CountdownState::inProgress, .runningFor = 1s},
         [](TaskCountdown& c) { c.setTarget(10min); },
         "Expected state CountdownState.preparation but was CountdownState.inProgress", CountdownState::inProgress,
         0min, 1s, 0},
        {"start counting down", {.state = CountdownState::preparation, .runningFor = 3s},
         [](TaskCountdown& c) { c.start(); }, {}, CountdownState::inProgress, 0min, 0s, 1},
        {"start counting up", {.state = CountdownState::preparation, .passed = 25min, .initPositive = true, .runningFor = 3s},
         [](TaskCountdown& c) { c.start(); }, {}, CountdownState::positiveTiming, 25min, 0s, 1},
        {"pause a countdown", {.state = CountdownState::inProgress, .passed = 1min, .runningFor = 2min}, pause, {},
         CountdownState::paused, 3min, {}, 1},
        {"pause a count-up", {.state = CountdownState::positiveTiming, .passed = 25min, .runningFor = 2min}, pause, {},
         CountdownState::paused, 27min, {}, 1},
        {"pause when paused", {.state = CountdownState::paused, .passed = 3min}, pause,
         "Expected state inProgress or positiveTiming or paused but was CountdownState.paused", CountdownState::paused,
         3min, {}, 0},
        {"resume", {.state = CountdownState::paused, .passed = 3min}, [](TaskCountdown& c) { c.resume(); }, {},
         CountdownState::inProgress, 3min, 0s, 1},
        {"resume when running", {.state = CountdownState::inProgress, .runningFor = 1min},
         [](TaskCountdown& c) { c.resume(); }, "Expected state CountdownState.paused but was CountdownState.inProgress",
         CountdownState::inProgress, 0min, 1min, 0},
        {"resume counting up", {.state = CountdownState::paused, .passed = 30min},
         [](TaskCountdown& c) { c.resumeCountingUp(); }, {}, CountdownState::positiveTiming, 30min, 0s, 1},
        {"finish at the target", {.state = CountdownState::inProgress, .runningFor = 26min},
         [](TaskCountdown& c) { c.finishAtTarget(); }, {}, CountdownState::paused, 25min, {}, 1},
        {"finish when paused", {.state = CountdownState::paused, .passed = 3min},
         [](TaskCountdown& c) { c.finishAtTarget(); },
         "Expected state CountdownState.inProgress but was CountdownState.paused", CountdownState::paused, 3min, {}, 0},
        {"continue past zero", {.state = CountdownState::inProgress, .runningFor = 26min},
         [](TaskCountdown& c) { c.continuePositive(); }, {}, CountdownState::positiveTiming, 26min, 0s, 1},
        {"end the lead-in", {.state = CountdownState::preparation, .passed = 25min, .runningFor = 1s},
         [](TaskCountdown& c) { c.end(); }, {}, CountdownState::ended, 0min, {}, 1},
        {"end when ended", {.state = CountdownState::ended}, [](TaskCountdown& c) { c.end(); }, {},
         CountdownState::ended, 0min, {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TaskCountdown countdown = make(c.from);
        int told = 0, saved = 0;
        // The listener and the `onChanged` hook are counted apart, so that a transition which
        // tells one but forgets the other fails its row.
        countdown.addListener([&] { ++told; });
        countdown.onChanged = [&] { ++saved; };
        if (c.error) {
            try {
                c.op(countdown);
                ADD_FAILURE() << "no error";
            } catch (const StateError& e) {
                // The expected text is a `std::string`, so this compares the characters and not
                // two pointers.
                EXPECT_EQ(e.what(), *c.error);
            }
        } else {
            c.op(countdown);
        }
        // These checks run after a refusal as well as after a success, which is what shows that a
        // refused call left the record alone.
        EXPECT_EQ(countdown.state, c.state);
        EXPECT_EQ(countdown.passed, c.passed);
        if (c.startedAgo) {
            // The start time must be known to exist before it is dereferenced below. A failure
            // here leaves the test at once, so the later rows are not run.
            ASSERT_TRUE(countdown.startTime);
            EXPECT_EQ(nowMs() - *countdown.startTime, std::chrono::duration_cast<std::chrono::milliseconds>(*c.startedAgo).count());
        } else {
            EXPECT_FALSE(countdown.startTime);
        }
        EXPECT_EQ(told, c.notified);
        EXPECT_EQ(saved, c.notified);
    }
}

// The lead-in, when paused, counts what it spent; a restarted one counts again from now.
TEST_F(TaskCountdownTest, LeadInPausesAndRestarts) {
    // The lead-in lasts 3s in all: 1200ms spent leaves 1800ms to show.
    TaskCountdown countdown = make({.state = CountdownState::preparation, .runningFor = 1200ms});
    countdown.pausePreparation();
    EXPECT_EQ(countdown.preparationElapsed, 1200ms);
    EXPECT_EQ(countdown.displayTime(), Duration(1800ms));
    clock.clock().advance(10s);
    EXPECT_EQ(countdown.displayTime(), Duration(1800ms));  // no clock runs while paused
    // The time spent before the pause still counts after the restart: 3000ms less 1200ms less the
    // 500ms run since gives 1300ms. The last step overshoots the end and must show zero, not a
    // negative time.
    countdown.restartPreparation();
    clock.clock().advance(500ms);
    EXPECT_EQ(countdown.displayTime(), Duration(1300ms));
    clock.clock().advance(5s);
    EXPECT_EQ(countdown.displayTime(), Duration(0));
}

// What each state displays, and when its alarm is due. Display and remaining time are none in
// states with nothing to count, and only a running countdown has a ring time.
TEST_F(TaskCountdownTest, ShownTimeAndEnd) {
    struct Case {
        const char* what;
        CountdownStart from;
        std::optional<Duration> shown;
        std::optional<Duration> remaining;
        bool pausedUp;
        // Offset of the ring time from now. It may be negative: a countdown that ran 26min of
        // 25min displays zero, yet its ring time stays at the true end, one minute ago.
        std::optional<Duration> ringsIn;
    };
    // A running countdown shows 25min less 5min passed less 2min running, 18min. Paused at 30min
    // it shows the 5min beyond the target, and counts as paused while counting up although it was
    // not started that way. With 25min passed and 2min running, overtime shows only the 2min past
    // the target, whereas a real count-up shows all 27min.
    const std::vector<Case> cases{
        {"running countdown", {.state = CountdownState::inProgress, .passed = 5min, .runningFor = 2min}, 18min, 18min,
         false, 18min},
        {"countdown past its end", {.state = CountdownState::inProgress, .runningFor = 26min}, 0min, 0min, false, -1min},
        {"paused past the target", {.state = CountdownState::paused, .passed = 30min}, 5min, 5min, true, {}},
        {"paused before the target", {.state = CountdownState::paused, .passed = 10min}, 15min, 15min, false, {}},
        {"paused count-up", {.state = CountdownState::paused, .passed = 10min, .initPositive = true}, 10min, 15min, true, {}},
        {"overtime after a countdown", {.state = CountdownState::positiveTiming, .passed = 25min, .runningFor = 2min},
         2min, {}, false, {}},
        {"count-up", {.state = CountdownState::positiveTiming, .passed = 25min, .initPositive = true, .runningFor = 2min},
         27min, {}, false, {}},
        {"ended", {.state = CountdownState::ended}, {}, {}, false, {}},
        {"unused", {}, {}, {}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TaskCountdown countdown = make(c.from);
        EXPECT_EQ(countdown.displayTime(), c.shown);
        EXPECT_EQ(countdown.remaining(), c.remaining);
        EXPECT_EQ(countdown.pausedCountingUp(), c.pausedUp);
        if (c.ringsIn) {
            EXPECT_EQ(countdown.ringsAt(), std::optional<WallTime>(clock.clock().now() + *c.ringsIn));
        } else {
            EXPECT_FALSE(countdown.ringsAt());
        }
    }
}

// The stored text has unpadded hours that run on past 24, two-digit minutes and seconds, and
// always six fraction digits, so a single microsecond survives. A negative duration gets one
// leading minus sign.
TEST(CountdownJsonTest, DurationTexts) {
    const std::vector<std::pair<Duration, std::string>> cases{
        {25min, "0:25:00.000000"},
        {1h + 2min + 3500ms, "1:02:03.500000"},
        {-5min, "-0:05:00.000000"},
        {30h + 7us, "30:00:00.000007"},
        {0s, "0:00:00.000000"},
    };
    for (const auto& [d, text] : cases) {
        EXPECT_EQ(countdownDurationText(d), text);
        // Only durations from zero up are read back; for the negative one just the written text is
        // checked.
        if (d >= 0s) {
            EXPECT_EQ(countdownDurationFromJson(text), std::optional<Duration>(d)) << text;
        }
    }
}

// Reads what the program and earlier versions wrote; anything it cannot read fails the object.
TEST(CountdownJsonTest, ReadingStoredObjects) {
    const std::string uuid = kReadingTask.toJson();
    struct Case {
        const char* what;
        nlohmann::ordered_json object;
        // An empty target marks the row as one that must throw; its `passed` and `state` are then
        // not looked at.
        std::optional<Duration> target;  // none: unreadable
        Duration passed;
        CountdownState state;
    };
    // Builds a valid object with the given target, then lets `more` overwrite or add keys, so each
    // row differs from a readable object only in the part it is about.
    auto with = [&](nlohmann::ordered_json target, nlohmann::ordered_json more = nlohmann::ordered_json::object()) {
        nlohmann::ordered_json j{{"taskUuid", uuid}, {"targetDuration", target}, {"hasPassed", 0}, {"state", "inProgress"}};
        for (auto& [k, v] : more.items()) j[k] = v;
        return j;
    };
    // Bare numbers are seconds, whether stored as a number or as text: 1500 is 25min, and "12.6"
    // rounds to 13s. A short fraction is a decimal, so ".5" is 500ms. An unknown state name falls
    // back to unused instead of failing, but a value of the wrong type fails the whole object.
    const std::vector<Case> cases{
        {"integer seconds", with(1500), 25min, 0s, CountdownState::inProgress},
        {"ISO text", with("PT25M"), 25min, 0s, CountdownState::inProgress},
        {"ISO text with every part", with("PT1H2M3S"), 1h + 2min + 3s, 0s, CountdownState::inProgress},
        {"seconds as text", with("90"), 90s, 0s, CountdownState::inProgress},
        {"seconds as text, rounded", with("12.6"), 13s, 0s, CountdownState::inProgress},
        {"short fraction", with("0:05:30.5"), 5min + 30500ms, 0s, CountdownState::inProgress},
        {"over a day, as stored", with("30:00:00.000000"), 30h, 0s, CountdownState::inProgress},
        {"over a day in seconds", with("108000"), 30h, 0s, CountdownState::inProgress},
        {"unknown state", with(60, {{"state", "running"}}), 1min, 0s, CountdownState::unused},
        {"passed as text", with(60, {{"hasPassed", "0:00:10.000000"}}), 1min, 10s, CountdownState::inProgress},
        {"nulls are absent", with(60, {{"name", nullptr}, {"startTime", nullptr}, {"shouldAutoContinue", nullptr}}),
         1min, 0s, CountdownState::inProgress},
        {"not a duration", with("soon"), {}, 0s, {}},
        {"negative seconds text", with("-5"), {}, 0s, {}},
        {"duration of another type", with(true), {}, 0s, {}},
        {"missing passed", [&] { auto j = with(60); j.erase("hasPassed"); return j; }(), {}, 0s, {}},
        {"name of another type", with(60, {{"name", 5}}), {}, 0s, {}},
        {"start time as text", with(60, {{"startTime", "1767225600000"}}), {}, 0s, {}},
        {"flag as text", with(60, {{"isInitPositive", "yes"}}), {}, 0s, {}},
        {"no task", [&] { auto j = with(60); j.erase("taskUuid"); return j; }(), {}, 0s, {}},
        {"task uuid not base64", with(60, {{"taskUuid", "%%%%"}}), {}, 0s, {}},
        {"not an object", nlohmann::ordered_json::array({1, 2}), {}, 0s, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.target) {
            EXPECT_THROW(TaskCountdown::fromJson(c.object), FormatError);
            continue;
        }
        TaskCountdown read = TaskCountdown::fromJson(c.object);
        EXPECT_EQ(read.taskUuid, kReadingTask);
        EXPECT_EQ(read.targetDuration, *c.target);
        EXPECT_EQ(read.passed, c.passed);
        EXPECT_EQ(read.state, c.state);
        // No readable row gives these four fields a value, so they must come out as their
        // defaults, also when the key is present with null.
        EXPECT_EQ(read.name, "");
        EXPECT_TRUE(read.shouldAutoContinue);
        EXPECT_FALSE(read.isInitPositive);
        EXPECT_FALSE(read.startTime);
    }
}

// Pins the exact stored text, including the key order, and then reads it back.
TEST(CountdownJsonTest, WrittenFormReadsBack) {
    TaskCountdown::Options o;
    o.state = CountdownState::paused;
    o.passed = 5min + 30s;
    // False is the opposite of what reading assumes for a missing key, so the flag can only
    // survive the round trip if it is really written and read.
    o.shouldAutoContinue = false;
    TaskCountdown countdown(kReadingTask, 25min, "Read", "Chapter 3", false, o);
    const std::string text = countdown.toJson().dump();
    EXPECT_EQ(text, "{\"taskUuid\":\"" + kReadingTask.toJson() +
                        "\",\"targetDuration\":\"0:25:00.000000\",\"state\":\"paused\",\"startTime\":null,"
                        "\"hasPassed\":\"0:05:30.000000\",\"shouldAutoContinue\":false,\"isInitPositive\":false,"
                        "\"name\":\"Read\",\"detail\":\"Chapter 3\"}");
    TaskCountdown back = TaskCountdown::fromJson(nlohmann::ordered_json::parse(text));
    EXPECT_TRUE(back.sameRecord(countdown));
    // The time spent in the lead-in has no key in the stored text, so it starts from zero after
    // reading.
    EXPECT_EQ(back.preparationElapsed, 0s);

    // The last digits make sure that the start time keeps its milliseconds and is not cut to whole
    // seconds.
    countdown.startTime = 1767225600123;
    countdown.state = CountdownState::inProgress;
    EXPECT_EQ(TaskCountdown::fromJson(countdown.toJson()).startTime, countdown.startTime);
}

TEST(CountdownJsonTest, AlarmIdAndPayload) {
    // Two tasks that differ only in bytes a short id would leave out get alarms of their own, and
    // a task's alarm never takes the id of its reminder.
    Uuid::Bytes a{};
    a[0] = 0xFF;
    a[15] = 0x02;
    Uuid::Bytes b = a;
    // The two ids now differ in byte 7 alone, in the middle, while the first and last bytes are
    // equal.
    b[7] = 0x01;
    EXPECT_NE(countdownAlarmNotificationId(Uuid(a)), countdownAlarmNotificationId(Uuid(b)));
    EXPECT_NE(countdownAlarmNotificationId(kReadingTask), taskReminderId(kReadingTask));
    const auto payload = nlohmann::json::parse(taskNotificationPayload(kReadingTask));
    EXPECT_EQ(taskNotificationPayload(kReadingTask),
              "{\"type\":\"task\",\"id\":\"" + kReadingTask.toBase64Url() + "\"}");
    EXPECT_EQ(Uuid::fromBase64Url(payload["id"].get<std::string>()), kReadingTask);
    // Sixteen bytes are 128 bits, which at 6 bits a character need 22 characters; with padding the
    // text would have 24.
    EXPECT_EQ(payload["id"].get<std::string>().size(), 22u);
}

}  // namespace
