// The "Start Time" row of the plan editors without its widgets: the working value (an AtSpec
// read once from the plan's at text), what the row shows (the precision mark, the text or a
// prompt, whether the clear button is offered), the row's own changes (precision, clear, swap of
// the form) and which editor a tap opens. Every change returns the normalised text to report to
// the owner (none when the value holds nothing), never the raw typed text.
//
// Beside it, the working copies of two of the row's editors: the time-word sheet and the
// tag-order dialog, which refuse "Confirm" while the copy has validation messages.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/at_spec.hpp"
#include "model/civil_date.hpp"

namespace ksv {

// What a tap on the row opens, by the working form.
enum class StartTimeEditorKind {
    timePicker,      // clock: the time dialog
    timeWordSheet,   // wordOffset
    tagOrderDialog,  // order (the plan tags are read again first)
};

class StartTimeFieldState {
public:
    explicit StartTimeFieldState(std::optional<std::string> initialAt);

    const AtSpec& draft() const { return draft_; }
    // What the row reported last (the initial text's normalised form before any change).
    const std::optional<std::string>& lastReported() const { return lastReported_; }

    // "Start Time" in the current language.
    static std::string title();
    // " (On time)" or " (Approximately)", in full-width parentheses without the blank in Chinese
    // and Japanese; none for the order form, which has no precision.
    std::optional<std::string> precisionMark() const;
    // The precision button's name for a screen reader ("Precision: On time"); none with the mark.
    std::optional<std::string> precisionName() const;
    // The value's text, else the form's prompt: "Select time", "Select dynamic time",
    // "Specify order relation".
    std::string subtitle() const;
    // Offered only while the value has a text.
    bool showsClear() const;
    // "Approximately" chosen while there is no time, word or tag to store it with: the text the
    // row reports is none, yet the choice is an edit the page must not drop in silence.
    bool precisionAlone() const;
    // "Unspecified", the clear button's tooltip.
    static std::string clearTooltip();

    StartTimeEditorKind editorForTap() const;
    // The time the clock picker opens at: the value's clock time, else `now` (the current time
    // of the settings' zone, which the caller reads).
    CivilDateTime pickerInitialTime(const CivilDateTime& now) const;
    // What the long press's text dialog is filled with: the value's text, else the initial at
    // text, else nothing.
    std::string textDialogInitialText() const;

    // The row's changes; each returns the text to report.
    std::optional<std::string> togglePrecision();
    std::optional<std::string> clear();
    // clock, then wordOffset, then order, then clock again; the other fields are kept.
    std::optional<std::string> swapForm();
    // A confirmed editor's value (the time-word sheet's or the tag-order dialog's).
    std::optional<std::string> applyEdited(AtSpec edited);
    // A picked hour and minute (seconds 0); the form and precision stay.
    std::optional<std::string> applyPickedClock(int hour, int minute);
    // A confirmed text dialog: any text is accepted (an unrecognised one becomes a word).
    std::optional<std::string> applyText(std::string_view text);

private:
    std::optional<std::string> report();

    std::optional<std::string> initialAt_;
    AtSpec draft_;
    std::optional<std::string> lastReported_;
};

// The nine time words of the word wheel, in order.
const std::vector<std::string>& timeWords();
// The words a sheet offers: a custom word (trimmed, not one of the nine) first, then the nine.
std::vector<std::string> timeWordSheetWords(const AtSpec& spec);

// The time-word sheet's working copy. An empty word starts as "dawn".
class TimeWordSheetState {
public:
    explicit TimeWordSheetState(const AtSpec& spec);

    const AtSpec& copy() const { return copy_; }
    const std::vector<std::string>& words() const { return words_; }
    std::size_t wordIndex() const;

    void selectWord(std::size_t index);
    void selectPlus(bool plus);
    void selectHours(int hours);
    void selectMinutes(int minutes);

    // The copy when it has no validation messages; else none, and the header shows its message
    // from now on.
    std::optional<AtSpec> confirm();
    // "Cannot exceed 24h" once a confirm was refused and while the copy is still refused.
    std::optional<std::string> headerMessage() const;

private:
    AtSpec copy_;
    std::vector<std::string> words_;
    bool showMessages_ = false;
};

// The tag-order dialog's working copy: after or before, and the tag as typed (not trimmed).
class TagOrderDialogState {
public:
    explicit TagOrderDialogState(const AtSpec& spec) : copy_(spec) {}

    const AtSpec& copy() const { return copy_; }
    void selectOrder(AtOrder order) { copy_.order = order; }
    void setTag(std::string tag) { copy_.orderTag = std::move(tag); }

    std::optional<AtSpec> confirm();
    // "Tag cannot be empty" once a confirm was refused and while the copy is still refused.
    std::optional<std::string> message() const;

private:
    AtSpec copy_;
    bool showMessages_ = false;
};

}  // namespace ksv
