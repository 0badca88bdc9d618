/*
 * Builds the rows of a form from GTK widgets: a tappable row with a value and a clear button, a
 * switch row, tiles that let the user pick a duration, time, date or list entry, and a button that
 * switches between two reasons. Each tile wraps a tappable row and gives it a tap handler that
 * spawns a picker as a coroutine, so the result comes after the handler has returned. A picked
 * value is only reported through onChanged; the tile shows it once its owner calls set.
 */
#include "tasks/field_rows.hpp"

#include <gtkmm.h>

#include "app/widgets/accessible.hpp"
#include "app/widgets/field_pick_actions.hpp"
#include "app/widgets/select_dialog.hpp"
#include "app/widgets/shared_widget_css.hpp"
#include "app/widgets/time_dialog.hpp"
#include "app/widgets/widget_life.hpp"
#include "model/duration_compact.hpp"
#include "platform/task.hpp"
#include "platform/texts.hpp"
#include "tasks/add_sheet_rows.hpp"

namespace ksv {

namespace {

// The @ names are colours looked up in the CSS loaded on the screen. A shade of 0.96 makes the
// hover colour slightly darker than the bar.
constexpr const char* kQuickAddCss = R"css(
.ksv-add-sheet-header { border-bottom: 1px solid @ksv_outlineVariant; padding: 12px 16px; }
button.ksv-add-sheet-add, button.ksv-add-sheet-add label { font-weight: 700; }
.ksv-add-sheet-title { font-weight: 500; }
.ksv-add-sheet-error { color: @ksv_error; }
scrolledwindow.ksv-add-sheet-text { margin: 8px 16px; }

button.ksv-add-task-bar {
  border-radius: 24px;
  padding: 12px 18px;
  margin: 8px 12px;
  background-image: none;
  background-color: @ksv_primaryContainer;
  color: @ksv_onPrimaryContainer;
  border-color: transparent;
}
button.ksv-add-task-bar:hover { background-color: shade(@ksv_primaryContainer, 0.96); }
button.ksv-add-task-bar label.ksv-add-task-bar-draft { font-style: italic; }
)css";

void packFieldRowIcon(Gtk::Box& box, Gtk::Image& icon, const std::string& name) {
    icon.set_from_icon_name(name, Gtk::ICON_SIZE_LARGE_TOOLBAR);
    icon.set_margin_end(16);
    box.pack_start(icon, Gtk::PACK_SHRINK);
}

}  // namespace

// The flag takes the result of addScreenCss, so after a failure the next call tries again, and
// after a success the CSS is not added twice.
void ensureQuickAddCss() {
    static bool installed = false;
    if (!installed) installed = addScreenCss(kQuickAddCss);
}

// ---- FieldRow --------------------------------------------------------------------------------

struct FieldRow::Parts {
    Gtk::Box outer{Gtk::ORIENTATION_HORIZONTAL};
    Gtk::Button tap;
    Gtk::Box inner{Gtk::ORIENTATION_HORIZONTAL};
    Gtk::Image icon;
    Gtk::Box texts{Gtk::ORIENTATION_VERTICAL};
    Gtk::Label title;
    Gtk::Label subtitle;
    Gtk::Button clear;
    std::string titleText;
};

FieldRow::FieldRow(std::string iconName, std::string title) : parts_(std::make_unique<Parts>()) {
    ensureSharedWidgetCss();
    ensureQuickAddCss();
    Parts& p = *parts_;
    p.tap.set_relief(Gtk::RELIEF_NONE);
    p.tap.set_hexpand(true);
    p.tap.get_style_context()->add_class(widget_css::kDateRow);
    packFieldRowIcon(p.inner, p.icon, iconName);
    p.title.set_xalign(0);
    p.subtitle.set_xalign(0);
    p.subtitle.set_ellipsize(Pango::ELLIPSIZE_END);
    p.subtitle.get_style_context()->add_class("dim-label");
    p.texts.pack_start(p.title, Gtk::PACK_SHRINK);
    p.texts.pack_start(p.subtitle, Gtk::PACK_SHRINK);
    p.inner.pack_start(p.texts, Gtk::PACK_EXPAND_WIDGET);
    p.tap.add(p.inner);
    p.outer.pack_start(p.tap, Gtk::PACK_EXPAND_WIDGET);
    p.clear.set_image_from_icon_name("edit-clear-symbolic", Gtk::ICON_SIZE_BUTTON);
    p.clear.set_relief(Gtk::RELIEF_NONE);
    p.clear.set_valign(Gtk::ALIGN_CENTER);
    // Keeps the button hidden through the show_all below and later ones by a parent; setClearable
    // shows it.
    p.clear.set_no_show_all(true);
    p.outer.pack_end(p.clear, Gtk::PACK_SHRINK);
    // The handlers look up onTap and onClear at the click, so they can be set after construction,
    // as the tiles below do. They hold this, so the row must stay at its address.
    p.tap.signal_clicked().connect([this] {
        if (onTap) onTap();
    });
    p.clear.signal_clicked().connect([this] {
        if (onClear) onClear();
    });
    setTitle(title);
    p.outer.show_all();
}

FieldRow::~FieldRow() = default;

Gtk::Widget& FieldRow::widget() { return parts_->outer; }
Gtk::Widget& FieldRow::tapTarget() { return parts_->tap; }

// The clear button's name includes the title, since the clear buttons of several rows would
// otherwise sound alike.
void FieldRow::setTitle(const std::string& title) {
    parts_->titleText = title;
    parts_->title.set_text(title);
    setAccessibleName(parts_->tap, title);
    setAccessibleName(parts_->clear, tr("Clear ", "清除", "クリア: ", "Borrar ") + title);
}

// The row's name is its title; the value it shows is heard as its description.
void FieldRow::setSubtitle(const std::string& subtitle) {
    parts_->subtitle.set_text(subtitle);
    describeForScreenReaders(parts_->tap, subtitle);
}

void FieldRow::setClearable(bool clearable) {
    if (clearable) parts_->clear.show();
    else parts_->clear.hide();
}

// This turns off the tap area only; a shown clear button still works.
void FieldRow::setTappable(bool tappable) { parts_->tap.set_sensitive(tappable); }

// ---- SwitchRow -------------------------------------------------------------------------------

struct SwitchRow::Parts {
    Gtk::Box box{Gtk::ORIENTATION_HORIZONTAL};
    Gtk::Image icon;
    Gtk::Label title;
    Gtk::Switch toggle;
    std::string iconOn;
    std::string iconOff;
    bool quiet = false;
};

SwitchRow::SwitchRow(std::string title, std::string iconOn, std::string iconOff)
    : parts_(std::make_unique<Parts>()) {
    Parts& p = *parts_;
    p.iconOn = std::move(iconOn);
    p.iconOff = std::move(iconOff);
    // The icon stands in the column of the tappable rows' icons (their padding and border).
    p.box.set_margin_start(13);
    p.box.set_margin_end(8);
    p.box.set_margin_top(4);
    p.box.set_margin_bottom(4);
    // The name is read from the parts because the parameter was moved from above.
    packFieldRowIcon(p.box, p.icon, p.iconOff);
    p.title.set_xalign(0);
    p.box.pack_start(p.title, Gtk::PACK_EXPAND_WIDGET);
    p.toggle.set_valign(Gtk::ALIGN_CENTER);
    p.box.pack_end(p.toggle, Gtk::PACK_SHRINK);
    // The signal also comes for changes made by code. The icon follows in both cases, while quiet
    // keeps set() from being reported as the user's change.
    p.toggle.property_active().signal_changed().connect([this] {
        Parts& q = *parts_;
        const bool on = q.toggle.get_active();
        q.icon.set_from_icon_name(on ? q.iconOn : q.iconOff, Gtk::ICON_SIZE_LARGE_TOOLBAR);
        if (!q.quiet && onChanged) onChanged(on);
    });
    setTitle(title);
    p.box.show_all();
}

SwitchRow::~SwitchRow() = default;

Gtk::Widget& SwitchRow::widget() { return parts_->box; }

void SwitchRow::setTitle(const std::string& title) {
    parts_->title.set_text(title);
    setAccessibleName(parts_->toggle, title);
}

// The signal is sent before set_active returns, so quiet has to cover just that call. None is sent
// when the value stays the same, so the icon is set here as well.
void SwitchRow::set(bool value) {
    Parts& p = *parts_;
    p.quiet = true;
    p.toggle.set_active(value);
    p.icon.set_from_icon_name(value ? p.iconOn : p.iconOff, Gtk::ICON_SIZE_LARGE_TOOLBAR);
    p.quiet = false;
}

void SwitchRow::setSensitive(bool sensitive) { parts_->toggle.set_sensitive(sensitive); }

// The title is translated once, at creation; after a change of language the owner has to call
// setTitle.
std::unique_ptr<SwitchRow> newReminderSwitchTile() {
    return std::make_unique<SwitchRow>(tr("Reminder", "提醒", "リマインダー", "Recordatorio"),
                                       "preferences-system-notifications-symbolic", "notifications-disabled-symbolic");
}

std::unique_ptr<SwitchRow> newSyncSwitchTile() {
    return std::make_unique<SwitchRow>(tr("Sync", "同步", "同期", "Sincronizar"), "emblem-synchronizing-symbolic",
                                       "process-stop-symbolic");
}

// ---- DurationTile ----------------------------------------------------------------------------

DurationTile::DurationTile(std::function<void(Duration)> onChanged)
    : row_("alarm-symbolic", ""), onChanged_(std::move(onChanged)) {
    retitle();
    set(Duration::zero());
    // value_ is read at the tap, so the picker opens on what the tile shows then. The inner
    // handler uses the tile when the pick arrives, and leaves value_ alone.
    row_.onTap = [this] {
        spawn(pickDurationForField(row_.tapTarget(), value_, [this](Duration d) {
                  if (onChanged_) onChanged_(d);
              }),
              "picking a duration");
    };
}

void DurationTile::set(Duration value) {
    value_ = value;
    row_.setSubtitle(formatDurationCompact(value));
}

void DurationTile::retitle() { row_.setTitle(tr("Duration", "时长", "所要時間", "Duración")); }

// ---- StartTimeTile ---------------------------------------------------------------------------

namespace {

// Goes on after the tap handler has returned, so the value, the time and the handler are taken by
// copy and live in the coroutine. The field is only a reference: the watch, made before the wait,
// tells whether it is still shown.
Task<void> pickStartTimeForRow(Gtk::Widget& field, std::optional<DateTime> value, DateTime now,
                               std::function<void(std::optional<DateTime>)> onChanged) {
    WidgetLifeWatch watch(field);
    releaseKeyboardFocus(field);
    const DateTime base = value.value_or(now);
    const std::optional<HourMinute> picked = co_await showTimeDialog(
        &field, tr("Start Time", "开始时间", "開始時刻", "Hora de inicio"), {base.hour(), base.minute()});
    // Nothing is reported when the dialog gave no time or the row is no longer shown. The old
    // value and now go along because an hour and a minute alone name no day.
    if (picked && watch.shown() && onChanged) onChanged(pickedStartTime(value, now, picked->hour, picked->minute));
}

}  // namespace

StartTimeTile::StartTimeTile(std::function<void(std::optional<DateTime>)> onChanged, std::function<DateTime()> now)
    : row_("preferences-system-time-symbolic", ""), onChanged_(std::move(onChanged)), now_(std::move(now)) {
    retitle();
    set(std::nullopt);
    // The present time is read at the tap, not when the dialog closes, and comes from
    // DateTime::now when no source was given.
    row_.onTap = [this] {
        spawn(pickStartTimeForRow(row_.tapTarget(), value_, now_ ? now_() : DateTime::now(), onChanged_),
              "picking a start time");
    };
    row_.onClear = [this] {
        if (onChanged_) onChanged_(std::nullopt);
    };
}

void StartTimeTile::set(std::optional<DateTime> value) {
    value_ = value;
    row_.setSubtitle(startTimeSubtitle(value));
    row_.setClearable(value.has_value());
}

// The subtitle is made again from value_, so that its text can follow a change of language too.
void StartTimeTile::retitle() {
    row_.setTitle(tr("Start Time", "开始时间", "開始時刻", "Hora de inicio"));
    row_.setSubtitle(startTimeSubtitle(value_));
}

// ---- DateTile --------------------------------------------------------------------------------

DateTile::DateTile(std::function<void(std::optional<CivilDate>)> onChanged, bool clearable, CivilDate today)
    : row_("x-office-calendar-symbolic", ""), onChanged_(std::move(onChanged)), clearable_(clearable), today_(today) {
    retitle();
    set(std::nullopt);
    // Without a handler the tile only displays: it cannot be tapped, and set() keeps the clear
    // button hidden.
    row_.setTappable(onChanged_ != nullptr);
    row_.onTap = [this] {
        spawn(pickDateForField(row_.tapTarget(), value_, today_, [this](CivilDate d) {
                  if (onChanged_) onChanged_(d);
              }),
              "picking a date");
    };
    row_.onClear = [this] {
        if (onChanged_) onChanged_(std::nullopt);
    };
}

void DateTile::set(std::optional<CivilDate> value) {
    value_ = value;
    // The subtitle is made with calendarToday_, a member separate from the today_ that the picker
    // gets.
    row_.setSubtitle(dateTileSubtitle(value, calendarToday_));
    row_.setClearable(clearable_ && value && onChanged_);
}

void DateTile::retitle() {
    row_.setTitle(tr("Date", "日期", "日付", "Fecha"));
    row_.setSubtitle(dateTileSubtitle(value_, calendarToday_));
}

// ---- SelectPickerTile ------------------------------------------------------------------------

SelectPickerTile::SelectPickerTile(std::string iconName, std::function<std::string()> title,
                                   std::function<std::string()> noneLabel,
                                   std::function<void(std::optional<Uuid>)> onChanged)
    : row_(std::move(iconName), ""), title_(std::move(title)), noneLabel_(std::move(noneLabel)),
      onChanged_(std::move(onChanged)) {
    retitle();
    row_.onTap = [this] {
        // The dialog is built at each tap from a copy of choices_, so a setChoices call while it
        // is open does not change its list. The title and the none label are functions, called
        // anew each time so they can follow the language.
        SelectDialog<PickerChoice> dialog{.titleWord = title_(),
                                          .noneLabel = noneLabel_(),
                                          .items = choices_,
                                          .onChanged = [this](const std::optional<PickerChoice>& c) {
                                              if (onChanged_) onChanged_(c ? std::optional<Uuid>(c->uuid) : std::nullopt);
                                          },
                                          .showNone = true};
        // When the current uuid is not among the choices, no choice is preselected here and
        // currentLabel gives the none label. current_ itself is kept, so the name appears once
        // setChoices brings its entry.
        for (const PickerChoice& c : choices_)
            if (current_ && c.uuid == *current_) dialog.current = c;
        // The dialog is passed as a parameter and not captured: parameters live in the coroutine's
        // frame across co_await, while captures belong to the closure, a temporary that is gone
        // after this statement. The move must come after dialog.current is set.
        spawn([](Gtk::Widget* over, SelectDialog<PickerChoice> d) -> Task<void> {
            co_await d.show(over);
        }(&row_.tapTarget(), std::move(dialog)),
              "picking from a list");
    };
}

std::string SelectPickerTile::currentLabel() const {
    for (const PickerChoice& c : choices_)
        if (current_ && c.uuid == *current_) return c.name;
    return noneLabel_();
}

// The label is worked out again because the current choice may have a new name, or be in the list
// only now.
void SelectPickerTile::setChoices(std::vector<PickerChoice> choices) {
    choices_ = std::move(choices);
    row_.setSubtitle(currentLabel());
}

void SelectPickerTile::set(std::optional<Uuid> current) {
    current_ = current;
    row_.setSubtitle(currentLabel());
}

void SelectPickerTile::setTrailing(Gtk::Widget* trailing) {
    // The cast relies on FieldRow::widget returning its outer Gtk::Box; another widget there would
    // still compile but make this undefined.
    auto& outer = static_cast<Gtk::Box&>(row_.widget());
    if (trailing) {
        trailing->set_valign(Gtk::ALIGN_CENTER);
        // It lands inward of the clear button, which was packed from the end first. Each call adds
        // a widget; null neither adds nor removes one.
        outer.pack_end(*trailing, Gtk::PACK_SHRINK);
    }
}

void SelectPickerTile::retitle() {
    row_.setTitle(title_());
    row_.setSubtitle(currentLabel());
}

// ---- PgReasonChip ----------------------------------------------------------------------------

struct PgReasonChip::Parts {
    Gtk::Button button;
    Gtk::Box box{Gtk::ORIENTATION_HORIZONTAL, 4};
    Gtk::Image icon;
    Gtk::Label label;
    bool isPlan = false;
    bool editable = false;
    std::optional<PgReason> reason;
    std::function<void(PgReason)> onChanged;
};

PgReasonChip::PgReasonChip(bool isPlan, bool editable, std::function<void(PgReason)> onChanged)
    : parts_(std::make_unique<Parts>()) {
    Parts& p = *parts_;
    p.isPlan = isPlan;
    p.editable = editable;
    p.onChanged = std::move(onChanged);
    p.button.set_relief(Gtk::RELIEF_NONE);
    p.button.get_style_context()->add_class("ksv-primary-action");
    p.box.pack_start(p.icon, Gtk::PACK_SHRINK);
    p.box.pack_start(p.label, Gtk::PACK_SHRINK);
    p.button.add(p.box);
    // For a plan the chip can be clicked even when editable is false.
    p.button.set_sensitive(isPlan || editable);
    p.button.signal_clicked().connect([this] {
        Parts& q = *parts_;
        if (!(q.isPlan || q.editable) || !q.onChanged) return;
        // The switch starts from the reason shown, not the stored one, so with none set a click
        // still leads away from what the user sees. The chip changes when the owner calls set().
        q.onChanged(otherPgReason(shownPgReason(q.reason, q.isPlan)));
    });
    set(std::nullopt);
    p.button.show_all();
}

PgReasonChip::~PgReasonChip() = default;

Gtk::Widget& PgReasonChip::widget() { return parts_->button; }

// An empty reason is stored as empty, while the icon, the label and the accessible name show what
// shownPgReason picks for it. The label's text is fetched here, so a change of language needs
// another call.
void PgReasonChip::set(std::optional<PgReason> reason) {
    Parts& p = *parts_;
    p.reason = reason;
    const PgReason shown = shownPgReason(reason, p.isPlan);
    p.icon.set_from_icon_name(shown == PgReason::planned ? "x-office-calendar-symbolic" : "document-edit-symbolic",
                              Gtk::ICON_SIZE_BUTTON);
    p.label.set_text(pgReasonLabel(shown));
    setAccessibleName(p.button, pgReasonLabel(shown));
}

}  // namespace ksv
