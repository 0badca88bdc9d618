// The day menu's entries in each state of the page, their labels, and clearing the day's
// potential tasks.
#include <gtest/gtest.h>

#include "database/p_task_dao.hpp"
#include "platform/texts.hpp"
#include "support/day_generation_fixture.hpp"
#include "support/test_env.hpp"
#include "tasks/day_data_rows.hpp"
#include "tasks/day_menu.hpp"

using namespace ksv;
using test::runSpinning;

TEST(DayMenuTest, EntriesByState) {
    using V = std::vector<std::string>;
    struct Case {
        DayMenuState state;
        V values;
    };
    const Case cases[] = {
        {{.hasEntries = false, .dateSpecified = false, .hasPotentialTasks = false}, V{"import"}},
        {{.hasEntries = true, .dateSpecified = false, .hasPotentialTasks = false}, V{"import", "multi-select"}},
        // The undated list never offers the day's actions, whatever else holds.
        {{.hasEntries = true, .dateSpecified = false, .hasPotentialTasks = true}, V{"import", "multi-select"}},
        {{.hasEntries = false, .dateSpecified = true, .hasPotentialTasks = false}, V{"import", "journal"}},
        // Potential tasks that the filter hides: an empty list, still something to clear.
        {{.hasEntries = false, .dateSpecified = true, .hasPotentialTasks = true}, V{"import", "delete_ptasks", "journal"}},
        {{.hasEntries = true, .dateSpecified = true, .hasPotentialTasks = false}, V{"import", "export", "multi-select", "journal"}},
        {{.hasEntries = true, .dateSpecified = true, .hasPotentialTasks = true},
         V{"import", "export", "multi-select", "delete_ptasks", "journal"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state.hasEntries << c.state.dateSpecified << c.state.hasPotentialTasks);
        EXPECT_EQ(dayMenuValues(c.state), c.values);
    }
}

TEST(DayMenuTest, LabelsInTheCurrentLanguage) {
    AppLocalizations::setCurrent(Language::en);
    EXPECT_EQ(dayMenuLabel("import"), "Import tasks");
    EXPECT_EQ(dayMenuLabel("export"), "Today's Summary");
    EXPECT_EQ(dayMenuLabel("multi-select"), "Multi-Select");
    EXPECT_EQ(dayMenuLabel("delete_ptasks"), "Clear virtual tasks");
    EXPECT_EQ(dayMenuLabel("journal"), "Journal");
    EXPECT_EQ(dayMenuLabel("other"), "");
    // Every entry has its own form in each of the other languages.
    const std::vector<std::string> values = dayMenuValues({true, true, true});
    std::vector<std::string> english;
    for (const std::string& v : values) english.push_back(dayMenuLabel(v));
    for (Language l : {Language::zh, Language::ja, Language::es}) {
        AppLocalizations::setCurrent(l);
        for (std::size_t i = 0; i < values.size(); ++i) EXPECT_NE(dayMenuLabel(values[i]), english[i]) << values[i];
    }
    AppLocalizations::setCurrent(Language::en);
}

// Only the shown day's potential tasks and their order rows go.
TEST(DayMenuTest, ClearVirtualTasksRemovesTheDaysPotentialTasks) {
    test::FakeClockScope clock;
    auto db = AppDatabase::forPath(test::freshDir("menu") / "kestrova.db");
    const CivilDate day{2026, 3, 10};
    for (const CivilDate d : {day, day, day.nextDay()}) test::insertDayPotentialTask(*db, d);
    runSpinning(clearVirtualTasks(*db, day, std::nullopt));
    EXPECT_EQ(test::countOf(*db, "SELECT count(*) FROM potential_tasks"), 1);
    EXPECT_EQ(test::countOf(*db, "SELECT count(*) FROM global_orders WHERE entity_type = 'pTask'"), 1);
    EXPECT_EQ(runSpinning(db->pTaskDao().pTasksOfDate(day.nextDay(), std::nullopt)).size(), 1u);
}
