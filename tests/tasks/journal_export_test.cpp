// The day texts of a range (textsOfRange) on a real database file: which days get a key, the
// filter, hidden and deleted entries, days across DST changes; the export text of a range and
// its copy to the clipboard.
#include <gtest/gtest.h>

#include "database/app_database.hpp"
#include "database/task_dao.hpp"
#include "model/task_date_time.hpp"
#include "platform/clipboard.hpp"
#include "platform/run.hpp"
#include "platform/texts.hpp"
#include "support/test_env.hpp"
#include "support/test_times.hpp"
#include "tasks/journal_export.hpp"
#include "tasks/tasks_of_day_query.hpp"

using namespace ksv;

namespace {

constexpr const char* kExportZone = "Europe/Berlin";

class JournalRecordingClipboard final : public Clipboard {
public:
    void setText(std::string_view text) override { texts.emplace_back(text); }
    std::vector<std::string> texts;
};

class JournalTextsTest : public ::testing::Test {
protected:
    JournalTextsTest() { settings.timezone = kExportZone; }

    void add(CivilDate day, const std::string& content, TaskCreation more = {}, bool deleted = false) {
        more.content = content;
        TaskModel t = TaskModel::create(wallDate(day), std::move(more));
        t.deleted = deleted;
        runUntilComplete(db->taskDao().insertTask(t));
    }
    std::map<CivilDate, std::string> texts(CivilDate from, CivilDate to, SearchModel filter = {}) {
        return runUntilComplete(TasksOfDayQuery(*db, settings).textsOfRange(from, to, std::move(filter)));
    }

    test::FakeClockScope clock{WallTime(std::chrono::seconds(1773133200))};  // 2026-03-10 10:00 in Berlin
    std::unique_ptr<AppDatabase> db = AppDatabase::forPath(test::freshDir("journal-texts") / "kestrova.db");
    SettingsModel settings;
};

using JournalDayTexts = std::map<CivilDate, std::string>;

}  // namespace

// A day without stored entries has no key (not ""), a range of one day gives at most its own
// key, a day whose entries the filter or the hidden style leaves out has "", deleted tasks count
// only with "Show Deleted", and the end of the range is left out.
TEST_F(JournalTextsTest, KeysAreTheDaysWithStoredEntries) {
    const CivilDate d1{2026, 3, 1}, d2{2026, 3, 2}, d3{2026, 3, 3}, d4{2026, 3, 4}, d5{2026, 3, 5};
    StyleModel hidden;
    hidden.hide = true;
    add(d1, "Run", {.seq = 1});
    add(d1, "Read", {.seq = 2});
    add(d3, "Secret", {.style = hidden});
    add(d4, "Thrown away", {}, true);
    add(d5, "After the range");

    EXPECT_EQ(texts(d1, d5), (JournalDayTexts{{d1, "Run, Read, "}, {d3, ""}}));
    EXPECT_EQ(texts(d2, d3), JournalDayTexts{});
    EXPECT_EQ(texts(d1, d2), (JournalDayTexts{{d1, "Run, Read, "}}));
    EXPECT_EQ(texts(d3, d1), JournalDayTexts{});

    SearchModel showHidden;
    showHidden.showHidden = true;
    EXPECT_EQ(texts(d3, d4, showHidden), (JournalDayTexts{{d3, "Secret, "}}));
    SearchModel keyword;
    keyword.keyword = "rea";
    EXPECT_EQ(texts(d1, d2, keyword), (JournalDayTexts{{d1, "Read, "}}));
    SearchModel deleted;
    deleted.includeDeleted = true;
    EXPECT_EQ(texts(d4, d5, deleted), (JournalDayTexts{{d4, "Thrown away, "}}));
}

// Days are calendar days in the settings' zone: across the spring change (a 23-hour day) and the
// autumn change (a 25-hour day) in Berlin an absolute task at 23:30 stays on its day and one at
// 00:30 on the next, where 24-hour steps from the first midnight would move one of them.
TEST_F(JournalTextsTest, DaysAcrossDaylightSavingChanges) {
    for (const CivilDate changeDay : {CivilDate{2026, 3, 29}, CivilDate{2026, 10, 25}}) {
        SCOPED_TRACE(formatDate(changeDay));
        db = AppDatabase::forPath(test::freshDir("journal-texts-dst") / "kestrova.db");
        const CivilDate before = changeDay.plusDays(-1), after = changeDay.nextDay();
        add(changeDay, "early", {.startTime = test::clockAt(0, 30), .timezone = kExportZone});
        add(changeDay, "late", {.startTime = test::clockAt(23, 30), .timezone = kExportZone});
        add(after, "next", {.startTime = test::clockAt(0, 30), .timezone = kExportZone});
        add(before, "floating");
        EXPECT_EQ(texts(before, after.nextDay()),
                  (JournalDayTexts{{before, "floating, "}, {changeDay, "early, late, "}, {after, "next, "}}));
        EXPECT_EQ(texts(changeDay, after), (JournalDayTexts{{changeDay, "early, late, "}}));
    }
}

// The export text: one block per day with a non-blank text, blocks joined by one line break,
// each text without its trailing white space; days outside the range and blank texts are left
// out, so a range whose middle day is empty gives two blocks.
TEST(JournalExportText, BlocksOfTheDaysWithText) {
    const CivilDate d1{2026, 3, 1}, d2{2026, 3, 2}, d3{2026, 3, 3};
    struct Case {
        const char* name;
        CivilDate first, last;
        JournalDayTexts texts;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"middle day empty", d1, d3, {{d1, "Run, "}, {d3, "Read, \n\nDone, \n"}},
         "2026-03-01\nRun,\n2026-03-03\nRead, \n\nDone,"},
        {"blank text", d1, d3, {{d1, " \n\t"}, {d2, "Walk"}}, "2026-03-02\nWalk"},
        {"ideographic space is white space", d1, d1, {{d1, "散步，\u3000"}}, "2026-03-01\n散步，"},
        {"outside the range", d2, d2, {{d1, "Run"}, {d3, "Read"}}, ""},
        {"nothing", d1, d3, {}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(journalExportText(c.first, c.last, c.texts), c.expected) << c.name;
}

// "Export Journal": the range's texts with the default filter (not the journal's) go to the
// clipboard with "Tasks copied to clipboard"; an empty range leaves the clipboard alone and says
// "No tasks to export".
TEST_F(JournalTextsTest, CopyPutsTheRangeOnTheClipboard) {
    StyleModel hidden;
    hidden.hide = true;
    add({2026, 3, 1}, "Run");
    add({2026, 3, 2}, "Secret", {.style = hidden});
    add({2026, 3, 3}, "Read");
    JournalRecordingClipboard clipboard;
    const TasksOfDayQuery query(*db, settings);
    EXPECT_EQ(runUntilComplete(copyJournalRange(query, {2026, 3, 1}, {2026, 3, 3}, clipboard)),
              "Tasks copied to clipboard");
    EXPECT_EQ(clipboard.texts, (std::vector<std::string>{"2026-03-01\nRun,\n2026-03-03\nRead,"}));

    AppLocalizations::setCurrent(Language::es);
    EXPECT_EQ(runUntilComplete(copyJournalRange(query, {2026, 3, 4}, {2026, 3, 9}, clipboard)),
              "No hay tareas para exportar");
    AppLocalizations::setCurrent(Language::en);
    EXPECT_EQ(clipboard.texts.size(), 1u);
}
