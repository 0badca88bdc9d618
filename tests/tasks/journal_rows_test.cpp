// What the journal's rows say: day headers, range headers in each language, weekday names, and
// the bounds the journal's date pickers offer.
#include <gtest/gtest.h>

#include "app/date_locale_names.hpp"
#include "database/app_database.hpp"
#include "database/task_dao.hpp"
#include "model/task_date_time.hpp"
#include "platform/run.hpp"
#include "platform/texts.hpp"
#include "support/test_env.hpp"
#include "tasks/journal_feed.hpp"
#include "tasks/journal_rows.hpp"

using namespace ksv;

namespace {

const CivilDate kRowsToday{2026, 3, 10};

struct JournalLanguageScope {
    explicit JournalLanguageScope(Language l) { AppLocalizations::setCurrent(l); }
    ~JournalLanguageScope() { AppLocalizations::setCurrent(Language::en); }
};

}  // namespace

// Day headers count whole calendar days from today; the year shows only outside today's year.
TEST(JournalRows, DayLabels) {
    const std::vector<std::pair<CivilDate, std::string>> cases = {
        {kRowsToday, "Today"},
        {{2026, 3, 9}, "Yesterday"},
        {{2026, 3, 11}, "Tomorrow"},
        {{2026, 3, 8}, "03-08"},
        {{2026, 12, 31}, "12-31"},
        {{2025, 12, 31}, "2025-12-31"},
        {{2027, 1, 1}, "2027-01-01"},
    };
    for (const auto& [day, label] : cases) EXPECT_EQ(journalDayLabel(day, kRowsToday), label) << formatDate(day);
    const JournalLanguageScope zh(Language::zh);
    EXPECT_EQ(journalDayLabel({2026, 3, 9}, kRowsToday), "昨天");
}

// Range headers: one day is its day header; otherwise both ends short in today's year, both long
// when either end lies in another, with each language's separator.
TEST(JournalRows, RangeLabelsInEachLanguage) {
    struct Case {
        Language language;
        CivilDate start, end;
        std::string label;
    };
    const std::vector<Case> cases = {
        {Language::en, {2026, 3, 1}, {2026, 3, 5}, "03-01 ~ 03-05"},
        {Language::es, {2026, 3, 1}, {2026, 3, 5}, "03-01 – 03-05"},
        {Language::zh, {2026, 3, 1}, {2026, 3, 5}, "03-01～03-05"},
        {Language::ja, {2026, 3, 1}, {2026, 3, 5}, "03-01～03-05"},
        {Language::en, {2025, 12, 30}, {2026, 1, 2}, "2025-12-30 ~ 2026-01-02"},
        {Language::en, {2026, 3, 9}, {2026, 3, 9}, "Yesterday"},
        {Language::en, {2026, 3, 3}, {2026, 3, 3}, "03-03"},
    };
    for (const Case& c : cases) {
        const JournalLanguageScope scope(c.language);
        EXPECT_EQ(journalRangeLabel(c.start, c.end, kRowsToday), c.label);
    }
}

// The weekday beside a day header comes from the names' Monday-first list.
TEST(JournalRows, WeekdayNames) {
    const DateLocaleNames names = dateLocaleNamesFor("en");
    EXPECT_EQ(journalWeekdayName({2026, 3, 9}, names), "Mon");
    EXPECT_EQ(journalWeekdayName({2026, 3, 15}, names), "Sun");
    EXPECT_EQ(journalWeekdayName({2026, 3, 15}, DateLocaleNames{}), "");
}

// The pickers' bounds: the fixed years without a loaded feed; with one, from the earlier of the
// anchor and the earliest task to the later of the anchor and the last task day from today on.
TEST(JournalRows, DateBounds) {
    test::FakeClockScope clock{WallTime(std::chrono::seconds(1773133200))};  // 2026-03-10 10:00 in Berlin
    SettingsModel settings;
    settings.timezone = "Europe/Berlin";
    auto db = AppDatabase::forPath(test::freshDir("journal-bounds") / "kestrova.db");
    EXPECT_EQ(journalDateBounds(nullptr), (JournalDateBounds{{2020, 1, 1}, {2050, 1, 1}}));

    auto bounds = [&](CivilDate anchor) {
        auto feed = runUntilComplete(JournalFeed::create(*db, settings, SearchModel{}, anchor));
        return journalDateBounds(feed.get());
    };
    EXPECT_EQ(bounds(kRowsToday), (JournalDateBounds{kRowsToday, kRowsToday}));
    EXPECT_EQ(bounds({2026, 2, 1}), (JournalDateBounds{{2026, 2, 1}, kRowsToday}));
    for (const CivilDate day : {CivilDate{2026, 1, 5}, CivilDate{2026, 4, 1}})
        runUntilComplete(db->taskDao().insertTask(TaskModel::create(wallDate(day), {.content = "x"})));
    EXPECT_EQ(bounds(kRowsToday), (JournalDateBounds{{2026, 1, 5}, {2026, 4, 1}}));
    EXPECT_EQ(bounds({2026, 5, 1}), (JournalDateBounds{{2026, 1, 5}, {2026, 5, 1}}));
    const auto unloaded = JournalFeed::init(JournalSources::of(*db, settings), settings, SearchModel{}, kRowsToday);
    EXPECT_EQ(journalDateBounds(unloaded.get()), (JournalDateBounds{{2020, 1, 1}, {2050, 1, 1}}));
}
