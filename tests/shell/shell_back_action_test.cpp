// The top-level pages' back action on the loop's clock: what each back action does, and the
// two-second window that guards the exit.
#include <gtest/gtest.h>

#include "shell/back_action_controller.hpp"
#include "support/test_env.hpp"

using namespace ksv;
using namespace std::chrono_literals;

namespace {

struct ShellBackStep {
    Duration after;  // since the previous back action
    bool drawerOpen;
    BackOutcome expected;
};

struct ShellBackCase {
    const char* name;
    bool canPop;
    bool routerCanPop;
    std::vector<ShellBackStep> steps;
};

// Each sequence would catch a wrong window (1.5 s exits, 2.5 s and exactly-then shows the hint
// again), a drawer close that starts the window, an exit that does not start over, and a page
// allowed to pop that is guarded anyway (or one at the bottom that is not).
TEST(ShellBackActionTest, SequencesOfBackActions) {
    const std::vector<ShellBackCase> cases{
        {"second within 1.5 s exits", false, false, {{0ms, false, BackOutcome::showHint}, {1500ms, false, BackOutcome::exitApp}}},
        {"2.5 s apart shows the hint twice", false, false,
         {{0ms, false, BackOutcome::showHint}, {2500ms, false, BackOutcome::showHint}, {1000ms, false, BackOutcome::exitApp}}},
        {"exactly 2 s still exits", false, false, {{0ms, false, BackOutcome::showHint}, {2000ms, false, BackOutcome::exitApp}}},
        {"2 s and 1 ms is too late", false, false, {{0ms, false, BackOutcome::showHint}, {2001ms, false, BackOutcome::showHint}}},
        {"the open drawer only closes", false, false,
         {{0ms, true, BackOutcome::closeDrawer}, {500ms, false, BackOutcome::showHint}, {500ms, false, BackOutcome::exitApp}}},
        {"a drawer close between hint and second back keeps the window", false, false,
         {{0ms, false, BackOutcome::showHint}, {500ms, true, BackOutcome::closeDrawer}, {500ms, false, BackOutcome::exitApp}}},
        {"after an exit the next back starts over", false, false,
         {{0ms, false, BackOutcome::showHint}, {100ms, false, BackOutcome::exitApp}, {100ms, false, BackOutcome::showHint}}},
        {"a page that may pop is popped", true, true, {{0ms, false, BackOutcome::popRoute}, {100ms, false, BackOutcome::popRoute}}},
        {"a page that may pop closes its drawer first", true, true, {{0ms, true, BackOutcome::closeDrawer}, {100ms, false, BackOutcome::popRoute}}},
        {"a page that may pop but lies at the bottom is guarded", true, false,
         {{0ms, false, BackOutcome::showHint}, {1000ms, false, BackOutcome::exitApp}}},
        {"a page that may not pop is guarded above others too", false, true,
         {{0ms, false, BackOutcome::showHint}, {1000ms, false, BackOutcome::exitApp}}},
    };
    for (const auto& c : cases) {
        test::FakeClockScope clock;
        BackActionController back(c.canPop);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            clock.clock().advance(c.steps[i].after);
            EXPECT_EQ(back.onBack(c.steps[i].drawerOpen, c.routerCanPop), c.steps[i].expected) << c.name << ", step " << i;
        }
    }
}

// The hint's moment is the clock's now, and a page shown again (a new controller) starts
// without it.
TEST(ShellBackActionTest, TheHintRecordsTheClocksMoment) {
    test::FakeClockScope clock;
    BackActionController back;
    EXPECT_FALSE(back.lastBackAt());
    clock.clock().advance(42s);
    back.onBack(false, false);
    EXPECT_EQ(back.lastBackAt(), clock.clock().now());
    BackActionController again;
    EXPECT_EQ(again.onBack(false, false), BackOutcome::showHint);
}

}  // namespace
