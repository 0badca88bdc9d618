// The day summary text: the separators (locale, settings, style, backslash-n), the open and done
// groups, the time taken against the minimum, hidden entries; and copying a day's summary to the
// clipboard with the message it answers.
#include <gtest/gtest.h>

#include "database/task_dao.hpp"
#include "platform/clipboard.hpp"
#include "platform/texts.hpp"
#include "support/day_generation_fixture.hpp"
#include "support/test_env.hpp"
#include "tasks/day_summary.hpp"
#include "tasks/tasks_of_day_query.hpp"

using namespace ksv;
using test::runSpinning;

namespace {

// The cases fill this by position, as in {"H", false, {}, {}, true}, so a field added anywhere but
// at the end shifts their values.
struct SummaryEntry {
    std::string content;
    bool done = false;
    std::optional<int> minutes{};
    std::optional<std::string> separator{};
    bool hidden = false;
};

// Builds the entry in memory only. No insert takes place, so the uuid is set here, and the seq
// also serves as the wrapper's first argument.
TaskWrapper summaryWrapper(const SummaryEntry& e, std::int64_t seq) {
    TaskModel t = TaskModel::create(wallDate({2026, 3, 10}), {.content = e.content, .seq = seq});
    t.uuid = Uuid::generate();
    t.done = e.done;
    // An entry with none of these values keeps no style at all, so {"A"} covers a task without a
    // style, while {"A", false, 25} covers a style whose separator is unset. A separator of "" is
    // a set value and does make a style.
    if (e.minutes || e.separator || e.hidden) {
        t.style = StyleModel{};
        if (e.minutes) t.style->timeTaken = std::chrono::minutes(*e.minutes);
        t.style->separator = e.separator;
        if (e.hidden) t.style->hide = true;
    }
    return TaskWrapper::task(seq, t);
}

// Stands in for the desktop's clipboard and keeps each text in order, so a test can tell no copy
// from a copy of an empty text.
class RecordingClipboard : public Clipboard {
public:
    void setText(std::string_view text) override { texts.emplace_back(text); }
    std::vector<std::string> texts;
};

}  // namespace

TEST(DaySummaryTest, SummaryText) {
    // With the minimum of 3 used below, A prints its 25 minutes, B's 2 are left out, and C lands
    // in the done group after the blank line.
    const std::vector<SummaryEntry> abc = {{"A", false, 25}, {"B", false, 2}, {"C", true}};
    struct Case {
        const char* what;
        std::vector<SummaryEntry> entries;
        std::string locale;
        std::optional<std::string> settingsSeparator;
        bool showHidden;
        std::string expected;
    };
    // The full-width comma is spelled as its UTF-8 bytes. The literal is split before "B" because
    // B is a hex digit and would otherwise be read as part of the \x8C escape.
    const Case cases[] = {
        {"Chinese locale: full-width comma, time above the minimum only", abc, "zh", {}, false,
         "A 25min\xEF\xBC\x8C" "B\xEF\xBC\x8C\n\nC\xEF\xBC\x8C"},
        {"Japanese and Korean in any case", {{"A"}}, "KO_kr", {}, false, "A\xEF\xBC\x8C"},
        {"English", abc, "en", {}, false, "A 25min, B, \n\nC, "},
        {"the desktop's locale", {{"A"}}, "", {}, false, "A, "},
        {"the settings' separator", abc, "zh", " / ", false, "A 25min / B / \n\nC / "},
        {"an empty settings separator counts as unset", {{"A"}}, "en", "", false, "A, "},
        {"style separators: backslash-n and one used as it is",
         {{"A", false, {}, "\\n"}, {"B", false, {}, ";"}, {"C", false, {}, ""}}, "en", {}, false, "A\nB;C, "},
        {"a time equal to the minimum is left out", {{"A", false, 3}, {"B", false, 4}}, "en", {}, false, "A, B 4min, "},
        {"only done entries: no blank line first", {{"A", true}, {"B", true}}, "en", {}, false, "A, B, "},
        {"open and done entries regroup in list order", {{"A", true}, {"B"}, {"C", true}, {"D"}}, "en", {}, false,
         "B, D, \n\nA, C, "},
        {"a hidden entry is left out", {{"A"}, {"H", false, {}, {}, true}}, "en", {}, false, "A, "},
        {"a hidden entry shown with showHidden", {{"A"}, {"H", false, {}, {}, true}}, "en", {}, true, "A, H, "},
        {"only hidden entries", {{"H", false, {}, {}, true}}, "en", {}, false, ""},
        {"no entries", {}, "en", {}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<TaskWrapper> entries;
        // The size is read before the push, so the entries get seq 1000, 2000 and so on, rising in
        // list order.
        for (const SummaryEntry& e : c.entries) entries.push_back(summaryWrapper(e, 1000 * (entries.size() + 1)));
        SettingsModel settings;
        settings.locale = c.locale;
        settings.separator = c.settingsSeparator;
        // The limit is strict: 4 minutes are printed, 3 are not.
        settings.exportTaskMinTimeTakenMinutes = 3;
        EXPECT_EQ(taskSummaryText(entries, settings, c.showHidden), c.expected);
    }
}

// The stored day summarised onto the clipboard; an empty day leaves the clipboard alone. Both
// messages in the current language.
TEST(DaySummaryTest, CopyDaySummaryPutsTheTextOnTheClipboard) {
    test::FakeClockScope clock;
    auto db = AppDatabase::forPath(test::freshDir("summary") / "kestrova.db");
    const CivilDate day{2026, 3, 10};
    runSpinning(db->taskDao().insertTask(TaskModel::create(wallDate(day), {.content = "Read", .seq = 128})));
    SettingsModel settings;
    settings.locale = "en";
    const TasksOfDayQuery query(*db, settings);
    RecordingClipboard clipboard;

    // The message follows this process-wide language, while the separator in the text comes from
    // settings.locale, which stays "en" throughout.
    AppLocalizations::setCurrent(Language::en);
    EXPECT_EQ(runSpinning(copyDaySummary(query, settings, day, false, clipboard)), "Tasks copied to clipboard");
    EXPECT_EQ(clipboard.texts, (std::vector<std::string>{"Read, "}));
    EXPECT_EQ(runSpinning(copyDaySummary(query, settings, day.nextDay(), false, clipboard)), "No tasks to export");
    // Still the one text from the first copy: even an empty string set for the empty day would
    // have been counted.
    EXPECT_EQ(clipboard.texts.size(), 1u);

    AppLocalizations::setCurrent(Language::es);
    EXPECT_EQ(runSpinning(copyDaySummary(query, settings, day.nextDay(), false, clipboard)),
              "No hay tareas para exportar");
    // Puts the shared language back for the tests that run after this one in the same process.
    AppLocalizations::setCurrent(Language::en);
}
