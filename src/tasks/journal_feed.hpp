// The journal's feed: the user's days around an anchor date as one list of rows, oldest first.
// Every day with tasks is a row, a run of days without tasks folds into one row, today is a row
// even when empty, and a closing row follows the last day with tasks. The first load reads only
// today and later so the journal can show at once; the older days follow in the background and
// rebuild the rows. The feed also keeps the day texts its page loads as rows come into view.
//
// Days are calendar dates in the settings' zone: every step is a date step, never 24 hours, so a
// day of 23 or 25 hours is still one row. A day text that fails is asked for again only after a
// pause that doubles with each failure (up to a minute), not at every redraw.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/civil_date.hpp"
#include "model/enums.hpp"
#include "model/search_model.hpp"
#include "model/settings_model.hpp"
#include "platform/async.hpp"
#include "platform/clock.hpp"
#include "platform/task.hpp"

namespace ksv {

class AppDatabase;

struct JournalEntry {
    JournalEntryKind kind = JournalEntryKind::task;
    CivilDate date;
    std::optional<CivilDate> endDate;  // the last day of an empty range, included
    friend bool operator==(const JournalEntry&, const JournalEntry&) = default;
};

// Where the feed reads from; the database's by default (`of`), replaceable in tests.
struct JournalSources {
    // The dates from `from` up to `to` (exclusive, none: no end) that hold a live task.
    std::function<Task<std::set<CivilDate>>(CivilDate from, std::optional<CivilDate> to)> taskDates;
    std::function<Task<std::optional<CivilDate>>()> earliestTaskDate;
    // The day texts from `from` up to `to` (exclusive) through the filter (textsOfRange).
    std::function<Task<std::map<CivilDate, std::string>>(CivilDate from, CivilDate to, SearchModel filter)> dayTexts;

    static JournalSources of(AppDatabase& db, const SettingsModel& settings);
};

// What a notification of the feed is about: the rows (the first load, the older days), or the
// text of one day (loading started, arrived, failed, or its pause ended).
struct JournalFeedChange {
    enum class What { entries, dayText };
    What what = What::entries;
    std::optional<CivilDate> day;
};

class JournalFeed : public std::enable_shared_from_this<JournalFeed> {
public:
    using Listener = std::function<void(const JournalFeedChange&)>;

    // Sets the inputs; nothing is read yet.
    static std::shared_ptr<JournalFeed> init(JournalSources sources, SettingsModel settings, SearchModel filter,
                                             CivilDate anchor);
    // A feed after its first load (today and later); the older days keep loading afterwards.
    // A failing read of the first load is thrown.
    static Task<std::shared_ptr<JournalFeed>> create(JournalSources sources, SettingsModel settings,
                                                     SearchModel filter, CivilDate anchor);
    static Task<std::shared_ptr<JournalFeed>> create(AppDatabase& db, SettingsModel settings, SearchModel filter,
                                                     CivilDate anchor);

    JournalFeed(const JournalFeed&) = delete;
    JournalFeed& operator=(const JournalFeed&) = delete;
    ~JournalFeed();

    // The first load: today, the dates from today on and the earliest task date; then the older
    // days are started without being awaited.
    Task<void> load();
    // The older days; a failed read leaves the rows as they are and tells nobody.
    Task<void> loadOlder();

    // Listeners are told of every change until they are removed or the feed is disposed.
    std::uint64_t addListener(Listener listener);
    void removeListener(std::uint64_t id);
    // Stops every notification and every pending retry; loads still running finish quietly.
    void dispose();

    const SettingsModel& settings() const { return settings_; }
    const SearchModel& filter() const { return filter_; }
    CivilDate anchor() const { return anchor_; }
    CivilDate today() const { return today_; }
    std::optional<CivilDate> earliestTaskDate() const { return earliestTaskDate_; }
    const std::vector<CivilDate>& pastTaskDates() const { return pastTaskDates_; }
    const std::vector<CivilDate>& futureTaskDates() const { return futureTaskDates_; }
    CivilDate rangeStart() const { return rangeStart_; }
    CivilDate dayBeforeRange() const { return dayBeforeRange_; }
    const std::vector<JournalEntry>& entries() const { return entries_; }
    // The row of the anchor date; negative (days before the first row) when it lies before it.
    std::int64_t anchorIndex() const { return anchorIndex_; }
    bool ready() const { return ready_; }
    bool olderLoaded() const { return olderLoaded_; }
    bool disposed() const { return disposed_; }

    // The row of a date: the last row not after it (a date inside an empty range finds that
    // range), or the negative day count to the first row for a date before it.
    std::int64_t indexOfDate(CivilDate date) const;

    // ---- day texts ----
    std::optional<std::string> dayText(CivilDate day) const;
    bool dayTextLoading(CivilDate day) const;
    // The last failure's message while its day waits for its next attempt.
    std::optional<std::string> dayTextError(CivilDate day) const;
    // True for a task row whose text is neither loaded nor loading nor waiting after a failure.
    bool needsDayText(const JournalEntry& entry) const;
    // Marks the day as loading, tells the listeners and starts its load; nothing for a day that
    // is loading or loaded.
    void requestDayText(CivilDate day);

    // The pause before the next attempt after `failures` failures in a row.
    static Duration dayTextRetryDelay(int failures);

private:
    JournalFeed(JournalSources sources, SettingsModel settings, SearchModel filter, CivilDate anchor);

    void setRange(bool withOlder);
    void buildEntries();
    void notify(const JournalFeedChange& change);
    static Task<void> loadOlderKeeping(std::shared_ptr<JournalFeed> self);
    static Task<void> loadDayTextKeeping(std::shared_ptr<JournalFeed> self, CivilDate day);

    struct TextFailure {
        int count = 0;
        WallTime retryAt{};
        std::string message;
        Timer retry;
    };

    JournalSources sources_;
    SettingsModel settings_;
    SearchModel filter_;
    CivilDate anchor_;

    CivilDate today_;
    std::optional<CivilDate> earliestTaskDate_;
    std::vector<CivilDate> pastTaskDates_;
    std::vector<CivilDate> futureTaskDates_;
    CivilDate rangeStart_;
    CivilDate dayBeforeRange_;
    std::vector<JournalEntry> entries_;
    std::int64_t anchorIndex_ = 0;
    bool ready_ = false;
    bool olderLoaded_ = false;
    bool disposed_ = false;

    std::map<CivilDate, std::string> dayTexts_;
    std::set<CivilDate> loadingDays_;
    std::map<CivilDate, TextFailure> failures_;

    std::map<std::uint64_t, Listener> listeners_;
    std::uint64_t nextListener_ = 1;
};

}  // namespace ksv
