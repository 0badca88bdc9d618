// The account editor's form without a display: its change groups, the edits of "+", "-", the
// switches and the totals, the adjust panels' reading, and Save against a real database file.
#include <gtest/gtest.h>

#include <functional>

#include "database/app_database.hpp"
#include "database/progress_dao.hpp"
#include "app/widgets/decimal_wheel_picker.hpp"
#include "app/widgets/int_wheel_picker.hpp"
#include "platform/run.hpp"
#include "progress/adjust_total_fields.hpp"
#include "progress/new_account_sheet_state.hpp"
#include "progress/progress_edit_draft.hpp"
#include "support/test_env.hpp"

using namespace ksv;
using namespace std::chrono_literals;

namespace {

ProgressDebtModel countAccount(std::int64_t times, std::int64_t timesSum) {
    ProgressDebtModel a = ProgressDebtModel::create("Push-ups", ProgressDebtMode::count, true, 1025);
    a.uuid = Uuid::generate();
    a.times = times;
    a.timesSum = timesSum;
    return a;
}

class EditorDatabase : public ::testing::Test {
protected:
    Uuid add(const std::string& name, ProgressDebtMode mode) {
        return runUntilComplete(db->progressDao().addProgressAccount(name, mode, true));
    }
    ProgressDebtModel get(const Uuid& u) { return runUntilComplete(db->progressDao().getProgress(u)).value(); }
    std::vector<TaskPgrLogModel> logs(const Uuid& u) { return runUntilComplete(db->progressDao().logsOfAccount(u)); }
    // Opens the stored account in a draft, edits it and saves.
    ProgressDebtModel saved(const Uuid& u, const std::function<void(ProgressEditDraft&)>& edit) {
        ProgressEditDraft draft(get(u));
        edit(draft);
        runUntilComplete(saveProgressDraft(*db, draft.initial(), draft.current()));
        return get(u);
    }

    std::filesystem::path dir = test::freshDir("progress-editor");
    std::unique_ptr<AppDatabase> db = AppDatabase::forPath(dir / "k.db");
};

}  // namespace

// An edit that is undone still counting as a change would hide "Balance Transfer" for good.
TEST(ProgressEditDraftTest, UndoneEditsLeaveNoChangeAndRepeatsDoNotNotify) {
    ProgressEditDraft draft(countAccount(5, 20));
    int notified = 0;
    draft.addListener([&] { ++notified; });
    draft.setName("Push-ups!");
    EXPECT_TRUE(draft.isDirty());
    draft.setName("Push-ups");
    EXPECT_FALSE(draft.isDirty());
    EXPECT_EQ(notified, 2);
    draft.setName("Push-ups");
    EXPECT_EQ(notified, 2);

    draft.switchDirection();
    EXPECT_TRUE(draft.infoChanged());
    draft.switchDirection();
    EXPECT_FALSE(draft.isDirty());

    draft.addWhole(1, 3);
    draft.addWhole(-1, 3);
    EXPECT_FALSE(draft.isDirty());
}

// Each edit must land in its own change group, or Save books or writes the wrong thing.
TEST(ProgressEditDraftTest, EditsFallIntoTheirChangeGroups) {
    struct Case {
        const char* what;
        std::function<void(ProgressEditDraft&)> edit;
        bool value, totals, info;
    };
    const std::vector<Case> cases = {
        {"name", [](ProgressEditDraft& d) { d.setName("x"); }, false, false, true},
        {"description", [](ProgressEditDraft& d) { d.setDesc("x"); }, false, false, true},
        {"plus", [](ProgressEditDraft& d) { d.addWhole(1, 1); }, true, false, false},
        {"mode", [](ProgressEditDraft& d) { d.switchMode(ProgressDebtMode::time); }, false, false, true},
        {"total", [](ProgressEditDraft& d) { d.setWholeTotal(100); }, false, true, false},
        {"real total NaN", [](ProgressEditDraft& d) { d.setRealTotal(std::nan("")); }, false, true, false},
    };
    for (const Case& c : cases) {
        ProgressEditDraft draft(countAccount(5, 20));
        c.edit(draft);
        EXPECT_EQ(draft.valueChanged(), c.value) << c.what;
        EXPECT_EQ(draft.totalsChanged(), c.totals) << c.what;
        EXPECT_EQ(draft.infoChanged(), c.info) << c.what;
    }
}

// "+" and "-" moving the wrong figure for the mode, or dropping an absent custom value.
TEST(ProgressEditDraftTest, PlusAndMinusMoveTheFigureOfTheMode) {
    ProgressDebtModel custom = countAccount(0, 0);
    custom.mode = ProgressDebtMode::customInt;
    ProgressEditDraft ints(custom);
    ints.addWhole(1, 3);
    EXPECT_EQ(ints.current().intValue, 3);
    EXPECT_EQ(ints.current().times, 0);
    EXPECT_EQ(ints.balanceDifference().intDelta, 3);
    EXPECT_FALSE(ints.balanceDifference().floatDelta.has_value());

    ProgressDebtModel time = countAccount(0, 0);
    time.mode = ProgressDebtMode::time;
    time.duration = 30s;
    ProgressEditDraft times(time);
    times.addDuration(-1, 1min);
    EXPECT_EQ(times.current().duration, -30s);
    EXPECT_EQ(times.balanceDifference().durationDelta, -1min);

    ProgressDebtModel real = countAccount(0, 0);
    real.mode = ProgressDebtMode::customFloat;
    ProgressEditDraft reals(real);
    reals.addReal(1, 1.5);
    EXPECT_DOUBLE_EQ(reals.current().floatValue.value(), 1.5);
    EXPECT_DOUBLE_EQ(reals.balanceDifference().floatDelta.value(), 1.5);

    ProgressEditDraft huge(countAccount(std::numeric_limits<std::int64_t>::max(), 0));
    EXPECT_THROW(huge.addWhole(1, 1), ArgumentError);
    EXPECT_FALSE(huge.isDirty());
}

// A copy carrying the stored values instead of the edited ones, or keeping the uuid.
TEST(ProgressEditDraftTest, CopyForNewCarriesTheEditsWithoutTheUuid) {
    ProgressEditDraft draft(countAccount(5, 20));
    draft.setName("Edited");
    draft.addWhole(1, 2);
    const ProgressDebtModel copy = draft.copyForNew();
    EXPECT_FALSE(copy.uuid.has_value());
    EXPECT_EQ(copy.name, "Edited");
    EXPECT_EQ(copy.times, 7);
    EXPECT_EQ(copy.timesSum, 20);
}

TEST(ProgressEditDraftTest, TotalTextFollowsTheMode) {
    ProgressDebtModel a = countAccount(0, 21);
    a.intSum = 4;
    a.durationSum = 5'400'000;
    a.floatSum = 3;
    const std::vector<std::pair<ProgressDebtMode, std::string>> cases = {
        {ProgressDebtMode::count, "21"},
        {ProgressDebtMode::customInt, "4"},
        {ProgressDebtMode::time, "1h30m"},
        {ProgressDebtMode::customFloat, "3.0"},
    };
    for (const auto& [mode, text] : cases) {
        a.mode = mode;
        EXPECT_EQ(totalCompletedText(a), text) << enumName(mode);
    }
}

// Panels that turn an unreadable field into 0 would wipe a total by a typo.
TEST(AdjustTotalFieldsTest, SeedsAndReadings) {
    EXPECT_EQ(durationAdjustSeed(3'723'000), (std::array<std::string, 3>{"1", "2", "3"}));
    EXPECT_EQ(durationAdjustSeed(-90'000), (std::array<std::string, 3>{"0", "-1", "-30"}));
    EXPECT_EQ(floatAdjustSeed(3), "3.0");
    EXPECT_EQ(floatAdjustSeed(2.5), "2.5");
    EXPECT_EQ(intAdjustSeed(-5), "-5");

    EXPECT_EQ(readDurationAdjust("1", "", "3"), 1h + 3s);
    EXPECT_EQ(readDurationAdjust("0", "90", "0"), 90min);
    EXPECT_EQ(readDurationAdjust("-1", "0", "0"), -1h);
    EXPECT_EQ(readDurationAdjust("1.5", "0", "0"), std::nullopt);
    EXPECT_EQ(readDurationAdjust("x", "0", "0"), std::nullopt);
    EXPECT_EQ(readDurationAdjust("9223372036854775807", "0", "0"), std::nullopt);

    EXPECT_EQ(readIntAdjust("-5"), -5);
    EXPECT_EQ(readIntAdjust(" 7 "), 7);
    EXPECT_EQ(readIntAdjust("5.5"), std::nullopt);
    EXPECT_EQ(readIntAdjust("99999999999999999999"), std::nullopt);
    EXPECT_EQ(readIntAdjust(""), std::nullopt);

    EXPECT_EQ(readFloatAdjust("2.5"), 2.5);
    EXPECT_EQ(readFloatAdjust("-2.5"), -2.5);
    EXPECT_EQ(readFloatAdjust("2,5"), std::nullopt);
    EXPECT_EQ(readFloatAdjust("1e999"), std::nullopt);
    EXPECT_EQ(readFloatAdjust("-"), std::nullopt);
}

// Save booking the balance as an absolute write, skipping the log entry, or losing a total set
// after the "+" on the same page.
TEST_F(EditorDatabase, SaveBooksThePlusAsOneLoggedAdjustmentAndSetsTotalsLast) {
    const Uuid id = add("Push-ups", ProgressDebtMode::count);
    runUntilComplete(db->progressDao().applyDelta({.progressId = id, .delta = {.timesDelta = 5}}));
    runUntilComplete(db->progressDao().setAccountTotals(id, 0, 0, 20, 0));
    const std::size_t logsBefore = logs(id).size();

    ProgressDebtModel after = saved(id, [](ProgressEditDraft& d) { d.addWhole(1, 1); });
    EXPECT_EQ(after.times, 6);
    EXPECT_EQ(after.timesSum, 21);
    const auto entries = logs(id);
    ASSERT_EQ(entries.size(), logsBefore + 1);
    EXPECT_EQ(entries[0].reason, ProgressLogReason::manualAdjust);
    EXPECT_EQ(entries[0].delta4times, 1);

    after = saved(id, [](ProgressEditDraft& d) {
        d.addWhole(1, 1);
        d.setWholeTotal(100);
    });
    EXPECT_EQ(after.times, 7);
    EXPECT_EQ(after.timesSum, 100);
}

// Save writing back the order key or trash flag the page opened with, over a move or a deletion
// made elsewhere meanwhile; or overwriting a booking made meanwhile.
TEST_F(EditorDatabase, SaveKeepsWhatChangedElsewhereWhileThePageWasOpen) {
    const Uuid first = add("First", ProgressDebtMode::time);
    add("Second", ProgressDebtMode::time);
    ProgressEditDraft draft(get(first));
    draft.setName("Renamed");
    draft.addDuration(1, 30min);
    draft.switchDirection();

    runUntilComplete(db->progressDao().moveAccount(first, 2, false));
    runUntilComplete(db->progressDao().applyDelta({.progressId = first, .delta = {.durationDelta = 10min}}));
    runUntilComplete(db->progressDao().softDeleteAccount(first));
    const ProgressDebtModel meanwhile = get(first);

    runUntilComplete(saveProgressDraft(*db, draft.initial(), draft.current()));
    const ProgressDebtModel after = get(first);
    EXPECT_EQ(after.name, "Renamed");
    EXPECT_EQ(after.direction, ProgressDebtDirection::forward);
    EXPECT_EQ(after.seq, meanwhile.seq);
    EXPECT_TRUE(after.deleted);
    EXPECT_EQ(after.duration, 40min);
}

// A Save of an account deleted for ever meanwhile must fail whole, not half-write.
TEST_F(EditorDatabase, SaveOfAVanishedAccountFailsAndWritesNothing) {
    const Uuid id = add("Gone", ProgressDebtMode::count);
    ProgressEditDraft draft(get(id));
    draft.addWhole(1, 2);
    runUntilComplete(db->progressDao().deleteAccountForever(id));
    EXPECT_THROW(runUntilComplete(saveProgressDraft(*db, draft.initial(), draft.current())), StateError);
    EXPECT_TRUE(logs(id).empty());
}

// The sheet adding a blank name, untrimmed names, or a second account on a double press; the
// limit notice not shown, or the sheet left open after it.
TEST_F(EditorDatabase, NewAccountSheetTrimsRefusesBlanksAndReportsTheLimit) {
    std::vector<std::string> messages;
    int closed = 0;
    NewAccountSheetState sheet([&](std::string name, ProgressDebtMode mode, bool sync) {
        return submitNewAccount(*db, std::move(name), mode, sync,
                                {.closeSheet = [&] { ++closed; }, .showMessage = [&](std::string m) { messages.push_back(m); }});
    });
    sheet.setName("   ");
    EXPECT_FALSE(sheet.canAdd());
    EXPECT_TRUE(sheet.nameMessage().empty()) << "nothing is refused before Add";
    EXPECT_FALSE(runUntilComplete(sheet.add()));
    EXPECT_EQ(closed, 0);
    // Add on a blank name says why beside the field instead of doing nothing in silence.
    EXPECT_EQ(sheet.nameMessage(), "Name cannot be empty");
    sheet.setName("  ");
    EXPECT_EQ(sheet.nameMessage(), "Name cannot be empty") << "still blank";

    sheet.setName("  Reading  ");
    EXPECT_TRUE(sheet.nameMessage().empty()) << "a typed name takes the message away";
    EXPECT_TRUE(runUntilComplete(sheet.add()));
    auto accounts = runUntilComplete(db->progressDao().listAccounts());
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0].name, "Reading");
    EXPECT_EQ(accounts[0].mode, ProgressDebtMode::time);
    EXPECT_TRUE(accounts[0].sync.enableSync);
    EXPECT_EQ(closed, 1);

    for (int i = 0; i < 9; ++i) add("a" + std::to_string(i), ProgressDebtMode::count);
    sheet.setMode(ProgressDebtMode::count);
    sheet.setName("Eleventh");
    EXPECT_TRUE(runUntilComplete(sheet.add()));
    EXPECT_EQ(messages, std::vector<std::string>{"ProgressLimitExceededException: exceeded limit"});
    EXPECT_EQ(closed, 2);
    EXPECT_EQ(runUntilComplete(db->progressDao().listAccounts()).size(), 10u);
}

// Wheels that open on the wrong row or give back another number than the one shown.
TEST(ProgressWheelPickersTest, RowsAndValuesOfTheNumberWheels) {
    EXPECT_EQ(intWheelRows().size(), 25u);
    EXPECT_EQ(intWheelRowOf(1), 0);
    EXPECT_EQ(intWheelValueAt(intWheelRowOf(1)), 1);
    EXPECT_EQ(intWheelValueAt(24), 25);
    EXPECT_EQ(intWheelRowOf(0), 0);
    EXPECT_EQ(intWheelRowOf(99), 24);

    EXPECT_EQ(DecimalWheelSelection::of(1.0), (DecimalWheelSelection{1, 0}));
    EXPECT_EQ(DecimalWheelSelection::of(2.35), (DecimalWheelSelection{2, 4}));
    EXPECT_EQ(DecimalWheelSelection::of(2.96), (DecimalWheelSelection{3, 0}));
    EXPECT_EQ(DecimalWheelSelection::of(-3), (DecimalWheelSelection{0, 0}));
    EXPECT_DOUBLE_EQ((DecimalWheelSelection{1, 5}).value(), 1.5);
    EXPECT_DOUBLE_EQ((DecimalWheelSelection{100, 9}).value(), 100.9);
    EXPECT_EQ(decimalWheelRows(kDecimalWheelWholeLast).size(), 101u);
}
