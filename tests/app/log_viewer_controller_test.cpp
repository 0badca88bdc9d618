// The log screen's rules without a display: which entries the level filter keeps, the window of
// rows made at a time, what a new entry does to the rows, and the copied text.
#include "app/log_viewer_controller.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/texts.hpp"

namespace ksv {
namespace {

// 2026-01-01 10:00:00 UTC plus `ms` milliseconds (the tests run in UTC).
WallTime at(int ms) { return WallTime(std::chrono::seconds(1767261600)) + std::chrono::milliseconds(ms); }

LogEntry entry(LogLevel level, std::string message, int ms = 0, std::string error = {}) {
    return LogEntry{at(ms), level, std::move(message), std::move(error)};
}

std::vector<std::string> messages(const LogViewerController& c) {
    std::vector<std::string> out;
    for (const LogRow& row : c.rows()) out.push_back(row.entry.message);
    return out;
}

std::vector<LogEntry> oneOfEach() {
    return {entry(LogLevel::trace, "t"), entry(LogLevel::debug, "d"), entry(LogLevel::info, "i"),
            entry(LogLevel::warning, "w"), entry(LogLevel::error, "e")};
}

// A filter that let a lower level through, or hid its own, would show the wrong entries.
TEST(LogViewerControllerTest, LevelFilterKeepsItsLevelAndAbove) {
    struct Case {
        LogLevelFilter filter;
        std::vector<std::string> shown;
    };
    const std::vector<Case> cases{
        {LogLevelFilter::all, {"t", "d", "i", "w", "e"}},
        {LogLevelFilter::info, {"i", "w", "e"}},
        {LogLevelFilter::warning, {"w", "e"}},
        {LogLevelFilter::error, {"e"}},
    };
    LogViewerController c(oneOfEach());
    for (const Case& k : cases) {
        c.setFilter(k.filter);
        EXPECT_EQ(messages(c), k.shown) << static_cast<int>(k.filter);
        EXPECT_EQ(c.earlierCount(), 0u);
    }
    EXPECT_FALSE(c.setFilter(LogLevelFilter::error));  // the same filter again changes nothing
    EXPECT_TRUE(c.setFilter(LogLevelFilter::all));
}

// Rows are made a window at a time from the newest end; "earlier" must add the entries just above
// the window, in log order, skipping filtered ones, and stop at the oldest.
TEST(LogViewerControllerTest, WindowShowsTheNewestAndWidensUpwards) {
    std::vector<LogEntry> held;
    for (int i = 0; i < 8; ++i) held.push_back(entry(i % 2 ? LogLevel::info : LogLevel::debug, std::to_string(i), i));
    LogViewerController c(held, 100, 3);
    EXPECT_EQ(messages(c), (std::vector<std::string>{"5", "6", "7"}));
    EXPECT_EQ(c.earlierCount(), 5u);
    EXPECT_EQ(c.showEarlier(), 3u);
    EXPECT_EQ(messages(c), (std::vector<std::string>{"2", "3", "4", "5", "6", "7"}));
    EXPECT_EQ(c.showEarlier(), 2u);
    EXPECT_EQ(c.rows().front().entry.message, "0");
    EXPECT_EQ(c.earlierCount(), 0u);
    EXPECT_EQ(c.showEarlier(), 0u);

    // A new filter starts with one window again; earlier rows are the filter's own.
    c.setFilter(LogLevelFilter::info);
    EXPECT_EQ(messages(c), (std::vector<std::string>{"3", "5", "7"}));
    EXPECT_EQ(c.earlierCount(), 1u);
    EXPECT_EQ(c.showEarlier(), 1u);
    EXPECT_EQ(messages(c), (std::vector<std::string>{"1", "3", "5", "7"}));
}

// A new entry is one row at the bottom (none when filtered out); a full window or a full log
// takes exactly the top row, so the page can update in place instead of rebuilding.
TEST(LogViewerControllerTest, NewEntriesAddAtTheBottomAndTrimTheTop) {
    struct Step {
        LogEntry added;
        LogViewerController::Added expected;
        std::vector<std::string> shown;
        std::size_t earlier;
    };
    // Capacity 4, window 2, filter info: the log holds d0 i1 i2 at first.
    LogViewerController c({entry(LogLevel::debug, "d0"), entry(LogLevel::info, "i1"), entry(LogLevel::info, "i2")}, 4, 2);
    c.setFilter(LogLevelFilter::info);
    ASSERT_EQ(messages(c), (std::vector<std::string>{"i1", "i2"}));
    const std::vector<Step> steps{
        // Filtered out: nothing changes on screen (the log is full now: d0 i1 i2 d3).
        {entry(LogLevel::debug, "d3"), {0, false}, {"i1", "i2"}, 0},
        // Window full: the top row goes. The log drops d0, which was not shown.
        {entry(LogLevel::error, "e4"), {1, true}, {"i2", "e4"}, 1},
        // The log drops i1 (above the window): it is no longer an earlier entry either.
        {entry(LogLevel::warning, "w5"), {1, true}, {"e4", "w5"}, 1},
    };
    for (const Step& s : steps) {
        const auto added = c.add(s.added);
        EXPECT_EQ(added.droppedAtTop, s.expected.droppedAtTop) << s.added.message;
        EXPECT_EQ(added.appended, s.expected.appended) << s.added.message;
        EXPECT_EQ(messages(c), s.shown) << s.added.message;
        EXPECT_EQ(c.earlierCount(), s.earlier) << s.added.message;
    }
    EXPECT_EQ(c.heldCount(), 4u);

    // With the whole log in view, the log's own limit takes the shown top row.
    LogViewerController all({entry(LogLevel::info, "a"), entry(LogLevel::info, "b")}, 2, 10);
    const auto added = all.add(entry(LogLevel::info, "c"));
    EXPECT_EQ(added.droppedAtTop, 1u);
    EXPECT_TRUE(added.appended);
    EXPECT_EQ(messages(all), (std::vector<std::string>{"b", "c"}));
}

// The copy is the whole log for a bug report: every entry whatever the filter, with the error's
// text, in English level names; more entries than the screen keeps give the newest.
TEST(LogViewerControllerTest, CopyHoldsEveryEntryInLogForm) {
    AppLocalizations::setCurrent(Language::ja);
    LogViewerController c({entry(LogLevel::debug, "Sync start", 5), entry(LogLevel::error, "upload failed", 1250, "timed out"),
                           entry(LogLevel::info, "Done", 61000)},
                          2);
    c.setFilter(LogLevelFilter::error);
    EXPECT_EQ(c.copyText(),
              "2026-01-01 10:00:01.250 error upload failed: timed out\n"
              "2026-01-01 10:01:01.000 info Done\n");
    EXPECT_EQ(logLevelText(LogLevel::warning), "警告");
    EXPECT_EQ(logEntryMessageText(c.rows().front().entry), "upload failed: timed out");
    AppLocalizations::setCurrent(Language::en);
    EXPECT_TRUE(LogViewerController({}).empty());
    EXPECT_EQ(LogViewerController({}).copyText(), "");
}

}  // namespace
}  // namespace ksv
