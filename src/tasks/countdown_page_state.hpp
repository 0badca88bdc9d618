// The countdown page without a display: what each presentation shows for the countdown's state
// (the ticking time, its ring, the text under it, the buttons and their labels) and the page's
// buttons as actions on the shared TaskCountdown. The store (CountdownService) saves every
// change and keeps the end-of-countdown alarm in step with it, so a button only moves the
// record; the page adds the alert sound when the countdown runs out while it is shown, the
// measured time on Complete (snapped to the minute) and its own end after Stop and Complete.
//
// The page follows the store too: when a downloaded list replaces the stored one, the store
// holds new countdown objects, and the page carries on with the one of its task (or ends when
// the task has none left), so later presses still reach the store.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "model/uuid.hpp"
#include "platform/clock.hpp"
#include "platform/task.hpp"
#include "tasks/countdown_time_display.hpp"

namespace ksv {

class AppDatabase;
class CountdownService;
class TaskCountdown;

enum class CountdownPresentation { full, compact };

struct CountdownPageView {
    bool shown = false;  // nothing at all for an unused or ended countdown
    CountdownTimeDisplayFields display;
    bool ring = false;
    int height = 268;
    std::optional<double> textSize;  // none: the display's own size
    std::string below;               // under the time, full presentation only
    // "Switch to count up" / "Switch to count down" under the start text; none when not offered.
    std::optional<std::string> directionLabel;
    bool startRow = false;  // "Start Now" and "Adjust"
    bool runRow = false;    // "Stop", "Complete" and the third button
    std::string thirdLabel;  // "Pause", "Resume" or "Continue"
    bool autoContinueShown = false;
    bool autoContinue = false;
    friend bool operator==(const CountdownPageView&, const CountdownPageView&) = default;
};

CountdownPageView countdownPageView(const TaskCountdown& countdown, CountdownPresentation presentation,
                                    bool adjusting);

// The start text of the lead-in: "Will count down from 25min", "Will start counting up from 25min"
// or "Will start counting up".
std::string countdownStartText(const TaskCountdown& countdown);

// Complete's measured time on whole minutes: 59 seconds into a minute is the next minute, 1
// second into one the minute itself (a press lands a moment off the minute it was meant for);
// anything else is kept to the microsecond.
Duration snapCompletedDuration(Duration taken);

// Writes `taken` as the task's time taken in one transaction, with the progress booking the
// change calls for, so the measured time is kept whatever the edit page does next. StateError
// "Task not found" when the task is gone.
Task<void> storeCountdownTimeTaken(AppDatabase& db, Uuid task, Duration taken);

struct CountdownAdjustRequest {
    Duration initial{0};
    std::optional<Duration> maximum;  // the target while counting down
};

class CountdownPageState {
public:
    struct Effects {
        std::function<void()> changed;             // the view or the shown time changed
        std::function<void(Duration)> completed;  // Complete's snapped time
        std::function<void()> closed;              // the countdown ended: after Stop, Complete or elsewhere
    };

    CountdownPageState(std::shared_ptr<TaskCountdown> countdown, CountdownPresentation presentation, Effects effects);
    ~CountdownPageState();
    CountdownPageState(const CountdownPageState&) = delete;
    CountdownPageState& operator=(const CountdownPageState&) = delete;

    const std::shared_ptr<TaskCountdown>& countdown() const { return countdown_; }
    const CountdownPageView& view() const { return view_; }
    const CountdownTimeDisplay& display() const { return display_; }
    bool adjusting() const { return adjusting_; }
    bool closed() const { return closed_; }

    // Off screen the display stops ticking and the page plays no sound; on screen it starts
    // again from the record.
    void setShown(bool shown);
    // Texts again in the current language.
    void refresh();

    // The buttons. A press the countdown's state refuses raises its StateError and changes nothing.
    void startNow();
    // Pauses the lead-in for the duration picker and says how to open it.
    CountdownAdjustRequest beginAdjust();
    // The picker closed: its value, if one was chosen, becomes the start value, and the lead-in
    // goes on from where it stood.
    void endAdjust(std::optional<Duration> chosen);
    void pressThird();
    void stop();
    void complete();
    void toggleDirection();
    void setAutoContinue(bool on);

private:
    void follow(std::shared_ptr<TaskCountdown> countdown);
    void countdownChanged();
    void storeChanged();
    void displayFinished();
    void removeFromStore();
    void close();

    std::shared_ptr<TaskCountdown> countdown_;
    CountdownPresentation presentation_;
    Effects effects_;
    CountdownPageView view_;
    CountdownTimeDisplay display_;
    bool adjusting_ = false;
    bool shown_ = true;
    bool closed_ = false;
    // A pause or end the page makes itself is not the countdown running out.
    bool ownTransition_ = false;
    std::optional<CountdownState> lastState_;
    std::uint64_t countdownListener_ = 0;
    CountdownService* store_ = nullptr;
    std::uint64_t storeListener_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ksv
