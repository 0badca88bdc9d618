// The advanced search on a real database file: which queries search at all and what they match,
// pages of 20 with ties at a page edge, "Load more" pressed twice, a failing first page, and a
// failing further page that keeps the results and loads again on retry.
#include <gtest/gtest.h>

#include <set>

#include "app/app_providers.hpp"
#include "database/app_database.hpp"
#include "database/sql_condition.hpp"
#include "database/task_dao.hpp"
#include "platform/async.hpp"
#include "platform/event_loop.hpp"
#include "platform/run.hpp"
#include "support/test_env.hpp"
#include "tasks/advanced_search.hpp"

using namespace ksv;
using namespace std::chrono_literals;

namespace {

using SearchKind = SearchResultsView::Kind;
using SearchFooter = SearchResultsView::Footer;

class AdvancedSearchTest : public ::testing::Test {
protected:
    Uuid add(const std::string& content, std::int64_t startAtUtc, std::int64_t seq, TaskCreation more = {}) {
        more.content = content;
        more.seq = seq;
        const Uuid u = runUntilComplete(db->taskDao().insertTask(TaskModel::create(std::nullopt, more)));
        exec("UPDATE independent_tasks SET start_at_utc = ? WHERE uuid = ?", {startAtUtc, uuidValue(u)});
        return u;
    }
    void exec(const std::string& sql, std::vector<SqlValue> params = {}) {
        runUntilComplete(db->run([sql, params](Tx& tx) { tx.execute(sql, params); }));
    }

    // Keeps the member of the query alive (it is dropped when nobody listens) and waits for it.
    AsyncValue<SearchState> open(const SearchModel& query) {
        subscription = container.listen(advancedSearchProvider(query), nullptr);
        try {
            runUntilComplete(container.future(advancedSearchProvider(query)));
        } catch (const std::exception&) {
        }
        return container.read(advancedSearchProvider(query));
    }
    AdvancedSearchNotifier& notifier(const SearchModel& query) { return container.notifier(advancedSearchProvider(query)); }
    const SearchState& state(const SearchModel& query) {
        last = container.read(advancedSearchProvider(query));
        return last.requireValue();
    }
    static std::vector<std::string> contents(const SearchState& s) {
        std::vector<std::string> out;
        for (const TaskWrapper& w : s.items) out.push_back(w.content());
        return out;
    }
    static SearchModel deletedToo() {
        SearchModel q;
        q.includeDeleted = true;
        return q;
    }

    std::filesystem::path dir = test::freshDir("advancedsearch");
    std::unique_ptr<AppDatabase> db = AppDatabase::forPath(dir / "kestrova.db");
    ProviderContainer container{{databaseProvider.overrideWithValue(db.get())}};
    ProviderSubscription subscription;
    AsyncValue<SearchState> last = AsyncValue<SearchState>::loading();
};

}  // namespace

// Queries that search everything although they ask for nothing (a blank keyword, only "Show
// Hidden"), wildcards in a keyword or tag, a tag found inside a longer tag, deleted tasks or
// sub-tasks listed without their switch.
TEST_F(AdvancedSearchTest, WhatAQueryMatches) {
    const Uuid plan = Uuid::generate();
    const Uuid parent = add("100% done", 500, 1, {.tag = {"work"}, .planPk = plan});
    add("1000 done", 400, 2, {.tag = {"homework"}});
    add("a_b", 300, 3, {.tag = {"work", "home"}});
    add("axb", 200, 4);
    add("child of 100%", 100, 5, {.parentId = parent});
    const Uuid gone = add("deleted axb", 50, 6);
    runUntilComplete(db->taskDao().softDeleteTask(gone));

    struct Case {
        const char* what;
        SearchModel query;
        bool searched;
        std::vector<std::string> found;
    };
    auto keyword = [](std::string k) {
        SearchModel q;
        q.keyword = std::move(k);
        return q;
    };
    auto tags = [](OrderedSet<std::string> t) {
        SearchModel q;
        q.tags = std::move(t);
        return q;
    };
    SearchModel hiddenOnly;
    hiddenOnly.showHidden = true;
    SearchModel children;
    children.includeChildren = true;
    SearchModel ofPlan;
    ofPlan.planPk = plan;
    SearchModel blankButDeleted = keyword(" \t ");
    blankButDeleted.includeDeleted = true;
    const Case cases[] = {
        {"the empty query", SearchModel{}, false, {}},
        {"only Show Hidden", hiddenOnly, false, {}},
        {"a blank keyword", keyword("  \t"), false, {}},
        {"an empty tag set", tags({}), false, {}},
        {"a blank keyword with Show Deleted", blankButDeleted, true,
         {"100% done", "1000 done", "a_b", "axb", "deleted axb"}},
        {"% matches itself", keyword(" 100% "), true, {"100% done"}},
        {"_ matches itself", keyword("a_b"), true, {"a_b"}},
        {"a keyword in the middle", keyword("xb"), true, {"axb"}},
        {"a whole tag, any case", tags({"WORK"}), true, {"100% done", "a_b"}},
        {"every tag must be there", tags({"work", "home"}), true, {"a_b"}},
        {"a tag no task has", tags({"wor"}), true, {}},
        {"sub-tasks with Show Children", children, true, {"100% done", "1000 done", "a_b", "axb", "child of 100%"}},
        {"the plan's tasks", ofPlan, true, {"100% done"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(searchesAnything(c.query), c.searched);
        ASSERT_TRUE(open(c.query).hasValue());
        const SearchState& s = state(c.query);
        EXPECT_EQ(s.notInSearch, !c.searched);
        EXPECT_EQ(contents(s), c.found);
        EXPECT_FALSE(s.hasMore);
        const SearchResultsView view = searchResultsView(last);
        if (!c.searched) EXPECT_EQ(view.kind, SearchKind::notInSearch);
        else if (c.found.empty()) {
            SearchResultsView none;
            none.kind = SearchKind::noResults;
            none.message = "No results";
            EXPECT_EQ(view, none);
        }
        else EXPECT_EQ(view.footer, SearchFooter::noMore);
    }
}

// A row skipped or shown twice where rows with the same start and the same key straddle a page
// edge; a third page asked for after a full second one that moves the cursor although it is
// empty; "Load more" offered after a page that was not full.
TEST_F(AdvancedSearchTest, PagesOfTwentyWithTiesAtTheEdge) {
    // Start times fall from 10,000 in steps of 10, except that rows 17 to 23 share start and key.
    std::vector<Uuid> stored;
    for (int i = 0; i < 40; ++i) {
        const bool tie = i >= 17 && i <= 23;
        stored.push_back(add("task " + std::to_string(i), tie ? 5000 : 10'000 - 10 * i, tie ? 9 : i));
    }
    runUntilComplete(db->taskDao().softDeleteTask(stored[3]));
    const SearchModel q = deletedToo();
    ASSERT_TRUE(open(q).hasValue());
    EXPECT_EQ(state(q).items.size(), 20u);
    EXPECT_TRUE(state(q).hasMore);
    EXPECT_EQ(searchResultsView(last).footer, SearchFooter::loadMore);
    EXPECT_EQ(searchResultsView(last).footerText, "Load more");

    runUntilComplete(notifier(q).loadMore());
    const SearchState& second = state(q);
    ASSERT_EQ(second.items.size(), 40u);
    EXPECT_TRUE(second.hasMore);  // exactly full: there may be more
    std::set<Uuid> seen;
    for (const TaskWrapper& w : second.items) EXPECT_TRUE(seen.insert(w.uuid()).second) << w.content();
    EXPECT_EQ(seen, std::set<Uuid>(stored.begin(), stored.end()));
    // Latest start first; within the tie the order the cursor follows (seq, then uuid).
    for (std::size_t i = 1; i < second.items.size(); ++i) {
        const TaskModel& a = second.items[i - 1].asTask()->task;
        const TaskModel& b = second.items[i].asTask()->task;
        EXPECT_TRUE(a.scheduledTs > b.scheduledTs ||
                    (a.scheduledTs == b.scheduledTs && (a.seq < b.seq || (a.seq == b.seq && *a.uuid < *b.uuid))))
            << a.content << " before " << b.content;
    }

    const std::optional<SearchCursor> cursor = notifier(q).cursor();
    ASSERT_TRUE(cursor);
    runUntilComplete(notifier(q).loadMore());
    EXPECT_EQ(state(q).items.size(), 40u);
    EXPECT_FALSE(state(q).hasMore);
    EXPECT_EQ(notifier(q).cursor(), cursor);
    EXPECT_EQ(searchResultsView(last).footer, SearchFooter::noMore);
    EXPECT_EQ(searchResultsView(last).footerText, "No more");
    // Nothing more is asked for once a page came back short.
    runUntilComplete(notifier(q).loadMore());
    EXPECT_EQ(notifier(q).cursor(), cursor);
}

// A second press while a page is loading asking for the same page again (results repeated).
TEST_F(AdvancedSearchTest, TwoQuickPressesLoadOnePage) {
    for (int i = 0; i < 60; ++i) add("task " + std::to_string(i), 1000 - i, i);
    const SearchModel q = deletedToo();
    ASSERT_TRUE(open(q).hasValue());
    // A transaction that waits holds the connection, so the first press waits for it.
    Completer<void> release;
    Job holder = start(db->transaction([&release](Tx&) -> Task<void> { co_await release.future(); }));
    bool firstDone = false;
    Job first = start(notifier(q).loadMore(), [&](Result<void>) { firstDone = true; });
    EXPECT_TRUE(state(q).isLoadingMore);
    EXPECT_EQ(searchResultsView(last).footer, SearchFooter::loadingMore);
    runUntilComplete(notifier(q).loadMore());  // refused at once: the first is still loading
    EXPECT_FALSE(firstDone);
    release.complete();
    while (!firstDone) {
        EventLoop::instance().runUntilIdle();
        if (!firstDone) EventLoop::instance().iterate(true);
    }
    EXPECT_EQ(state(q).items.size(), 40u);
    EXPECT_TRUE(state(q).hasMore);
}

// A first page that fails shown as results or as an endless spinner; a failing further page
// that loses the loaded results, leaves "isLoadingMore" on (no way to try again), or moves the
// cursor so that the retry skips a page.
TEST_F(AdvancedSearchTest, FailingPagesAreReportedAndRetried) {
    for (int i = 0; i < 30; ++i) add("task " + std::to_string(i), 1000 - i, i, {.tag = {"t"}});
    SearchModel q;
    q.tags = OrderedSet<std::string>{"t"};

    exec("ALTER TABLE independent_tasks RENAME TO independent_tasks_away");
    const AsyncValue<SearchState> failed = open(q);
    ASSERT_TRUE(failed.hasError());
    const SearchResultsView failedView = searchResultsView(failed);
    EXPECT_EQ(failedView.kind, SearchKind::failed);
    EXPECT_EQ(failedView.message.rfind("error: ", 0), 0u) << failedView.message;
    EXPECT_NE(failedView.message.find("independent_tasks"), std::string::npos) << failedView.message;
    EXPECT_EQ(failedView.footer, SearchFooter::retry);
    // Nothing to page in a failed member; its retry builds it again.
    runUntilComplete(notifier(q).loadMore());
    EXPECT_TRUE(container.read(advancedSearchProvider(q)).hasError());
    exec("ALTER TABLE independent_tasks_away RENAME TO independent_tasks");
    container.invalidate(advancedSearchProvider(q));
    EXPECT_EQ(runUntilComplete(container.future(advancedSearchProvider(q))).items.size(), 20u);

    SearchModel other = q;
    other.includeChildren = true;  // another query: a member of its own, built afresh
    ASSERT_TRUE(open(other).hasValue());
    ASSERT_EQ(state(other).items.size(), 20u);
    const std::optional<SearchCursor> cursor = notifier(other).cursor();

    exec("ALTER TABLE independent_tasks RENAME TO independent_tasks_away");
    runUntilComplete(notifier(other).loadMore());
    const SearchState& broken = state(other);
    EXPECT_EQ(broken.items.size(), 20u);
    EXPECT_FALSE(broken.isLoadingMore);
    EXPECT_TRUE(broken.hasMore);
    ASSERT_TRUE(broken.loadMoreError);
    EXPECT_EQ(notifier(other).cursor(), cursor);
    const SearchResultsView retry = searchResultsView(last);
    EXPECT_EQ(retry.footer, SearchFooter::retry);
    EXPECT_EQ(retry.footerText, "Retry");
    EXPECT_EQ(retry.footerError, *broken.loadMoreError);
    EXPECT_EQ(retry.footerError.rfind("error: ", 0), 0u);

    exec("ALTER TABLE independent_tasks_away RENAME TO independent_tasks");
    runUntilComplete(notifier(other).loadMore());
    const SearchState& again = state(other);
    EXPECT_EQ(again.items.size(), 30u);
    EXPECT_FALSE(again.loadMoreError);
    EXPECT_FALSE(again.hasMore);
    std::set<Uuid> seen;
    for (const TaskWrapper& w : again.items) EXPECT_TRUE(seen.insert(w.uuid()).second);
}

// The total left out, counted for entries without a time, or shown as "0s" when nothing was
// taken.
TEST(SearchResultsViewTest, TotalTimeOfTheLoadedResults) {
    auto taken = [](std::optional<Duration> d) {
        TaskModel t = TaskModel::create(std::nullopt, {.content = "t"});
        t.uuid = Uuid::generate();
        if (d) {
            t.style = StyleModel{};
            t.style->timeTaken = d;
        }
        return TaskWrapper::task(0, t);
    };
    struct Case {
        std::vector<TaskWrapper> items;
        std::string total;
    };
    const Case cases[] = {
        {{taken(std::nullopt)}, ""},
        {{taken(Duration::zero()), taken(std::nullopt)}, ""},
        {{taken(std::chrono::minutes(45)), taken(std::nullopt), taken(std::chrono::minutes(45))}, "Total Time 1h30m"},
    };
    for (const Case& c : cases) {
        SearchState s;
        s.items = c.items;
        s.notInSearch = false;
        const SearchResultsView view = searchResultsView(AsyncValue<SearchState>::data(s));
        EXPECT_EQ(view.kind, SearchKind::results);
        EXPECT_EQ(view.totalText, c.total);
    }
    EXPECT_EQ(searchResultsView(AsyncValue<SearchState>::loading()).kind, SearchKind::loading);
}
