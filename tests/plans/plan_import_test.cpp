// Plans pasted in and copied out as JSON: what the import dialog answers for each kind of text,
// what it stores (the page's category, new uuids, keys after every stored plan, all or nothing),
// and that an export read back into another category copies the definitions only.
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "database/app_database.hpp"
#include "database/plan_category_dao.hpp"
#include "database/plan_dao.hpp"
#include "engine/plan_create.hpp"
#include "plans/plan_import.hpp"
#include "platform/clipboard.hpp"
#include "platform/run.hpp"
#include "support/test_env.hpp"

using namespace ksv;
using Json = nlohmann::ordered_json;

namespace {

Json importPlanJson(const std::string& desc) {
    PlanModel m;
    m.desc = desc;
    m.trigger = {DateRP{.every = TextList{"day"}}};
    return m.toJson();
}

Json importPlanList(std::initializer_list<const char*> descs) {
    Json list = Json::array();
    for (const char* d : descs) list.push_back(importPlanJson(d));
    return list;
}

struct PlanExportClipboard final : Clipboard {
    std::optional<std::string> text;
    void setText(std::string_view t) override { text = std::string(t); }
};

class PlanImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        db = AppDatabase::forPath(test::freshDir("plan-import") / "k.db");
        PlanCatg home;
        home.name = "Home";
        category = runUntilComplete(db->planCategoryDao().insertCategory(home));
    }

    Uuid storePlan(const std::string& desc, std::optional<Uuid> inCategory, std::int64_t seq,
                   std::optional<Uuid> parent = std::nullopt) {
        PlanModel m;
        m.desc = desc;
        m.trigger = {DateRP{.every = TextList{"day"}}};
        return runUntilComplete(
            db->planDao().insert(createPlan(m, {.seq = seq, .parentId = parent, .category = inCategory})));
    }

    // The live plans of a category as "desc" in seq order.
    std::vector<std::string> descsOf(std::optional<Uuid> inCategory) {
        std::vector<std::string> out;
        for (const Plan& p : runUntilComplete(db->planCategoryDao().getPlansOfCategory(inCategory)))
            out.push_back(p.model.resolvedDesc());
        return out;
    }

    std::unique_ptr<AppDatabase> db;
    Uuid category;
};

}  // namespace

// Every kind of text: the dialog's answer and what the category holds afterwards. Failures
// leave the category as it was.
TEST_F(PlanImportTest, AnswersAndStoresByText) {
    const std::string bad = [] {
        Json list = importPlanList({"first", "second", "third"});
        list[2]["at"] = "half past never";
        return list.dump();
    }();
    const std::string textTag = [] {
        Json object = importPlanJson("tagged");
        object["tag"] = "home";
        return object.dump();
    }();
    const std::string noTrigger = [] {
        Json object = importPlanJson("untriggered");
        object.erase("trigger");
        return object.dump();
    }();
    struct Case {
        const char* what;
        std::string text;
        std::string answer;  // "Import failed: ..." cases compare their start
        std::vector<std::string> stored;
    };
    const std::vector<Case> cases = {
        {"empty text", "", "", {"kept"}},
        {"empty list", "[]", "success", {"kept"}},
        {"one object", importPlanJson("one").dump(), "success", {"kept", "one"}},
        {"a list in its order", importPlanList({"two", "three"}).dump(), "success", {"kept", "two", "three"}},
        {"a number in the list", "[" + importPlanJson("lost").dump() + ", 5]", "Invalid JSON format", {"kept"}},
        {"a text", "\"plan\"", "Invalid JSON format", {"kept"}},
        {"a number", "42", "Invalid JSON format", {"kept"}},
        {"null", "null", "Invalid JSON format", {"kept"}},
        {"junk", "{not json", "Invalid JSON format", {"kept"}},
        {"tag as a text", textTag, "Import failed: ", {"kept"}},
        {"no trigger list", noTrigger, "Import failed: ", {"kept"}},
        {"an invalid third plan", bad, "Import failed: Exception: Invalid plan \"third\": ", {"kept"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case on the same starting point: one plan with a high key.
        for (const Plan& p : runUntilComplete(db->planCategoryDao().getPlansOfCategory(category)))
            runUntilComplete(db->planDao().deleteForever(p.uuid));
        storePlan("kept", category, 5000);
        const std::string answer = runUntilComplete(importPlansText(*db, c.text, category));
        if (c.answer.starts_with("Import failed: ")) {
            EXPECT_TRUE(answer.starts_with(c.answer)) << answer;
            EXPECT_GT(answer.size(), c.answer.size()) << "the reason is missing";
        } else {
            EXPECT_EQ(answer, c.answer);
        }
        EXPECT_EQ(descsOf(category), c.stored);
    }
}

// One imported plan goes after the highest key, not at its own seq 0, where it would tie with
// a plan keyed 0 and have no defined place.
TEST_F(PlanImportTest, OnePlanTakesTheKeyAfterTheHighest) {
    storePlan("zero", category, 0);
    storePlan("elsewhere", std::nullopt, 9000);
    ASSERT_EQ(runUntilComplete(importPlansText(*db, importPlanJson("new").dump(), category)), "success");
    const std::vector<Plan> plans = runUntilComplete(db->planCategoryDao().getPlansOfCategory(category));
    ASSERT_EQ(plans.size(), 2u);
    EXPECT_EQ(plans[1].model.resolvedDesc(), "new");
    EXPECT_GT(plans[1].seq, 9000);
    EXPECT_NE(plans[1].uuid, Uuid{});
    EXPECT_EQ(plans[1].category, category);
}

// At the limit nothing of a batch is stored; one plan below it still is.
TEST_F(PlanImportTest, PlanLimit) {
    for (int i = 0; i < 99; ++i) storePlan("p" + std::to_string(i), std::nullopt, i * 10);
    EXPECT_EQ(runUntilComplete(importPlansText(*db, importPlanList({"a", "b"}).dump(), category)),
              "Import failed: PlanLimitExceededException: exceeded limit");
    EXPECT_TRUE(descsOf(category).empty());
    EXPECT_EQ(runUntilComplete(importPlansText(*db, importPlanList({"a"}).dump(), category)), "success");
    EXPECT_EQ(descsOf(category), std::vector<std::string>{"a"});
}

// The export is the category's live plans (sub-plans too) as definitions; read into another
// category they are new plans there, without the parent links or keys of the originals. Without
// a category only the uncategorised plans are exported.
TEST_F(PlanImportTest, ExportReadsBackAsCopies) {
    const Uuid parent = storePlan("parent", category, 10);
    storePlan("child", category, 20, parent);
    const Uuid gone = storePlan("trashed", category, 30);
    runUntilComplete(db->planDao().softDeleteWithSubPlans(gone));
    storePlan("loose", std::nullopt, 40);

    PlanExportClipboard clipboard;
    EXPECT_EQ(runUntilComplete(exportCategoryPlansToClipboard(*db, category, clipboard)), "Copied to clipboard");
    ASSERT_TRUE(clipboard.text);
    EXPECT_EQ(clipboard.text->find(' '), std::string::npos) << "compact text";
    const Json exported = Json::parse(*clipboard.text);
    ASSERT_TRUE(exported.is_array());
    EXPECT_EQ(exported.size(), 2u);

    PlanCatg other;
    other.name = "Other";
    const Uuid otherCategory = runUntilComplete(db->planCategoryDao().insertCategory(other));
    ASSERT_EQ(runUntilComplete(importPlansText(*db, *clipboard.text, otherCategory)), "success");
    const std::vector<Plan> copies = runUntilComplete(db->planCategoryDao().getPlansOfCategory(otherCategory));
    ASSERT_EQ(copies.size(), 2u);
    for (const Plan& p : copies) {
        EXPECT_FALSE(p.link.parentId) << p.model.resolvedDesc();
        EXPECT_NE(p.uuid, parent);
    }
    EXPECT_EQ(copies[0].model, runUntilComplete(db->planDao().getByUuid(parent))->model);

    EXPECT_EQ(runUntilComplete(exportCategoryPlansJson(*db, std::nullopt)), Json::array({importPlanJson("loose")}).dump());
}
