/*
 * Keeps a task's timer as a state, a start instant and a gathered time, and moves it between
 * lead-in, counting down, counting up, paused and ended. Stopping folds the current run into the
 * gathered time and clears the start; the display queries add the unfinished run on top, so it is
 * counted once. The free functions turn durations and stored JSON into these fields and back, and
 * reading a record throws when a needed value cannot be read.
 */
#include "engine/task_countdown.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/enum_info.hpp"
#include "platform/errors.hpp"
#include "platform/event_loop.hpp"
#include "platform/regex.hpp"

namespace ksv {
namespace {

std::int64_t countdownNowMs() { return toEpochMs(EventLoop::instance().now()); }

// The whole text must be consumed: empty text, trailing characters or a number beyond 64 bits give
// none.
std::optional<std::int64_t> countdownDigits(std::string_view text) {
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

// Sums parts of seconds and microseconds; none when the total leaves 64 bits.
std::optional<Duration> countdownSum(const std::vector<std::pair<std::int64_t, std::int64_t>>& parts) {
    std::int64_t total = 0;
    for (auto [count, unitMicros] : parts) {
        std::int64_t piece = 0;
        if (__builtin_mul_overflow(count, unitMicros, &piece) || __builtin_add_overflow(total, piece, &total))
            return std::nullopt;
    }
    return Duration(total);
}

// Tries the "PT" form, then the clock form, then a plain number. "PT1H30M" gives 5,400,000,000
// microseconds, and "PT" alone matches with no parts and sums to zero. A "PT" text whose digits
// overflow falls through and ends as none, since the other two forms cannot read it either.
std::optional<Duration> countdownPartFromText(std::string_view text) {
    static const Regex iso("^PT(?:([0-9]+)H)?(?:([0-9]+)M)?(?:([0-9]+)S)?$");
    static const Regex clock("^([0-9]+):([0-9]+):([0-9]+)\\.([0-9]+)$");
    if (text.starts_with("P")) {
        if (auto m = iso.matchWhole(text)) {
            std::vector<std::pair<std::int64_t, std::int64_t>> parts;
            const std::int64_t units[] = {3'600'000'000, 60'000'000, 1'000'000};
            bool ok = true;
            for (int g = 1; g <= 3; ++g) {
                auto part = m->group(g);
                if (!part) continue;
                auto n = countdownDigits(*part);
                if (!n) ok = false;
                else parts.emplace_back(*n, units[g - 1]);
            }
            if (ok) return countdownSum(parts);
        }
    }
    if (auto m = clock.matchWhole(text)) {
        std::string fraction(*m->group(4));
        // Cut or padded to exactly six digits so it reads as microseconds: ".5" becomes 500000,
        // and digits after the sixth are dropped, not rounded.
        fraction = fraction.substr(0, 6);
        fraction.append(6 - fraction.size(), '0');
        auto h = countdownDigits(*m->group(1));
        auto mi = countdownDigits(*m->group(2));
        auto s = countdownDigits(*m->group(3));
        auto us = countdownDigits(fraction);
        if (!h || !mi || !s || !us) return std::nullopt;
        // Minutes and seconds are not limited to 59, so "0:90:00.0" is read as 90 minutes.
        return countdownSum({{*h, 3'600'000'000}, {*mi, 60'000'000}, {*s, 1'000'000}, {*us, 1}});
    }
    // A plain number of seconds ("90", "12.6"); only positive values count.
    std::string copy(text);
    char* end = nullptr;
    const double seconds = std::strtod(copy.c_str(), &end);
    // strtod stops at the first character it cannot use, so the end check refuses trailing text;
    // it also accepts "inf" and "nan", which the finite check turns away.
    if (copy.empty() || end != copy.c_str() + copy.size() || !std::isfinite(seconds) || seconds <= 0) return std::nullopt;
    const double rounded = std::round(seconds);
    // Tested before the cast, because casting a double that does not fit in 64 bits is undefined;
    // dividing the limit by a million leaves room for the multiplication below. "12.6" rounds to
    // 13 and gives 13,000,000 microseconds.
    if (rounded >= static_cast<double>(std::numeric_limits<std::int64_t>::max() / 1'000'000)) return std::nullopt;
    return Duration(static_cast<std::int64_t>(rounded) * 1'000'000);
}

[[noreturn]] void countdownUnreadable(const std::string& why) {
    throw FormatError("Unreadable countdown: " + why);
}

// A null value counts as absent, so the callers' defaults cover both. The pointer leads into
// `object` and is valid only as long as that object is alive and unchanged.
const nlohmann::ordered_json* countdownMember(const nlohmann::ordered_json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

std::string countdownText(const nlohmann::ordered_json& object, const char* key) {
    const auto* v = countdownMember(object, key);
    if (!v) return "";
    if (!v->is_string()) countdownUnreadable(std::string("\"") + key + "\" is not a text");
    return v->get<std::string>();
}

// Only an absent or null value takes the fallback; a value of another type throws, so a damaged
// record is not read as a default.
bool countdownFlag(const nlohmann::ordered_json& object, const char* key, bool fallback) {
    const auto* v = countdownMember(object, key);
    if (!v) return fallback;
    if (!v->is_boolean()) countdownUnreadable(std::string("\"") + key + "\" is not a boolean");
    return v->get<bool>();
}

Duration countdownDuration(const nlohmann::ordered_json& object, const char* key) {
    const auto* v = countdownMember(object, key);
    if (!v) countdownUnreadable(std::string("\"") + key + "\" is missing");
    auto d = countdownDurationFromJson(*v);
    if (!d) countdownUnreadable(std::string("\"") + key + "\" is not a duration");
    return *d;
}

}  // namespace

// Hours are not wrapped at 24 and carry no leading zero: 3,725,500,000 microseconds is written as
// "1:02:05.500000".
std::string countdownDurationText(Duration d) {
    // Negated in unsigned arithmetic so the most negative value is written too.
    const bool negative = d.count() < 0;
    const std::uint64_t us =
        negative ? 0 - static_cast<std::uint64_t>(d.count()) : static_cast<std::uint64_t>(d.count());
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s%llu:%02llu:%02llu.%06llu", negative ? "-" : "",
                  static_cast<unsigned long long>(us / 3'600'000'000ULL),
                  static_cast<unsigned long long>(us / 60'000'000ULL % 60),
                  static_cast<unsigned long long>(us / 1'000'000ULL % 60), static_cast<unsigned long long>(us % 1'000'000ULL));
    return buf;
}

// JSON integers are whole seconds and may be zero or negative, while a plain number in a text must
// be positive. A JSON number with a fraction gives none; only the text form may carry one.
std::optional<Duration> countdownDurationFromJson(const nlohmann::ordered_json& value) {
    if (value.is_number_integer()) {
        std::int64_t seconds = 0;
        if (value.is_number_unsigned()) {
            // Compared as unsigned first, because reading a larger value as signed would wrap it
            // to a negative number.
            if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return std::nullopt;
        }
        seconds = value.get<std::int64_t>();
        return countdownSum({{seconds, 1'000'000}});
    }
    if (value.is_string()) return countdownPartFromText(value.get_ref<const std::string&>());
    return std::nullopt;
}

TaskCountdown::TaskCountdown(Uuid uuid, Duration target, std::string n, std::string d, bool initPositive, Options o)
    : taskUuid(uuid),
      targetDuration(target),
      name(std::move(n)),
      detail(std::move(d)),
      state(o.state),
      startTime(o.startTime),
      passed(o.passed),
      shouldAutoContinue(o.shouldAutoContinue),
      isInitPositive(initPositive),
      skippedByAdjust(o.skippedByAdjust) {}

// With a zero target, prepare leaves passed at zero and toggleDirection does nothing, so the
// display climbs from zero.
TaskCountdown TaskCountdown::countUp(std::string name, Uuid taskUuid) {
    Options o;
    o.shouldAutoContinue = false;
    return TaskCountdown(taskUuid, Duration(0), std::move(name), "", true, o);
}

Duration TaskCountdown::runningTime() const {
    if (!startTime) return Duration(0);
    return std::chrono::milliseconds(countdownNowMs() - *startTime);
}

void TaskCountdown::expectState(CountdownState expected) const {
    if (state != expected)
        throw StateError("Expected state " + enumText(expected) + " but was " + enumText(state));
}

void TaskCountdown::notifyChanged() {
    // A listener may remove itself (or another) while being told.
    auto listeners = listeners_;
    // The round runs over the copy, so a listener removed during it is still called this once, and
    // one added during it waits for the next change. What a listener captures must outlive that
    // last call.
    for (auto& [id, fn] : listeners) fn();
    if (onChanged) onChanged();
}

// Ids only rise and are not given out again, so removing with an old id cannot drop a newer
// listener.
TaskCountdown::ListenerId TaskCountdown::addListener(std::function<void()> listener) {
    listeners_.emplace(nextListener_, std::move(listener));
    return nextListener_++;
}

void TaskCountdown::removeListener(ListenerId id) { listeners_.erase(id); }

// Runs only from unused, so a timer that has ended cannot be prepared again.
void TaskCountdown::prepare() {
    expectState(CountdownState::unused);
    preparationElapsed = Duration(0);
    skippedByAdjust = Duration(0);
    // A count-up with a target begins at that target: with 25 minutes it shows 25:00 and climbs
    // from there, unless setTarget changes the value first.
    if (isInitPositive && targetDuration > Duration(0)) passed = targetDuration;
    // Times the lead-in here; start() sets it anew, so the lead-in does not enter the measured
    // time.
    startTime = countdownNowMs();
    state = CountdownState::preparation;
    notifyChanged();
}

// Restarts the lead-in and drops a value set through setTarget. With a 25-minute target, passed
// becomes 25 minutes when turned to counting up and zero when turned back, so startValue is 25
// minutes both ways.
void TaskCountdown::toggleDirection() {
    expectState(CountdownState::preparation);
    if (targetDuration <= Duration(0)) return;
    isInitPositive = !isInitPositive;
    passed = isInitPositive ? targetDuration : Duration(0);
    preparationElapsed = Duration(0);
    startTime = countdownNowMs();
    notifyChanged();
}

// Changes where the clock starts, not targetDuration. Counting down, `value` is the time left at
// the start: 20 minutes on a 25-minute target sets passed to 5, and a value at or above the target
// is ignored without telling anyone. Counting up, passed takes the value itself, which must be at
// least one microsecond.
void TaskCountdown::setTarget(Duration value) {
    expectState(CountdownState::preparation);
    if (!isInitPositive) {
        if (value >= targetDuration) return;
        passed = targetDuration - value;
    } else {
        if (value < Duration(1)) return;
        passed = value;
    }
    notifyChanged();
}

// After 1.2 seconds of lead-in the display holds at 1.8 until restartPreparation. A second call
// finds no start, so it adds nothing but still tells the listeners.
void TaskCountdown::pausePreparation() {
    expectState(CountdownState::preparation);
    if (startTime) {
        preparationElapsed += runningTime();
        startTime.reset();
    }
    notifyChanged();
}

// Keeps preparationElapsed, so the lead-in goes on from where it was paused. A run that
// pausePreparation has not folded in beforehand is not counted.
void TaskCountdown::restartPreparation() {
    expectState(CountdownState::preparation);
    startTime = countdownNowMs();
    notifyChanged();
}

// Does not check that the lead-in is over: the caller decides when to leave it, and may do so
// early.
void TaskCountdown::start() {
    expectState(CountdownState::preparation);
    startTime = countdownNowMs();
    // Counting down from an Adjust-ed start value: the target less that value was never run.
    skippedByAdjust = isInitPositive ? Duration(0) : std::max(Duration(0), passed);
    state = isInitPositive ? CountdownState::positiveTiming : CountdownState::inProgress;
    notifyChanged();
}

void TaskCountdown::pause() {
    if (state != CountdownState::inProgress && state != CountdownState::positiveTiming)
        throw StateError("Expected state inProgress or positiveTiming or paused but was " + enumText(state));
    // Must come before the reset below, because runningTime is zero without a start and the whole
    // run would be lost.
    passed += runningTime();
    startTime.reset();
    state = CountdownState::paused;
    notifyChanged();
}

// Paused does not record which way the clock ran, so the caller chooses between this and
// resumeCountingUp; pausedCountingUp works the direction out from the figures.
void TaskCountdown::resume() {
    expectState(CountdownState::paused);
    startTime = countdownNowMs();
    state = CountdownState::inProgress;
    notifyChanged();
}

void TaskCountdown::resumeCountingUp() {
    expectState(CountdownState::paused);
    startTime = countdownNowMs();
    state = CountdownState::positiveTiming;
    notifyChanged();
}

// Sets passed to the target instead of adding the run, so a finish noticed late leaves exactly
// zero remaining and does not look like an overrun to pausedCountingUp.
void TaskCountdown::finishAtTarget() {
    expectState(CountdownState::inProgress);
    passed = targetDuration;
    startTime.reset();
    state = CountdownState::paused;
    notifyChanged();
}

void TaskCountdown::continuePositive() {
    expectState(CountdownState::inProgress);
    // Read the clock once so the run moved into passed and the new start meet exactly.
    const std::int64_t now = countdownNowMs();
    // The overrun is kept: if zero was noticed 2 seconds late on a 25-minute target, passed
    // becomes 25:02 and the display carries on from 0:02.
    if (startTime) passed += std::chrono::milliseconds(now - *startTime);
    startTime = now;
    state = CountdownState::positiveTiming;
    notifyChanged();
}

// Accepted from every state, with no check. It clears passed, so a caller that needs measured()
// has to read it first.
void TaskCountdown::end() {
    state = CountdownState::ended;
    startTime.reset();
    passed = Duration(0);
    skippedByAdjust = Duration(0);
    notifyChanged();
}

// Allowed in every state; an absent value turns it on.
void TaskCountdown::setAutoContinue(std::optional<bool> value) {
    shouldAutoContinue = value.value_or(true);
    notifyChanged();
}

std::optional<Duration> TaskCountdown::remaining() const {
    switch (state) {
        case CountdownState::inProgress: {
            Duration left = targetDuration - passed - runningTime();
            return left < Duration(0) ? Duration(0) : left;
        }
        case CountdownState::paused:
            // Gives the distance from the target on either side: 27 minutes passed on a 25-minute
            // target returns the 2 minutes of overrun, not a negative time.
            return passed > targetDuration ? passed - targetDuration : targetDuration - passed;
        default:
            return std::nullopt;
    }
}

// The comparison is strict, so a countdown stopped exactly at its target, as finishAtTarget leaves
// it, still counts as counting down.
bool TaskCountdown::pausedCountingUp() const {
    return state == CountdownState::paused && (isInitPositive || passed > targetDuration);
}

std::optional<Duration> TaskCountdown::displayTime() const {
    switch (state) {
        case CountdownState::preparation: {
            // Stays at zero once the three seconds are over, since the state does not change until
            // start() is called.
            Duration left = kLeadIn - preparationElapsed - runningTime();
            return left < Duration(0) ? Duration(0) : left;
        }
        case CountdownState::inProgress:
            return remaining();
        case CountdownState::paused:
            // Only a timer that began as a count-up shows its full time here; a countdown that ran
            // past zero goes through remaining(), which gives the overrun.
            if (pausedCountingUp() && isInitPositive) return passed;
            return remaining();
        case CountdownState::positiveTiming:
            // Ten seconds after a 25-minute countdown moves on exactly at zero this shows 0:10; a
            // count-up begun at 25 minutes shows 25:10.
            return runningTime() + passed - (isInitPositive ? Duration(0) : targetDuration);
        default:
            return std::nullopt;
    }
}

// Built from the stored start and the time gathered before it, so the answer does not drift while
// the clock runs. A start at 1,000,000 ms with a 25-minute target and 5 minutes passed gives
// 2,200,000 ms.
std::optional<WallTime> TaskCountdown::ringsAt() const {
    if (state != CountdownState::inProgress || !startTime) return std::nullopt;
    const std::int64_t endMs = *startTime + (targetDuration - passed).count() / 1000;
    return WallTime(std::chrono::milliseconds(endMs));
}

Duration TaskCountdown::startValue() const { return isInitPositive ? passed : targetDuration - passed; }

// Leaves out the run since startTime, which joins passed only through pause or continuePositive. A
// 25-minute target started at 20 has 5 skipped; pausing after 8 minutes gives 13 passed and 8
// measured.
Duration TaskCountdown::measured() const { return std::max(Duration(0), passed - skippedByAdjust); }

// The start is written as an absolute instant, so a running timer read back later includes the
// time in between. preparationElapsed is not written, so a record read back in its lead-in has
// none gathered.
nlohmann::ordered_json TaskCountdown::toJson() const {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["taskUuid"] = taskUuid.toJson();
    j["targetDuration"] = countdownDurationText(targetDuration);
    j["state"] = std::string(enumName(state));
    j["startTime"] = startTime ? nlohmann::ordered_json(*startTime) : nlohmann::ordered_json(nullptr);
    j["hasPassed"] = countdownDurationText(passed);
    j["shouldAutoContinue"] = shouldAutoContinue;
    j["isInitPositive"] = isInitPositive;
    j["name"] = name;
    j["detail"] = detail;
    // Written only when Adjust skipped something, so every other record stays as it was.
    if (skippedByAdjust != Duration(0)) j["adjustSkipped"] = countdownDurationText(skippedByAdjust);
    return j;
}

// The task uuid, targetDuration and hasPassed are required; the other keys have defaults, and an
// absent state means unused. The result has no listeners and no onChanged, so whoever keeps it
// must attach them.
TaskCountdown TaskCountdown::fromJson(const nlohmann::ordered_json& object) {
    if (!object.is_object()) countdownUnreadable("not a JSON object");
    // A countdown bound to no task would gather every unreadable entry under one key.
    Uuid uuid;
    if (auto it = object.find("taskUuid"); it != object.end()) uuid = Uuid::fromJson(*it);
    if (uuid.isZero()) countdownUnreadable("\"taskUuid\" is not a task uuid");

    Options o;
    const Duration target = countdownDuration(object, "targetDuration");
    o.passed = countdownDuration(object, "hasPassed");
    if (const auto* s = countdownMember(object, "state")) {
        if (!s->is_string()) countdownUnreadable("\"state\" is not a text");
        o.state = countdownStateFromStored(s->get_ref<const std::string&>());
    }
    if (const auto* t = countdownMember(object, "startTime")) {
        if (!t->is_number_integer()) countdownUnreadable("\"startTime\" is not an integer");
        if (t->is_number_unsigned() &&
            t->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            countdownUnreadable("\"startTime\" is out of range");
        o.startTime = t->get<std::int64_t>();
    }
    o.shouldAutoContinue = countdownFlag(object, "shouldAutoContinue", true);
    // Not every writer knows this key: a value that cannot be read counts as nothing skipped
    // rather than losing the running countdown.
    if (const auto* v = countdownMember(object, "adjustSkipped")) {
        // Capped at the target, so a stored skip of 40 minutes on a 25-minute target counts as 25;
        // zero and negative values are ignored.
        if (auto d = countdownDurationFromJson(*v); d && *d > Duration(0)) o.skippedByAdjust = std::min(*d, target);
    }
    const bool initPositive = countdownFlag(object, "isInitPositive", false);
    return TaskCountdown(uuid, target, countdownText(object, "name"), countdownText(object, "detail"), initPositive, o);
}

// A new stored field has to be added here as well as in toJson and fromJson, or two records that
// differ only in it compare as the same.
bool TaskCountdown::sameRecord(const TaskCountdown& o) const {
    return taskUuid == o.taskUuid && targetDuration == o.targetDuration && name == o.name && detail == o.detail &&
           state == o.state && startTime == o.startTime && passed == o.passed &&
           shouldAutoContinue == o.shouldAutoContinue && isInitPositive == o.isInitPositive &&
           skippedByAdjust == o.skippedByAdjust;
}

}  // namespace ksv
