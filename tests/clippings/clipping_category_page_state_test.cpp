// The category page's rules and actions on a real database file: row texts, the page title,
// which rows fade in, dragging (also when the neighbours leave no room), the export to the
// clipboard, Clear and Del Forever with their questions, and Fetch title.
#include <gtest/gtest.h>

#include "clipping_test_db.hpp"
#include "clippings/clipping_category_page_state.hpp"
#include "clippings/clipping_title_fetcher.hpp"
#include "platform/clipboard.hpp"

using namespace ksv;

namespace {

class RecordingClipboard final : public Clipboard {
public:
    void setText(std::string_view text) override { texts.emplace_back(text); }
    std::vector<std::string> texts;
};

struct PageStateFixture {
    PageStateFixture() : category(t.category("Shop")) {}

    ClippingCategoryPageState state(std::optional<Uuid> id, std::optional<bool> answer = true) {
        ClippingCategoryPageHooks hooks;
        hooks.confirm = [this, answer](std::string title, std::string message) -> Task<std::optional<bool>> {
            questions.push_back(title + ": " + message);
            co_return answer;
        };
        hooks.message = [this](const std::string& m) { messages.push_back(m); };
        hooks.fetchTitles = [this](TitleFetchRequest r) { fetches.push_back(r); };
        hooks.clipboard = &clipboard;
        return ClippingCategoryPageState(*t.db, id, std::move(hooks));
    }
    void setSeqs(const std::vector<Uuid>& ids, const std::vector<std::int64_t>& seqs) {
        for (std::size_t i = 0; i < ids.size(); ++i) runUntilComplete(t.db->clippingDao().setSeq(ids[i], seqs[i]));
    }
    std::vector<Clipping> shown(bool includeDeleted = false) {
        return runUntilComplete(t.db->clippingDao().listByCategory(category, includeDeleted));
    }

    test::ClippingTestDb t{"category-page"};
    Uuid category;
    RecordingClipboard clipboard;
    std::vector<std::string> questions, messages;
    std::vector<TitleFetchRequest> fetches;
};

}  // namespace

// Catches the unit mark shown for a single unit, "Used 0" shown, and the two parts joined
// without their two spaces.
TEST(ClippingCategoryPageState, RowTrailingText) {
    const struct {
        std::int64_t number, used;
        const char* expected;
    } cases[] = {{1, 0, ""}, {5, 0, "\u00D75"}, {3, 1, "\u00D73  Used 1"}, {1, 2, "Used 2"}};
    for (const auto& c : cases) {
        Clipping clip = Clipping::create(std::nullopt, "x", true, c.number);
        clip.used = c.used;
        EXPECT_EQ(clippingRowTrailingText(clip), c.expected) << c.number << "/" << c.used;
    }
}

// Catches an entrance curve that does not start at 0, end at 1, or rise steadily, and one that
// runs linearly instead of easing out.
TEST(ClippingCategoryPageState, FadeInCurve) {
    EXPECT_DOUBLE_EQ(clippingFadeInProgress(0), 0);
    EXPECT_DOUBLE_EQ(clippingFadeInProgress(1), 1);
    double last = 0;
    for (int i = 1; i <= 20; ++i) {
        const double v = clippingFadeInProgress(i / 20.0);
        EXPECT_GE(v, last);
        last = v;
    }
    EXPECT_GT(clippingFadeInProgress(0.25), 0.5);
}

// Catches the uncategorised page not named so, a category missing from the list shown with an
// empty title, and rows from other devices or from before the page opened fading in.
TEST(ClippingCategoryPageState, TitleAndFadeIn) {
    PageStateFixture f;
    ClippingCategoryPageState page = f.state(f.category);
    const auto categories = runUntilComplete(f.t.db->clippingCategoryDao().getAll());
    using List = AsyncValue<std::vector<ClippingCatg>>;
    EXPECT_EQ(page.title(List::data(categories)), "Shop");
    EXPECT_EQ(page.title(List::loading()), "Clippings");
    EXPECT_EQ(f.state(Uuid::generate()).title(List::data(categories)), "Clippings");
    EXPECT_EQ(f.state(std::nullopt).title(List::loading()), "Uncategorized");
    EXPECT_FALSE(f.state(std::nullopt).canEditCategory());

    Clipping c = Clipping::create(f.category, "x", true);
    const struct {
        std::optional<DateTime> createdAt;
        const char* by;
        bool fades;
    } cases[] = {{page.openedAt().add(std::chrono::seconds(1)), "", true},
                 {page.openedAt().add(std::chrono::seconds(1)), "other-device", false},
                 {page.openedAt().add(std::chrono::seconds(-1)), "", false},
                 {std::nullopt, "", false}};
    for (const auto& k : cases) {
        c.createdAt = k.createdAt;
        c.sync.lastModifiedBy = k.by;
        EXPECT_EQ(page.fadesIn(c), k.fades);
    }
}

// Catches a drag to the top or bottom placed beside instead of past the end row, a downward
// drag landing one place short, and a drop between neighbours without room leaving two equal
// keys (the list then renumbered and the key placed in the same transaction).
TEST(ClippingCategoryPageState, MoveClippingPlacesTheRowWhereItWasDropped) {
    PageStateFixture f;
    ClippingCategoryPageState page = f.state(f.category);
    const std::vector<Uuid> ids{f.t.clipping(f.category, "a"), f.t.clipping(f.category, "b"),
                                f.t.clipping(f.category, "c"), f.t.clipping(f.category, "d")};
    const struct {
        std::vector<std::int64_t> seqs;
        std::size_t from, to;
        std::vector<std::string> order;
    } cases[] = {
        {{1024, 2048, 3072, 4096}, 2, 0, {"c", "a", "b", "d"}},
        {{1024, 2048, 3072, 4096}, 0, 3, {"b", "c", "d", "a"}},
        {{1024, 2048, 3072, 4096}, 0, 1, {"b", "a", "c", "d"}},
        {{100, 101, 102, 103}, 3, 1, {"a", "d", "b", "c"}},
        {{100, 101, 102, 103}, 0, 2, {"b", "c", "a", "d"}},
        {{0, 1, 2, 3}, 3, 0, {"d", "a", "b", "c"}},
    };
    for (const auto& c : cases) {
        f.setSeqs(ids, c.seqs);
        runUntilComplete(page.moveClipping(f.shown(), c.from, c.to, false));
        EXPECT_EQ(f.t.contents(f.category), c.order) << c.from << "->" << c.to;
        const auto rows = f.shown();
        for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_LT(rows[i - 1].seq, rows[i].seq);
    }
}

// Catches an empty export put on the clipboard or announced, and the uncategorised page
// exporting another category's clippings.
TEST(ClippingCategoryPageState, ExportToClipboard) {
    PageStateFixture f;
    runUntilComplete(f.state(f.category).copyToClipboard());
    EXPECT_TRUE(f.clipboard.texts.empty());
    EXPECT_TRUE(f.messages.empty());
    f.t.clipping(f.category, "Run", 2);
    f.t.clipping(std::nullopt, "Loose");
    runUntilComplete(f.state(f.category).copyToClipboard());
    runUntilComplete(f.state(std::nullopt).copyToClipboard());
    EXPECT_EQ(f.clipboard.texts, (std::vector<std::string>{"Run 1/2\nRun 2/2", "Loose"}));
    EXPECT_EQ(f.messages, (std::vector<std::string>{"Copied to clipboard", "Copied to clipboard"}));
}

// Catches Clear asking about an empty category, clearing without a yes, a dismissed question
// taken as yes, the wrong name in the question, and Clear reaching other categories.
TEST(ClippingCategoryPageState, ClearAsksAndMovesLiveClippingsToTheTrash) {
    PageStateFixture f;
    runUntilComplete(f.state(f.category).clear("Shop"));
    EXPECT_TRUE(f.questions.empty());

    f.t.clipping(f.category, "one");
    f.t.clipping(std::nullopt, "loose");
    for (std::optional<bool> answer : {std::optional<bool>(false), std::optional<bool>()}) {
        runUntilComplete(f.state(f.category, answer).clear("Shop"));
        EXPECT_EQ(f.t.contents(f.category).size(), 1u);
    }
    runUntilComplete(f.state(f.category).clear("Shop"));
    EXPECT_TRUE(f.t.contents(f.category).empty());
    EXPECT_EQ(f.t.contents(f.category, true).size(), 1u);
    EXPECT_EQ(f.questions.back(), "Clear: Move all clippings in \"Shop\" to deleted? You can still restore them.");

    runUntilComplete(f.state(std::nullopt).clear(std::nullopt));
    EXPECT_EQ(f.questions.back(),
              "Clear: Move all clippings in \"Uncategorized\" to deleted? You can still restore them.");
    EXPECT_TRUE(f.t.contents(std::nullopt).empty());
}

// Catches Del Forever removing the row without asking or after a no, Delete and Restore not
// reaching the row, and Fetch title asking for another category or without retrying failures.
TEST(ClippingCategoryPageState, RowActionsAndFetchTitles) {
    PageStateFixture f;
    const Uuid id = f.t.clipping(f.category, "  keep me ");
    runUntilComplete(f.state(f.category).deleteClipping(id));
    EXPECT_TRUE(f.t.contents(f.category).empty());
    runUntilComplete(f.state(f.category).restoreClipping(id));
    EXPECT_EQ(f.t.contents(f.category).size(), 1u);

    EXPECT_FALSE(runUntilComplete(f.state(f.category, false).deleteClippingForever(id, "  keep me ")));
    EXPECT_EQ(f.questions.back(), "Del Forever: keep me");
    EXPECT_TRUE(runUntilComplete(f.t.db->clippingDao().getByUuid(id)));
    EXPECT_TRUE(runUntilComplete(f.state(f.category).deleteClippingForever(id, "keep me")));
    EXPECT_FALSE(runUntilComplete(f.t.db->clippingDao().getByUuid(id)));

    f.state(f.category).fetchTitles();
    ASSERT_EQ(f.fetches.size(), 1u);
    EXPECT_EQ(f.fetches[0].categoryId, f.category);
    EXPECT_TRUE(f.fetches[0].retryFailed);
    EXPECT_TRUE(f.fetches[0].onlyCategory);
    EXPECT_EQ(f.messages.back(), "Started fetching titles.");
}
