// The plan edit form without a database: each edit operation's effect and whether it notifies,
// the dirty rule over definition, category and link, the row toPlan builds, the copy form, the
// clone, the form's own validation and the reminder notice.
#include <gtest/gtest.h>

#include <functional>

#include "plans/plan_edit_controller.hpp"
#include "platform/texts.hpp"

using namespace ksv;
using namespace std::chrono_literals;

namespace {

Plan storedPlan() {
    Plan p;
    p.uuid = Uuid::generate();
    p.seq = 4096;
    p.model.desc = "Read";
    p.model.tag = {"home"};
    p.model.except = TextList{"2026-05-01"};
    p.model.stopIf = TextList{"rain"};
    p.model.sleep = 3;
    p.model.style = StyleModel{};
    p.model.style->color = Color{0xff112233};
    p.model.style->timeTaken = 20min;
    p.category = Uuid::generate();
    p.link = {.parentId = std::nullopt, .progressId = Uuid::generate(), .pgReason = PgReason::proposed};
    p.timezone = "Europe/Berlin";
    p.sync = SyncModel{.version = 7, .syncStatus = SyncStatus::applied, .lastModifiedBy = "phone", .enableSync = false};
    return p;
}

struct Counted {
    explicit Counted(PlanEditController& c) { c.addListener([this] { ++calls; }); }
    int calls = 0;
};

}  // namespace

// Each operation must change only its field, store emptied condition lists as none but keep an
// emptied tag list, trim start times, and stay silent when nothing changes (sections call them
// on every keystroke).
TEST(PlanEditControllerTest, OperationsTable) {
    const Plan base = storedPlan();
    struct Case {
        std::string name;
        std::function<void(PlanEditController&)> op;
        std::function<void(PlanModel&)> expect;  // applied to the stored definition
        bool notifies;
    };
    const std::vector<Case> cases = {
        {"setMatch all", [](auto& c) { c.setMatch("all"); }, [](PlanModel& m) { m.match = "all"; }, true},
        {"setAt trims", [](auto& c) { c.setAt("  07:30 "); }, [](PlanModel& m) { m.at = "07:30"; }, true},
        {"setAt blanks is the empty text", [](auto& c) { c.setAt("   "); }, [](PlanModel& m) { m.at = ""; }, true},
        {"setAt none on a plan without at", [](auto& c) { c.setAt(std::nullopt); }, [](PlanModel&) {}, false},
        {"setComment keeps blanks", [](auto& c) { c.setComment(" x "); }, [](PlanModel& m) { m.comment = " x "; }, true},
        {"setTimeTaken none clears only the time",
         [](auto& c) { c.setTimeTaken(std::nullopt); }, [](PlanModel& m) { m.style->timeTaken.reset(); }, true},
        {"setTimeTaken 45min", [](auto& c) { c.setTimeTaken(45min); }, [](PlanModel& m) { m.style->timeTaken = 45min; }, true},
        {"addTag new", [](auto& c) { c.addTag("work"); }, [](PlanModel& m) { m.tag = {"home", "work"}; }, true},
        {"addTag present", [](auto& c) { c.addTag("home"); }, [](PlanModel&) {}, false},
        {"removeTag the only tag keeps a list", [](auto& c) { c.removeTag("home"); }, [](PlanModel& m) { m.tag = {}; }, true},
        {"removeExcept the only entry", [](auto& c) { c.removeExcept("2026-05-01"); },
         [](PlanModel& m) { m.except.reset(); }, true},
        {"addExcept present", [](auto& c) { c.addExcept("2026-05-01"); }, [](PlanModel&) {}, false},
        {"addDelayIf to none", [](auto& c) { c.addDelayIf("busy"); }, [](PlanModel& m) { m.delayIf = TextList{"busy"}; }, true},
        {"addStartIf to none", [](auto& c) { c.addStartIf("sunny"); }, [](PlanModel& m) { m.startIf = TextList{"sunny"}; }, true},
        {"addStopIf appends", [](auto& c) { c.addStopIf("snow"); },
         [](PlanModel& m) { m.stopIf = TextList{"rain", "snow"}; }, true},
        {"removeStopIf the only entry", [](auto& c) { c.removeStopIf("rain"); }, [](PlanModel& m) { m.stopIf.reset(); }, true},
        {"removeDelIf of none", [](auto& c) { c.removeDelIf("x"); }, [](PlanModel&) {}, false},
        {"addDelIf", [](auto& c) { c.addDelIf("done"); }, [](PlanModel& m) { m.delIf = TextList{"done"}; }, true},
        {"toggleOff", [](auto& c) { c.toggleOff(); }, [](PlanModel& m) { m.off = true; }, true},
        {"adjustSleep -1 from 3", [](auto& c) { c.adjustSleep(-1); }, [](PlanModel& m) { m.sleep = 2; }, true},
        {"adjustSleep none", [](auto& c) { c.adjustSleep(std::nullopt); }, [](PlanModel& m) { m.sleep.reset(); }, true},
        {"adjustMaxCount +1 from none", [](auto& c) { c.adjustMaxCount(1); }, [](PlanModel& m) { m.maxCount = 1; }, true},
        {"adjustMaxCount none from none", [](auto& c) { c.adjustMaxCount(std::nullopt); }, [](PlanModel&) {}, false},
        {"addTrigger", [](auto& c) { c.addTrigger(DateRP{.every = TextList{"day"}}); },
         [](PlanModel& m) { m.trigger.push_back(DateRP{.every = TextList{"day"}}); }, true},
        {"removeTriggerAt outside", [](auto& c) { c.removeTriggerAt(0); }, [](PlanModel&) {}, false},
        {"setStyle none", [](auto& c) { c.setStyle(std::nullopt); }, [](PlanModel& m) { m.style.reset(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlanEditController form(base);
        Counted heard(form);
        c.op(form);
        PlanModel expected = base.model;
        c.expect(expected);
        EXPECT_EQ(form.current(), expected);
        EXPECT_EQ(heard.calls, c.notifies ? 1 : 0);
        EXPECT_EQ(form.isDirty(), c.notifies);
        EXPECT_EQ(form.initial(), base.model) << "the opened value never changes";
    }
}

// A plan without style: a time taken creates a style of only that time; none changes nothing.
TEST(PlanEditControllerTest, TimeTakenOnAPlanWithoutStyle) {
    Plan p = storedPlan();
    p.model.style.reset();
    PlanEditController form(p);
    Counted heard(form);
    form.setTimeTaken(std::nullopt);
    EXPECT_EQ(heard.calls, 0);
    EXPECT_FALSE(form.current().style);
    form.setTimeTaken(10min);
    StyleModel onlyTime;
    onlyTime.timeTaken = 10min;
    EXPECT_EQ(form.current().style, onlyTime);
    EXPECT_EQ(form.timeTaken(), std::optional<Duration>(10min));
}

// Triggers are replaced and removed by index; an index past the end changes nothing.
TEST(PlanEditControllerTest, TriggersByIndex) {
    Plan p = storedPlan();
    p.model.trigger = {DateRP{.every = TextList{"day"}}, DependP{.ifValue = "x"}};
    PlanEditController form(p);
    form.replaceTriggerAt(1, DependP{.ifValue = "y"});
    form.replaceTriggerAt(5, DependP{.ifValue = "z"});
    form.removeTriggerAt(0);
    ASSERT_EQ(form.triggers().size(), 1u);
    EXPECT_EQ(form.triggers()[0], TriggerModel(DependP{.ifValue = "y"}));
}

// The dirty rule beyond the definition: a category or a link change alone makes the form dirty,
// choosing the same again notifies no one, and undoing it by hand makes it clean again.
TEST(PlanEditControllerTest, DirtyFollowsCategoryAndLink) {
    const Plan p = storedPlan();
    PlanEditController form(p);
    Counted heard(form);
    form.setCategory(p.category);
    form.setLink(p.link);
    EXPECT_EQ(heard.calls, 0);
    EXPECT_FALSE(form.isDirty());

    form.setCategory(std::nullopt);
    EXPECT_TRUE(form.isDirty());
    EXPECT_TRUE(form.categoryChanged());
    EXPECT_EQ(form.current(), p.model) << "the definition is not touched";
    form.setCategory(p.category);
    EXPECT_FALSE(form.isDirty());

    LinkModel other = p.link;
    other.pgReason = PgReason::planned;
    form.setLink(other);
    EXPECT_TRUE(form.isDirty());
    form.setLink(std::nullopt);
    EXPECT_FALSE(form.progressId());
    EXPECT_FALSE(form.pgReason());
    form.setLink(p.link);
    EXPECT_FALSE(form.isDirty());
    EXPECT_EQ(heard.calls, 5);

    form.setComment("edited");
    form.setComment(p.model.comment);
    EXPECT_FALSE(form.isDirty());
}

// The row to store: a top-level plan takes the form's category, a sub-plan only the override;
// no reason without an account; identity, key, zone and sync part stay as stored.
TEST(PlanEditControllerTest, ToPlan) {
    const Plan p = storedPlan();
    const Uuid chosen = Uuid::generate(), parentCategory = Uuid::generate(), parent = Uuid::generate();
    {
        PlanEditController form(p);
        form.setCategory(chosen);
        form.setMatch("all");
        const Plan out = form.toPlan(parentCategory);
        EXPECT_EQ(out.category, chosen) << "a top-level plan ignores the override";
        EXPECT_EQ(out.model, form.current());
        EXPECT_EQ(out.uuid, p.uuid);
        EXPECT_EQ(out.seq, p.seq);
        EXPECT_EQ(out.timezone, p.timezone);
        EXPECT_EQ(out.sync, p.sync);
        EXPECT_EQ(out.link, p.link);
    }
    {
        PlanEditController form(p);
        form.setLink(LinkModel{.parentId = parent, .progressId = std::nullopt, .pgReason = PgReason::proposed});
        EXPECT_EQ(form.toPlan().category, std::nullopt) << "a sub-plan without override has no category";
        EXPECT_EQ(form.toPlan(parentCategory).category, parentCategory);
        EXPECT_EQ(form.toPlan().link, (LinkModel{.parentId = parent, .progressId = std::nullopt, .pgReason = std::nullopt}));
    }
}

// The copy form: cloned from the stored plan, not the edit; zero uuid, seq + 1; the form's
// category, link and reason and the stored sync switch kept; dirty from the start, not copyable,
// no export, no stored uuid; a copy of it still points at the original.
TEST(PlanEditControllerTest, CopyForm) {
    const Plan p = storedPlan();
    PlanEditController form(p);
    const Uuid otherCategory = Uuid::generate();
    form.setCategory(otherCategory);
    form.setComment("unsaved");
    const auto copy = form.copy();
    EXPECT_TRUE(copy->isCopy());
    EXPECT_TRUE(copy->isDirty());
    EXPECT_FALSE(copy->canCopy());
    EXPECT_FALSE(copy->canExport());
    EXPECT_EQ(copy->recordUuid(), std::nullopt);
    EXPECT_EQ(copy->current(), p.model) << "the stored definition, not the edited one";
    EXPECT_EQ(copy->current(), copy->initial());
    EXPECT_TRUE(copy->plan().uuid.isZero());
    EXPECT_EQ(copy->plan().seq, p.seq + 1);
    EXPECT_EQ(copy->category(), otherCategory);
    EXPECT_EQ(copy->progressId(), p.link.progressId);
    EXPECT_EQ(copy->pgReason(), PgReason::proposed);
    EXPECT_FALSE(copy->plan().sync.enableSync);
    EXPECT_EQ(copy->plan().model.desc, "Read") << "the page's copy has no name prefix";
    EXPECT_EQ(copy->copiedFrom(), p.uuid);
    EXPECT_EQ(copy->copy()->copiedFrom(), p.uuid);
    EXPECT_EQ(copy->entityKind(), DraftType::plan);

    EXPECT_FALSE(form.isCopy());
    EXPECT_TRUE(form.canCopy());
    EXPECT_EQ(form.recordUuid(), p.uuid);
}

// The clone's prefix goes before a text desc or the first text of a list, nowhere else.
TEST(PlanEditControllerTest, ClonePrefix) {
    struct Case {
        nlohmann::ordered_json desc;
        nlohmann::ordered_json prefixed;
    };
    const nlohmann::ordered_json source = {{"source", "clipping"}, {"name", "n"}, {"id", "x"}};
    const Case cases[] = {
        {"Read", "Clone - Read"},
        {nlohmann::ordered_json::array({"A", "B"}), nlohmann::ordered_json::array({"Clone - A", "B"})},
        {nlohmann::ordered_json::array(), nlohmann::ordered_json::array()},
        {nlohmann::ordered_json::array({1, "B"}), nlohmann::ordered_json::array({1, "B"})},
        {source, source},
    };
    for (const Case& c : cases) {
        Plan p = storedPlan();
        p.deleted = true;
        p.model.desc = c.desc;
        const Plan withPrefix = clonePlan(p);
        EXPECT_EQ(withPrefix.model.desc, c.prefixed) << c.desc.dump();
        EXPECT_EQ(clonePlan(p, false).model.desc, c.desc);
        EXPECT_TRUE(withPrefix.uuid.isZero());
        EXPECT_FALSE(withPrefix.deleted);
        EXPECT_EQ(withPrefix.seq, p.seq + 1);
        EXPECT_EQ(withPrefix.sync, p.sync);
        EXPECT_EQ(withPrefix.category, p.category);
    }
}

// The form's errors: the definition's validation, and a plan chosen as its own parent.
TEST(PlanEditControllerTest, Errors) {
    AppLocalizations::setCurrent(Language::en);
    const Plan p = storedPlan();
    PlanEditController form(p);
    EXPECT_TRUE(form.errors().empty());
    form.adjustSleep(-3);
    EXPECT_EQ(form.errors(), std::vector<std::string>{"sleep must be a positive number"});
    form.adjustSleep(std::nullopt);
    form.setLink(LinkModel{.parentId = p.uuid, .progressId = std::nullopt, .pgReason = std::nullopt});
    EXPECT_EQ(form.errors(), std::vector<std::string>{"A plan cannot be its own parent plan"});
}

// The notice shows only with a reminder on and a start time that is approximate or an order.
TEST(PlanEditControllerTest, ReminderNotice) {
    AppLocalizations::setCurrent(Language::en);
    struct Case {
        std::optional<bool> reminder;
        std::optional<std::string> at;
        bool notice;
    };
    const Case cases[] = {
        {true, "about 07:30", true},  {true, "after standup", true}, {true, "about sunset - 30min", true},
        {true, "07:30", false},       {true, std::nullopt, false},   {true, "sunset", false},
        {false, "about 07:30", false}, {std::nullopt, "after standup", false},
    };
    for (const Case& c : cases) {
        PlanModel m;
        m.at = c.at;
        m.style = StyleModel{};
        m.style->reminder = c.reminder;
        const auto reasons = planReminderNoticeReasons(m);
        if (c.notice) {
            EXPECT_EQ(reasons, std::vector<std::string>{"Start time is not a specific time"});
        } else {
            EXPECT_TRUE(reasons.empty()) << c.at.value_or("none");
        }
    }
    PlanModel noStyle;
    noStyle.at = "about 07:30";
    EXPECT_TRUE(planReminderNoticeReasons(noStyle).empty());
}
