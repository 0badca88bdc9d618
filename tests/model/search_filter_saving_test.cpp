// The active filter kept under "ksv_filter": saving and loading it back, and damaged or foreign
// saved values falling back to the empty filter.
#include <gtest/gtest.h>

#include "model/search_filter_saving.hpp"
#include "platform/preference_store.hpp"
#include "platform/run.hpp"
#include "support/test_env.hpp"

using namespace ksv;

namespace {

std::filesystem::path searchFilterStorePath() { return test::freshDir("filter") / "prefs.json"; }

Task<void> searchFilterFlushed(Future<void> written) { co_await written; }

}  // namespace

// A saved filter that reads back different, misses keys, or is kept only in memory.
TEST(SearchFilterSavingTest, SavedFiltersReadBackFromTheFile) {
    const auto path = searchFilterStorePath();
    SearchModel f;
    f.keyword = "x";
    f.tags = OrderedSet<std::string>{"work", "home"};
    f.pgrId = Uuid::generate();
    f.includeDeleted = true;
    {
        PreferenceStore store(path);
        runUntilComplete(searchFilterFlushed(saveSearchFilter(store, f)));
        const auto saved = nlohmann::ordered_json::parse(*store.getString("ksv_filter"));
        EXPECT_EQ(saved.size(), 7u);
    }
    PreferenceStore reopened(path);
    EXPECT_EQ(loadSavedFilter(reopened), f);

    runUntilComplete(searchFilterFlushed(saveSearchFilter(reopened, SearchModel{})));
    EXPECT_EQ(*reopened.getString("ksv_filter"),
              R"({"keyword":null,"tags":null,"planPk":null,"includeDeleted":false,"pgrId":null,"includeChildren":false,"showHidden":false})");
}

// A damaged saved filter stopping the task lists instead of giving the empty filter.
TEST(SearchFilterSavingTest, UnreadableSavedValuesGiveTheEmptyFilter) {
    PreferenceStore store(searchFilterStorePath());
    EXPECT_EQ(loadSavedFilter(store), SearchModel{});
    const char* texts[] = {"", "not json", "[]", R"({"keyword":5})", R"({"planPk":"***"})", R"({"tags":[1]})"};
    for (const char* t : texts) {
        runUntilComplete(searchFilterFlushed(store.setString("ksv_filter", t)));
        EXPECT_EQ(loadSavedFilter(store), SearchModel{}) << t;
    }
    runUntilComplete(searchFilterFlushed(store.setInt("ksv_filter", 3)));
    EXPECT_EQ(loadSavedFilter(store), SearchModel{});
    runUntilComplete(searchFilterFlushed(store.setString("ksv_filter", R"({"showHidden":true})")));
    EXPECT_TRUE(loadSavedFilter(store).showHidden);
}
