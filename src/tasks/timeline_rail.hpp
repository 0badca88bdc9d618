// The narrow column beside each row of the day timeline: its block colour follows the entry
// (done, open, potential), its bar marks overlaps and crossings in the error colour, free time
// in light fades, and the current time with a ringed dot. Consecutive rows form one rail with
// rounded ends only at the top of the first and the bottom of the last.
#pragma once

#include <memory>

#include "model/task_wrapper.hpp"
#include "tasks/day_timeline.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

class TimelineRail {
public:
    TimelineRail();
    ~TimelineRail();
    TimelineRail(const TimelineRail&) = delete;
    TimelineRail& operator=(const TimelineRail&) = delete;

    Gtk::Widget& widget();
    // Redraws only when something it draws changed.
    void update(const TaskWrapper& entry, bool isFirst, bool isLast, const TaskTimelineStyle& style, bool onRight);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ksv
