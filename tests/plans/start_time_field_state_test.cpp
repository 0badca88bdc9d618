// The start-time row without widgets: what it shows for each form and precision, what each of its
// own changes reports, which editor a tap opens, and the working copies of the time-word sheet
// and the tag-order dialog that refuse a confirm while the copy is invalid.
#include <gtest/gtest.h>

#include "platform/texts.hpp"
#include "plans/start_time_field_state.hpp"

using namespace ksv;

namespace {

class StartTimeFieldStateTest : public ::testing::Test {
protected:
    StartTimeFieldStateTest() { AppLocalizations::setCurrent(Language::en); }
    ~StartTimeFieldStateTest() override { AppLocalizations::followSystem(); }
};

}  // namespace

// An empty field walks the swap cycle clock, word, order, clock: each step shows its prompt,
// reports none (nothing to store) and offers no clear button; only the order form has no mark.
TEST_F(StartTimeFieldStateTest, SwapCycleOnAnEmptyField) {
    StartTimeFieldState field(std::nullopt);
    struct Step {
        AtForm form;
        std::string subtitle;
        std::optional<std::string> mark;
        StartTimeEditorKind editor;
    };
    const Step steps[] = {
        {AtForm::clock, "Select time", " (On time)", StartTimeEditorKind::timePicker},
        {AtForm::wordOffset, "Select dynamic time", " (On time)", StartTimeEditorKind::timeWordSheet},
        {AtForm::order, "Specify order relation", std::nullopt, StartTimeEditorKind::tagOrderDialog},
        {AtForm::clock, "Select time", " (On time)", StartTimeEditorKind::timePicker},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        if (i > 0) {
            EXPECT_EQ(field.swapForm(), std::nullopt);
        }
        EXPECT_EQ(field.draft().form, steps[i].form);
        EXPECT_EQ(field.subtitle(), steps[i].subtitle);
        EXPECT_EQ(field.precisionMark(), steps[i].mark);
        EXPECT_EQ(field.editorForTap(), steps[i].editor);
        EXPECT_FALSE(field.showsClear());
    }
}

// Opened on "about sunset + 1h": the mark reads Approximately; tapping it reports the exact text;
// clear reports none and shows the clock prompt again.
TEST_F(StartTimeFieldStateTest, PrecisionAndClear) {
    StartTimeFieldState field(std::string("about sunset + 1h"));
    EXPECT_EQ(field.precisionMark(), " (Approximately)");
    EXPECT_EQ(field.subtitle(), "about sunset + 1h");
    EXPECT_TRUE(field.showsClear());
    EXPECT_EQ(field.precisionName(), "Precision: Approximately");
    EXPECT_EQ(field.togglePrecision(), "sunset + 1h");
    EXPECT_EQ(field.precisionMark(), " (On time)");
    EXPECT_EQ(field.precisionName(), "Precision: On time");
    EXPECT_EQ(field.clear(), std::nullopt);
    EXPECT_EQ(field.draft(), AtSpec{});
    EXPECT_EQ(field.subtitle(), "Select time");
    EXPECT_EQ(field.lastReported(), std::nullopt);
}

// A swap keeps the other fields: a word value swapped to order and back to clock still holds its
// word, so swapping round the cycle returns the original text.
TEST_F(StartTimeFieldStateTest, SwapKeepsTheOtherFields) {
    StartTimeFieldState field(std::string("sunset - 30min"));
    EXPECT_EQ(field.swapForm(), std::nullopt);  // order without a tag
    EXPECT_EQ(field.swapForm(), std::nullopt);  // clock without a time
    EXPECT_EQ(field.swapForm(), "sunset - 30min");
}

// Edits report their normalised text: a typed "7:5" becomes 07:05:00, a picked clock keeps the
// precision and has zero seconds, an editor's result replaces the value, a broken offset stays a
// word.
TEST_F(StartTimeFieldStateTest, EditsReportNormalisedTexts) {
    StartTimeFieldState field(std::nullopt);
    EXPECT_EQ(field.applyText("7:5"), "07:05:00");
    EXPECT_EQ(field.togglePrecision(), "about 07:05:00");
    EXPECT_EQ(field.applyPickedClock(7, 30), "about 07:30:00");
    AtSpec order;
    order.form = AtForm::order;
    order.order = AtOrder::after;
    order.orderTag = " standup ";
    EXPECT_EQ(field.applyEdited(order), "after standup");
    EXPECT_EQ(field.precisionMark(), std::nullopt);
    EXPECT_EQ(field.applyText("sunset+1.2.3h"), "sunset+1.2.3h");
    EXPECT_EQ(field.draft().form, AtForm::wordOffset);
}

// The picker opens at the value's time, else at the given now; the text dialog is filled with
// the value's text, else the initial text (one that reads as nothing, such as blanks).
TEST_F(StartTimeFieldStateTest, EditorStartingPoints) {
    const CivilDateTime now{{2026, 3, 1}, 14, 12, 0, 0};
    StartTimeFieldState empty(std::nullopt);
    EXPECT_EQ(empty.pickerInitialTime(now), now);
    EXPECT_EQ(empty.textDialogInitialText(), "");
    StartTimeFieldState clock(std::string("08:15"));
    EXPECT_EQ(clock.pickerInitialTime(now).hour, 8);
    EXPECT_EQ(clock.pickerInitialTime(now).minute, 15);
    EXPECT_EQ(clock.textDialogInitialText(), "08:15:00");
    StartTimeFieldState blanks(std::string("   "));
    EXPECT_EQ(blanks.textDialogInitialText(), "   ");
}

// Chinese and Japanese write the mark in full-width parentheses without the blank.
TEST_F(StartTimeFieldStateTest, MarkInChinese) {
    AppLocalizations::setCurrent(Language::zh);
    StartTimeFieldState field(std::nullopt);
    EXPECT_EQ(field.precisionMark(), "（准时）");
}

// The word wheel: a custom word first and selected, else the nine; an empty word starts at
// "dawn". 24 h 1 min is refused with "Cannot exceed 24h" and the sheet stays; back to 24 h 0 min
// it confirms, and the message goes with the fault.
TEST_F(StartTimeFieldStateTest, TimeWordSheet) {
    AtSpec custom = AtSpec::parse("noon + 1h");
    TimeWordSheetState withCustom(custom);
    ASSERT_EQ(withCustom.words().size(), 10u);
    EXPECT_EQ(withCustom.words().front(), "noon");
    EXPECT_EQ(withCustom.wordIndex(), 0u);

    TimeWordSheetState sheet(AtSpec::parse("dusk"));
    EXPECT_EQ(sheet.words(), timeWords());
    EXPECT_EQ(sheet.wordIndex(), 3u);

    AtSpec empty;
    empty.form = AtForm::wordOffset;
    TimeWordSheetState fresh(empty);
    EXPECT_EQ(fresh.copy().word, "dawn");
    EXPECT_EQ(fresh.confirm()->toText(), "dawn");

    sheet.selectHours(24);
    sheet.selectMinutes(1);
    sheet.selectPlus(false);
    EXPECT_EQ(sheet.headerMessage(), std::nullopt) << "no message before a confirm";
    EXPECT_EQ(sheet.confirm(), std::nullopt);
    EXPECT_EQ(sheet.headerMessage(), "Cannot exceed 24h");
    sheet.selectMinutes(0);
    EXPECT_EQ(sheet.headerMessage(), std::nullopt);
    const auto confirmed = sheet.confirm();
    ASSERT_TRUE(confirmed);
    EXPECT_EQ(confirmed->toText(), "dusk - 24h");
    sheet.selectWord(1);
    EXPECT_EQ(sheet.copy().word, "sunrise");
    sheet.selectWord(99);
    EXPECT_EQ(sheet.copy().word, "sunrise");
}

// A blank tag is refused with "Tag cannot be empty"; a tag with blanks around it is returned as
// typed.
TEST_F(StartTimeFieldStateTest, TagOrderDialog) {
    AtSpec blankOrder;
    blankOrder.form = AtForm::order;
    TagOrderDialogState dialog(blankOrder);
    dialog.setTag("   ");
    EXPECT_EQ(dialog.confirm(), std::nullopt);
    EXPECT_EQ(dialog.message(), "Tag cannot be empty");
    dialog.setTag(" standup ");
    dialog.selectOrder(AtOrder::before);
    const auto confirmed = dialog.confirm();
    ASSERT_TRUE(confirmed);
    EXPECT_EQ(confirmed->orderTag, " standup ");
    EXPECT_EQ(confirmed->toText(), "before standup");
}
