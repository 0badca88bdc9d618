// When the header row under a task list offers generation: only a dated task list; today before
// its generation ("Generate today's tasks from plans"), a later day without planned tasks
// ("View planned tasks for this day"); a spinner while a pass runs; "No tasks generated" after
// a pass for the date that made none; nothing for past days, other kinds or unknown flags.
#include <gtest/gtest.h>

#include "platform/texts.hpp"
#include "tasks/item_list_header.hpp"

using namespace ksv;

TEST(ItemListHeaderTest, AreaByDayAndFlags) {
    const CivilDate today{2026, 3, 10};
    using A = ItemListHeaderArea;
    struct Case {
        std::string name;
        ItemListHeaderFacts facts;
        A area;
    };
    auto facts = [&](std::optional<CivilDate> date, std::optional<bool> notGen, std::optional<bool> pEmpty) {
        ItemListHeaderFacts f;
        f.date = date;
        f.today = today;
        f.notGenerated = notGen;
        f.pTasksEmpty = pEmpty;
        return f;
    };
    const CivilDate tomorrow = today.nextDay();
    const CivilDate yesterday = today.plusDays(-1);
    std::vector<Case> cases = {
        {"today, not generated", facts(today, true, false), A::generateLink},
        {"today, generated", facts(today, false, true), A::none},
        {"today, flag not known yet", facts(today, std::nullopt, std::nullopt), A::none},
        {"tomorrow, nothing planned", facts(tomorrow, true, true), A::viewPlannedLink},
        {"tomorrow, planned", facts(tomorrow, true, false), A::none},
        {"yesterday, nothing at all", facts(yesterday, true, true), A::none},
        {"no date", facts(std::nullopt, true, true), A::none},
    };
    Case plan{"a plan list", facts(today, true, true), A::none};
    plan.facts.kind = WhichItem::plan;
    cases.push_back(plan);
    Case running{"a pass running", facts(today, true, false), A::spinner};
    running.facts.generating = true;
    cases.push_back(running);
    Case none{"a pass for the date made none", facts(today, true, false), A::noTasksGenerated};
    none.facts.countForDate = 0;
    cases.push_back(none);
    Case some{"a pass for the date made some", facts(today, true, false), A::generateLink};
    some.facts.countForDate = 3;
    cases.push_back(some);
    Case laterRunning{"tomorrow while a pass runs", facts(tomorrow, false, true), A::spinner};
    laterRunning.facts.generating = true;
    cases.push_back(laterRunning);
    for (const Case& c : cases) EXPECT_EQ(itemListHeaderArea(c.facts), c.area) << c.name;
}

TEST(ItemListHeaderTest, AreaTexts) {
    EXPECT_EQ(itemListHeaderAreaText(ItemListHeaderArea::generateLink), "Generate today's tasks from plans");
    EXPECT_EQ(itemListHeaderAreaText(ItemListHeaderArea::viewPlannedLink), "View planned tasks for this day");
    EXPECT_EQ(itemListHeaderAreaText(ItemListHeaderArea::noTasksGenerated), "No tasks generated");
    EXPECT_EQ(itemListHeaderAreaText(ItemListHeaderArea::spinner), "");
    AppLocalizations::setCurrent(Language::zh);
    EXPECT_EQ(itemListHeaderAreaText(ItemListHeaderArea::generateLink), "从计划生成今天的任务");
    AppLocalizations::setCurrent(Language::en);
}
