// A task's countdown on its edit page, in two presentations: the full one (the time display, the
// ring, the start texts, the buttons by state, "Switch to count up"/"Switch to count down",
// Adjust, "Continue after countdown") and the compact strip the page shows at its bottom while
// the full one is minimised. It drives the shared TaskCountdown (the store keeps it; it lives on
// when the page closes) and reports to the page what the page must do. Its rules are
// CountdownPageState's; this renders them.
#pragma once

#include <functional>
#include <memory>

#include "platform/clock.hpp"
#include "tasks/countdown_page_state.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

class ProviderContainer;
class TaskCountdown;

struct CountdownPageHandlers {
    // "Complete": the measured time, snapped to whole minutes, for the task's time taken. The
    // task's stored row already holds it (or the failure is shown): the form only follows.
    std::function<void(Duration)> completed;
    // The countdown ended or was stopped: the page drops it and shows its form again.
    std::function<void()> finished;
    // The compact strip was tapped: the page shows the full countdown again.
    std::function<void()> expand;
};

class CountdownPage {
public:
    CountdownPage(ProviderContainer& container, std::shared_ptr<TaskCountdown> countdown,
                  CountdownPresentation presentation, CountdownPageHandlers handlers);
    ~CountdownPage();
    CountdownPage(const CountdownPage&) = delete;
    CountdownPage& operator=(const CountdownPage&) = delete;

    Gtk::Widget& widget();
    void languageChanged();
    // The countdown shown: the store's current object for the task (a reload replaces it).
    const std::shared_ptr<TaskCountdown>& countdown() const;
    const CountdownPageState& state() const;

    struct Parts;

private:
    std::unique_ptr<Parts> parts_;
};

}  // namespace ksv
