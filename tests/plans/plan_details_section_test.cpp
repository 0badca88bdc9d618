// The plan's "More" rows: "Active" only when the plan says, the times in year-month-day
// hour:minute on the machine's clock ("null" without an update), and the sync rows after them.
#include <gtest/gtest.h>

#include "model/zone_time.hpp"
#include "plans/plan_details_section.hpp"
#include "platform/texts.hpp"

using namespace ksv;

namespace {

DateTime detailsWall(std::int64_t year, int month, int day, int hour, int minute) {
    CivilDateTime wall;
    wall.date = CivilDate{year, month, day};
    wall.hour = hour;
    wall.minute = minute;
    wall.second = 59;  // dropped: the row shows minutes
    return ZoneTime::local().toInstant(wall);
}

std::vector<std::string> detailsCaptions(const std::vector<RecordInfoRow>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.caption);
    return out;
}

}  // namespace

// Catches a padded year, an unpadded month or hour, seconds shown, the update's "null" lost, an
// "Active" row for a plan that does not set it, and the sync rows left out.
TEST(PlanDetailsSectionTest, Rows) {
    AppLocalizations::setCurrent(Language::en);
    EXPECT_EQ(formatDateTimeYmdHm(detailsWall(2026, 3, 7, 9, 5)), "2026-03-07 09:05");
    EXPECT_EQ(formatDateTimeYmdHm(detailsWall(999, 12, 31, 23, 59)), "999-12-31 23:59");

    Plan plan;
    plan.createdAt = detailsWall(2026, 1, 2, 3, 4);
    plan.sync.lastModifiedBy = "device-1";
    const std::map<std::string, std::string> names{{"device-1", "Laptop"}};
    auto rows = planDetailsRows(plan, &names);
    EXPECT_EQ(detailsCaptions(rows),
              (std::vector<std::string>{"Update At", "Create At", "Version", "Sync Status", "Last Modified By"}));
    EXPECT_EQ(rows[0].value, "null");
    EXPECT_EQ(rows[1].value, "2026-01-02 03:04");
    EXPECT_EQ(rows[4].value, "Laptop");

    plan.model.active = false;
    plan.updatedAt = detailsWall(2026, 11, 12, 13, 14);
    rows = planDetailsRows(plan);
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[0].caption, "Active");
    EXPECT_EQ(rows[0].value, "false");
    EXPECT_EQ(rows[1].value, "2026-11-12 13:14");
    EXPECT_EQ(rows.back().value, "device-1");

    // A plan made from a package names its origin after its times; a path that does not read
    // is shown as it is.
    plan.packPlanPath = "1.0.0#1";
    rows = planDetailsRows(plan);
    ASSERT_GE(rows.size(), 4u);
    EXPECT_EQ(rows[3].caption, "Plan Packs");
    EXPECT_EQ(rows[3].value, "Version 1.0.0 · From plan 1");
    plan.packPlanPath = "#3";
    EXPECT_EQ(planDetailsRows(plan)[3].value, "#3");
}
