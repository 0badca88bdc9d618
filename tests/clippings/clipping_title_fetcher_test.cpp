// The title runner over a real database file and a real page server on 127.0.0.1: which
// clippings a pass takes and what it stores for each, retry passes of one category, requests
// made while a pass runs, clippings changed while their page loads, and the start-up job.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/app_providers.hpp"
#include "app/startup_jobs.hpp"
#include "clippings/clipping_title_fetcher.hpp"
#include "clippings/web_title_fetcher.hpp"
#include "database/app_database.hpp"
#include "database/clipping_category_dao.hpp"
#include "database/clipping_dao.hpp"
#include "database/sql_condition.hpp"
#include "platform/provider.hpp"
#include "platform/run.hpp"
#include "support/test_env.hpp"
#include "support/test_http_server.hpp"

using namespace ksv;
using namespace std::chrono_literals;
using Status = ClippingTitleStatus;

namespace {

class ClippingTitleFetcherTest : public ::testing::Test {
protected:
    ClippingTitleFetcherTest() {
        server.on("/page", [](const test::RecordedRequest&, test::ServerReply& r) {
            r.body("<title>Page One</title>", "text/html");
        });
        server.on("/slow", [this](const test::RecordedRequest&, test::ServerReply& r) {
            slow = r.stream(200, "text/html");
        });
    }

    std::string link(const std::string& path) const { return server.url(path); }

    Uuid category(bool shouldProcess) {
        ClippingCatgCreation values;
        values.name = shouldProcess ? "fetched" : "not fetched";
        values.shouldProcess = shouldProcess;
        return runUntilComplete(db->clippingCategoryDao().insertCategory(ClippingCatg::create(values)));
    }
    Uuid add(const std::string& content, std::optional<Uuid> cat = std::nullopt) {
        return runUntilComplete(dao().addClipping(Clipping::create(cat, content, true)));
    }
    void sql(const std::string& statement) {
        runUntilComplete(db->run([statement](Tx& tx) { tx.execute(statement); }));
    }
    // Sets a column of one clipping behind the store's back (sync, another device, time).
    void setColumn(const Uuid& u, const std::string& assignment) {
        runUntilComplete(db->run([u, assignment](Tx& tx) {
            tx.execute("UPDATE clipping_items SET " + assignment + " WHERE uuid = ?", std::vector<SqlValue>{uuidValue(u)});
        }));
    }
    Clipping get(const Uuid& u) { return runUntilComplete(dao().getByUuid(u)).value(); }
    ClippingDao& dao() { return db->clippingDao(); }
    std::vector<std::string> requestedPaths() const {
        std::vector<std::string> out;
        for (const auto& r : server.requests()) out.push_back(r.path);
        return out;
    }
    // Starts a run without waiting for it; `done` turns true when it ends.
    Job startRun(TitleFetchRequest request, bool& done) {
        return start(fetcher.run(request), [&done](Result<void> r) {
            EXPECT_FALSE(r.error());
            done = true;
        });
    }

    std::filesystem::path path = test::freshDir("title-fetcher") / "db.sqlite";
    std::unique_ptr<AppDatabase> db = AppDatabase::forPath(path);
    test::HttpTestServer server;
    std::shared_ptr<test::ServerStream> slow;
    ClippingTitleFetcher fetcher{*db, std::make_shared<WebTitleFetcher>(WebTitleFetcherOptions{.allowLoopback = true})};
};

// Wrong outcomes per kind of clipping, clippings fetched that must be left alone (switch off,
// another device's change, conflict, trash, failed without retry), or the newest not first.
TEST_F(ClippingTitleFetcherTest, APassStoresEachWaitingClippingsOutcome) {
    const Uuid off = category(false);
    const Uuid on = category(true);
    const Uuid noLink = add("just words");
    const Uuid titled = add("read " + link("/page") + ").", on);
    const Uuid missing = add(link("/missing"));
    const Uuid switchedOff = add(link("/page?off"), off);
    const Uuid otherDevice = add(link("/page?other"));
    const Uuid conflicted = add(link("/page?conflict"));
    const Uuid trashed = add(link("/page?trash"));
    const Uuid failedBefore = add(link("/page?failed"));
    setColumn(otherDevice, "last_modified_by = 'device-2'");
    setColumn(conflicted, "sync_status = 'conflict'");
    setColumn(trashed, "deleted = 1");
    setColumn(failedBefore, "processed_status = 'failed'");
    setColumn(titled, "created_at = 1000");
    setColumn(missing, "created_at = 2000");

    runUntilComplete(fetcher.run());

    EXPECT_EQ(requestedPaths(), (std::vector<std::string>{"/missing", "/page"}));
    const struct {
        Uuid uuid;
        Status status;
        ClippingTitleInfo info;
    } cases[] = {
        {noLink, Status::processed, {}},
        {titled, Status::processed, {link("/page"), "Page One"}},
        {missing, Status::failed, {link("/missing"), std::nullopt}},
        {switchedOff, Status::unprocessed, {}},
        {otherDevice, Status::unprocessed, {}},
        {conflicted, Status::unprocessed, {}},
        {trashed, Status::unprocessed, {}},
        {failedBefore, Status::failed, {}},
    };
    for (const auto& c : cases) {
        const Clipping got = get(c.uuid);
        EXPECT_EQ(got.processedStatus, c.status) << got.content;
        EXPECT_EQ(got.info, c.info) << got.content;
    }
    const Clipping stored = get(titled);
    EXPECT_EQ(stored.sync.syncStatus, SyncStatus::pending);
    EXPECT_EQ(stored.sync.lastModifiedBy, "");
    EXPECT_EQ(get(otherDevice).sync.lastModifiedBy, "device-2");
    EXPECT_FALSE(fetcher.running());
}

// A retry pass that leaves out failed clippings, reaches beyond its category, or tries a clipping
// that fails again more than once (an endless pass).
TEST_F(ClippingTitleFetcherTest, ARetryPassTriesTheCategorysFailedClippingsOnce) {
    const Uuid mine = category(true);
    const Uuid other = category(true);
    const Uuid recovers = add(link("/page"), mine);
    const Uuid stillMissing = add(link("/missing"), mine);
    const Uuid elsewhere = add(link("/page?elsewhere"), other);
    const Uuid uncategorised = add(link("/page?none"));
    for (const Uuid& u : {recovers, stillMissing, elsewhere, uncategorised}) setColumn(u, "processed_status = 'failed'");

    runUntilComplete(fetcher.run({.categoryId = mine, .retryFailed = true, .onlyCategory = true}));
    EXPECT_EQ(get(recovers).processedStatus, Status::processed);
    EXPECT_EQ(get(recovers).info.title, "Page One");
    EXPECT_EQ(get(stillMissing).processedStatus, Status::failed);
    EXPECT_EQ(get(elsewhere).info, ClippingTitleInfo{});
    EXPECT_EQ(server.requests().size(), 2u);

    // The uncategorised page's retry reaches only the uncategorised clippings.
    runUntilComplete(fetcher.run({.categoryId = std::nullopt, .retryFailed = true, .onlyCategory = true}));
    EXPECT_EQ(get(uncategorised).processedStatus, Status::processed);
    EXPECT_EQ(get(elsewhere).processedStatus, Status::failed);
}

// Requests made during a pass dropped (a "Fetch title" lost), each run as a pass of its own, or
// run with the arguments of the pass already running.
TEST_F(ClippingTitleFetcherTest, RequestsDuringAPassAreQueuedOnceWithTheirArguments) {
    const Uuid retried = category(true);
    add(link("/slow"));
    bool done = false;
    Job first = startRun({}, done);
    ASSERT_TRUE(test::spinUntil([&] { return slow != nullptr; }));
    ASSERT_TRUE(fetcher.running());

    for (int i = 0; i < 3; ++i) runUntilComplete(fetcher.run());
    const Uuid addedMeanwhile = add("no link, added during the pass");
    const Uuid failedInCategory = add(link("/page"), retried);
    setColumn(failedInCategory, "processed_status = 'failed'");
    runUntilComplete(fetcher.run({.categoryId = retried, .retryFailed = true, .onlyCategory = true}));
    EXPECT_EQ(fetcher.passesStarted(), 1);

    slow->write("<title>Slow</title>");
    slow->end();
    ASSERT_TRUE(test::spinUntil([&] { return done; }));
    EXPECT_EQ(fetcher.passesStarted(), 3);
    EXPECT_FALSE(fetcher.running());
    EXPECT_EQ(get(addedMeanwhile).processedStatus, Status::processed);
    EXPECT_EQ(get(failedInCategory).processedStatus, Status::processed);
}

// A late title written over the user's edit (or over a row sync must settle), or a pass that
// keeps taking the still-waiting clipping again and never ends.
TEST_F(ClippingTitleFetcherTest, AClippingChangedDuringItsFetchKeepsTheChange) {
    for (const std::string change : {"edit", "conflict"}) {
        slow.reset();
        const Uuid u = add("see " + link("/slow"));
        bool done = false;
        Job run = startRun({}, done);
        ASSERT_TRUE(test::spinUntil([&] { return slow != nullptr; })) << change;
        Clipping edited = get(u);
        if (change == "edit") {
            edited.content = "see " + link("/page?edited");
            runUntilComplete(dao().updateClipping(edited));
        } else {
            setColumn(u, "sync_status = 'conflict'");
        }
        slow->write("<title>Too late</title>");
        slow->end();
        ASSERT_TRUE(test::spinUntil([&] { return done; })) << change;
        const Clipping after = get(u);
        EXPECT_EQ(after.processedStatus, Status::unprocessed) << change;
        EXPECT_EQ(after.info, ClippingTitleInfo{}) << change;
        EXPECT_EQ(after.content, edited.content) << change;
        if (change == "edit") {
            // The next trigger fetches the edited link.
            runUntilComplete(fetcher.run());
            EXPECT_EQ(get(u).info, (ClippingTitleInfo{link("/page?edited"), "Page One"}));
        }
    }
}

// A store failure that leaves the runner marked running would turn every later trigger into a
// queued request that never runs.
TEST_F(ClippingTitleFetcherTest, AStoreFailureEndsTheRunAndTheNextTriggerStartsAfresh) {
    const Uuid u = add("words");
    sql("ALTER TABLE clipping_items RENAME TO clipping_items_away");
    EXPECT_ANY_THROW(runUntilComplete(fetcher.run()));
    EXPECT_FALSE(fetcher.running());
    sql("ALTER TABLE clipping_items_away RENAME TO clipping_items");
    runUntilComplete(fetcher.run());
    EXPECT_EQ(get(u).processedStatus, Status::processed);
}

// The start-up job missing (or registered twice), or reading another fetcher than the provider's one instance.
TEST_F(ClippingTitleFetcherTest, TheStartupJobRunsTheProvidersFetcher) {
    const Uuid u = add("nothing to fetch");
    const auto& jobs = StartupJobs::instance().jobs();
    auto job = std::find_if(jobs.begin(), jobs.end(), [](const StartupJob& j) { return j.name == "fetchClippingTitles"; });
    ASSERT_NE(job, jobs.end());
    EXPECT_EQ(std::count_if(jobs.begin(), jobs.end(), [](const StartupJob& j) { return j.name == "fetchClippingTitles"; }), 1);
    ProviderContainer container({databaseProvider.overrideWithValue(db.get())});
    EXPECT_EQ(container.read(fetchClippingTitlesProvider), container.read(fetchClippingTitlesProvider));
    runUntilComplete(job->run(container));
    EXPECT_EQ(get(u).processedStatus, Status::processed);
    EXPECT_EQ(container.read(fetchClippingTitlesProvider)->passesStarted(), 1);
}

}  // namespace
