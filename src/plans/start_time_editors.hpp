// The editors of a plan's start time, one per form of its at value, each a modal dialog awaited
// on the loop: the clock time through the shared time dialog (the day start's too), the time
// word with its signed offset on four wheels, the order after or before a tag, and the free
// text. Each works on a copy and hands it back only on Confirm, and only when it passes the at
// value's checks; a refused Confirm keeps the dialog open with the message. The states behind
// the word and order dialogs are here too, free of any display.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/widgets/tag_picker_dialog.hpp"
#include "app/widgets/time_dialog.hpp"
#include "engine/at_spec.hpp"
#include "platform/task.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

// The nine time words of the word wheel, the sample day table's eight keys in its order, then
// "once".
const std::vector<std::string>& timeWords();

// The messages that refuse a value: an offset beyond 24 hours, an order without a tag.
std::vector<std::string> startTimeErrors(const AtSpec& spec);

// The copy an editor works on, and whether a refused Confirm has put its message up (it stays
// up only while the copy is still refused).
class StartTimeDraft {
public:
    explicit StartTimeDraft(AtSpec spec) : copy_(std::move(spec)) {}
    const AtSpec& value() const { return copy_; }
    // The value to close with, or none: the message is up and the editor stays open.
    std::optional<AtSpec> confirm();

protected:
    bool messageShown() const;
    AtSpec copy_;

private:
    bool showMessages_ = false;
};

class TimeWordSheetState : public StartTimeDraft {
public:
    // A blank word becomes "dawn"; a word that is none of the nine leads the word list.
    explicit TimeWordSheetState(AtSpec spec);

    const std::vector<std::string>& words() const { return words_; }
    int wordIndex() const;
    int signIndex() const { return copy_.plus ? 0 : 1; }
    int hours() const { return static_cast<int>(copy_.offsetHours); }
    int minutes() const { return copy_.offsetMinutes; }

    // The wheels: positions in the word list, "+"/"-", 0..24 and 0..59; others are ignored.
    void chooseWord(int index);
    void chooseSign(int index);
    void chooseHours(int index);
    void chooseMinutes(int index);

    // "Cannot exceed 24h" after a refused Confirm while the value is still refused.
    std::optional<std::string> message() const;

private:
    std::vector<std::string> words_;
};

class TagOrderDialogState : public StartTimeDraft {
public:
    explicit TagOrderDialogState(AtSpec spec) : StartTimeDraft(std::move(spec)) {}

    void chooseOrder(AtOrder order) { copy_.order = order; }
    // As typed, untrimmed.
    void setTag(std::string tag) { copy_.orderTag = std::move(tag); }

    // "Tag cannot be empty" after a refused Confirm while the value is still refused.
    std::optional<std::string> message() const;
};

// The free text, exactly as typed (no trimming, no check), or none.
Task<std::optional<std::string>> showStartTimeTextDialog(Gtk::Widget* over, std::string initialText);
// The clock form: the time dialog at the value's clock time, else at `now`; the copy with the
// picked hour and minute, every other field kept, or none.
Task<std::optional<AtSpec>> showStartClockDialog(Gtk::Widget* over, AtSpec spec, HourMinute now);
// The word form: word, sign, hours and minutes wheels; only those four fields change.
Task<std::optional<AtSpec>> showTimeWordSheet(Gtk::Widget* over, AtSpec spec);
// The order form: "after" / "before" and the tag, with the plan-tag picker behind a search
// button; only the order and the tag change.
Task<std::optional<AtSpec>> showTagOrderDialog(Gtk::Widget* over, AtSpec spec, TagSource planTags);

}  // namespace ksv
