/*
 * Runs the modal dialogs that edit a start time, each as a coroutine whose widgets live in its own
 * frame until the dialog answers. The word and order dialogs copy the given value into a state
 * object, let the controls write into that state, and ask it for a checked result when Confirm is
 * clicked. A refusal shows the state's message and leaves the dialog running, while a result is
 * kept in a local and returned after the dialog's response. The clock and text dialogs have no
 * such state and turn the answer directly into the return value.
 */
#include "plans/start_time_editors.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/separator.h>

#include <algorithm>
#include <memory>

#include "app/widgets/accessible.hpp"
#include "app/widgets/modal_dialog.hpp"
#include "app/widgets/shared_widget_css.hpp"
#include "app/widgets/wheel_picker.hpp"
#include "platform/texts.hpp"

namespace ksv {

namespace {

// A positive id of our own, apart from GTK's predefined responses, which are negative. It is sent
// only after the state has handed back a result, so Cancel, Escape and closing the window all end
// as no choice.
constexpr int kStartTimeConfirmed = 1;


std::string startTimeTitle() { return tr("Start Time", "开始时间", "開始時刻", "Hora de inicio"); }

// The header of the word sheet and the footer buttons of the dialogs: a flat Cancel and a
// Confirm that only asks; the dialog closes once its state lets it.
struct StartTimeButtons {
    Gtk::Button cancel{tr("Cancel", "取消", "キャンセル", "Cancelar")};
    Gtk::Button confirm{tr("Confirm", "确认", "確認", "Confirmar")};
    StartTimeButtons() {
        for (Gtk::Button* b : {&cancel, &confirm}) {
            b->set_relief(Gtk::RELIEF_NONE);
            setAccessibleName(*b, b->get_label());
        }
        confirm.get_style_context()->add_class(widget_css::kPrimaryAction);
    }
};

// Chinese and Japanese read the tag before the order word.
bool startTimeTagFirst() {
    // Only the first two letters count, so "zh-cn" gives "zh" and "ja-jp" gives "ja". A null
    // language becomes an empty code, which selects the order word first; building a std::string
    // from null would be undefined.
    const char* language = pango_language_to_string(gtk_get_default_language());
    const std::string code = language ? std::string(language).substr(0, 2) : std::string();
    return code == "zh" || code == "ja";
}

// Runs detached from the dialog that started it, so the flag and the source are taken by value and
// live in this coroutine's frame. The field is a plain reference and may be used after the wait
// only while the flag is still true. Setting its text fires the entry's changed signal, which is
// how the picked tag reaches the dialog's state.
Task<void> pickOrderTag(Gtk::Dialog& dialog, Gtk::Entry& field, std::shared_ptr<bool> alive, TagSource source) {
    const auto picked = co_await showTagPickerDialog(&dialog, std::move(source));
    if (picked && *alive) field.set_text(*picked);
}

}  // namespace

// ---- Dialogs -------------------------------------------------------------------------------------

Task<std::optional<std::string>> showStartTimeTextDialog(Gtk::Widget* over, std::string initialText) {
    ensureSharedWidgetCss();
    Gtk::Dialog dialog(startTimeTitle(), true);
    setAccessibleName(dialog, startTimeTitle());
    dialog.set_default_size(360, -1);
    Gtk::Entry field;
    field.set_text(initialText);
    field.get_style_context()->add_class(widget_css::kOutlinedField);
    // Together with the default response set below, this makes Enter in the field act as Confirm.
    field.set_activates_default(true);
    setAccessibleName(field, startTimeTitle());
    Gtk::Box& content = *dialog.get_content_area();
    content.set_border_width(16);
    content.pack_start(field, Gtk::PACK_SHRINK);
    dialog.add_button(tr("Cancel", "取消", "キャンセル", "Cancelar"), Gtk::RESPONSE_CANCEL);
    dialog.add_button(tr("Confirm", "确认", "確認", "Confirmar"), Gtk::RESPONSE_OK);
    dialog.set_default_response(Gtk::RESPONSE_OK);
    content.show_all();
    field.grab_focus();
    const int response = co_await awaitDialogResponse(dialog, over);
    // Confirming an empty field returns an empty string, which callers can tell from the none of a
    // dismissed dialog.
    if (response != Gtk::RESPONSE_OK) co_return std::nullopt;
    co_return std::string(field.get_text());
}

// Needs no state object, since the time dialog returns a complete hour and minute. A value whose
// clock is 07:30 opens there and ignores `now`; a value without a clock opens at `now`. The spec
// is this coroutine's own copy, so the caller's value stays as it was whatever the answer.
Task<std::optional<AtSpec>> showStartClockDialog(Gtk::Widget* over, AtSpec spec, HourMinute now) {
    const HourMinute initial = spec.clock ? HourMinute{spec.clock->hour, spec.clock->minute} : now;
    const auto picked = co_await showTimeDialog(over, startTimeTitle(), initial);
    if (!picked) co_return std::nullopt;
    CivilDateTime clock;
    // Every picked time gets this same date, so a date the earlier clock carried is not kept. Only
    // the hour and minute come from the dialog.
    clock.date = CivilDate{0, 1, 1};
    clock.hour = picked->hour;
    clock.minute = picked->minute;
    spec.clock = clock;
    co_return spec;
}

// The four wheels, the message and the Confirm handler all share the one local state. The handlers
// capture locals by reference, which holds because this frame stays suspended, not destroyed,
// while the dialog is open.
Task<std::optional<AtSpec>> showTimeWordSheet(Gtk::Widget* over, AtSpec spec) {
    ensureSharedWidgetCss();
    TimeWordSheetState state(spec);
    Gtk::Dialog dialog;
    dialog.set_title(startTimeTitle());
    setAccessibleName(dialog, startTimeTitle());
    dialog.set_default_size(360, 280);
    Gtk::Box& content = *dialog.get_content_area();
    content.set_spacing(0);
    content.set_margin_bottom(20);

    StartTimeButtons buttons;
    Gtk::Box header(Gtk::ORIENTATION_HORIZONTAL, 8);
    header.set_border_width(8);
    Gtk::Label message;
    message.get_style_context()->add_class(widget_css::kLimitWarning);
    message.set_ellipsize(Pango::ELLIPSIZE_END);
    // Keeps show_all from revealing an empty message; only refresh decides whether the label is
    // visible.
    message.set_no_show_all(true);
    header.pack_start(buttons.cancel, Gtk::PACK_SHRINK);
    header.pack_start(message, Gtk::PACK_EXPAND_WIDGET);
    header.pack_end(buttons.confirm, Gtk::PACK_SHRINK);
    Gtk::Separator line;
    content.pack_start(header, Gtk::PACK_SHRINK);
    content.pack_start(line, Gtk::PACK_SHRINK);

    const auto refresh = [&] {
        const auto text = state.headerMessage();
        message.set_text(text.value_or(""));
        message.set_visible(text.has_value());
    };

    std::vector<std::string> hours, minutes;
    // Both lists start at 0 and have no gaps, so a row's index is its value and the wheels need no
    // conversion either way: 3 hours is row 3. Hour 24 is included, which makes 25 rows, while the
    // minutes end at 59.
    for (int i = 0; i <= 24; ++i) hours.push_back(std::to_string(i));
    for (int i = 0; i <= 59; ++i) minutes.push_back(std::to_string(i));
    const std::string wordCaption = tr("Time word", "时间词", "時間の言葉", "Palabra de tiempo");
    const std::string hourCaption = tr("Hour", "小时", "時", "Hora");
    const std::string minuteCaption = tr("Minute", "分钟", "分", "Minuto");
    const std::string signName = tr("Sign", "符号", "符号", "Signo");
    struct Column {
        std::string caption;
        WheelPickerFields fields;
    };
    // Each wheel starts at the state's present value and writes every change back, then refreshes
    // the message for the new combination. On the sign wheel row 0 is plus and row 1 is minus, so
    // an offset of minus 1 hour 30 minutes opens with the last three wheels at rows 1, 1 and 30.
    Column columns[] = {
        {wordCaption, {state.words(), static_cast<int>(state.wordIndex()), [&](int i) { state.selectWord(static_cast<std::size_t>(i)); refresh(); }, 116, 160, 36, wordCaption}},
        {"", {{"+", "-"}, state.copy().plus ? 0 : 1, [&](int i) { state.selectPlus(i == 0); refresh(); }, 44, 160, 36, signName}},
        {hourCaption, {hours, static_cast<int>(state.copy().offsetHours), [&](int i) { state.selectHours(i); refresh(); }, 56, 160, 36, hourCaption}},
        {minuteCaption, {minutes, state.copy().offsetMinutes, [&](int i) { state.selectMinutes(i); refresh(); }, 56, 160, 36, minuteCaption}},
    };
    Gtk::Box wheels(Gtk::ORIENTATION_HORIZONTAL, 8);
    wheels.set_halign(Gtk::ALIGN_CENTER);
    wheels.set_margin_top(8);
    // These vectors own the widgets made in the loop. They are not managed by their containers, so
    // they would vanish from the dialog if they were destroyed at the end of each pass.
    std::vector<std::unique_ptr<WheelPicker>> pickers;
    std::vector<std::unique_ptr<Gtk::Label>> captions;
    std::vector<std::unique_ptr<Gtk::Box>> boxes;
    for (Column& c : columns) {
        auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
        auto caption = std::make_unique<Gtk::Label>(c.caption);
        caption->set_size_request(-1, 20);
        caption->get_style_context()->add_class("dim-label");
        // The fields are moved into the picker, so the column entries must not be used to build a
        // second one.
        pickers.push_back(std::make_unique<WheelPicker>(std::move(c.fields)));
        box->pack_start(*caption, Gtk::PACK_SHRINK);
        box->pack_start(pickers.back()->widget(), Gtk::PACK_SHRINK);
        wheels.pack_start(*box, Gtk::PACK_SHRINK);
        captions.push_back(std::move(caption));
        boxes.push_back(std::move(box));
    }
    content.pack_start(wheels, Gtk::PACK_EXPAND_WIDGET);

    std::optional<AtSpec> chosen;
    buttons.cancel.signal_clicked().connect([&] { dialog.response(Gtk::RESPONSE_CANCEL); });
    // The buttons sit in the content area instead of being dialog actions, so a click sends no
    // response by itself. A refused confirm returns none, and the dialog then stays open with the
    // reason shown.
    buttons.confirm.signal_clicked().connect([&] {
        chosen = state.confirm();
        if (chosen) dialog.response(kStartTimeConfirmed);
        else refresh();
    });
    content.show_all();
    // Called once before any wheel turns, so the header already matches the value the sheet opened
    // with.
    refresh();
    pickers.front()->widget().grab_focus();
    const int response = co_await awaitDialogResponse(dialog, over);
    if (response != kStartTimeConfirmed) co_return std::nullopt;
    co_return chosen;
}

// Both controls write into the local state as they change, and Confirm reads only that state,
// never the widgets. The layout follows the reading order of the language, but the order and the
// tag are stored the same way in each.
Task<std::optional<AtSpec>> showTagOrderDialog(Gtk::Widget* over, AtSpec spec, TagSource planTags) {
    ensureSharedWidgetCss();
    TagOrderDialogState state(spec);
    Gtk::Dialog dialog(startTimeTitle(), true);
    setAccessibleName(dialog, startTimeTitle());
    dialog.set_default_size(420, -1);
    Gtk::Box& content = *dialog.get_content_area();
    content.set_border_width(16);
    content.set_spacing(8);

    Gtk::Box row(Gtk::ORIENTATION_HORIZONTAL, 12);
    Gtk::Box choice(Gtk::ORIENTATION_VERTICAL, 0);
    choice.get_style_context()->add_class("linked");
    Gtk::RadioButton after("after"), before("before");
    before.join_group(after);
    for (Gtk::RadioButton* r : {&after, &before}) {
        r->set_mode(false);  // drawn as segments of one control
        setAccessibleName(*r, r->get_label());
        choice.pack_start(*r, Gtk::PACK_SHRINK);
    }
    (state.copy().order == AtOrder::before ? before : after).set_active(true);
    // One handler covers both buttons: they share a group, so choosing "before" switches "after"
    // off and fires this signal too. It is connected after the initial selection, so setting up
    // the buttons does not write to the state.
    after.signal_toggled().connect([&] {
        state.selectOrder(after.get_active() ? AtOrder::after : AtOrder::before);
    });

    const std::string tagsLabel = tr("tags", "标签", "タグ", "etiquetas");
    Gtk::Box field(Gtk::ORIENTATION_VERTICAL, 2);
    Gtk::Label fieldCaption(tagsLabel);
    fieldCaption.set_xalign(0);
    fieldCaption.get_style_context()->add_class("dim-label");
    Gtk::Box fieldLine(Gtk::ORIENTATION_HORIZONTAL, 4);
    Gtk::Entry tag;
    tag.set_text(state.copy().orderTag);
    tag.set_hexpand(true);
    tag.get_style_context()->add_class(widget_css::kOutlinedField);
    tag.set_activates_default(true);
    setAccessibleName(tag, tagsLabel);
    Gtk::Button search;
    search.set_image_from_icon_name("system-search-symbolic", Gtk::ICON_SIZE_BUTTON);
    search.set_relief(Gtk::RELIEF_NONE);
    const std::string searchText = tr("Search", "搜索", "検索", "Buscar");
    search.set_tooltip_text(searchText);
    setAccessibleName(search, searchText);
    const bool tagFirst = startTimeTagFirst();
    // The search button goes on the outer side of the entry, away from the order word. In Japanese
    // the row reads search, tag, order word; in English it reads order word, tag, search.
    if (tagFirst) fieldLine.pack_start(search, Gtk::PACK_SHRINK);
    fieldLine.pack_start(tag, Gtk::PACK_EXPAND_WIDGET);
    if (!tagFirst) fieldLine.pack_start(search, Gtk::PACK_SHRINK);
    field.pack_start(fieldCaption, Gtk::PACK_SHRINK);
    field.pack_start(fieldLine, Gtk::PACK_SHRINK);
    if (tagFirst) {
        row.pack_start(field, Gtk::PACK_EXPAND_WIDGET);
        row.pack_start(choice, Gtk::PACK_SHRINK);
    } else {
        row.pack_start(choice, Gtk::PACK_SHRINK);
        row.pack_start(field, Gtk::PACK_EXPAND_WIDGET);
    }
    Gtk::Label message;
    message.set_xalign(0);
    message.get_style_context()->add_class(widget_css::kLimitWarning);
    message.set_no_show_all(true);
    content.pack_start(row, Gtk::PACK_SHRINK);
    content.pack_start(message, Gtk::PACK_SHRINK);
    const auto refresh = [&] {
        const auto text = state.message();
        message.set_text(text.value_or(""));
        message.set_visible(text.has_value());
    };
    // Typing and a picked tag both arrive here. The message is not recomputed on a change, only
    // when a Confirm is refused.
    tag.signal_changed().connect([&] { state.setTag(tag.get_text()); });

    // The picker may answer after this dialog is gone (closed under it): the field is then not touched.
    auto alive = std::make_shared<bool>(true);
    // Lowers the flag on every way out of this coroutine, including its destruction while
    // suspended. It is declared after the entry and so destroyed before it, which means the flag
    // is already false when the entry goes.
    struct StartTimeAliveGuard {
        std::shared_ptr<bool> flag;
        ~StartTimeAliveGuard() { *flag = false; }
    } aliveGuard{alive};
    // The source is copied into the handler and again for each click, so the search can be opened
    // repeatedly.
    search.signal_clicked().connect([&, planTags] { spawn(pickOrderTag(dialog, tag, alive, planTags), "the tag picker"); });

    StartTimeButtons buttons;
    Gtk::Box actions(Gtk::ORIENTATION_HORIZONTAL, 8);
    actions.set_halign(Gtk::ALIGN_END);
    actions.pack_start(buttons.cancel, Gtk::PACK_SHRINK);
    actions.pack_start(buttons.confirm, Gtk::PACK_SHRINK);
    content.pack_end(actions, Gtk::PACK_SHRINK);
    std::optional<AtSpec> chosen;
    buttons.cancel.signal_clicked().connect([&] { dialog.response(Gtk::RESPONSE_CANCEL); });
    buttons.confirm.signal_clicked().connect([&] {
        chosen = state.confirm();
        if (chosen) dialog.response(kStartTimeConfirmed);
        else refresh();
    });
    // Enter goes through the Confirm button's own handler, so a refused tag keeps the dialog open
    // just as a click would.
    tag.signal_activate().connect([&] { buttons.confirm.clicked(); });
    content.show_all();
    tag.grab_focus();
    const int response = co_await awaitDialogResponse(dialog, over);
    if (response != kStartTimeConfirmed) co_return std::nullopt;
    co_return chosen;
}

}  // namespace ksv
