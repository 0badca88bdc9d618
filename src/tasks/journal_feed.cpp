/*
 * Keeps the rows of a journal, one per task day or run of empty days, and reads the text of a day
 * only on request. Loading has two stages: load builds the rows from today on and notifies, then
 * spawns loadOlder, which puts the past days in front and notifies again. Views ask needsDayText,
 * call requestDayText and hear of the outcome through their listeners. The spawned coroutines hold
 * a shared pointer to the feed, so it must be owned by one before load runs.
 */
#include "tasks/journal_feed.hpp"

#include <algorithm>

#include "database/app_database.hpp"
#include "database/task_order_dao.hpp"
#include "engine/day_generation.hpp"
#include "model/task_date_time.hpp"
#include "platform/event_loop.hpp"
#include "platform/logger.hpp"
#include "tasks/tasks_of_day_query.hpp"

namespace ksv {

namespace {

// Both date lookups are binary searches and need ascending dates; the vectors are filled from a
// std::set, which gives that order.
bool journalDatesContain(const std::vector<CivilDate>& dates, const CivilDate& d) {
    return std::binary_search(dates.begin(), dates.end(), d);
}

std::optional<CivilDate> journalFirstDateAfter(const std::vector<CivilDate>& dates, const CivilDate& d) {
    const auto it = std::upper_bound(dates.begin(), dates.end(), d);
    if (it == dates.end()) return std::nullopt;
    return *it;
}

// An empty zone name counts as no zone, so the database calls get nullopt for both.
std::optional<std::string> journalZoneOf(const SettingsModel& settings) {
    if (!settings.timezone || settings.timezone->empty()) return std::nullopt;
    return settings.timezone;
}

// The query lives in this frame for as long as its texts are read.
Task<std::map<CivilDate, std::string>> journalQueryTexts(TasksOfDayQuery query, CivilDate from, CivilDate to,
                                                         SearchModel filter) {
    co_return co_await query.textsOfRange(from, to, std::move(filter));
}

}  // namespace

// The returned functions keep a bare pointer to the database, which must outlive them, and copies
// of the settings, so a later settings change does not reach them.
JournalSources JournalSources::of(AppDatabase& db, const SettingsModel& settings) {
    AppDatabase* d = &db;
    const auto zone = journalZoneOf(settings);
    JournalSources s;
    s.taskDates = [d, zone](CivilDate from, std::optional<CivilDate> to) {
        return d->taskOrderDao().taskDatesFrom(from, to, zone);
    };
    s.earliestTaskDate = [d, zone] { return d->taskOrderDao().earliestTaskDate(zone); };
    s.dayTexts = [d, settings](CivilDate from, CivilDate to, SearchModel filter) {
        return journalQueryTexts(TasksOfDayQuery(*d, settings), from, to, std::move(filter));
    };
    return s;
}

JournalFeed::JournalFeed(JournalSources sources, SettingsModel settings, SearchModel filter, CivilDate anchor)
    : sources_(std::move(sources)), settings_(std::move(settings)), filter_(std::move(filter)), anchor_(anchor),
      today_(anchor), rangeStart_(anchor), dayBeforeRange_(anchor.plusDays(-1)) {}

JournalFeed::~JournalFeed() = default;

std::shared_ptr<JournalFeed> JournalFeed::init(JournalSources sources, SettingsModel settings, SearchModel filter,
                                               CivilDate anchor) {
    return std::shared_ptr<JournalFeed>(
        new JournalFeed(std::move(sources), std::move(settings), std::move(filter), anchor));
}

// Returns once the rows from today on stand; older days may still be loading. A failing first read
// is thrown to the caller.
Task<std::shared_ptr<JournalFeed>> JournalFeed::create(JournalSources sources, SettingsModel settings,
                                                       SearchModel filter, CivilDate anchor) {
    std::shared_ptr<JournalFeed> feed = init(std::move(sources), std::move(settings), std::move(filter), anchor);
    co_await feed->load();
    co_return feed;
}

Task<std::shared_ptr<JournalFeed>> JournalFeed::create(AppDatabase& db, SettingsModel settings, SearchModel filter,
                                                       CivilDate anchor) {
    JournalSources sources = JournalSources::of(db, settings);
    co_return co_await create(std::move(sources), std::move(settings), std::move(filter), anchor);
}

Task<void> JournalFeed::load() {
    // Today is taken once per load in the settings' zone; every later step compares with this
    // value, not with the clock.
    today_ = wallNowIn(settings_.timezone.value_or("")).date;
    const std::set<CivilDate> future = co_await sources_.taskDates(today_, std::nullopt);
    earliestTaskDate_ = co_await sources_.earliestTaskDate();
    futureTaskDates_.assign(future.begin(), future.end());
    pastTaskDates_.clear();
    setRange(false);
    buildEntries();
    anchorIndex_ = indexOfDate(anchor_);
    ready_ = true;
    notify({JournalFeedChange::What::entries, std::nullopt});
    // Spawned after the notification, so the first rows don't wait for the older dates.
    spawn(loadOlderKeeping(shared_from_this()), "journal older days");
}

Task<void> JournalFeed::loadOlderKeeping(std::shared_ptr<JournalFeed> self) { co_await self->loadOlder(); }

Task<void> JournalFeed::loadOlder() {
    // Without an earlier task date there is nothing to read, but the feed is still marked as
    // loaded below.
    if (earliestTaskDate_ && *earliestTaskDate_ < today_) {
        try {
            const std::set<CivilDate> past = co_await sources_.taskDates(*earliestTaskDate_, today_);
            pastTaskDates_.assign(past.begin(), past.end());
        } catch (...) {
            // On failure the rows from today on stay as they are, and olderLoaded_ is not set.
            Logger::instance().warning("The journal could not read its older days", describeError(std::current_exception()));
            co_return;
        }
    }
    setRange(true);
    buildEntries();
    // The older rows shift every index, so the anchor's position has to be found again.
    anchorIndex_ = indexOfDate(anchor_);
    olderLoaded_ = true;
    notify({JournalFeedChange::What::entries, std::nullopt});
}

void JournalFeed::setRange(bool withOlder) {
    rangeStart_ = withOlder && earliestTaskDate_ && *earliestTaskDate_ < today_ ? *earliestTaskDate_ : today_;
    dayBeforeRange_ = rangeStart_.plusDays(-1);
}

// Rows come out in date order without gaps. With today the 10th, past dates 5 and 8 and future
// dates 10 and 12, they are: task 5, empty 6 to 7, task 8, empty 9 to 9, task 10, empty 11 to 11,
// task 12, terminal 13.
void JournalFeed::buildEntries() {
    std::vector<JournalEntry> out;
    CivilDate d = rangeStart_;
    while (d < today_) {
        if (journalDatesContain(pastTaskDates_, d)) {
            out.push_back({JournalEntryKind::task, d, std::nullopt});
            d = d.nextDay();
            continue;
        }
        // A gap with no later past date runs up to yesterday; otherwise it ends the day before the
        // next task date.
        CivilDate end = today_.plusDays(-1);
        if (const auto next = journalFirstDateAfter(pastTaskDates_, d); next && *next < today_) end = next->plusDays(-1);
        out.push_back({JournalEntryKind::emptyRange, d, end});
        d = end.nextDay();
    }
    // Today gets a row of its own even when empty and is never merged into a range.
    out.push_back({journalDatesContain(futureTaskDates_, today_) ? JournalEntryKind::task : JournalEntryKind::emptyDay,
                   today_, std::nullopt});
    CivilDate q = today_.nextDay();
    while (true) {
        if (journalDatesContain(futureTaskDates_, q)) {
            out.push_back({JournalEntryKind::task, q, std::nullopt});
            q = q.nextDay();
            continue;
        }
        const auto next = journalFirstDateAfter(futureTaskDates_, q);
        if (!next) break;
        out.push_back({JournalEntryKind::emptyRange, q, next->plusDays(-1)});
        q = *next;
    }
    // The terminal row carries the day after the last task date, or tomorrow when no later date
    // has tasks.
    out.push_back({JournalEntryKind::terminal, q, std::nullopt});
    entries_ = std::move(out);
}

std::int64_t JournalFeed::indexOfDate(CivilDate date) const {
    // A date before the range gives a negative index, its distance in days: with the range
    // starting on the 5th, the 3rd gives -2.
    if (date < rangeStart_) return date.toDays() - rangeStart_.toDays();
    if (entries_.empty()) return 0;
    // The last row whose date is not after the given one.
    const auto it = std::upper_bound(entries_.begin(), entries_.end(), date,
                                     [](const CivilDate& d, const JournalEntry& e) { return d < e.date; });
    // A day inside an empty range yields that range's row, and a day past the end yields the
    // terminal row.
    return std::max<std::int64_t>(0, static_cast<std::int64_t>(it - entries_.begin()) - 1);
}

// After dispose an id is still handed out, but the listener is dropped.
std::uint64_t JournalFeed::addListener(Listener listener) {
    const std::uint64_t id = nextListener_++;
    if (!disposed_) listeners_.emplace(id, std::move(listener));
    return id;
}

void JournalFeed::removeListener(std::uint64_t id) { listeners_.erase(id); }

// Reads already under way run to their end; notify then returns at once because disposed_ is set.
void JournalFeed::dispose() {
    disposed_ = true;
    listeners_.clear();
    failures_.clear();
}

void JournalFeed::notify(const JournalFeedChange& change) {
    if (disposed_) return;
    // A listener may remove itself (or others) while being told.
    const auto copy = listeners_;
    for (const auto& [id, listener] : copy)
        if (listeners_.count(id)) listener(change);
}

// An empty string means the day was read and has no text; nullopt means it has not been read.
std::optional<std::string> JournalFeed::dayText(CivilDate day) const {
    const auto it = dayTexts_.find(day);
    if (it == dayTexts_.end()) return std::nullopt;
    return it->second;
}

bool JournalFeed::dayTextLoading(CivilDate day) const { return loadingDays_.count(day) != 0; }

std::optional<std::string> JournalFeed::dayTextError(CivilDate day) const {
    const auto it = failures_.find(day);
    // The message of the last failure is hidden while a new attempt runs.
    if (it == failures_.end() || dayTextLoading(day)) return std::nullopt;
    return it->second.message;
}

bool JournalFeed::needsDayText(const JournalEntry& entry) const {
    if (entry.kind != JournalEntryKind::task || disposed_) return false;
    if (dayTexts_.count(entry.date) || dayTextLoading(entry.date)) return false;
    const auto failed = failures_.find(entry.date);
    // A day that failed becomes due again only when its pause is over.
    return failed == failures_.end() || EventLoop::instance().now() >= failed->second.retryAt;
}

// The pause doubles from 1 second: the third failure waits 1 << 2 = 4 seconds, and from the
// seventh on the 64 seconds are cut to 60. The clamp also keeps the shift in range.
Duration JournalFeed::dayTextRetryDelay(int failures) {
    const int doublings = std::clamp(failures - 1, 0, 6);
    return std::min<Duration>(std::chrono::seconds(1) * (1 << doublings), std::chrono::seconds(60));
}

void JournalFeed::requestDayText(CivilDate day) {
    if (disposed_ || dayTextLoading(day) || dayTexts_.count(day)) return;
    // Marked before the notification, so a listener that asks again for the same day does not
    // start a second read. The retry pause is not checked here; that is left to needsDayText.
    loadingDays_.insert(day);
    notify({JournalFeedChange::What::dayText, day});
    spawn(loadDayTextKeeping(shared_from_this(), day), "journal day text");
}

Task<void> JournalFeed::loadDayTextKeeping(std::shared_ptr<JournalFeed> self, CivilDate day) {
    std::optional<std::string> text;
    std::string failure;
    try {
        const std::map<CivilDate, std::string> texts = co_await self->sources_.dayTexts(day, day.nextDay(), self->filter_);
        const auto it = texts.find(day);
        // A day missing from the result is stored as empty text, so it counts as loaded and is not
        // requested again.
        text = it == texts.end() ? std::string() : it->second;
    } catch (...) {
        failure = describeError(std::current_exception());
    }
    // Cleared on success and failure alike and before the notification, as dayTextError reports
    // nothing while the day is marked as loading.
    self->loadingDays_.erase(day);
    if (text) {
        self->dayTexts_[day] = std::move(*text);
        self->failures_.erase(day);
    } else if (!self->disposed_) {
        Logger::instance().warning("The journal could not read the text of " + formatDate(day), failure);
        // The entry survives from one attempt to the next, so the count grows and the pauses
        // lengthen until a read succeeds.
        TextFailure& f = self->failures_[day];
        ++f.count;
        f.message = failure;
        const Duration pause = dayTextRetryDelay(f.count);
        f.retryAt = EventLoop::instance().now() + pause;
        // When the pause ends the row is told, so a row still in view asks again.
        std::weak_ptr<JournalFeed> weak = self;
        // The weak pointer keeps a waiting timer from holding the feed alive. The timer only
        // notifies and starts no read itself.
        f.retry = Timer::once(pause, [weak, day] {
            if (auto feed = weak.lock()) feed->notify({JournalFeedChange::What::dayText, day});
        });
    }
    self->notify({JournalFeedChange::What::dayText, day});
}

}  // namespace ksv
