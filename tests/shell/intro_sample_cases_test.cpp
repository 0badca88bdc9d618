// The tour's sample data: which document a language gets, what the bundled documents put in the
// database, and that a failed import leaves the database as it was and is reported.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "app/app_messenger.hpp"
#include "database/app_database.hpp"
#include "database/plan_category_dao.hpp"
#include "database/plan_dao.hpp"
#include "database/progress_dao.hpp"
#include "model/plan_validation.hpp"
#include "platform/errors.hpp"
#include "platform/run.hpp"
#include "shell/sample_cases.hpp"
#include "support/test_env.hpp"

using namespace ksv;

namespace {

std::filesystem::path sampleSourceRoot() {
    const char* source = std::getenv("KSV_SOURCE_DIR");
    return source ? std::filesystem::path(source) : std::filesystem::path();
}

std::filesystem::path sampleRootWith(const std::string& name, const std::string& englishText) {
    auto root = test::freshDir(name);
    std::filesystem::create_directories(root / "assets");
    std::ofstream(root / "assets/kestrova_cases_en.json", std::ios::binary) << englishText;
    return root;
}

struct SampleRows {
    std::vector<std::string> categories;
    std::size_t plans = 0, recurringPlans = 0, subPlans = 0, plansOnAccounts = 0;
    std::vector<std::string> invalidPlans;
    std::size_t parentTasks = 0, subTasksUnderTheirParent = 0, tasks = 0;
    std::size_t accounts = 0;
};

SampleRows readSampleRows(AppDatabase& db) {
    SampleRows out;
    for (const auto& c : runUntilComplete(db.planCategoryDao().getCategories())) out.categories.push_back(c.name);
    for (const auto& p : runUntilComplete(db.planDao().getAllPlans())) {
        ++out.plans;
        if (!p.model.trigger.empty()) ++out.recurringPlans;
        if (p.link.parentId) ++out.subPlans;
        if (p.link.progressId) ++out.plansOnAccounts;
        for (const auto& m : validate(p.model)) out.invalidPlans.push_back(p.model.resolvedDesc() + ": " + m);
    }
    out.accounts = runUntilComplete(db.progressDao().listAccounts()).size();
    auto tasks = runUntilComplete(db.run([&](Tx& tx) { return db.independentTasks().select(tx, "deleted = 0"); }));
    out.tasks = tasks.size();
    for (const auto& t : tasks) {
        if (!t.parentId) continue;
        bool parentHere = std::any_of(tasks.begin(), tasks.end(), [&](const auto& p) { return p.uuid == *t.parentId; });
        if (parentHere) ++out.subTasksUnderTheirParent;
    }
    for (const auto& t : tasks)
        if (std::any_of(tasks.begin(), tasks.end(), [&](const auto& s) { return s.parentId && *s.parentId == t.uuid; }))
            ++out.parentTasks;
    return out;
}

// Only Chinese has its own document; the empty locale (following the system), Japanese and
// Spanish take the English one.
TEST(IntroSampleCasesTest, LanguageToAsset) {
    const std::vector<std::pair<std::string, std::string>> cases{{"", "assets/kestrova_cases_en.json"},
                                                                 {"en", "assets/kestrova_cases_en.json"},
                                                                 {"zh", "assets/kestrova_cases_zh.json"},
                                                                 {"ja", "assets/kestrova_cases_en.json"},
                                                                 {"es", "assets/kestrova_cases_en.json"}};
    for (const auto& [locale, asset] : cases) EXPECT_EQ(sampleCasesAsset(sampleLanguageFor(locale)), asset) << locale;
}

// Each bundled document imports and holds what the tour promises: categories, recurring plans
// that pass the plan checks (with sub-plans and one on an account), a parent task with its
// sub-tasks, and a progress account. Would catch a document the importer refuses or whose rows
// do not read as what they claim.
TEST(IntroSampleCasesTest, BundledDocumentsHoldTheExamples) {
    ASSERT_FALSE(sampleSourceRoot().empty()) << "KSV_SOURCE_DIR is not set";
    const std::vector<std::pair<std::string, std::vector<std::string>>> languages{
        {"en", {"Health", "Study", "Home"}}, {"zh", {"健康", "学习", "家务"}}};
    for (const auto& [language, categories] : languages) {
        auto db = AppDatabase::forPath(test::freshDir("samples-" + language) / "k.db");
        runUntilComplete(importSampleCases(*db, language, sampleSourceRoot()));
        SampleRows rows = readSampleRows(*db);
        EXPECT_EQ(rows.categories, categories) << language;
        EXPECT_GE(rows.recurringPlans, 3u) << language;
        EXPECT_GE(rows.subPlans, 1u) << language;
        EXPECT_GE(rows.plansOnAccounts, 1u) << language;
        EXPECT_EQ(rows.invalidPlans, std::vector<std::string>{}) << language;
        EXPECT_EQ(rows.parentTasks, 1u) << language;
        EXPECT_GE(rows.subTasksUnderTheirParent, 2u) << language;
        EXPECT_EQ(rows.accounts, 1u) << language;
    }
}

// Every import is a new copy: a second one doubles the rows instead of overwriting the first
// (whose rows the user may have edited), and each copy's references point into that copy.
TEST(IntroSampleCasesTest, ImportingTwiceAddsASecondCopy) {
    ASSERT_FALSE(sampleSourceRoot().empty()) << "KSV_SOURCE_DIR is not set";
    auto db = AppDatabase::forPath(test::freshDir("samples-twice") / "k.db");
    runUntilComplete(importSampleCases(*db, "en", sampleSourceRoot()));
    SampleRows once = readSampleRows(*db);
    auto firstCategories = runUntilComplete(db->planCategoryDao().getCategories());
    runUntilComplete(db->planCategoryDao().updateCategory([&] {
        auto c = firstCategories.front();
        c.name = "Health (mine)";
        return c;
    }()));
    runUntilComplete(importSampleCases(*db, "en", sampleSourceRoot()));
    SampleRows twice = readSampleRows(*db);
    EXPECT_EQ(twice.categories.size(), 2 * once.categories.size());
    EXPECT_NE(std::find(twice.categories.begin(), twice.categories.end(), "Health (mine)"), twice.categories.end());
    EXPECT_EQ(twice.plans, 2 * once.plans);
    EXPECT_EQ(twice.tasks, 2 * once.tasks);
    EXPECT_EQ(twice.parentTasks, 2 * once.parentTasks);
    EXPECT_EQ(twice.subTasksUnderTheirParent, 2 * once.subTasksUnderTheirParent);
    EXPECT_EQ(twice.accounts, 2 * once.accounts);
}

// The uuid renewal replaces references with the new values and leaves texts that are not the
// uuid of a row alone.
TEST(IntroSampleCasesTest, RenewalFollowsReferences) {
    nlohmann::ordered_json doc = nlohmann::ordered_json::parse(R"({
      "planCategories": [{"uuid": "AAAAAAAAAAAAAAAAAAAAAA==", "name": "BBBBBBBBBBBBBBBBBBBBBB=="}],
      "planInfos": [{"uuid": "CCCCCCCCCCCCCCCCCCCCCC==", "category": "AAAAAAAAAAAAAAAAAAAAAA==", "parent_id": null}],
      "userPreferences": [{"key": "AAAAAAAAAAAAAAAAAAAAAA=="}]})");
    renewSampleUuids(doc);
    const std::string category = doc["planCategories"][0]["uuid"];
    EXPECT_NE(category, "AAAAAAAAAAAAAAAAAAAAAA==");
    EXPECT_EQ(doc["planInfos"][0]["category"], category);
    EXPECT_NE(doc["planInfos"][0]["uuid"], "CCCCCCCCCCCCCCCCCCCCCC==");
    EXPECT_EQ(doc["planCategories"][0]["name"], "BBBBBBBBBBBBBBBBBBBBBB==");
    EXPECT_TRUE(doc["planInfos"][0]["parent_id"].is_null());
    EXPECT_EQ(doc["userPreferences"][0]["key"], "AAAAAAAAAAAAAAAAAAAAAA==");
}

class SampleImportMessageBar : public MessageBarHost {
public:
    void showMessageBar(const std::string& text, Duration) override { shown.push_back(text); }
    std::vector<std::string> shown;
};

// A document that fails halfway (a good category, then a task whose "done" is a text, or two
// order rows for one task, which fail only when written after the category) leaves no row behind, and the tour's import tells the user in the message bar instead of failing
// unseen. Unreadable, oversized and non-object documents fail the same way.
TEST(IntroSampleCasesTest, AFailedImportChangesNothingAndIsReported) {
    const std::vector<std::pair<std::string, std::string>> broken{
        {"half-good", R"({"planCategories": [{"uuid": "AAAAAAAAAAAAAAAAAAAAAA==", "name": "Kept?", "desc": "", "seq": 1,
                          "closed": false, "deleted": false}],
                          "independentTasks": [{"uuid": "AQAAAAAAAAAAAAAAAAAAAA==", "content": "x", "done": "yes"}]})"},
        {"fails-while-writing", R"({"planCategories": [{"uuid": "AAAAAAAAAAAAAAAAAAAAAA==", "name": "Kept?", "desc": "", "seq": 1,
                          "closed": false, "deleted": false}],
                          "globalOrders": [{"uuid": "AgAAAAAAAAAAAAAAAAAAAA==", "entity_type": "task", "entity_uuid": "AwAAAAAAAAAAAAAAAAAAAA==", "seq": 1},
                                           {"uuid": "BAAAAAAAAAAAAAAAAAAAAA==", "entity_type": "task", "entity_uuid": "AwAAAAAAAAAAAAAAAAAAAA==", "seq": 2}]})"},
        {"not-json", "{\"planCategories\": ["},
        {"not-an-object", "[1, 2]"},
        {"too-large", std::string(kSampleAssetMaxBytes + 1, ' ')},
    };
    for (const auto& [name, text] : broken) {
        auto root = sampleRootWith("samples-" + name, text);
        auto db = AppDatabase::forPath(root / "k.db");
        EXPECT_ANY_THROW(runUntilComplete(importSampleCases(*db, "en", root))) << name;
        EXPECT_TRUE(runUntilComplete(db->planCategoryDao().getCategories()).empty()) << name;

        SampleImportMessageBar bar;
        appMessengerKey.mount(&bar);
        runUntilComplete(importSampleCasesReporting(*db, "en", root));
        appMessengerKey.unmount(&bar);
        ASSERT_EQ(bar.shown.size(), 1u) << name;
        EXPECT_TRUE(bar.shown[0].starts_with("The sample data could not be imported: ")) << bar.shown[0];
        EXPECT_TRUE(runUntilComplete(db->planCategoryDao().getCategories()).empty()) << name;
    }
    // A missing document too.
    auto empty = test::freshDir("samples-missing");
    auto db = AppDatabase::forPath(empty / "k.db");
    EXPECT_THROW(runUntilComplete(importSampleCases(*db, "zh", empty)), FormatError);
}

}  // namespace
