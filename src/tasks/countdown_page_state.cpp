/*
 * Decides what a countdown page shows and what its presses do to the shared TaskCountdown.
 * countdownPageView() turns the countdown's state into heights, texts and visible rows;
 * CountdownPageState builds that view again when the countdown changes or the store replaces it,
 * then fires effects_.changed. The display reports when its time is up, and that moves the
 * countdown on. ownTransition_ marks changes begun by this page, so that they are not taken for
 * time running out or an end elsewhere, and closed_ makes the closing happen once.
 */
#include "tasks/countdown_page_state.hpp"

#include <exception>
#include <utility>

#include "database/app_database.hpp"
#include "database/task_dao.hpp"
#include "engine/countdown_service.hpp"
#include "engine/task_countdown.hpp"
#include "model/date_time.hpp"
#include "model/duration_compact.hpp"
#include "model/time_of_day.hpp"
#include "platform/errors.hpp"
#include "platform/event_loop.hpp"
#include "platform/logger.hpp"
#include "platform/sound_player.hpp"
#include "platform/texts.hpp"
#include "tasks/task_edit_controller.hpp"
#include "tasks/task_saving.hpp"

namespace ksv {

namespace {

// The full presentation's display box; the compact strip is taller during the lead-in.
constexpr int kCountdownFullHeight = 268;
constexpr int kCountdownCompactLeadInHeight = 86;
// The page picks its strip font by testing the size against 40, so this one must stay above 40 and
// the running one must not.
constexpr double kCountdownCompactLeadInText = 48;
constexpr int kCountdownCompactHeight = 60;
constexpr double kCountdownCompactText = 32;

// Two presentations of one countdown on screen hear the same change at the same instant; the
// user hears the end once.
bool countdownSoundIsNew(const Uuid& task) {
    // Shared by all pages. The first call finds it empty, which compares unequal; a second page
    // asking for the same task at the same instant finds that pair here and stays silent.
    static std::optional<std::pair<Uuid, WallTime>> last;
    const std::pair<Uuid, WallTime> now{task, EventLoop::instance().now()};
    if (last == now) return false;
    last = now;
    return true;
}

// Translations put {} in different places, so the value is inserted, not appended: "Rings at {}"
// with 14:05 gives "Rings at 14:05". A pattern without {} comes back unchanged, since replace() at
// npos would throw.
std::string countdownTextWith(std::string pattern, const std::string& value) {
    const auto at = pattern.find("{}");
    if (at != std::string::npos) pattern.replace(at, 2, value);
    return pattern;
}

}  // namespace

// Duration(1) is the smallest step, so the second test means "not zero": counting up from nothing
// gets a text without a value, while counting down names its value even at zero.
std::string countdownStartText(const TaskCountdown& countdown) {
    const Duration start = countdown.startValue();
    if (!countdown.isInitPositive)
        return countdownTextWith(tr("Will count down from {}", "将从 {} 开始倒计时", "{} からカウントダウンします",
                                    "Cuenta atrás desde {}"),
                                 formatDurationCompact(start));
    if (start >= Duration(1))
        return countdownTextWith(tr("Will start counting up from {}", "将从 {} 开始正计时", "{} からカウントアップします",
                                    "Empezará a contar desde {}"),
                                 formatDurationCompact(start));
    return tr("Will start counting up", "将开始正计时", "カウントアップを開始します", "Empezará a contar hacia arriba");
}

// A countdown for which countdownRingFields() gives nothing yields the default view. Otherwise
// each case sets just what it shows, and the page hides the rows and texts left unset.
CountdownPageView countdownPageView(const TaskCountdown& countdown, CountdownPresentation presentation,
                                    bool adjusting) {
    CountdownPageView view;
    const auto fields = countdownRingFields(countdown);
    if (!fields) return view;
    view.shown = true;
    view.display = *fields;
    const bool full = presentation == CountdownPresentation::full;
    const CountdownState state = countdown.state;
    if (full) {
        view.height = kCountdownFullHeight;
    } else if (state == CountdownState::preparation) {
        view.height = kCountdownCompactLeadInHeight;
        view.textSize = kCountdownCompactLeadInText;
    } else {
        view.height = kCountdownCompactHeight;
        view.textSize = kCountdownCompactText;
    }
    // Built, then prefixed: GCC 12's Release build takes `"+" + text` for an overlapping copy.
    std::string overTarget = countdownTimeText(countdown.targetDuration);
    overTarget.insert(0, 1, '+');
    switch (state) {
        case CountdownState::preparation:
            if (adjusting) {
                // The lead-in stands still while the picker is open.
                view.display.mode = TimerDisplayMode::paused;
                view.display.initial = countdown.displayTime().value_or(TaskCountdown::kLeadIn);
                view.display.limit.reset();
            } else if (full) {
                view.below = countdownStartText(countdown);
                // A target of zero leaves nothing to count down from, so no switch of direction is
                // offered.
                if (countdown.targetDuration >= Duration(1))
                    view.directionLabel =
                        countdown.isInitPositive
                            ? tr("Switch to count down", "切换为倒计时", "カウントダウンに切り替え", "Cambiar a cuenta atrás")
                            : tr("Switch to count up", "切换为正计时", "カウントアップに切り替え",
                                 "Cambiar a cuenta progresiva");
            }
            view.startRow = full;
            break;
        case CountdownState::inProgress:
            view.ring = full;
            if (full) {
                if (const auto at = countdown.ringsAt())
                    view.below = countdownTextWith(tr("Rings at {}", "{} 响铃", "{} に鳴ります", "Suena a las {}"),
                                                   formatHourMinute(DateTime::fromWallTime(*at)));
            }
            break;
        case CountdownState::positiveTiming:
            // The plus line tells that a countdown has passed its target; one set to count up from
            // the start gets none.
            if (full && !countdown.isInitPositive) view.below = overTarget;
            break;
        case CountdownState::paused:
            view.ring = full && !countdown.pausedCountingUp();
            if (full && countdown.pausedCountingUp() && !countdown.isInitPositive) view.below = overTarget;
            break;
        default:
            break;
    }
    if (full && (state == CountdownState::inProgress || state == CountdownState::paused ||
                 state == CountdownState::positiveTiming)) {
        view.runRow = true;
        // pressThird() makes the same tests, so label and action agree; change them together. With
        // a target of 25 minutes, a pause at 10 offers Resume and one at 25 or more offers
        // Continue.
        if (state != CountdownState::paused) view.thirdLabel = tr("Pause", "暂停", "一時停止", "Pausar");
        else if (countdown.passed < countdown.targetDuration) view.thirdLabel = tr("Resume", "继续", "再開", "Reanudar");
        else view.thirdLabel = tr("Continue", "继续计时", "続ける", "Continuar");
        view.autoContinueShown =
            state == CountdownState::inProgress || (state == CountdownState::paused && !countdown.pausedCountingUp());
        view.autoContinue = countdown.shouldAutoContinue;
    }
    return view;
}

// Pulls in times one second off a whole minute: 12:59 becomes 13:00 and 12:01 becomes 12:00.
// Others, such as 12:30 or 12:58, stay as they are. Fractions of a second are floored for the
// test, so 12:59.9 also becomes 13:00.
Duration snapCompletedDuration(Duration taken) {
    using std::chrono::minutes;
    using std::chrono::seconds;
    const auto wholeMinutes = std::chrono::floor<minutes>(taken);
    const auto secondsIn = std::chrono::floor<seconds>(taken - wholeMinutes).count();
    if (secondsIn == 59) return wholeMinutes + minutes(1);
    if (secondsIn == 1) return wholeMinutes;
    return taken;
}

// The task id is taken by value so that it survives the suspensions; db is a reference and must
// outlive the coroutine. A task that no longer exists ends in a StateError for the caller to
// handle.
Task<void> storeCountdownTimeTaken(AppDatabase& db, Uuid task, Duration taken) {
    auto stored = co_await db.taskDao().getTask(task);
    if (!stored) throw StateError("Task not found");
    // The task as stored, with only its time taken changed: other edits on the page are the
    // page's to save or drop.
    TaskEditController form(*stored);
    form.setTimeTaken(taken);
    co_await saveTaskForm(db, form);
}

// The display starts with empty fields and gets its real ones from follow(). With no service there
// is no store to listen to, and the page stays with the countdown it was given.
CountdownPageState::CountdownPageState(std::shared_ptr<TaskCountdown> countdown, CountdownPresentation presentation,
                                       Effects effects)
    : presentation_(presentation),
      effects_(std::move(effects)),
      display_(CountdownTimeDisplayFields{}, [this] {
          if (effects_.changed) effects_.changed();
      }, [this] { displayFinished(); }) {
    if (CountdownService::exists()) {
        store_ = &CountdownService::instance();
        storeListener_ = store_->addListener([this, alive = alive_] {
            if (*alive) storeChanged();
        });
    }
    follow(std::move(countdown));
}

CountdownPageState::~CountdownPageState() {
    *alive_ = false;
    if (countdown_) countdown_->removeListener(countdownListener_);
    // The service may have gone or been replaced since, which would leave store_ dangling, so the
    // pointer is compared with the current instance before it is used.
    if (store_ && CountdownService::exists() && &CountdownService::instance() == store_)
        store_->removeListener(storeListener_);
}

// Needs a non-null countdown. The old listener is removed first, while countdown_ still points at
// the object that holds it. Does not itself fire effects_.changed; storeChanged() does that after
// the switch.
void CountdownPageState::follow(std::shared_ptr<TaskCountdown> countdown) {
    if (countdown_) countdown_->removeListener(countdownListener_);
    countdown_ = std::move(countdown);
    // A countdown taken over from the store starts afresh: its state then is no transition.
    lastState_ = countdown_->state;
    countdownListener_ = countdown_->addListener([this, alive = alive_] {
        if (*alive) countdownChanged();
    });
    view_ = countdownPageView(*countdown_, presentation_, adjusting_);
    display_.rebuild(view_.display);
    if (!shown_) display_.stop();
}

// While hidden, changes still update the view but the display is stopped. On showing, both are
// built again from the countdown, so the time missed needs no catching up.
void CountdownPageState::setShown(bool shown) {
    if (shown_ == shown) return;
    shown_ = shown;
    if (!shown) {
        display_.stop();
        return;
    }
    view_ = countdownPageView(*countdown_, presentation_, adjusting_);
    display_.rebuild(view_.display);
    if (effects_.changed) effects_.changed();
}

void CountdownPageState::refresh() {
    view_ = countdownPageView(*countdown_, presentation_, adjusting_);
    if (effects_.changed) effects_.changed();
}

void CountdownPageState::countdownChanged() {
    if (closed_) return;
    const CountdownState state = countdown_->state;
    // Time ran out if a running countdown now counts up, or is paused with its target reached. A
    // pause pressed at that very moment gives the same paused state, and ownTransition_ tells the
    // two apart.
    const bool ranOut = !ownTransition_ && lastState_ == CountdownState::inProgress &&
                        (state == CountdownState::positiveTiming ||
                         (state == CountdownState::paused && countdown_->passed >= countdown_->targetDuration));
    lastState_ = state;
    view_ = countdownPageView(*countdown_, presentation_, adjusting_);
    display_.rebuild(view_.display);
    if (!shown_) display_.stop();
    // Whoever settled it (this page's display or the store's timer, which is a moment sooner),
    // the user hears it once, from the page on screen.
    if (ranOut && shown_ && countdownSoundIsNew(countdown_->taskUuid))
        SoundPlayer::instance().playEvent(kAlarmClockElapsedSound, countdown_->name);
    if (effects_.changed) effects_.changed();
    // Ended from elsewhere (another screen, or a downloaded list): the page has nothing to show.
    if (!countdown_->isActive() && !ownTransition_) close();
}

void CountdownPageState::storeChanged() {
    if (closed_ || !store_) return;
    auto fresh = store_->get(countdown_->taskUuid);
    if (fresh == countdown_) return;
    if (!fresh) {
        // Only a countdown the store held (it saves through the store) is gone; one the page
        // was given before it was added is not.
        if (countdown_->onChanged) close();
        return;
    }
    if (!fresh->isActive()) {
        close();
        return;
    }
    follow(std::move(fresh));
    if (effects_.changed) effects_.changed();
}

void CountdownPageState::displayFinished() {
    // The display calls this, not a press, so there is no act() above to catch what the countdown
    // throws. In a pause or while counting up, the end of the display changes nothing.
    try {
        if (countdown_->state == CountdownState::preparation && !adjusting_) {
            startNow();
        } else if (countdown_->state == CountdownState::inProgress) {
            if (countdown_->shouldAutoContinue) countdown_->continuePositive();
            else countdown_->finishAtTarget();
        }
    } catch (const std::exception& e) {
        // The timer's end met a countdown another screen moved first.
        Logger::instance().warning("The countdown could not move on at the end of its time", e.what());
    }
}

void CountdownPageState::startNow() { countdown_->start(); }

// The state is checked before adjusting_ is set, so a refusal leaves the flag alone; the flag goes
// up before the pause so that a view built on that change stands still. When counting down, the
// current target is also the maximum: at 25 minutes the request holds 25 and 25. Counting up has
// no maximum.
CountdownAdjustRequest CountdownPageState::beginAdjust() {
    countdown_->expectState(CountdownState::preparation);
    adjusting_ = true;
    countdown_->pausePreparation();
    CountdownAdjustRequest request{.initial = countdown_->targetDuration, .maximum = std::nullopt};
    if (!countdown_->isInitPositive) request.maximum = countdown_->targetDuration;
    return request;
}

void CountdownPageState::endAdjust(std::optional<Duration> chosen) {
    // Dropped first, so that changes reported below build the ordinary view. An empty choice keeps
    // the target, but the lead-in starts again all the same.
    adjusting_ = false;
    if (countdown_->state != CountdownState::preparation) {
        // Moved on elsewhere while the picker was open; the choice has nothing to apply to.
        refresh();
        return;
    }
    if (chosen) countdown_->setTarget(*chosen);
    countdown_->restartPreparation();
}

void CountdownPageState::pressThird() {
    if (countdown_->state != CountdownState::paused) {
        ownTransition_ = true;
        try {
            countdown_->pause();
        } catch (...) {
            // If the flag stayed up, a later end of time would make no sound and an end elsewhere
            // would not close the page.
            ownTransition_ = false;
            throw;
        }
        ownTransition_ = false;
    } else if (countdown_->passed < countdown_->targetDuration) {
        countdown_->resume();
    } else {
        countdown_->resumeCountingUp();
    }
}

void CountdownPageState::removeFromStore() {
    auto& store = CountdownService::instance();
    spawn(store.remove(countdown_->taskUuid), "removing a finished countdown");
}

void CountdownPageState::stop() {
    CountdownService::instance();  // before anything changes: the store must be there
    ownTransition_ = true;
    // The raised flag keeps countdownChanged() from closing the page in the middle of this call;
    // close() below does it once the removal has been started.
    countdown_->end();
    ownTransition_ = false;
    removeFromStore();
    close();
}

void CountdownPageState::complete() {
    CountdownService::instance();
    ownTransition_ = true;
    try {
        // Pausing fixes the measured time before it is read; a countdown already paused is used as
        // it is. The flag stays up through end(), since both changes are this page's doing.
        if (countdown_->state != CountdownState::paused) countdown_->pause();
    } catch (...) {
        ownTransition_ = false;
        throw;
    }
    // Taken before the end, which forgets what was measured.
    const Duration taken = countdown_->measured();
    countdown_->end();
    ownTransition_ = false;
    removeFromStore();
    close();
    // close() merely posted its effect, so completed arrives before closed. A measured 24:59 is
    // handed over as 25:00.
    if (effects_.completed) effects_.completed(snapCompletedDuration(taken));
}

void CountdownPageState::toggleDirection() { countdown_->toggleDirection(); }

void CountdownPageState::setAutoContinue(bool on) { countdown_->setAutoContinue(on); }

// One ending can reach this more than once, for example from stop() and from the store's own
// notice; closed_ makes the first call count.
void CountdownPageState::close() {
    if (closed_) return;
    closed_ = true;
    display_.stop();
    // On a later turn: the owner drops its pages then, and one of them may be the page whose
    // press (or whose sibling presentation's press) is still running.
    EventLoop::instance().post([this, alive = alive_] {
        // The page may be destroyed before the posted call comes up, so the captured flag is read
        // before any member.
        if (*alive && effects_.closed) effects_.closed();
    });
}

}  // namespace ksv
