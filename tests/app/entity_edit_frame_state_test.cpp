// The generic edit page's rules with scripted dialogs: what each action does for each answer,
// what reaches the owner's callbacks, when the page stays with a message, the bottom row, the
// conflict route and the record info rows.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "app/frame_note_controller.hpp"
#include "app/widgets/entity_edit_frame_state.hpp"
#include "model/task_date_time.hpp"
#include "platform/texts.hpp"
#include "support/day_generation_fixture.hpp"

using namespace ksv;
using test::runSpinning;

namespace {

// What reached the owner and the dialogs. The defaults are zero and empty, so an expected value
// names just what should have happened, as in {.saved = 1}.
struct FrameCalls {
    int saved = 0, removed = 0, copied = 0, restored = 0, deletedForever = 0;
    std::vector<std::string> asked{};  // confirmations by title, and "unsaved" / "unsaved copy"
    friend bool operator==(const FrameCalls&, const FrameCalls&) = default;
};

// The answers given in place of a user. For unsaved edits true saves, false discards and nullopt
// is a dismissed dialog; for a confirmation true agrees and both false and nullopt leave things as
// they are.
struct FrameScript {
    std::optional<bool> unsavedAnswer{};
    std::optional<bool> confirmAnswer = true;
    bool saveFails = false;
    bool copyMade = true;
};

// Joins a script, a form and the call record. The lambdas made below capture `this`, so a rig has
// to stay in place and outlive every state it makes.
struct FrameRig {
    explicit FrameRig(FrameScript s, std::string value = "note") : script(s), form(std::move(value)) {}

    // Whether a restore action exists is fixed here. Without it `restore` stays an empty function,
    // and a trashed record then gets a notice instead of buttons.
    EntityEditFrameState make(bool withRestore = true) {
        EntityEditFrameActions actions;
        actions.save = [this]() -> Task<void> {
            // Throws before counting, so a refused save leaves `saved` at 0. The exception's text
            // is what the page is expected to show as its message.
            if (script.saveFails) throw std::runtime_error("database is locked");
            ++calls.saved;
            co_return;
        };
        actions.remove = [this]() -> Task<void> {
            ++calls.removed;
            co_return;
        };
        actions.copy = [this]() -> Task<bool> {
            ++calls.copied;
            // False stands for a confirmed copy that produced nothing; the page then stays open.
            co_return script.copyMade;
        };
        if (withRestore) {
            actions.restore = [this]() -> Task<void> {
                ++calls.restored;
                co_return;
            };
        }
        actions.deleteForever = [this]() -> Task<void> {
            ++calls.deletedForever;
            co_return;
        };
        EntityEditFrameAsk ask;
        ask.unsavedChanges = [this](bool createCopy) -> Task<std::optional<bool>> {
            // The question is recorded before the answer is given, so a dismissed dialog leaves
            // its trace too.
            calls.asked.push_back(createCopy ? "unsaved copy" : "unsaved");
            co_return script.unsavedAnswer;
        };
        ask.confirm = [this](FrameConfirm c) -> Task<std::optional<bool>> {
            // The suffix marks a dialog without a Cancel button, so one comparison checks both the
            // title and that choice: "Save before copying (no cancel)".
            calls.asked.push_back(c.title + (c.showCancel ? "" : " (no cancel)"));
            co_return script.confirmAnswer;
        };
        EntityEditFrameOptions options;
        options.title = "Edit Note";
        options.deleteTitle = "Delete";
        options.confirmMessage = "note";
        options.copyText = "Copy";
        return EntityEditFrameState(form, options, std::move(actions), std::move(ask));
    }

    FrameScript script;
    test::FrameNoteController form;
    FrameCalls calls;
};

}  // namespace

// Each action with the answers a user can give: a close without saving, a save skipped or
// made twice, a page that closes although its check or its save failed, a copy made over
// unsaved edits.
TEST(EntityEditFrameStateTest, ActionResultsForEachAnswer) {
    // The expected titles and messages are English and are compared word for word.
    AppLocalizations::setCurrent(Language::en);
    using Action = std::function<Task<FrameOutcome>(EntityEditFrameState&)>;
    const Action save = [](EntityEditFrameState& s) { return s.pressSave(); };
    const Action back = [](EntityEditFrameState& s) { return s.requestClose(); };
    const Action copy = [](EntityEditFrameState& s) { return s.pressCopy(); };
    const Action remove = [](EntityEditFrameState& s) { return s.pressDelete(); };
    const Action restore = [](EntityEditFrameState& s) { return s.pressRestore(); };
    const Action forever = [](EntityEditFrameState& s) { return s.pressDeleteForever(); };
    // One row of the table: what was typed, how the dialogs answer, which action runs, and
    // everything that must be seen afterwards.
    struct Case {
        std::string name;
        // nullopt leaves the form untouched, while an empty string is a real edit that clears the
        // text and makes it invalid.
        std::optional<std::string> edit;  // the value typed before the action
        FrameScript script;
        Action action;
        FrameOutcome expected;
        FrameCalls calls;
        std::optional<std::string> message;
    };
    // Take "back, save": "new" is typed, the dialog is asked once and answers true, the save runs
    // once and the page ends with closeSaved. In "copy over unsaved edits" the confirmation also
    // answers true by default, yet copied stays 0, because that dialog only tells the user to save
    // first.
    const std::vector<Case> cases = {
        {"save unchanged", std::nullopt, {}, save, FrameOutcome::closeSaved, {}, {}},
        {"save changed", "new", {}, save, FrameOutcome::closeSaved, {.saved = 1}, {}},
        {"save invalid", "", {}, save, FrameOutcome::stay, {}, "Text is required\nSay something"},
        {"save refused by the database", "new", {.saveFails = true}, save, FrameOutcome::stay, {}, "database is locked"},
        {"back unchanged", std::nullopt, {}, back, FrameOutcome::close, {}, {}},
        {"back, dialog dismissed", "new", {.unsavedAnswer = std::nullopt}, back, FrameOutcome::stay,
         {.asked = {"unsaved"}}, {}},
        {"back, discard", "new", {.unsavedAnswer = false}, back, FrameOutcome::close, {.asked = {"unsaved"}}, {}},
        {"back, save", "new", {.unsavedAnswer = true}, back, FrameOutcome::closeSaved,
         {.saved = 1, .asked = {"unsaved"}}, {}},
        {"back, save while invalid", "", {.unsavedAnswer = true}, back, FrameOutcome::stay, {.asked = {"unsaved"}},
         "Text is required\nSay something"},
        {"back, save refused", "new", {.unsavedAnswer = true, .saveFails = true}, back, FrameOutcome::stay,
         {.asked = {"unsaved"}}, "database is locked"},
        {"copy over unsaved edits", "new", {}, copy, FrameOutcome::stay, {.asked = {"Save before copying (no cancel)"}}, {}},
        {"copy confirmed", std::nullopt, {}, copy, FrameOutcome::close, {.copied = 1, .asked = {"Copy"}}, {}},
        {"copy confirmed, none made", std::nullopt, {.copyMade = false}, copy, FrameOutcome::stay,
         {.copied = 1, .asked = {"Copy"}}, {}},
        {"copy cancelled", std::nullopt, {.confirmAnswer = false}, copy, FrameOutcome::stay, {.asked = {"Copy"}}, {}},
        {"delete confirmed", std::nullopt, {}, remove, FrameOutcome::closeDeleted, {.removed = 1, .asked = {"Delete"}}, {}},
        {"delete dismissed", std::nullopt, {.confirmAnswer = std::nullopt}, remove, FrameOutcome::stay,
         {.asked = {"Delete"}}, {}},
        {"restore confirmed", std::nullopt, {}, restore, FrameOutcome::close, {.restored = 1, .asked = {"Restore"}}, {}},
        {"delete for ever confirmed", std::nullopt, {}, forever, FrameOutcome::close,
         {.deletedForever = 1, .asked = {"Del Forever"}}, {}},
        {"delete for ever cancelled", std::nullopt, {.confirmAnswer = false}, forever, FrameOutcome::stay,
         {.asked = {"Del Forever"}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each row, so counts and messages of one case cannot reach the next. It is
        // declared before the state and so is destroyed after it.
        FrameRig rig(c.script);
        EntityEditFrameState state = rig.make();
        // Typed after the state was made: the state has to read the form's present value, not one
        // kept from its construction.
        if (c.edit) rig.form.setValue(*c.edit);
        // Runs the action's coroutine to its end and hands back its outcome, so the checks below
        // see the final state.
        EXPECT_EQ(runSpinning(c.action(state)), c.expected);
        EXPECT_EQ(rig.calls.saved, c.calls.saved);
        EXPECT_EQ(rig.calls.removed, c.calls.removed);
        EXPECT_EQ(rig.calls.copied, c.calls.copied);
        EXPECT_EQ(rig.calls.restored, c.calls.restored);
        EXPECT_EQ(rig.calls.deletedForever, c.calls.deletedForever);
        // Compares the order of the questions as well as their number; a second dialog would make
        // the lists differ.
        EXPECT_EQ(rig.calls.asked, c.calls.asked);
        // An expected nullopt also proves that an action without an error leaves no message.
        EXPECT_EQ(state.message(), c.message);
    }
}

// A failed check fixed by the user: the next Save passes and closes.
TEST(EntityEditFrameStateTest, AValidSaveAfterAFailedCheckCloses) {
    FrameRig rig({});
    EntityEditFrameState state = rig.make();
    // Goes from "note" to "" and then to "fixed". The first save must stop at the check, and its
    // message must not block the second.
    rig.form.setValue("");
    EXPECT_EQ(runSpinning(state.pressSave()), FrameOutcome::stay);
    rig.form.setValue("fixed");
    EXPECT_EQ(runSpinning(state.pressSave()), FrameOutcome::closeSaved);
    // One call and not two: the failed attempt never reached the owner.
    EXPECT_EQ(rig.calls.saved, 1);
}

// The title's change mark, the bottom row for live and trashed records, and the conflict route
// offered only for a kind that has one and a stored record.
TEST(EntityEditFrameStateTest, TitleActionRowAndConflictRoute) {
    AppLocalizations::setCurrent(Language::en);
    FrameRig rig({});
    EntityEditFrameState state = rig.make();
    EXPECT_EQ(state.title(), "Edit Note");
    rig.form.setValue("changed");
    // No refresh is called in between; the title is worked out from the form each time it is asked
    // for.
    EXPECT_EQ(state.title(), "Edit Note *");
    FrameActionRow row = state.actionRow();
    EXPECT_EQ(row.kind, FrameActionRow::Kind::live);
    EXPECT_TRUE(row.showDelete);
    EXPECT_TRUE(row.showCopy);
    EXPECT_EQ(row.deleteLabel, "Delete Clipping");
    // The kind changes after the state was made, so the label has to follow the form and not a
    // stored copy.
    rig.form.kind = DraftType::task;
    EXPECT_EQ(state.actionRow().deleteLabel, "Delete Task");

    rig.form.deleted = true;
    EXPECT_EQ(state.actionRow().kind, FrameActionRow::Kind::deletedActions);
    // A second rig is needed because the state above already has a restore action. This one is
    // made without it, which turns deletedActions into deletedNotice.
    FrameRig noRestore({});
    noRestore.form.deleted = true;
    EXPECT_EQ(noRestore.make(false).actionRow().kind, FrameActionRow::Kind::deletedNotice);
    // Works on a copy of the options and hands it back through setOptions; changing the copy alone
    // has no effect on the state.
    EntityEditFrameOptions hidden = state.options();
    hidden.showActions = false;
    state.setOptions(hidden);
    // The record is still marked deleted here, so hidden actions win over the trash row.
    EXPECT_EQ(state.actionRow().kind, FrameActionRow::Kind::none);

    // The form has a kind and a uuid, but the options do not report a conflict yet, so there is no
    // route.
    EXPECT_FALSE(state.resolveConflictParams());
    EntityEditFrameOptions conflicted = state.options();
    conflicted.inConflict = true;
    state.setOptions(conflicted);
    const auto params = state.resolveConflictParams();
    ASSERT_TRUE(params);
    EXPECT_EQ(params->at("type"), "task");
    EXPECT_EQ(params->at("uuid"), rig.form.uuid->toBase64Url());
    // The conflict flag stays set from here on, so only the kind can explain the missing route.
    rig.form.kind = DraftType::ptask;
    EXPECT_FALSE(state.resolveConflictParams()) << "potential tasks are not synced";
    // Back to a kind that has a route, which leaves the missing uuid as the only possible reason
    // for the empty result.
    rig.form.kind = DraftType::clipping;
    rig.form.uuid.reset();
    EXPECT_FALSE(state.resolveConflictParams()) << "nothing stored to resolve";
}

// "Last Modified By" naming the wrong device, a sync switch off still showing version rows, or
// absent times shown as empty rather than "null".
TEST(EntityEditFrameStateTest, RecordInfoAndSyncRows) {
    AppLocalizations::setCurrent(Language::en);
    // Turns each row into "caption=value", so one comparison covers captions, values and their
    // order.
    const auto valuesOf = [](const std::vector<RecordInfoRow>& rows) {
        std::vector<std::string> out;
        for (const RecordInfoRow& r : rows) out.push_back(r.caption + "=" + r.value);
        return out;
    };
    // A model with nothing set: version 0, pending, and no device recorded as the last to change
    // it, which is shown as "Local".
    SyncModel local;
    EXPECT_EQ(valuesOf(syncInfoTiles(local)),
              (std::vector<std::string>{"Version=0", "Sync Status=pending", "Last Modified By=Local"}));
    SyncModel remote{.version = 4, .syncStatus = SyncStatus::conflict, .lastModifiedBy = "c-77", .enableSync = true};
    EXPECT_EQ(valuesOf(syncInfoTiles(remote)).back(), "Last Modified By=c-77");
    // Maps a device id to its name. Without the map the row keeps the raw id "c-77"; with it the
    // row reads "Laptop".
    const std::map<std::string, std::string> names{{"c-77", "Laptop"}};
    EXPECT_EQ(valuesOf(syncInfoTiles(remote, &names)).back(), "Last Modified By=Laptop");
    EXPECT_EQ(valuesOf(syncInfoTiles(remote, &names))[1], "Sync Status=conflict");
    // With sync off a single row is left; the version, status and device rows disappear.
    SyncModel off;
    off.enableSync = false;
    EXPECT_EQ(valuesOf(syncInfoTiles(off)), (std::vector<std::string>{"Enable Sync=false"}));

    const DateTime at = wallDateTime({{2024, 3, 4}, 9, 5, 0, 0});
    // The first argument is the update time and the second the creation time. The missing one is
    // written as "null", and the sync rows follow the two times.
    const auto rows = valuesOf(recordInfoRows(std::nullopt, at, off));
    EXPECT_EQ(rows, (std::vector<std::string>{"Update At=null", "Create At=2024-03-04 09:05:00.000Z", "Enable Sync=false"}));
}

// The frame's delete and trash texts in the four languages.
TEST(EntityEditFrameStateTest, DeleteAndTrashTextsInTheFourLanguages) {
    // Expected delete labels by kind. Without a kind the bare verb is used, and `ptask` shares
    // every text with `task`.
    const struct {
        std::optional<DraftType> kind;
        const char* en;
        const char* zh;
        const char* ja;
        const char* es;
    } labels[] = {
        {std::nullopt, "Delete", "删除", "削除", "Eliminar"},
        {DraftType::plan, "Delete Plan", "删除计划", "計画を削除", "Eliminar Plan"},
        {DraftType::trigger, "Delete Trigger", "删除触发器", "トリガーを削除", "Eliminar Disparador"},
        {DraftType::category, "Delete Category", "删除分类", "カテゴリを削除", "Eliminar Categoría"},
        {DraftType::progress, "Delete Progress Account", "删除进度账户", "進捗アカウントを削除",
         "Eliminar cuenta de progreso"},
        {DraftType::planPack, "Delete Plan Pack", "删除计划包", "プランパックを削除",
         "Eliminar paquete de planes"},
        {DraftType::planPackVariable, "Delete Variable", "删除变量", "変数を削除", "Eliminar variable"},
        {DraftType::task, "Delete Task", "删除任务", "タスクを削除", "Eliminar Tarea"},
        {DraftType::ptask, "Delete Task", "删除任务", "タスクを削除", "Eliminar Tarea"},
    };
    // These two texts do not depend on the kind, so there is one row for each language.
    const struct {
        Language language;
        const char* delForever;
        const char* deleted;
    } trash[] = {
        {Language::en, "Del Forever", "Has been deleted."},
        {Language::zh, "永久删除", "已被删除。"},
        {Language::ja, "完全に削除", "すでに削除されています。"},
        {Language::es, "Eliminar permanentemente", "Ha sido eliminado."},
    };
    for (const auto& l : labels) {
        // This order has to match the language list of the loop below, since `i` walks both
        // together: for the plan row i = 2 is Japanese and picks "計画を削除".
        const char* forms[] = {l.en, l.zh, l.ja, l.es};
        int i = 0;
        for (const Language language : {Language::en, Language::zh, Language::ja, Language::es}) {
            AppLocalizations::setCurrent(language);
            // gtest evaluates each argument once, so `i++` moves one step for each language.
            EXPECT_EQ(deleteButtonLabel(l.kind), forms[i++]) << l.en << " / " << AppLocalizations::current().localeName();
        }
    }
    for (const auto& t : trash) {
        AppLocalizations::setCurrent(t.language);
        EXPECT_EQ(frameDelForeverText(), t.delForever);
        EXPECT_EQ(frameDeletedNoticeText(), t.deleted);
    }
    // The language is shared by the whole process; English is put back for tests that do not set
    // it themselves.
    AppLocalizations::setCurrent(Language::en);
}
