/*
 * Holds the row's value as one AtSpec draft and works out the mark, prompt and clear button from
 * it on each call, so none of them can go stale. The changing methods alter draft_ first and then
 * go through report(), which keeps lastReported() equal to the draft's text. The time-word sheet
 * and the tag-order dialog work on copies of their own: a confirmed copy comes back through
 * applyEdited(), and one that is dropped leaves the draft untouched.
 */
#include "plans/start_time_field_state.hpp"

#include <algorithm>

#include "platform/text_reading.hpp"
#include "platform/texts.hpp"

namespace ksv {

// The draft is parsed from the member because the parameter has been moved from by then. This
// relies on the class declaring initialAt_, draft_ and lastReported_ in that order.
StartTimeFieldState::StartTimeFieldState(std::optional<std::string> initialAt)
    : initialAt_(std::move(initialAt)), draft_(AtSpec::parse(initialAt_)), lastReported_(draft_.toText()) {}

std::string StartTimeFieldState::title() { return tr("Start Time", "开始时间", "開始時刻", "Hora de inicio"); }

std::optional<std::string> StartTimeFieldState::precisionMark() const {
    if (draft_.form == AtForm::order) return std::nullopt;
    const bool exact = draft_.precision == AtPrecision::exact;
    const std::string word = exact ? tr("On time", "准时", "定刻", "A tiempo")
                                   : tr("Approximately", "大约", "おおよそ", "Aproximadamente");
    const Language language = AppLocalizations::current().language();
    if (language == Language::zh || language == Language::ja) return "（" + word + "）";
    return " (" + word + ")";
}

std::optional<std::string> StartTimeFieldState::precisionName() const {
    if (draft_.form == AtForm::order) return std::nullopt;
    const bool exact = draft_.precision == AtPrecision::exact;
    return tr("Precision: ", "精度：", "精度：", "Precisión: ") +
           (exact ? tr("On time", "准时", "定刻", "A tiempo") : tr("Approximately", "大约", "おおよそ", "Aproximadamente"));
}

std::string StartTimeFieldState::subtitle() const {
    if (auto text = draft_.toText()) return *text;
    switch (draft_.form) {
        case AtForm::clock: return tr("Select time", "选择时间", "時間を選択", "Seleccionar hora");
        case AtForm::wordOffset:
            return tr("Select dynamic time", "选择动态时间", "動的な時間を選択", "Seleccionar hora dinámica");
        case AtForm::order:
            return tr("Specify order relation", "指定顺序关系", "順序関係を指定", "Especificar relación de orden");
    }
    return {};
}

bool StartTimeFieldState::showsClear() const { return draft_.toText().has_value(); }

std::string StartTimeFieldState::clearTooltip() { return tr("Unspecified", "未指定", "未指定", "Sin especificar"); }

StartTimeEditorKind StartTimeFieldState::editorForTap() const {
    switch (draft_.form) {
        case AtForm::order: return StartTimeEditorKind::tagOrderDialog;
        case AtForm::wordOffset: return StartTimeEditorKind::timeWordSheet;
        case AtForm::clock: return StartTimeEditorKind::timePicker;
    }
    return StartTimeEditorKind::timePicker;
}

CivilDateTime StartTimeFieldState::pickerInitialTime(const CivilDateTime& now) const {
    // Asks for the clock and not for the form, so a time picked before the form was swapped away
    // is offered again.
    if (draft_.clock) return *draft_.clock;
    return now;
}

std::string StartTimeFieldState::textDialogInitialText() const {
    if (auto text = draft_.toText()) return *text;
    // initialAt_ keeps its first value through all changes, so once a clear leaves the draft
    // without a text, the dialog offers the plan's first text again.
    return initialAt_.value_or("");
}

// Must run after the draft has changed. The text is returned even when it equals the last one, as
// when the precision is switched with no time set.
std::optional<std::string> StartTimeFieldState::report() {
    lastReported_ = draft_.toText();
    return lastReported_;
}

bool StartTimeFieldState::precisionAlone() const {
    return draft_.form != AtForm::order && draft_.precision == AtPrecision::approx && !draft_.toText();
}

std::optional<std::string> StartTimeFieldState::togglePrecision() {
    draft_.precision = draft_.precision == AtPrecision::exact ? AtPrecision::approx : AtPrecision::exact;
    return report();
}

std::optional<std::string> StartTimeFieldState::clear() {
    // The form and the precision go back to their defaults too, not just the time, word and tag.
    draft_ = AtSpec{};
    return report();
}

std::optional<std::string> StartTimeFieldState::swapForm() {
    draft_.form = AtSpec::nextForm(draft_.form);
    return report();
}

std::optional<std::string> StartTimeFieldState::applyEdited(AtSpec edited) {
    draft_ = std::move(edited);
    return report();
}

std::optional<std::string> StartTimeFieldState::applyPickedClock(int hour, int minute) {
    // Each part is clamped by itself with no carry, so 24:75 becomes 23:59. The date is the same
    // filler for every time.
    draft_.clock = CivilDateTime{{0, 1, 1}, std::clamp(hour, 0, 23), std::clamp(minute, 0, 59), 0, 0};
    return report();
}

std::optional<std::string> StartTimeFieldState::applyText(std::string_view text) {
    draft_ = AtSpec::parse(text);
    return report();
}

const std::vector<std::string>& timeWords() {
    static const std::vector<std::string> words{"dawn",          "sunrise",         "sunset",
                                                "dusk",          "tomorrow_dawn",   "tomorrow_sunrise",
                                                "tomorrow_sunset", "tomorrow_dusk", "once"};
    return words;
}

// " dawn " trims to one of the nine and gives nine words; "noon" gives ten, with "noon" at index
// 0.
std::vector<std::string> timeWordSheetWords(const AtSpec& spec) {
    const std::string word(trimmed(spec.word));
    const auto& nine = timeWords();
    if (word.empty() || std::find(nine.begin(), nine.end(), word) != nine.end()) return nine;
    std::vector<std::string> out{word};
    out.insert(out.end(), nine.begin(), nine.end());
    return out;
}

TimeWordSheetState::TimeWordSheetState(const AtSpec& spec) : copy_(spec) {
    // A blank word would show the wheel at index 0 while the copy held nothing; filling it in
    // makes an untouched wheel confirm what it shows.
    if (trimmed(copy_.word).empty()) copy_.word = timeWords().front();
    // Built once, so a custom word stays on the wheel after another one is selected.
    words_ = timeWordSheetWords(copy_);
}

std::size_t TimeWordSheetState::wordIndex() const {
    const std::string word(trimmed(copy_.word));
    const auto it = std::find(words_.begin(), words_.end(), word);
    return it == words_.end() ? 0 : static_cast<std::size_t>(it - words_.begin());
}

void TimeWordSheetState::selectWord(std::size_t index) {
    if (index < words_.size()) copy_.word = words_[index];
}

void TimeWordSheetState::selectPlus(bool plus) { copy_.plus = plus; }

// Hours and minutes are clamped apart, so 24 h 30 min can be selected here; the total is left to
// errors() in confirm().
void TimeWordSheetState::selectHours(int hours) { copy_.offsetHours = std::clamp(hours, 0, 24); }

void TimeWordSheetState::selectMinutes(int minutes) { copy_.offsetMinutes = std::clamp(minutes, 0, 59); }

std::optional<AtSpec> TimeWordSheetState::confirm() {
    if (copy_.errors().empty()) return copy_;
    showMessages_ = true;
    return std::nullopt;
}

// Worked out afresh on each call: after a refusal the message goes as soon as the copy is valid
// and returns if it turns invalid again.
std::optional<std::string> TimeWordSheetState::headerMessage() const {
    if (!showMessages_ || copy_.errors().empty()) return std::nullopt;
    return tr("Cannot exceed 24h", "不能超过24小时", "24時間を超えることはできません", "No puede superar 24 h");
}

std::optional<AtSpec> TagOrderDialogState::confirm() {
    if (copy_.errors().empty()) return copy_;
    // Stays set for the dialog's life; before the first refusal an empty tag shows no message.
    showMessages_ = true;
    return std::nullopt;
}

std::optional<std::string> TagOrderDialogState::message() const {
    if (!showMessages_ || copy_.errors().empty()) return std::nullopt;
    return tr("Tag cannot be empty", "标签不能为空", "タグを空にすることはできません", "La etiqueta no puede estar vacía");
}

}  // namespace ksv
