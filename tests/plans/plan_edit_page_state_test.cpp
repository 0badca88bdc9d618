// The plan page's rules on a real database file: which rows, frame options and menu entries a
// stored plan, a sub-plan, a copy and a plan in the trash get; the category the picker shows;
// and what the frame does with the page's actions: an edit stored and closed, a copy stored as
// a new plan, the plan limit and a refused restore keeping the page open with the message,
// "Del Forever" writing nothing until it was confirmed.
#include <gtest/gtest.h>

#include <deque>

#include "app/widgets/entity_edit_frame_state.hpp"
#include "database/app_database.hpp"
#include "database/plan_dao.hpp"
#include "plans/plan_edit_controller.hpp"
#include "plans/plan_edit_page_state.hpp"
#include "platform/run.hpp"
#include "platform/texts.hpp"
#include "support/day_generation_fixture.hpp"
#include "support/test_env.hpp"

using namespace ksv;
using namespace std::chrono_literals;

namespace {

const char* const kLimitText = "PlanLimitExceededException: exceeded limit";

// Answers the frame's questions in order; a question beyond the script is refused and noted.
struct ScriptedPlanPageAsk {
    std::deque<std::optional<bool>> confirms;
    std::vector<std::string> asked;
    EntityEditFrameAsk ask() {
        EntityEditFrameAsk a;
        a.confirm = [this](FrameConfirm c) -> Task<std::optional<bool>> {
            asked.push_back(c.title);
            std::optional<bool> answer = false;
            if (!confirms.empty()) {
                answer = confirms.front();
                confirms.pop_front();
            }
            co_return answer;
        };
        a.unsavedChanges = [this](bool) -> Task<std::optional<bool>> {
            asked.push_back("unsaved");
            co_return std::nullopt;
        };
        return a;
    }
};

class PlanEditPageStateTest : public ::testing::Test {
protected:
    PlanEditPageStateTest() { AppLocalizations::setCurrent(Language::en); }
    ~PlanEditPageStateTest() override { AppLocalizations::followSystem(); }

    Uuid store(const std::string& desc, std::optional<Uuid> parent = std::nullopt,
               std::optional<Uuid> category = std::nullopt) {
        Plan p;
        p.model.desc = desc;
        p.seq = ++seq * 1024;
        p.link.parentId = parent;
        p.category = category;
        return runUntilComplete(db->planDao().insert(p));
    }
    Plan get(const Uuid& u) { return runUntilComplete(db->planDao().getByUuid(u)).value(); }
    std::optional<Plan> find(const Uuid& u) { return runUntilComplete(db->planDao().getByUuid(u)); }
    std::size_t livePlans() {
        return static_cast<std::size_t>(test::countOf(*db, "SELECT count(*) FROM plan_infos WHERE deleted = 0"));
    }
    void fillTo(std::size_t total) {
        std::vector<Plan> plans;
        for (std::size_t i = livePlans(); i < total; ++i) {
            Plan p;
            p.model.desc = "filler " + std::to_string(i);
            plans.push_back(p);
        }
        runUntilComplete(db->planDao().insertAll(std::move(plans)));
    }
    FrameOutcome run(Task<FrameOutcome> t) { return runUntilComplete(std::move(t)); }

    std::unique_ptr<AppDatabase> db = AppDatabase::forPath(test::freshDir("plan-edit-page-state") / "kestrova.db");
    std::int64_t seq = 0;
    Uuid home = Uuid::generate();
};

}  // namespace

// A sub-plan offered a start time or an editable category, a copy page offering Delete, the
// sub-plan list, the details or "Export plan", or a stored plan missing any of them.
TEST_F(PlanEditPageStateTest, RowsOptionsAndMenuByKindOfPage) {
    const Uuid parent = store("Morning", std::nullopt, home);
    const Uuid child = store("Stretch", parent, home);
    const Uuid trashed = store("Old habit");
    runUntilComplete(db->planDao().softDeleteWithSubPlans(trashed));

    PlanEditController storedForm(get(parent));
    PlanEditController subForm(get(child));
    std::unique_ptr<PlanEditController> copyForm = storedForm.copy();
    PlanEditController trashForm(get(trashed));

    struct Case {
        const char* name;
        const PlanEditController* form;
        PlanEditRows rows;
        const char* title;
        bool showDelete;
        std::vector<std::string> menu;
        FrameActionRow::Kind actionRow;
    };
    const std::vector<std::string> both{kPlanMenuChangeDescSource, kPlanMenuExport};
    const Case cases[] = {
        {"stored plan", &storedForm, {true, true, false, true, true}, "Edit Plan", true, both, FrameActionRow::Kind::live},
        {"sub-plan", &subForm, {false, false, false, true, true}, "Edit Plan", true, both, FrameActionRow::Kind::live},
        {"copy", copyForm.get(), {true, true, false, false, false}, "Copy Plan", false, {kPlanMenuChangeDescSource},
         FrameActionRow::Kind::live},
        {"in the trash", &trashForm, {true, true, false, true, true}, "Edit Plan", true, both,
         FrameActionRow::Kind::deletedActions},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(planEditRows(*c.form), c.rows);
        const EntityEditFrameOptions o = planEditFrameOptions(*c.form);
        EXPECT_EQ(o.title, c.title);
        EXPECT_EQ(o.deleteTitle, "Delete Plan");
        EXPECT_EQ(o.showDelete, c.showDelete);
        std::vector<std::string> values;
        for (const FrameMenuEntry& e : planEditMenu(*c.form)) values.push_back(e.value);
        EXPECT_EQ(values, c.menu);
        ScriptedPlanPageAsk ask;
        EntityEditFrameState frame(const_cast<PlanEditController&>(*c.form), o,
                                   planEditFrameActions(*db, *c.form, []() -> Task<bool> { co_return false; }), ask.ask());
        EXPECT_EQ(frame.actionRow().kind, c.actionRow);
        EXPECT_EQ(frame.actionRow().showCopy, !c.form->isCopy() && !c.form->isDeleted());
        EXPECT_EQ(frame.title(), c.form->isCopy() ? std::string(c.title) + " *" : std::string(c.title));
    }
    EXPECT_EQ(planEditMenu(storedForm)[0].label, "Change Description Source");
    EXPECT_EQ(planEditMenu(storedForm)[1].label, "Export plan");
    EXPECT_EQ(planEditFrameOptions(subForm).confirmMessage, "Stretch");
}

// A duration of zero offering its clear button, or a set one not offering it.
TEST_F(PlanEditPageStateTest, ClearDurationOnlyForATimeAboveZero) {
    PlanEditController form(get(store("Read")));
    EXPECT_FALSE(planEditRows(form).clearDuration);
    form.setTimeTaken(Duration::zero());
    EXPECT_FALSE(planEditRows(form).clearDuration);
    form.setTimeTaken(20min);
    EXPECT_TRUE(planEditRows(form).clearDuration);
    form.setTimeTaken(std::nullopt);
    EXPECT_FALSE(planEditRows(form).clearDuration);
}

// A sub-plan's picker showing the form's own (stale) category instead of its parent's, or a
// parent that is gone giving a category anyway.
TEST_F(PlanEditPageStateTest, SubPlanShowsItsParentsCategory) {
    const Uuid work = Uuid::generate();
    const Uuid parent = store("Morning", std::nullopt, work);
    const Uuid child = store("Stretch", parent, home);
    PlanEditController top(get(parent));
    PlanEditController sub(get(child));
    EXPECT_EQ(planEditShownCategory(top, std::nullopt), work);
    const std::optional<Uuid> parentCategory = runUntilComplete(planParentCategory(*db, sub.parentId()));
    EXPECT_EQ(parentCategory, work);
    EXPECT_EQ(planEditShownCategory(sub, parentCategory), work);
    EXPECT_EQ(runUntilComplete(planParentCategory(*db, std::nullopt)), std::nullopt);
    EXPECT_EQ(runUntilComplete(planParentCategory(*db, Uuid::generate())), std::nullopt);
    // Clearing the parent on the page shows the form's category again.
    sub.setLink(std::nullopt);
    EXPECT_EQ(planEditShownCategory(sub, parentCategory), home);
}

// Save that closes without storing the edit, or a copy page whose Save stores nothing new.
TEST_F(PlanEditPageStateTest, SaveStoresTheEditAndTheCopyAndCloses) {
    const Uuid id = store("Read");
    PlanEditController form(get(id));
    form.setComment("twenty pages");
    form.adjustMaxCount(+1);
    ScriptedPlanPageAsk ask;
    EntityEditFrameState frame(form, planEditFrameOptions(form),
                               planEditFrameActions(*db, form, []() -> Task<bool> { co_return false; }), ask.ask());
    EXPECT_EQ(run(frame.pressSave()), FrameOutcome::closeSaved);
    EXPECT_EQ(get(id).model.comment, "twenty pages");
    EXPECT_EQ(get(id).model.maxCount, 1);

    std::unique_ptr<PlanEditController> copy = PlanEditController(get(id)).copy();
    EntityEditFrameState copyFrame(*copy, planEditFrameOptions(*copy),
                                   planEditFrameActions(*db, *copy, []() -> Task<bool> { co_return false; }), ask.ask());
    const std::size_t before = livePlans();
    EXPECT_EQ(run(copyFrame.pressSave()), FrameOutcome::closeSaved);
    EXPECT_EQ(livePlans(), before + 1);
    EXPECT_FALSE(copyFrame.message());
}

// The plan limit or a refused restore closing the page (the edit or copy silently lost), or
// showing another text than the store's.
TEST_F(PlanEditPageStateTest, LimitAndRefusedRestoreKeepThePageWithTheMessage) {
    const Uuid id = store("Read");
    const Uuid trashed = store("Old habit");
    runUntilComplete(db->planDao().softDeleteWithSubPlans(trashed));
    fillTo(100);
    ASSERT_EQ(livePlans(), 100u);

    std::unique_ptr<PlanEditController> copy = PlanEditController(get(id)).copy();
    ScriptedPlanPageAsk ask;
    EntityEditFrameState copyFrame(*copy, planEditFrameOptions(*copy),
                                   planEditFrameActions(*db, *copy, []() -> Task<bool> { co_return false; }), ask.ask());
    EXPECT_EQ(run(copyFrame.pressSave()), FrameOutcome::stay);
    EXPECT_EQ(copyFrame.message(), std::optional<std::string>(kLimitText));
    EXPECT_EQ(livePlans(), 100u);
    EXPECT_EQ(copyFrame.title(), "Copy Plan *");

    PlanEditController trashForm(get(trashed));
    ask.confirms = {true};
    EntityEditFrameState trashFrame(trashForm, planEditFrameOptions(trashForm),
                                    planEditFrameActions(*db, trashForm, []() -> Task<bool> { co_return false; }), ask.ask());
    EXPECT_EQ(run(trashFrame.pressRestore()), FrameOutcome::stay);
    EXPECT_EQ(trashFrame.message(), std::optional<std::string>(kLimitText));
    EXPECT_TRUE(get(trashed).deleted);
}

// "Del Forever" removing the plan before it was confirmed, or not at all once it was; Delete
// leaving the plan live.
TEST_F(PlanEditPageStateTest, DeleteForeverAsksFirstAndDeleteTrashes) {
    const Uuid id = store("Read");
    const Uuid child = store("Chapter", id);
    {
        PlanEditController form(get(id));
        ScriptedPlanPageAsk ask;
        ask.confirms = {true};
        EntityEditFrameState frame(form, planEditFrameOptions(form),
                                   planEditFrameActions(*db, form, []() -> Task<bool> { co_return false; }), ask.ask());
        EXPECT_EQ(run(frame.pressDelete()), FrameOutcome::closeDeleted);
        EXPECT_EQ(ask.asked, std::vector<std::string>{"Delete Plan"});
        EXPECT_TRUE(get(id).deleted);
        EXPECT_TRUE(get(child).deleted);
    }
    PlanEditController trashForm(get(id));
    ScriptedPlanPageAsk ask;
    ask.confirms = {false, true};
    EntityEditFrameState frame(trashForm, planEditFrameOptions(trashForm),
                               planEditFrameActions(*db, trashForm, []() -> Task<bool> { co_return false; }), ask.ask());
    EXPECT_EQ(run(frame.pressDeleteForever()), FrameOutcome::stay);
    EXPECT_TRUE(find(id).has_value());
    EXPECT_EQ(run(frame.pressDeleteForever()), FrameOutcome::close);
    EXPECT_EQ(ask.asked, (std::vector<std::string>{"Del Forever", "Del Forever"}));
    EXPECT_FALSE(find(id).has_value());
    EXPECT_FALSE(find(child).has_value());
}
