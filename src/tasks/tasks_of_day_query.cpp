/*
 * Builds the task list of a day, live or read once, by sorting the date into undated, today, past
 * or future and picking the stored streams or reads for that kind. Every list that is returned for
 * display then passes through prepareDayList, while generateThenWatch hands out raw entries that
 * watch prepares afterwards. For today with a client, a generation pass runs first and the stored
 * day is followed once it ends, whether or not it failed. That live path keeps its progress in one
 * shared state object, which the stream callbacks, the pass and the retries reach through weak
 * pointers.
 */
#include "tasks/tasks_of_day_query.hpp"

#include <algorithm>
#include <set>

#include "database/app_database.hpp"
#include "database/task_order_dao.hpp"
#include "engine/api_failure.hpp"
#include "engine/day_generation.hpp"
#include "engine/time_placement.hpp"
#include "platform/http_error.hpp"
#include "platform/logger.hpp"
#include "tasks/day_list_steps.hpp"
#include "tasks/day_summary.hpp"

namespace ksv {

namespace {

using DayEntries = std::vector<TaskWrapper>;

// Shared by the stream core, the running pass and the retries. The core owns this state through
// its attachment, so the way back, out, is weak. keepAlive closes that circle on purpose while
// somebody listens, and the last cancel opens it again.
struct GenerateThenWatchState {
    std::shared_ptr<detail::StreamCore<DayEntries>> keepAlive;
    std::weak_ptr<detail::StreamCore<DayEntries>> out;
    Subscription sub;
    bool listening = false;
    bool started = false;
    bool generated = false;
    // Set by attempt and cleared when the pass ends. Both kinds of retry look at it first, so two
    // passes of one list do not overlap.
    bool running = false;
    int retries = 0;  // automatic attempts since the last success or the user's retry
    Timer retryTimer;
    std::function<void()> attempt;  // one more generation pass, set up by generateThenWatch
    std::function<Stream<DayEntries>()> source;
    Stream<DayEntries> followed;  // the live list, kept while it is listened to

    // Subscribes to the stored day and passes its events on to the outer stream. It does nothing
    // without a listener or with a subscription already active, so it can be called after every
    // pass: a successful retry does not subscribe a second time.
    void follow(const std::shared_ptr<GenerateThenWatchState>& self) {
        if (!listening || sub.active()) return;
        std::weak_ptr<GenerateThenWatchState> weak = self;
        auto forward = [weak](auto event) {
            if (auto s = weak.lock())
                if (auto o = s->out.lock()) o->each(event);
        };
        followed = source();
        sub = followed.listen(
            [forward](const DayEntries& list) { forward([&](auto& l) { if (l.onData) l.onData(list); }); },
            [forward](std::exception_ptr e) { forward([&](auto& l) { if (l.onError) l.onError(e); }); });
    }
};

// The pass that runs before today's list; it owns what it needs, so leaving the list does not
// stop it. A failed pass never takes the stored entries away: the list follows the stored day
// either way, the failure goes to the report, and a failure of the service or of the way to it
// is tried again on the list's retry delays.
Task<void> dayListGenerate(AppDatabase* db, CivilDate date, std::shared_ptr<const InferClient> client,
                           DayGenerationOptions options, GenerationReport report,
                           std::weak_ptr<GenerateThenWatchState> weak) {
    // The failure is kept instead of handled in the catch block, because the steps after the pass
    // are the same for both outcomes up to the report.
    std::exception_ptr failure;
    try {
        co_await generateDayTasks(*db, date, std::move(client), std::move(options));
    } catch (...) {
        failure = std::current_exception();
    }
    // Locked only after the wait, so a running pass does not keep an abandoned list alive. If the
    // state is gone, a failure is only logged: there is no report and no retry.
    auto s = weak.lock();
    if (!s) {
        if (failure) Logger::instance().warning("generating the day for a closed list failed", describeError(failure));
        co_return;
    }
    // Cleared before the report goes out, since retryNow returns early while running is set and a
    // retry called from inside the report would be lost.
    s->running = false;
    s->generated = true;
    s->follow(s);
    if (!failure) {
        s->retries = 0;
        if (report) report(date, nullptr, {});
        co_return;
    }
    Logger::instance().warning("generating the day failed", describeError(failure));
    std::weak_ptr<GenerateThenWatchState> again = s;
    // The retry handed to the report. It drops a waiting automatic retry and sets the count back
    // to 0, so the automatic delays start again from the shortest. Holding only a weak pointer, it
    // does nothing once the list is gone.
    auto retryNow = [again] {
        auto st = again.lock();
        if (!st || st->running) return;
        st->retryTimer.cancel();
        st->retries = 0;
        st->attempt();
    };
    if (report) report(date, failure, retryNow);
    // The count is read before it is raised: 0, 1 and 2 give a delay and 3 gives none. A pass that
    // keeps failing therefore runs four times, the first one and three automatic retries.
    if (const auto delay = tasksRetryDelay(s->retries, failure)) {
        ++s->retries;
        s->retryTimer = Timer::once(*delay, [again] {
            auto st = again.lock();
            if (st && !st->running) st->attempt();
        });
    }
}

}  // namespace

// Rethrowing is how the type held by an exception_ptr is found. The shift doubles the delay: 600
// << 0 is 600, 600 << 2 is 2400. retryCount must not be negative.
std::optional<Duration> tasksRetryDelay(int retryCount, std::exception_ptr error) {
    if (retryCount >= 3 || !error) return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const HttpError&) {
        return std::chrono::milliseconds(600 << retryCount);
    } catch (const ApiFailure&) {
        // The inference client's form of a failed request: no connection, or an answer outside 2xx.
        return std::chrono::milliseconds(600 << retryCount);
    } catch (...) {
        return std::nullopt;
    }
}

// The filter sees entries that are already nested and timed, and contents are rendered last, only
// for what the filter returns.
std::vector<TaskWrapper> prepareDayList(const std::vector<TaskWrapper>& entries, const SearchModel& filter,
                                        bool inferTimes) {
    DayEntries list = attachSubEntries(entries);
    if (inferTimes) list = fillInferTimes(std::move(list));
    return renderWrapperContents(filterTaskWrappers(std::move(list), filter));
}

// The sort is stable and the potential tasks stand first before it, so on an equal seq the
// potential task comes first. Potential tasks with seq 1 and 3 and tasks with 1 and 2 give:
// potential 1, task 1, task 2, potential 3.
std::vector<TaskWrapper> mergeFutureDayList(std::vector<TaskWrapper> pTasks, const std::vector<TaskWrapper>& tasks) {
    pTasks.insert(pTasks.end(), tasks.begin(), tasks.end());
    std::stable_sort(pTasks.begin(), pTasks.end(),
                     [](const TaskWrapper& a, const TaskWrapper& b) { return a.seq() < b.seq(); });
    return pTasks;
}

// A time zone set to an empty name counts as no zone at all.
std::optional<std::string> TasksOfDayQuery::zone() const {
    if (!settings_.timezone || settings_.timezone->empty()) return std::nullopt;
    return settings_.timezone;
}

DayKind TasksOfDayQuery::kindOf(const std::optional<CivilDate>& date) const {
    if (!date) return DayKind::undated;
    const CivilDate today = wallNowIn(settings_.timezone.value_or("")).date;
    if (*date == today) return DayKind::today;
    return *date < today ? DayKind::past : DayKind::future;
}

Stream<std::vector<TaskWrapper>> TasksOfDayQuery::watch(std::optional<CivilDate> date,
                                                        std::optional<SearchModel> filter) const {
    const SearchModel active = filter.value_or(SearchModel{});
    const bool includeDeleted = active.includeDeleted;
    TaskOrderDao& orders = db_->taskOrderDao();
    Stream<DayEntries> source;
    bool inferTimes = true;
    // The kind is decided once, when the stream is built. A list that stays open past midnight
    // keeps the source it started with.
    switch (kindOf(date)) {
        case DayKind::undated:
            source = orders.watchTasksOfDate(std::nullopt, zone(), includeDeleted);
            inferTimes = false;
            break;
        case DayKind::today:
            source = generateThenWatch(*date, includeDeleted);
            break;
        case DayKind::past:
            source = orders.watchTasksOfDate(date, zone(), includeDeleted);
            break;
        case DayKind::future: {
            auto both = combineLatest(orders.watchPTasksOfDate(*date, zone(), includeDeleted),
                                      orders.watchTasksOfDate(date, zone(), includeDeleted));
            // combineLatest gives pairs; the list steps below take the merged list.
            source = mapStream(std::move(both), [](const std::pair<DayEntries, DayEntries>& v) {
                return mergeFutureDayList(v.first, v.second);
            });
            break;
        }
    }
    // The steps run again on the whole list at every event. The filter is captured by value
    // because the stream can outlive this query.
    return mapStream(std::move(source),
                         [active, inferTimes](const DayEntries& list) { return prepareDayList(list, active, inferTimes); });
}

Stream<std::vector<TaskWrapper>> TasksOfDayQuery::generateThenWatch(CivilDate date, bool includeDeleted) const {
    AppDatabase* db = db_;
    const auto z = zone();
    auto watchDay = [db, date, z, includeDeleted] { return db->taskOrderDao().watchTasksOfDate(date, z, includeDeleted); };
    // Without a client there is nothing to generate, so the stored day is followed directly.
    if (!client_) return watchDay();

    using Core = detail::StreamCore<DayEntries>;
    auto core = std::make_shared<Core>();
    auto st = std::make_shared<GenerateThenWatchState>();
    st->out = core;
    st->source = watchDay;
    core->attachment = st;
    std::weak_ptr<GenerateThenWatchState> weak = st;
    DayGenerationOptions options{settings_, false, logger_, syncActive_};
    auto client = client_;
    auto report = report_;
    // attempt is stored in the state it works on, so it captures that state weakly; a strong
    // pointer would make the state own itself. running is set before the spawn, so that a pass
    // that ends early is not marked as running afterwards.
    st->attempt = [weak, db, date, client, options, report] {
        auto s = weak.lock();
        if (!s) return;
        s->running = true;
        spawn(dayListGenerate(db, date, client, options, report, weak), "day generation");
    };
    // A new listener meets one of three cases: the pass has ended, so the stored day is followed
    // at once; it is still under way, and will call follow itself when it ends; or it was never
    // started, and starts now. Listening again does not generate again.
    core->onFirstListen = [weak] {
        auto s = weak.lock();
        if (!s) return;
        s->listening = true;
        s->keepAlive = s->out.lock();
        if (s->generated) {
            s->follow(s);
            return;
        }
        if (s->started) return;
        s->started = true;
        s->attempt();
    };
    // The pass is not stopped here. With listening false, its call to follow does nothing, and a
    // later listener takes up the list.
    core->onLastCancel = [weak] {
        if (auto s = weak.lock()) {
            s->listening = false;
            s->sub.cancel();
            s->keepAlive.reset();
        }
    };
    return Stream<DayEntries>(core);
}

Task<std::vector<TaskWrapper>> TasksOfDayQuery::fetch(CivilDate date) const {
    TaskOrderDao& orders = db_->taskOrderDao();
    const auto z = zone();
    DayEntries list;
    switch (kindOf(date)) {
        case DayKind::today:
            if (client_) {
                // Named, not a temporary of the co_await expression: GCC 12 destroys such
                // temporaries twice.
                DayGenerationOptions options{settings_, false, logger_, syncActive_};
                std::exception_ptr failure;
                try {
                    co_await generateDayTasks(*db_, date, client_, std::move(options));
                } catch (...) {
                    failure = std::current_exception();
                }
                // The stored day is read whatever became of the pass.
                if (failure) Logger::instance().warning("generating the day failed", describeError(failure));
                // The retry is empty even after a failure, because a single read has no list to
                // refresh.
                if (report_) report_(date, failure, {});
            }
            list = co_await orders.taskWrappersOfDate(date, z, false);
            break;
        case DayKind::past:
        // The date is given here, so kindOf does not answer undated; the case only completes the
        // switch.
        case DayKind::undated:
            list = co_await orders.taskWrappersOfDate(date, z, false);
            break;
        case DayKind::future: {
            DayEntries pTasks = co_await orders.pTaskWrappersOfDate(date, z, false);
            const DayEntries tasks = co_await orders.taskWrappersOfDate(date, z, false);
            list = mergeFutureDayList(std::move(pTasks), tasks);
            break;
        }
    }
    co_return prepareDayList(list, SearchModel{});
}

Task<std::map<CivilDate, std::string>> TasksOfDayQuery::textsOfRange(CivilDate from, CivilDate to,
                                                                   SearchModel filter) const {
    std::map<CivilDate, std::string> out;
    // An empty or reversed range gives an empty map without reading anything.
    if (!(from < to)) co_return out;
    TaskOrderDao& orders = db_->taskOrderDao();
    const auto z = zone();
    // Only days that hold a live task can have entries, so one read of those dates spares a read
    // per empty day; with deleted entries shown every day of the range is read.
    std::vector<CivilDate> days;
    if (filter.includeDeleted) {
        for (CivilDate d = from; d < to; d = d.nextDay()) days.push_back(d);
    } else {
        const std::set<CivilDate> dated = co_await orders.taskDatesFrom(from, to, z);
        days.assign(dated.begin(), dated.end());
    }
    for (const CivilDate& day : days) {
        const DayEntries stored = co_await orders.taskWrappersOfDate(day, z, filter.includeDeleted);
        // A day without stored entries gets no key, which keeps it apart from a day whose entries
        // were all filtered out.
        if (stored.empty()) continue;
        out.emplace(day, taskSummaryText(prepareDayList(stored, filter), settings_, filter.showHidden));
    }
    co_return out;
}

}  // namespace ksv
