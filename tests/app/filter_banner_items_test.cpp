// The filter banner's entries: which fields it names, in which order and words, and when it
// offers to clear the filter.
#include <gtest/gtest.h>

#include "app/widgets/filter_banner_items.hpp"
#include "platform/texts.hpp"

using namespace ksv;

namespace {
struct FilterBannerLanguageScope {
    explicit FilterBannerLanguageScope(Language l) { AppLocalizations::setCurrent(l); }
    ~FilterBannerLanguageScope() { AppLocalizations::setCurrent(Language::en); }
};

std::vector<std::string> filterBannerTexts(const FilterBannerItems& items) {
    std::vector<std::string> out;
    for (const auto& i : items.items) out.push_back(i.text);
    return out;
}
}  // namespace

// Every field in order: the plan's and the account's raw uuids, the keyword in its sentence,
// one chip per tag, the two switches; showHidden shows nothing.
TEST(FilterBannerItemsTest, BannerNamesEveryFieldInOrder) {
    SearchModel f;
    f.planPk = Uuid::parse("01890a5d-ac96-774b-bcce-b302099a8057");
    f.pgrId = Uuid::parse("01890a5d-ac96-774b-bcce-b302099a8058");
    f.keyword = "gym";
    f.tags = OrderedSet<std::string>{"b", "a"};
    f.includeDeleted = true;
    f.includeChildren = true;
    f.showHidden = true;
    FilterBannerItems items = filterBannerItems(f);
    EXPECT_TRUE(items.showsClear);
    EXPECT_EQ(filterBannerTexts(items),
              (std::vector<std::string>{"Tasks of Plan 01890a5d-ac96-774b-bcce-b302099a8057",
                                        "Progress Account #01890a5d-ac96-774b-bcce-b302099a8058",
                                        "Filter result for \"gym\"", "b", "a", "Show Deleted", "Show Children"}));
    std::vector<FilterBannerItemKind> kinds;
    for (const auto& i : items.items) kinds.push_back(i.kind);
    using K = FilterBannerItemKind;
    EXPECT_EQ(kinds, (std::vector<K>{K::plan, K::progress, K::keyword, K::tag, K::tag, K::deleted, K::children}));
}

// The sentences put the plan id and the keyword where each language wants them.
TEST(FilterBannerItemsTest, BannerSentencesInTheFourLanguages) {
    SearchModel f;
    f.planPk = Uuid::parse("01890a5d-ac96-774b-bcce-b302099a8057");
    f.keyword = "跑步";
    const std::string id = "01890a5d-ac96-774b-bcce-b302099a8057";
    struct Case {
        Language language;
        std::string plan, keyword;
    };
    const Case cases[] = {
        {Language::en, "Tasks of Plan " + id, "Filter result for \"跑步\""},
        {Language::zh, "计划 " + id + " 的任务", "跑步 的过滤结果"},
        {Language::ja, "計画" + id + "のタスク", "「跑步」のフィルタ結果"},
        {Language::es, "Tareas del Plan " + id, "Resultados de filtro para \"跑步\""},
    };
    for (const auto& c : cases) {
        FilterBannerLanguageScope scope(c.language);
        EXPECT_EQ(filterBannerTexts(filterBannerItems(f)), (std::vector<std::string>{c.plan, c.keyword}));
    }
}

// Only a filter that counts as active offers the close mark: showHidden alone, an empty keyword
// or an empty tag set do not; each switch and each criterion does.
TEST(FilterBannerItemsTest, BannerOffersClearOnlyForAnActiveFilter) {
    SearchModel hiddenOnly;
    hiddenOnly.showHidden = true;
    SearchModel emptyParts;
    emptyParts.keyword = "";
    emptyParts.tags = OrderedSet<std::string>{};
    SearchModel children;
    children.includeChildren = true;
    SearchModel spaces;
    spaces.keyword = "  ";
    for (const auto* f : {&hiddenOnly, &emptyParts}) {
        FilterBannerItems items = filterBannerItems(*f);
        EXPECT_FALSE(items.showsClear);
        EXPECT_TRUE(items.items.empty());
    }
    EXPECT_TRUE(filterBannerItems(children).showsClear);
    // A keyword of spaces is a keyword: the list filter decides what it matches.
    EXPECT_TRUE(filterBannerItems(spaces).showsClear);
    EXPECT_EQ(filterBannerTexts(filterBannerItems(spaces)), (std::vector<std::string>{"Filter result for \"  \""}));
}
