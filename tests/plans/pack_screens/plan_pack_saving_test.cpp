// Plan packages stored in a real database file: the list and the keys of new packages, the trash
// actions, Save with the refresh of the bound categories (one transaction), binding a package
// to a new category, and the edit form's list operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "database/app_database.hpp"
#include "database/plan_category_dao.hpp"
#include "database/plan_dao.hpp"
#include "database/plan_pack_dao.hpp"
#include "engine/active_plans.hpp"
#include "engine/plan_create.hpp"
#include "packs/plan_pack_text.hpp"
#include "packs/plan_template_render.hpp"
#include "plans/pack_screens/pack_binding.hpp"
#include "plans/pack_screens/plan_pack_edit_controller.hpp"
#include "plans/pack_screens/plan_pack_saving.hpp"
#include "plans/plan_category_dialog_state.hpp"
#include "plans/plans_page_state.hpp"
#include "platform/errors.hpp"
#include "platform/run.hpp"
#include "support/test_env.hpp"

using namespace ksv;

namespace {

constexpr const char* kStudyPack = R"(name: Study
package_version: "1.0.0"
plans:
  - {id: 1, desc: Read, trigger: [{pattern: DateRP, every: [day]}], tag: [study]}
  - {id: 2, desc: Write, trigger: [{pattern: DateRP, every: [day]}], tag: [study], off: true, sleep: 2}
  - {id: 3, desc: Review, trigger: [{pattern: DateRP, every: [day]}], tag: [study]}
)";

class PlanPackSavingTest : public ::testing::Test {
protected:
    std::unique_ptr<AppDatabase> db = AppDatabase::forPath(test::freshDir("plan-pack-saving") / "k.db");

    Uuid storePack(PlanPackModel model, std::int64_t seq = 0, bool deleted = false) {
        PlanPack p;
        p.model = std::move(model);
        p.seq = seq;
        p.deleted = deleted;
        return runUntilComplete(db->planPackDao().insertPack(p));
    }
    PlanPack pack(const Uuid& id) { return *runUntilComplete(db->planPackDao().getPlanPackByUuid(id)); }
    std::vector<Plan> plansOf(const Uuid& category) {
        return runUntilComplete(db->planCategoryDao().getPlansOfCategory(category, true));
    }
    std::vector<std::string> pathsOf(const Uuid& category, bool deleted) {
        std::vector<std::string> out;
        for (const Plan& p : plansOf(category))
            if (p.deleted == deleted) out.push_back(p.packPlanPath);
        std::sort(out.begin(), out.end());
        return out;
    }
    std::int64_t count(const std::string& sql) {
        return runUntilComplete(db->run([sql](Tx& tx) {
            std::int64_t n = 0;
            tx.query(sql, {}, [&](const ResultRow& r) { n = r.cellAt(0).integer; });
            return n;
        }));
    }
    void exec(const std::string& sql) {
        runUntilComplete(db->run([sql](Tx& tx) { tx.execute(sql); }));
    }
    void fillPlans(int n) {
        for (int i = 0; i < n; ++i) {
            PlanModel m;
            m.desc = "filler " + std::to_string(i);
            runUntilComplete(db->planDao().insert(createPlan(m)));
        }
    }
};

}  // namespace

// Deleted packages listed without being asked for, a list out of seq order, a highest key that
// ignores the trash, or a new key that collides near 2^32.
TEST_F(PlanPackSavingTest, StorageOrderDeletedRowsAndKeys) {
    const Uuid b = storePack(parsePlanPackText("name: B"), 2048);
    const Uuid a = storePack(parsePlanPackText("name: A"), 1024);
    storePack(parsePlanPackText("name: Gone"), 3072, true);
    std::vector<PlanPack> live = runUntilComplete(db->planPackDao().packs(false));
    ASSERT_EQ(live.size(), 2u);
    EXPECT_EQ(live[0].uuid, a);
    EXPECT_EQ(live[1].uuid, b);
    EXPECT_EQ(runUntilComplete(db->planPackDao().packs(true)).size(), 3u);
    EXPECT_EQ(runUntilComplete(db->planPackDao().highestSeq()), 3072);

    const Uuid added = runUntilComplete(createPlanPackFromDialog(*db, "Study", false));
    const PlanPack study = pack(added);
    EXPECT_EQ(study.seq, 4096);
    EXPECT_EQ(study.model.formatVersion, 1);
    EXPECT_EQ(study.model.packageVersion, "0.0.0");
    EXPECT_EQ(study.model.author, "");
    EXPECT_TRUE(study.model.idempotent);
    EXPECT_FALSE(study.sync.enableSync);
    EXPECT_EQ(count("SELECT count(*) FROM plan_packages WHERE variables_json = '[]' AND plans_json = '[]' AND "
                    "public_tags_json = '[]' AND sync_status = 'pending'"),
              4);

    struct KeyCase {
        std::int64_t highest;
        std::optional<std::int64_t> next;
    };
    for (const KeyCase& c : {KeyCase{0, 1024}, KeyCase{1024, 2048}, KeyCase{4294966500, 4294966898},
                             KeyCase{4294966000, 4294967024}, KeyCase{4294967294, 4294967295},
                             KeyCase{4294967295, std::nullopt}}) {
        SCOPED_TRACE(c.highest);
        EXPECT_EQ(planPackSeqAfter(c.highest), c.next);
    }

    // No key left above the last package: all are spread again first, in their order.
    exec("UPDATE plan_packages SET seq = 4294967295 WHERE name = 'Study'");
    const Uuid last = runUntilComplete(createPlanPackFromDialog(*db, "Last", true));
    std::vector<PlanPack> all = runUntilComplete(db->planPackDao().packs(true));
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all.back().uuid, last);
    for (std::size_t i = 0; i + 1 < all.size(); ++i) EXPECT_LT(all[i].seq, all[i + 1].seq);
    EXPECT_EQ(all[3].model.name, "Study");
    EXPECT_LT(all.back().seq, std::int64_t{1} << 32);
}

// One unreadable package row emptying the whole list.
TEST_F(PlanPackSavingTest, AnUnreadableRowIsSkipped) {
    storePack(parsePlanPackText("name: A"), 1024);
    storePack(parsePlanPackText("name: B"), 2048);
    exec("UPDATE plan_packages SET created_at = 'later' WHERE name = 'A'");
    const std::vector<PlanPack> listed = runUntilComplete(db->planPackDao().packs(false));
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].model.name, "B");
}

// Trash actions that leave the sync status, or a package deleted for ever whose categories still
// point at it.
TEST_F(PlanPackSavingTest, TrashActions) {
    const Uuid id = storePack(parsePlanPackText(kStudyPack));
    exec("UPDATE plan_packages SET sync_status = 'applied'");
    runUntilComplete(db->planPackDao().softDelete(id));
    EXPECT_TRUE(pack(id).deleted);
    EXPECT_EQ(pack(id).sync.syncStatus, SyncStatus::pending);
    EXPECT_TRUE(runUntilComplete(db->planPackDao().packs(false)).empty());
    runUntilComplete(db->planPackDao().restore(id));
    EXPECT_FALSE(pack(id).deleted);

    const Uuid category = runUntilComplete(createPlanCategory(*db, "Study", pack(id), true));
    runUntilComplete(db->planPackDao().deleteForever(id));
    EXPECT_FALSE(runUntilComplete(db->planPackDao().getPlanPackByUuid(id)).has_value());
    const PlanCatg unbound = *runUntilComplete(db->planCategoryDao().getByUuid(category));
    EXPECT_FALSE(unbound.planPack.has_value());
    EXPECT_EQ(unbound.sync.syncStatus, SyncStatus::pending);
}

// Binding that skips templates it should make, makes placeholders without the control values and
// their template's desc, or leaves a category behind when the plan limit refuses the placeholders.
TEST_F(PlanPackSavingTest, BindingMakesOnePlaceholderPerTemplate) {
    const Uuid id = storePack(parsePlanPackText(R"(name: Bind
package_version: "1.2.0"
variables: [{var_name: a, default: 3}, {var_name: " ", default: 9}, {var_name: b, required: false}]
plans:
  - {id: 1, desc: Read, trigger: [], tag: [], off: true, sleep: 2}
  - {id: 2, desc: Write, trigger: [], tag: []}
  - {id: 5, desc: "{{ a }} pages", trigger: [], tag: [], max_count: 4}
)"));
    PlanPack p = pack(id);
    // A template without an id gets no placeholder.
    p.model.plans.push_back(PlanTemplate{nlohmann::ordered_json{{"desc", "no id"}}});
    const Uuid category = runUntilComplete(createPlanCategory(*db, "Books", p, true));
    const PlanCatg stored = *runUntilComplete(db->planCategoryDao().getByUuid(category));
    EXPECT_EQ(stored.planPack, id);
    EXPECT_EQ(stored.variables, (std::map<std::string, std::string>{{"a", "3"}, {"b", ""}}));

    const std::vector<Plan> plans = plansOf(category);
    ASSERT_EQ(plans.size(), 3u);
    EXPECT_EQ(plans[0].packPlanPath, "1.2.0#1");
    EXPECT_EQ(plans[1].packPlanPath, "1.2.0#2");
    EXPECT_EQ(plans[2].packPlanPath, "1.2.0#5");
    EXPECT_EQ(plans[0].model.desc, "Read");
    EXPECT_EQ(plans[2].model.desc, "3 pages");
    EXPECT_TRUE(plans[0].model.tag.empty()) << "only desc and triggers are copied";
    EXPECT_TRUE(plans[0].model.off);
    EXPECT_EQ(plans[0].model.sleep, 2);
    EXPECT_FALSE(plans[0].model.maxCount.has_value());
    EXPECT_EQ(plans[2].model.maxCount, 4);

    // 98 live plans (these three included) and three more templates: no category, no plan.
    fillPlans(95);
    const std::int64_t categories = count("SELECT count(*) FROM plan_categories");
    EXPECT_THROW(runUntilComplete(createPlanCategory(*db, "Too many", p, true)), PlanLimitExceededException);
    EXPECT_EQ(count("SELECT count(*) FROM plan_categories"), categories);
    EXPECT_EQ(count("SELECT count(*) FROM plan_infos"), 98);

    // An id that is not a number is a malformed package: the binding fails as a whole.
    PlanPack broken = pack(id);
    broken.model.plans = {PlanTemplate{nlohmann::ordered_json{{"id", "x"}, {"desc", "a"}}}};
    EXPECT_THROW(runUntilComplete(createPlanCategory(*db, "Broken", broken, true)), ArgumentError);
    EXPECT_EQ(count("SELECT count(*) FROM plan_categories"), categories);
}

// A package plan stored blank ("Missing trigger" on My Plans), a generated plan whose copied
// trigger comes twice, or a copy that stays behind when the category's values or the package
// change, and a change that overwrites what the user set on the plan.
TEST_F(PlanPackSavingTest, PackagePlansKeepAFreshCopyOfTheirTemplate) {
    const Uuid id = storePack(parsePlanPackText(R"(name: Fitness pack
package_version: "1.0.0"
variables: [{var_name: minutes, default: "20"}]
plans:
  - {id: 1, desc: 'Stretch {{ minutes }} minutes', trigger: [{pattern: DateRP, every: day}], tag: [fitness], at: '07:30', off: false}
  - {id: 2, desc: 'Walk {{ minutes }} minutes', trigger: [{pattern: DateRP, every: day}], tag: [fitness]}
)"));
    const PlanPack stored = pack(id);
    ASSERT_EQ(stored.model.plans.size(), 2u);
    const std::vector<TriggerModel> daily = renderPlanTemplate(stored.model.plans[0], stored.model.variables).model->trigger;
    ASSERT_EQ(daily.size(), 1u);
    const Uuid category = runUntilComplete(createPlanCategory(*db, "Fitness", pack(id), true));
    auto planAt = [&](std::size_t n) { return plansOf(category).at(n); };
    EXPECT_EQ(planAt(0).model.desc, "Stretch 20 minutes");
    EXPECT_EQ(planAt(0).model.trigger, daily);
    EXPECT_EQ(count("SELECT count(*) FROM plan_infos WHERE json_extract(json, '$.desc') = 'Stretch 20 minutes'"),
              1);
    const auto generated = [&] {
        const PlanCatg c = *runUntilComplete(db->planCategoryDao().getByUuid(category));
        return runUntilComplete(db->run([this, c](Tx& tx) { return packPlansOfCategory(tx, *db, c); }));
    };
    ASSERT_EQ(generated().size(), 2u);
    EXPECT_EQ(generated()[0].model.trigger, daily) << "the copy of the template's trigger is not a second trigger";
    EXPECT_EQ(generated()[0].model.at, "07:30");

    // The user writes their own desc on the walk and adds a trigger to the stretch.
    Plan walk = planAt(1);
    walk.model.desc = "My walk";
    runUntilComplete(db->planDao().updatePlan(walk));
    Plan stretch = planAt(0);
    DateRP mondays;
    mondays.every = TextList{"monday"};
    stretch.model.trigger.push_back(mondays);
    runUntilComplete(db->planDao().updatePlan(stretch));

    // Other values: the copies follow, the user's desc and trigger stay.
    PlanCatgEditController form(*runUntilComplete(db->planCategoryDao().getByUuid(category)));
    form.setValue(withVariableValue(form.current(), "minutes", "30"));
    runUntilComplete(savePlanCategory(*db, form));
    EXPECT_EQ(planAt(0).model.desc, "Stretch 30 minutes");
    ASSERT_EQ(planAt(0).model.trigger.size(), 2u);
    EXPECT_EQ(planAt(0).model.trigger[0], daily[0]);
    EXPECT_EQ(planAt(1).model.desc, "My walk");
    EXPECT_EQ(generated()[0].model.desc, "Stretch 30 minutes");
    EXPECT_EQ(generated()[0].model.trigger.size(), 2u);

    // A new template text: the copy follows it on the package's save.
    PlanPackEditController edit(pack(id));
    PlanPackModel next = edit.current();
    next.plans[0].map["desc"] = "Stretch well for {{ minutes }} minutes";
    edit.setValue(next);
    runUntilComplete(savePlanPack(*db, edit));
    EXPECT_EQ(planAt(0).model.desc, "Stretch well for 30 minutes");
    EXPECT_EQ(planAt(1).model.desc, "My walk");
    EXPECT_EQ(generated()[0].model.desc, "Stretch well for 30 minutes");
}

// A save that refreshes deleted or unbound categories, touches plans whose path does not name an
// entry, brings back a removed entry's plan, or keeps the package row when the refresh fails.
TEST_F(PlanPackSavingTest, SaveRefreshesBoundCategoriesInOneTransaction) {
    const Uuid id = storePack(parsePlanPackText(kStudyPack));
    const Uuid bound = runUntilComplete(createPlanCategory(*db, "Bound", pack(id), true));
    const Uuid trashed = runUntilComplete(createPlanCategory(*db, "Trashed", pack(id), true));
    runUntilComplete(db->planCategoryDao().softDeleteWithPlans(trashed));
    const Uuid unbound = runUntilComplete(createPlanCategory(*db, "Plain", false));
    for (const char* path : {"", "#3", "1.0#x"}) {
        PlanModel m;
        m.desc = std::string("own ") + path;
        runUntilComplete(db->planDao().insert(createPlan(m, {.category = bound, .packPlanPath = path})));
        runUntilComplete(db->planDao().insert(createPlan(m, {.category = unbound, .packPlanPath = "1.0.0#2"})));
    }
    EXPECT_EQ(pathsOf(bound, false), (std::vector<std::string>{"", "#3", "1.0#x", "1.0.0#1", "1.0.0#2", "1.0.0#3"}));

    // Version 1.1.0 without entry 2 and with a new entry 4.
    PlanPackEditController form(pack(id));
    PlanPackModel next = parsePlanPackText(R"(name: Study
package_version: "1.1.0"
plans:
  - {id: 1, desc: Read, trigger: [{pattern: DateRP, every: [day]}], tag: [study]}
  - {id: 3, desc: Review, trigger: [{pattern: DateRP, every: [day]}], tag: [study]}
  - {id: 4, desc: Recite, trigger: [{pattern: DateRP, every: [day]}], tag: [study]}
)");
    form.setValue(next);
    EXPECT_EQ(runUntilComplete(savePlanPack(*db, form)), id);
    EXPECT_EQ(pathsOf(bound, false), (std::vector<std::string>{"", "#3", "1.0#x", "1.1.0#1", "1.1.0#3", "1.1.0#4"}));
    EXPECT_EQ(pathsOf(bound, true), (std::vector<std::string>{"1.0.0#2"}));
    EXPECT_EQ(pathsOf(trashed, false), (std::vector<std::string>{}));
    EXPECT_EQ(pathsOf(trashed, true), (std::vector<std::string>{"1.0.0#1", "1.0.0#2", "1.0.0#3"}));
    EXPECT_EQ(pathsOf(unbound, false), (std::vector<std::string>{"1.0.0#2", "1.0.0#2", "1.0.0#2"}));
    EXPECT_EQ(pack(id).model.packageVersion, "1.1.0");

    // Entry 2 back and entry 4 gone: 2's plan stays in the trash and only its path follows the
    // version; 4's goes to the trash.
    PlanPackEditController again(pack(id));
    next = parsePlanPackText(kStudyPack);
    next.packageVersion = "1.2.0";
    again.setValue(next);
    runUntilComplete(savePlanPack(*db, again));
    EXPECT_EQ(pathsOf(bound, true), (std::vector<std::string>{"1.1.0#4", "1.2.0#2"}));
    EXPECT_EQ(pathsOf(bound, false), (std::vector<std::string>{"", "#3", "1.0#x", "1.2.0#1", "1.2.0#3"}));

    // A refresh refused by the plan limit leaves the package row as it was.
    fillPlans(100 - static_cast<int>(count("SELECT count(*) FROM plan_infos WHERE deleted = 0")));
    PlanPackEditController limited(pack(id));
    next = limited.current();
    next.name = "Study 2";
    next.plans.push_back(
        PlanTemplate{nlohmann::ordered_json::parse(R"({"id": 9, "desc": "More", "trigger": [], "tag": []})")});
    limited.setValue(next);
    EXPECT_THROW(runUntilComplete(savePlanPack(*db, limited)), PlanLimitExceededException);
    EXPECT_EQ(pack(id).model.name, "Study");
    EXPECT_EQ(pack(id).model.plans.size(), 3u);
}

// The edit form: a wrong next id, moves that land elsewhere than asked, a new package that does
// not count as changed, a copy that carries unsaved edits, blank entries that survive a save.
TEST_F(PlanPackSavingTest, EditFormOperations) {
    struct IdCase {
        const char* what;
        std::vector<nlohmann::ordered_json> ids;  // null: no "id" key
        std::int64_t next;
    };
    const std::vector<IdCase> idCases = {
        {"empty", {}, 1},
        {"3 and 7", {3, 7}, 8},
        {"without ids", {nullptr, nullptr}, 1},
        {"a text id counts as 0", {"x", 2}, 3},
        {"fractions cut off", {2.9}, 3},
        {"no room above", {std::numeric_limits<std::int64_t>::max(), 1}, 2},
    };
    for (const IdCase& c : idCases) {
        SCOPED_TRACE(c.what);
        std::vector<PlanTemplate> plans;
        for (const auto& i : c.ids) {
            PlanTemplate t{nlohmann::ordered_json{{"desc", "a"}}};
            if (!i.is_null()) t.map["id"] = i;
            plans.push_back(t);
        }
        EXPECT_EQ(nextPlanId(plans), c.next);
        PlanPack p;
        p.model.plans = plans;
        PlanPackEditController form(p);
        const std::size_t at = form.addPlan();
        EXPECT_EQ(at, plans.size());
        EXPECT_EQ(form.plans()[at].id().value, c.next);
        EXPECT_EQ(form.plans()[at].map.value("desc", nlohmann::ordered_json()), "");
    }

    PlanPack stored;
    stored.uuid = Uuid::generate();
    stored.model = parsePlanPackText(kStudyPack);
    stored.model.plans.push_back(PlanTemplate{nlohmann::ordered_json{{"id", 4}, {"desc", "D"}}});
    struct MoveCase {
        std::size_t from, to;
        std::vector<std::int64_t> order;
    };
    for (const MoveCase& c : {MoveCase{0, 2, {2, 3, 1, 4}}, MoveCase{3, 0, {4, 1, 2, 3}}, MoveCase{1, 1, {1, 2, 3, 4}},
                              MoveCase{0, 9, {1, 2, 3, 4}}}) {
        PlanPackEditController form(stored);
        form.movePlan(c.from, c.to);
        std::vector<std::int64_t> order;
        for (const PlanTemplate& t : form.plans()) order.push_back(t.id().value);
        EXPECT_EQ(order, c.order) << c.from << " -> " << c.to;
    }

    PlanPackEditController form(stored);
    EXPECT_FALSE(form.isDirty());
    EXPECT_TRUE(PlanPackEditController(PlanPack{}).isDirty()) << "never stored";
    const std::size_t v = form.addVariable();
    EXPECT_TRUE(form.current().variables[v].required);
    EXPECT_EQ(form.current().variables[v].type, PlanPackVarType::string);
    form.addVariable();
    PlanPackModel m = form.current();
    m.variables[1].varName = "second";
    form.setValue(m);
    form.moveVariable(1, 0);
    EXPECT_EQ(form.current().variables[0].varName, "second");
    const std::size_t t = form.addPublicTag();
    form.setPublicTagAt(t, PlanPackPublicTag{"study", "d"});
    form.addPublicTag();
    form.removePublicTagAt(5);  // no such tag: nothing
    EXPECT_EQ(form.current().publicTags.size(), 2u);
    form.setName(" Study ");
    EXPECT_EQ(form.current().name, " Study ");

    // The blank variable and the nameless tag are not part of what is stored.
    const PlanPack saved = form.toPlanPack();
    EXPECT_EQ(saved.uuid, stored.uuid);
    ASSERT_EQ(saved.model.variables.size(), 1u);
    EXPECT_EQ(saved.model.variables[0].varName, "second");
    ASSERT_EQ(saved.model.publicTags.size(), 1u);
    EXPECT_TRUE(saved.updatedAt.has_value());

    const std::unique_ptr<PlanPackEditController> copy = form.copyAsNew();
    EXPECT_FALSE(copy->storedPack().uuid.has_value());
    EXPECT_EQ(copy->current(), stored.model) << "the stored content, not the edits";
    EXPECT_TRUE(copy->isDirty());

    // A new package is inserted by Save and nothing else happens.
    PlanPack fresh;
    fresh.model = parsePlanPackText("name: Fresh\nvariables: [{var_name: '', name: ''}]");
    const Uuid inserted = runUntilComplete(savePlanPack(*db, PlanPackEditController(fresh)));
    EXPECT_TRUE(pack(inserted).model.variables.empty());
    EXPECT_EQ(pack(inserted).seq, 1024);
}

// A content check made again on every keystroke of the name, or one not made again when the
// plans changed.
TEST_F(PlanPackSavingTest, ContentCheckFollowsVariablesAndPlansOnly) {
    PlanPack stored;
    stored.uuid = Uuid::generate();
    stored.model = parsePlanPackText(kStudyPack);
    PlanPackEditController form(stored);
    const PackContentCheck& first = form.contentCheck();
    ASSERT_EQ(first.renders.size(), 3u);
    EXPECT_TRUE(first.canBind);
    EXPECT_FALSE(first.allIdempotent);
    EXPECT_EQ(first.nonIdempotentKeys, (std::vector<std::string>{"off", "sleep"}));
    const PlanRenderResult* renders = first.renders.data();
    form.setName("Other");
    form.setDescription("d");
    EXPECT_EQ(form.contentCheck().renders.data(), renders) << "the name does not render the plans again";

    PlanPackModel m = form.current();
    m.plans.erase(m.plans.begin() + 1);
    form.setValue(m);
    EXPECT_TRUE(form.contentCheck().allIdempotent);
    EXPECT_TRUE(form.contentCheck().nonIdempotentKeys.empty());
    m.plans[0].map["desc"] = nlohmann::ordered_json::array({"a", "b"});
    form.setValue(m);
    EXPECT_FALSE(form.contentCheck().canBind);
}

// A check that keeps one plan's results after that plan, the variables or the number of plans
// changed (a stale render, idempotence or refusal), or loses track of the plans' order. Each
// content follows the one before in the same form; its check must be what a fresh check of it
// says.
TEST_F(PlanPackSavingTest, ContentCheckKeptPerPlanMatchesAFreshOne) {
    const std::string flag = "variables: [{var_name: flag, type: boolean, default: true}]\n";
    const std::string read = "  - {id: 1, desc: '{% if flag %}Read{% else %}Skim{% endif %}', trigger: [], tag: []}\n";
    const std::string write = "  - {id: 2, desc: Write, trigger: [], tag: []}\n";
    const std::string review = "  - {id: 3, desc: Review, trigger: [], tag: []}\n";
    std::string twelve = "variables:\n";
    for (int i = 0; i < 12; ++i) twelve += "  - {var_name: f" + std::to_string(i) + ", type: boolean, default: true}\n";
    struct Case {
        const char* what;
        std::string yaml;
        bool idempotent;
        const char* firstTitle;  // the first plan's rendered description
    };
    const std::vector<Case> cases = {
        {"three plans", flag + "plans:\n" + read + write + review, true, "Read"},
        {"one plan sleeps", flag + "plans:\n" + read + "  - {id: 2, desc: Write, trigger: [], tag: [], off: true, sleep: 2}\n" + review,
         false, "Read"},
        {"that plan as it was", flag + "plans:\n" + read + write + review, true, "Read"},
        {"the plans in another order", flag + "plans:\n" + review + read + write, true, "Review"},
        {"another default renders the plans anew",
         "variables: [{var_name: flag, type: boolean, default: false}]\nplans:\n" + read + write, true, "Skim"},
        {"two equal plans", flag + "plans:\n" + write + write, true, "Write"},
        {"one plan under 12 booleans", twelve + "plans:\n" + write, true, "Write"},
        {"two plans are too many combinations", twelve + "plans:\n" + write + review, false, "Write"},
    };
    PlanPack stored;
    stored.uuid = Uuid::generate();
    stored.model = parsePlanPackText(cases.front().yaml);
    PlanPackEditController form(stored);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        form.setValue(parsePlanPackText(c.yaml));
        const PackContentCheck& kept = form.contentCheck();
        const PackContentCheck fresh = checkPackContent(form.current().variables, form.current().plans);
        EXPECT_EQ(kept.allIdempotent, c.idempotent);
        EXPECT_EQ(kept.allIdempotent, fresh.allIdempotent);
        EXPECT_EQ(kept.canBind, fresh.canBind);
        EXPECT_EQ(kept.nonIdempotentKeys, fresh.nonIdempotentKeys);
        ASSERT_EQ(kept.renders.size(), fresh.renders.size());
        for (std::size_t i = 0; i < kept.renders.size(); ++i) {
            EXPECT_EQ(kept.renders[i].output, fresh.renders[i].output) << "plan " << i;
            EXPECT_EQ(kept.renders[i].error, fresh.renders[i].error) << "plan " << i;
        }
        ASSERT_TRUE(kept.renders.front().model.has_value());
        EXPECT_EQ(kept.renders.front().model->resolvedDesc(), c.firstTitle);
    }
}

// Packages offered for binding that generation cannot render afresh, or plain ones refused.
TEST(PlanPackBindingTest, CanBindToCategory) {
    struct Case {
        const char* what;
        const char* yaml;
        bool bindable;
    };
    const std::vector<Case> cases = {
        {"no plans", "name: a", true},
        {"plain text and triggers", "plans: [{id: 1, desc: Read, trigger: [{pattern: DateRP, every: [day]}], tag: []}]",
         true},
        {"a desc list", "plans: [{id: 1, desc: [a, b], trigger: [], tag: []}]", false},
        {"a DateRP on list", "plans: [{id: 1, desc: a, trigger: [{pattern: DateRP, on: ['2030-01-01']}], tag: []}]",
         false},
        {"a render failure", "plans: [{id: 1, desc: '{{ missing }}', trigger: [], tag: []}]", false},
        {"a default fills the variable",
         "variables: [{var_name: book, default: Dune}]\nplans: [{id: 1, desc: 'Read {{ book }}', trigger: [], tag: []}]",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PlanPackModel model = parsePlanPackText(c.yaml);
        EXPECT_EQ(canBindToCategory(model), c.bindable);
        EXPECT_EQ(checkPackContent(model.variables, model.plans).canBind, c.bindable);
    }
}

// A path that reads where it should not (or the other way round), or an origin row that hides
// what a path that does not read holds.
TEST(PlanPackBindingTest, PathsAndOriginRow) {
    struct Case {
        const char* path;
        std::optional<std::pair<std::string, std::int64_t>> parsed;
        const char* origin;
    };
    const std::vector<Case> cases = {
        {"0.0.0#12", std::make_pair(std::string("0.0.0"), std::int64_t{12}), "Version 0.0.0 · From plan 12"},
        {"1.0.0#1", std::make_pair(std::string("1.0.0"), std::int64_t{1}), "Version 1.0.0 · From plan 1"},
        {"#3", std::nullopt, "#3"},
        {"1.0#x", std::nullopt, "1.0#x"},
        {"", std::nullopt, ""},
        {"a#1#2", std::nullopt, "a#1#2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(parsePackPlanPath(c.path), c.parsed);
        EXPECT_EQ(packPlanOriginText(c.path), c.origin);
    }
    EXPECT_EQ(packPlanPath("1.2.0", 3), "1.2.0#3");
}

// A default used in place of a blank entry, a blank var_name shown, or the warning missing while
// a required value is empty.
TEST(PlanPackBindingTest, CategoryVariableValues) {
    const PlanPackModel model = parsePlanPackText(R"(variables:
  - {var_name: a, default: 5}
  - {var_name: b, required: true}
  - {var_name: c, required: false}
  - {var_name: "  ", required: true}
  - {var_name: a, default: 7}
)");
    EXPECT_EQ(defaultVariableValues(model), (std::map<std::string, std::string>{{"a", "7"}, {"b", ""}, {"c", ""}}));
    EXPECT_EQ(requiredCategoryVariables(model).size(), 3u);
    EXPECT_EQ(optionalCategoryVariables(model).size(), 1u);

    struct Case {
        const char* what;
        std::map<std::string, std::string> values;
        std::vector<std::string> missing;
    };
    const std::vector<Case> cases = {
        {"no entries: the defaults count", {}, {"b"}},
        {"a blank entry is not replaced by the default", {{"a", " "}, {"b", "x"}}, {"a", "a"}},
        {"all given", {{"a", "1"}, {"b", "x"}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlanCatg category;
        category.variables = c.values;
        std::vector<std::string> missing;
        for (const PlanPackVariable& v : missingRequiredVariables(category, model)) missing.push_back(v.varName);
        EXPECT_EQ(missing, c.missing);
    }
    PlanCatg category;
    category = withVariableValue(category, "b", "x");
    EXPECT_EQ(effectiveVariableValue(category, model.variables[1]), "x");
    EXPECT_EQ(effectiveVariableValue(category, model.variables[0]), "5");
}
