#include "tasks/tasks_of_day_query.hpp"

#include <algorithm>
#include <set>

#include "database/app_database.hpp"
#include "database/task_order_dao.hpp"
#include "engine/day_generation.hpp"
#include "engine/time_placement.hpp"
#include "platform/logger.hpp"
#include "tasks/day_list_steps.hpp"
#include "tasks/day_summary.hpp"

namespace ksv {

namespace {

using DayEntries = std::vector<TaskWrapper>;

struct GenerateThenWatchState {
    std::shared_ptr<detail::StreamCore<DayEntries>> keepAlive;
    std::weak_ptr<detail::StreamCore<DayEntries>> out;
    Subscription sub;
    bool listening = false;
    bool started = false;
    bool generated = false;
    bool failed = false;
    std::exception_ptr failure;
    std::function<Stream<DayEntries>()> source;
    Stream<DayEntries> followed;  // the live list, kept while it is listened to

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
    void fail() {
        auto o = out.lock();
        if (!o) return;
        o->each([&](auto& l) { if (l.onError) l.onError(failure); });
        o->closed = true;
        o->each([&](auto& l) { if (l.onDone) l.onDone(); });
    }
};

// The pass that runs before today's list; it owns what it needs, so leaving the list does not
// stop it.
Task<void> dayListGenerate(AppDatabase* db, CivilDate date, std::shared_ptr<const InferClient> client,
                           DayGenerationOptions options, std::weak_ptr<GenerateThenWatchState> weak) {
    std::exception_ptr failure;
    try {
        co_await generateDayTasks(*db, date, std::move(client), std::move(options));
    } catch (...) {
        failure = std::current_exception();
    }
    auto s = weak.lock();
    if (!s) {
        if (failure) Logger::instance().warning("generating the day for a closed list failed", describeError(failure));
        co_return;
    }
    s->generated = true;
    if (failure) {
        s->failed = true;
        s->failure = failure;
        s->fail();
        co_return;
    }
    s->follow(s);
}

}  // namespace

std::vector<TaskWrapper> prepareDayList(const std::vector<TaskWrapper>& entries, const SearchModel& filter,
                                        bool inferTimes) {
    DayEntries list = attachSubEntries(entries);
    if (inferTimes) list = fillInferTimes(std::move(list));
    return renderWrapperContents(filterTaskWrappers(std::move(list), filter));
}

std::vector<TaskWrapper> mergeFutureDayList(std::vector<TaskWrapper> pTasks, const std::vector<TaskWrapper>& tasks) {
    pTasks.insert(pTasks.end(), tasks.begin(), tasks.end());
    std::stable_sort(pTasks.begin(), pTasks.end(),
                     [](const TaskWrapper& a, const TaskWrapper& b) { return a.seq() < b.seq(); });
    return pTasks;
}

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
    return mapStream(std::move(source),
                         [active, inferTimes](const DayEntries& list) { return prepareDayList(list, active, inferTimes); });
}

Stream<std::vector<TaskWrapper>> TasksOfDayQuery::generateThenWatch(CivilDate date, bool includeDeleted) const {
    AppDatabase* db = db_;
    const auto z = zone();
    auto watchDay = [db, date, z, includeDeleted] { return db->taskOrderDao().watchTasksOfDate(date, z, includeDeleted); };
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
    core->onFirstListen = [weak, db, date, client, options] {
        auto s = weak.lock();
        if (!s) return;
        s->listening = true;
        s->keepAlive = s->out.lock();
        if (s->failed) {
            s->fail();
            return;
        }
        if (s->generated) {
            s->follow(s);
            return;
        }
        if (s->started) return;
        s->started = true;
        spawn(dayListGenerate(db, date, client, options, weak), "day generation");
    };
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
                co_await generateDayTasks(*db_, date, client_, std::move(options));
            }
            list = co_await orders.taskWrappersOfDate(date, z, false);
            break;
        case DayKind::past:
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
        if (stored.empty()) continue;
        out.emplace(day, taskSummaryText(prepareDayList(stored, filter), settings_, filter.showHidden));
    }
    co_return out;
}

}  // namespace ksv
