// The totals of the plans linked to a progress account: a plan without a time of its own counts
// its sub-plans' times, as a task does; hidden plans count but are not listed.
#include <gtest/gtest.h>

#include "shell/related_plans.hpp"

using namespace ksv;
using namespace std::chrono_literals;

namespace {

Plan timedPlan(std::optional<Duration> taken, PgReason reason = PgReason::planned, bool hidden = false) {
    Plan p;
    p.uuid = Uuid::generate();
    p.link.pgReason = reason;
    if (taken || hidden) {
        p.model.style = StyleModel{};
        p.model.style->timeTaken = taken;
        if (hidden) p.model.style->hide = true;
    }
    return p;
}

// Would catch sub-plans' times left out of a parent without its own (the old total 15min), a
// parent's own time added to its sub-plans' as well, and a hidden plan dropped from the totals.
TEST(RelatedPlansTest, TotalsCountSubPlansOfPlansWithoutTheirOwnTime) {
    Plan parent = timedPlan(std::nullopt);
    parent.subs = std::vector<Plan>{timedPlan(10min), timedPlan(20min), timedPlan(std::nullopt)};
    Plan ownTime = timedPlan(5min, PgReason::proposed);
    ownTime.subs = std::vector<Plan>{timedPlan(40min)};
    Plan hidden = timedPlan(15min, PgReason::planned, true);

    const RelatedPlansSummary s = relatedPlansSummary({parent, ownTime, hidden}, false);
    EXPECT_EQ(s.total, Duration(50min));
    EXPECT_EQ(s.planned, Duration(45min));
    EXPECT_EQ(s.proposed, Duration(5min));
    ASSERT_EQ(s.shown.size(), 2u);
    EXPECT_EQ(relatedPlansSummary({parent, ownTime, hidden}, true).shown.size(), 3u);
}

}  // namespace
