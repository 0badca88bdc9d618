// The active filter: the saved one arrives after the build, a filter set first is not overwritten
// by it, every change is saved (a restart sees it, a cleared one starts empty), a damaged saved
// text starts empty; and the two flags of the day list.
#include <gtest/gtest.h>

#include "app/app_providers.hpp"
#include "app/draft_providers.hpp"
#include "app/filter_providers.hpp"
#include "model/search_filter_saving.hpp"
#include "platform/event_loop.hpp"
#include "platform/run.hpp"
#include "support/test_env.hpp"

using namespace ksv;

namespace {

std::vector<ProviderOverride> storeOverrides(const std::shared_ptr<PreferenceStore>& store) {
    return {sharedPreferencesProvider.overrideWithValue(store)};
}

SearchModel keywordFilter(std::string keyword) {
    SearchModel f;
    f.keyword = std::move(keyword);
    return f;
}

}  // namespace

TEST(FilterProvidersTest, SavedFilterArrivesLaterAndChangesAreSaved) {
    const auto dir = test::freshDir("filter");
    auto store = std::make_shared<PreferenceStore>(dir / "prefs.json");
    store->setString(kSearchFilterKey, keywordFilter("gym").toJson().dump());
    {
        ProviderContainer c(storeOverrides(store));
        std::vector<SearchModel> seen;
        auto sub = c.listen(filterProvider, [&](const auto&, const SearchModel& f) { seen.push_back(f); }, nullptr, true);
        EXPECT_EQ(seen, std::vector<SearchModel>{SearchModel{}});  // the first frame sees the empty one
        ASSERT_TRUE(test::spinUntil([&] { return seen.size() == 2; }));
        EXPECT_EQ(seen.back(), keywordFilter("gym"));

        c.notifier(filterProvider).clear();
        EXPECT_EQ(c.read(filterProvider), SearchModel{});
    }
    store->flushNow();
    PreferenceStore reopened(dir / "prefs.json");
    EXPECT_EQ(loadSavedFilter(reopened), SearchModel{});

    // A filter set before the saved one has arrived stays.
    store->setString(kSearchFilterKey, keywordFilter("gym").toJson().dump());
    ProviderContainer c(storeOverrides(store));
    c.read(filterProvider);
    c.notifier(filterProvider).setFilter(keywordFilter("run"));
    test::spinUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(c.read(filterProvider), keywordFilter("run"));
    EXPECT_EQ(loadSavedFilter(*store), keywordFilter("run"));

    store->setString(kSearchFilterKey, "{\"keyword\": 3");
    ProviderContainer damaged(storeOverrides(store));
    damaged.read(filterProvider);
    test::spinUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(damaged.read(filterProvider), SearchModel{});
}

TEST(FilterProvidersTest, HasFilterAndIsFiltering) {
    struct Case {
        const char* what;
        SearchModel filter;
        bool hasFilter;
        bool isFiltering;
    };
    SearchModel hidden, deleted, children, emptyKeyword, emptyTags, tags, plan, account;
    hidden.showHidden = true;
    deleted.includeDeleted = true;
    children.includeChildren = true;
    emptyKeyword.keyword = "";
    emptyTags.tags = OrderedSet<std::string>{};
    tags.tags = OrderedSet<std::string>{"home"};
    plan.planPk = Uuid::generate();
    account.pgrId = Uuid::generate();
    const Case cases[] = {
        {"empty", SearchModel{}, false, false},
        {"show hidden only", hidden, false, false},
        {"include deleted only", deleted, false, true},
        {"include children only", children, false, true},
        {"empty keyword", emptyKeyword, false, false},
        {"empty tag set", emptyTags, false, false},
        {"keyword", keywordFilter("a"), true, true},
        {"tags", tags, true, true},
        {"plan", plan, true, true},
        {"account", account, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.filter.hasFilter(), c.hasFilter);
        EXPECT_EQ(c.filter.isFiltering(), c.isFiltering);
    }
}

// Drafts: the task draft starts on the unset date, the plan draft on none (so they differ); a
// setter replaces one field and keeps the rest; clear goes back to the start; a draft lives on
// without listeners.
TEST(DraftProvidersTest, SettersReplaceOneFieldAndClearRestores) {
    ProviderContainer c;
    const TempItemState task = c.read(tempTaskProvider);
    const TempItemState plan = c.read(tempPlanProvider);
    EXPECT_EQ(task.selectedDate, unsetDate());
    EXPECT_FALSE(plan.selectedDate);
    EXPECT_NE(task, plan);
    EXPECT_TRUE(task.enableSync);
    EXPECT_FALSE(task.reminder);

    auto& draft = c.notifier(tempTaskProvider);
    draft.setContent("Pay rent");
    draft.setPgReason(PgReason::planned);
    const Uuid account = Uuid::generate();
    draft.setProgressId(account);
    TempItemState expected = task;
    expected.content = "Pay rent";
    expected.pgReason = PgReason::planned;
    expected.progressId = account;
    EXPECT_EQ(c.read(tempTaskProvider), expected);

    draft.setProgressId(std::nullopt);
    expected.progressId.reset();
    EXPECT_EQ(c.read(tempTaskProvider), expected);
    EXPECT_EQ(c.read(tempPlanProvider), plan);  // the other draft is its own

    draft.clear();
    EXPECT_EQ(c.read(tempTaskProvider), task);
    draft.clear();
    EXPECT_EQ(c.read(tempTaskProvider), task);
}
