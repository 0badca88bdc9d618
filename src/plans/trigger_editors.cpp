/*
 * Builds the form for one trigger: an easy editor for a recognised kind, a form with one text
 * field per key, or a plain notice. An easy editor loads a state object from the controller once;
 * from then on a control reports to that state, a real change is written back as a whole pattern,
 * and the description is read anew from the controller. The start date goes its own way, straight
 * between its field and the controller. Wheels that depend on one another are updated from an idle
 * callback, after the reporting wheel has returned, and the destructors cancel such pending work.
 */
#include "plans/trigger_editors.hpp"

#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/togglebutton.h>

#include "app/trigger_edit_controller.hpp"
#include "app/widgets/accessible.hpp"
#include "app/widgets/field_pick_actions.hpp"
#include "app/widgets/labeled_text_field.hpp"
#include "app/widgets/shared_widget_css.hpp"
#include "app/widgets/wheel_picker.hpp"
#include "model/task_date_time.hpp"
#include "model/trigger_validation.hpp"
#include "plans/easy_trigger_editor_states.hpp"
#include "plans/trigger_pattern_editor_state.hpp"
#include "platform/texts.hpp"
#include "tasks/field_rows.hpp"

namespace ksv {

// Shortens the date only if the part left out is the first of its period, so no information is
// hidden. With month precision, 2024-03-01 shows as year and month, but 2024-03-15 in full; with
// year precision, 2024-01-01 shows as the year, but 2024-03-01 in full.
std::string fromDayText(const std::optional<CivilDate>& date, std::optional<PeriodAttr> precision) {
    if (!date) return tr("Unspecified", "未指定", "未指定", "Sin especificar");
    if (precision == PeriodAttr::year && date->month == 1 && date->day == 1) return formatYear(*date);
    if (precision == PeriodAttr::month && date->day == 1) return formatYearMonth(*date);
    return formatDate(*date);
}

namespace {

const char* kTriggerEditorCss = R"css(
.ksv-trigger-unit { font-size: larger; font-weight: 500; }
.ksv-trigger-description { font-size: smaller; }
button.ksv-weekday-chip {
  border-radius: 8px; padding: 4px 10px; min-width: 24px;
  background-color: transparent; border: 1px solid @ksv_outline; color: @ksv_onSurfaceVariant;
}
button.ksv-weekday-chip:hover { background-color: alpha(@ksv_onSurface, 0.08); }
/* A chosen day is filled in the primary colour, in bold: seven chips side by side must show at a
   glance which days count, and a faint tint does not. */
button.ksv-weekday-chip:checked, button.ksv-weekday-chip:checked:hover {
  background-image: none; background-color: @ksv_primary; border-color: @ksv_primary; color: @ksv_onPrimary;
}
button.ksv-weekday-chip:checked label { color: @ksv_onPrimary; font-weight: bold; }
)css";

// Called by each easy editor and by the field form. The flag takes the result of addScreenCss, so
// after a failed attempt the next editor tries again, and after a success the sheet is not added
// twice.
void ensureTriggerEditorCss() {
    ensureSharedWidgetCss();
    static bool installed = false;
    if (!installed) installed = addScreenCss(kTriggerEditorCss);
}

// The start date row of the easy editors: replaces only `from` of the current trigger.
class TriggerFromDayField {
public:
    TriggerFromDayField(TriggerEditController& controller, std::optional<PeriodAttr> precision, CivilDate today,
                        std::function<void()> changed)
        : controller_(controller), precision_(precision), today_(today), changed_(std::move(changed)),
          row_("x-office-calendar-symbolic", tr("From Day", "开始日期", "開始日", "Día de inicio")) {
        row_.onTap = [this] {
            spawn(pickDateForField(row_.tapTarget(), date(), today_, [this](CivilDate d) { setDate(d); }),
                  "picking a trigger start date");
        };
        row_.onClear = [this] { setDate(std::nullopt); };
        refresh();
    }

    Gtk::Widget& widget() { return row_.widget(); }

    // Reads the date back from the controller instead of keeping one here; the clear control is
    // offered only while there is a date.
    void refresh() {
        const auto d = date();
        row_.setSubtitle(fromDayText(d, precision_));
        row_.setClearable(d.has_value());
    }

private:
    std::optional<CivilDate> date() const {
        const auto& from = fromOf(controller_.current());
        if (!from) return std::nullopt;
        return parseDateValue(*from);
    }
    // The order matters: the controller must hold the new date before refresh reads it back and
    // before changed_ lets the editor describe the trigger again. No date clears the stored start.
    void setDate(std::optional<CivilDate> d) {
        controller_.setFrom(d ? std::optional<std::string>(formatDate(*d)) : std::nullopt);
        refresh();
        if (changed_) changed_();
    }

    TriggerEditController& controller_;
    std::optional<PeriodAttr> precision_;
    CivilDate today_;
    std::function<void()> changed_;
    FieldRow row_;
};

// The wheels choosing a day inside the period, over the editor's DaySelectorState. Every wheel
// exists for the row's whole life; the mode shows the ones it needs and each rebuild hands them
// the state's positions, so a mode change puts them where the state says.
class TriggerDaySelectorRow {
public:
    // Keeps references to the state and the names, so both must outlive the row. The editors
    // therefore pass their own context_.names rather than the constructor argument's, and declare
    // state_ before row_, which destroys the row first.
    TriggerDaySelectorRow(DaySelectorState& state, const DateLocaleNames& names, std::function<void()> changed)
        : state_(state), names_(names), changed_(std::move(changed)),
          mode_(wheel(state.modeLabels(), state.modePosition(), tr("Mode", "模式", "モード", "Modo"),
                      [this](int p) { after(state_.chooseMode(p)); })),
          month_(wheel(monthItems(), state.monthPosition(), tr("Month", "月", "月", "Mes"),
                       [this](int p) { after(state_.chooseMonth(p)); })),
          day_(wheel(state.dayItems(), state.dayPosition(), tr("Day", "日", "日", "Día"),
                     [this](int p) { after(state_.chooseDay(p)); })),
          count_(wheel(state.countItems(), state.countPosition(), tr("Count", "数量", "数", "Cantidad"),
                       [this](int p) { after(state_.chooseCount(p)); })),
          unit_(wheel(unitLabels(), state.unitPosition(), tr("Unit", "单位", "単位", "Unidad"),
                      [this](int p) { after(state_.chooseUnit(p)); })) {
        box_.set_halign(Gtk::ALIGN_CENTER);
        dash_.set_text("-");
        dash_.get_style_context()->add_class("ksv-trigger-unit");
        text_.get_style_context()->add_class("ksv-trigger-description");
        text_.set_line_wrap(true);
        text_.set_justify(Gtk::JUSTIFY_CENTER);
        text_.set_hexpand(true);
        // As wide as one wheel. In month scope a fixed date shows mode, day and spacer, 3 x 80 =
        // 240, the same as mode, count and unit, so the mode wheel does not shift sideways between
        // the two.
        spacer_.set_size_request(80, -1);
        box_.pack_start(mode_->widget(), Gtk::PACK_SHRINK);
        box_.pack_start(month_->widget(), Gtk::PACK_SHRINK);
        box_.pack_start(dash_, Gtk::PACK_SHRINK);
        box_.pack_start(day_->widget(), Gtk::PACK_SHRINK);
        box_.pack_start(spacer_, Gtk::PACK_SHRINK);
        box_.pack_start(count_->widget(), Gtk::PACK_SHRINK);
        box_.pack_start(unit_->widget(), Gtk::PACK_SHRINK);
        box_.pack_start(text_, Gtk::PACK_EXPAND_WIDGET);
        box_.show_all();
        // The dialog shows its content with show_all: the wheels of the other modes stay hidden.
        for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{&month_->widget(), &dash_, &day_->widget(), &spacer_,
                                                                  &count_->widget(), &unit_->widget(), &text_})
            w->set_no_show_all(true);
        // Brings the visibility in line with the mode, since show_all has just shown every widget.
        render();
    }

    Gtk::Widget& widget() { return box_; }
    void setEveryDayText(std::string text) {
        everyDayText_ = std::move(text);
        text_.set_text(everyDayText_);
    }

    // Makes the widgets match the state and can be repeated at will. Modes 1 and -1 show count and
    // unit; mode 2 shows the day, with month and dash before it in year scope; mode 3 shows the
    // text. In what-if scope modes 2 and 3 leave the mode wheel alone.
    void render() {
        const int mode = state_.values().mode;
        const bool fixed = mode == 2 && state_.scope() != DaySelectorScope::whatIf;
        const bool counted = mode == 1 || mode == -1;
        const bool yearScope = state_.scope() == DaySelectorScope::year;
        month_->widget().set_visible(fixed && yearScope);
        dash_.set_visible(fixed && yearScope);
        day_->widget().set_visible(fixed);
        spacer_.set_visible(fixed && state_.scope() == DaySelectorScope::month);
        count_->widget().set_visible(counted);
        unit_->widget().set_visible(counted);
        text_.set_visible(mode == 3 && state_.scope() != DaySelectorScope::whatIf);
        // Items are handed over again along with the positions because one choice can change
        // another wheel's list: the month decides how many days there are, and the unit how far
        // the count goes.
        mode_->update(state_.modeLabels(), state_.modePosition());
        month_->update(monthItems(), state_.monthPosition());
        day_->update(state_.dayItems(), state_.dayPosition());
        count_->update(state_.countItems(), state_.countPosition());
        unit_->update(unitLabels(), state_.unitPosition());
    }

private:
    static std::unique_ptr<WheelPicker> wheel(std::vector<std::string> items, int index, std::string name,
                                              std::function<void(int)> onSelected) {
        return std::make_unique<WheelPicker>(WheelPickerFields{.items = std::move(items), .initialIndex = index,
                                                               .onSelected = std::move(onSelected), .width = 80,
                                                               .height = 96, .itemExtent = 32,
                                                               .accessibleName = std::move(name)});
    }
    static std::vector<std::string> monthItems() {
        std::vector<std::string> items;
        for (int m = 1; m <= 12; ++m) items.push_back(std::to_string(m));
        return items;
    }
    // Entry 0 is the day, so weekday labels are shifted by one: position 1 takes shortWeekdays[0],
    // Monday. The order must stay that of daySelectorUnits, because the wheel reports bare
    // positions. If the locale gives too few names, the unit token itself is shown.
    std::vector<std::string> unitLabels() const {
        std::vector<std::string> labels{tr("day", "天", "日", "día")};
        for (std::size_t i = 1; i < daySelectorUnits().size(); ++i)
            labels.push_back(i - 1 < names_.shortWeekdays.size() ? names_.shortWeekdays[i - 1] : daySelectorUnits()[i]);
        return labels;
    }
    // The editor hears of the choice at once; the wheels are updated after the reporting wheel
    // has left its own callback.
    void after(bool changed) {
        // A choice that left the values as they were neither writes the trigger nor rebuilds the
        // wheels.
        if (!changed) return;
        if (changed_) changed_();
        // Drops a render still waiting, so several quick choices end in one render; it reads the
        // state when it runs and so shows the latest values.
        idle_.disconnect();
        idle_ = Glib::signal_idle().connect([this] {
            render();
            // Returning false removes the idle source after one run.
            return false;
        });
    }

    DaySelectorState& state_;
    const DateLocaleNames& names_;
    std::function<void()> changed_;
    Gtk::Box box_{Gtk::ORIENTATION_HORIZONTAL, 0};
    std::unique_ptr<WheelPicker> mode_, month_, day_, count_, unit_;
    Gtk::Label dash_, text_;
    Gtk::Box spacer_;
    std::string everyDayText_;
    sigc::connection idle_;

public:
    // The waiting render holds a bare pointer to the row, so it must be cancelled before the row
    // goes.
    ~TriggerDaySelectorRow() { idle_.disconnect(); }
};

// The column every easy editor shares: the description line, the main row, the kind's own rows,
// and the start date field.
class EasyTriggerEditorBase : public TriggerEditorView {
public:
    // Copies the context, as the editor uses it long after the constructor's argument may be gone.
    // The description is packed here and therefore stays on top; the derived constructors append
    // their rows in the order they are to appear.
    EasyTriggerEditorBase(TriggerEditController& controller, EasyTriggerPattern pattern, const TriggerEditorContext& context)
        : controller_(controller), pattern_(pattern), context_(context) {
        ensureTriggerEditorCss();
        column_.set_halign(Gtk::ALIGN_FILL);
        description_.set_halign(Gtk::ALIGN_END);
        description_.set_justify(Gtk::JUSTIFY_RIGHT);
        description_.set_line_wrap(true);
        // Together with the ellipsis this limits a long description to two lines.
        description_.set_lines(2);
        description_.set_ellipsize(Pango::ELLIPSIZE_END);
        description_.set_xalign(1.0);
        description_.get_style_context()->add_class("ksv-trigger-description");
        column_.pack_start(description_, Gtk::PACK_SHRINK);
    }
    // Work queued by later() points at the editor and must not run once it is destroyed.
    ~EasyTriggerEditorBase() override { written_.disconnect(); }

    Gtk::Widget& widget() override { return column_; }

protected:
    // The main row: a wheel 120 wide and its unit text.
    void addMainRow(std::vector<std::string> items, int index, std::function<void(int)> onSelected) {
        // Builds the wheel with an empty unit text beside it; the derived constructor fills that
        // in with setUnit. The what-if editor does not call this, so its mainWheel_ stays null.
        mainWheel_ = std::make_unique<WheelPicker>(WheelPickerFields{
            .items = std::move(items), .initialIndex = index, .onSelected = std::move(onSelected), .width = 120,
            .height = 96, .itemExtent = 32, .accessibleName = tr("Interval", "间隔", "間隔", "Intervalo")});
        unitText_.get_style_context()->add_class("ksv-trigger-unit");
        mainRow_.set_halign(Gtk::ALIGN_CENTER);
        mainRow_.pack_start(mainWheel_->widget(), Gtk::PACK_SHRINK);
        mainRow_.pack_start(unitText_, Gtk::PACK_SHRINK);
        column_.pack_start(mainRow_, Gtk::PACK_SHRINK);
    }
    // The precision decides how far the date may be shortened for display. The field writes the
    // start date itself, so the callback only has to renew the description.
    void addFromDay(std::optional<PeriodAttr> precision, int spaceBefore, int spaceAfter) {
        fromDay_ = std::make_unique<TriggerFromDayField>(controller_, precision, context_.today, [this] { describe(); });
        fromDay_->widget().set_margin_top(spaceBefore);
        fromDay_->widget().set_margin_bottom(spaceAfter);
        column_.pack_start(fromDay_->widget(), Gtk::PACK_SHRINK);
    }
    void spaced(Gtk::Widget& w, int top) {
        w.set_margin_top(top);
        column_.pack_start(w, Gtk::PACK_SHRINK);
    }
    // Writes the state as the trigger (a user changed a control) and shows the result.
    template <typename State>
    void write(const State& state) {
        // Must come before describe, which takes its text from the controller and would otherwise
        // show the trigger as it was before the change.
        controller_.setState(state);
        describe();
    }
    // A wheel's own report must finish before its siblings move.
    void later(std::function<void()> work) {
        // Replaces work still waiting. Nothing is lost by that as long as the work reads the state
        // when it runs, as the monthly editor's does, instead of carrying values captured earlier.
        written_.disconnect();
        written_ = Glib::signal_idle().connect([work = std::move(work)] {
            work();
            return false;
        });
    }
    void describe() {
        description_.set_text(controller_.describe(pattern_, AppLocalizations::current(),
                                                   context_.names, context_.today));
    }
    void setUnit(const std::string& text) { unitText_.set_text(text); }

    TriggerEditController& controller_;
    EasyTriggerPattern pattern_;
    TriggerEditorContext context_;
    Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 0};
    Gtk::Label description_;
    Gtk::Box mainRow_{Gtk::ORIENTATION_HORIZONTAL, 8};
    std::unique_ptr<WheelPicker> mainWheel_;
    Gtk::Label unitText_;
    std::unique_ptr<TriggerFromDayField> fromDay_;
    sigc::connection written_;
};

// Offers an interval wheel and a start date. Its constructor only reads: the pattern is written
// when chooseInterval reports a real change, and the unit text is renewed with it, as it may
// depend on the interval.
class DailyTriggerEditor final : public EasyTriggerEditorBase {
public:
    DailyTriggerEditor(TriggerEditController& c, const TriggerEditorContext& ctx)
        : EasyTriggerEditorBase(c, EasyTriggerPattern::daily, ctx), state_(c.asDaily()) {
        addMainRow(easyIntervalItems(), state_.wheelPosition(), [this](int p) {
            if (!state_.chooseInterval(p)) return;
            setUnit(state_.unitText());
            write(state_.pattern());
        });
        mainRow_.set_margin_top(30);
        // Without a precision the start date is written out in full, even on the first of a month
        // or year.
        addFromDay(std::nullopt, 30, 0);
        setUnit(state_.unitText());
        describe();
    }

private:
    DailyEditorState state_;
};

// Adds a row of weekday toggles to the interval wheel. Interval and weekdays share one state, so
// whichever control changes, the pattern written carries both.
class WeeklyTriggerEditor final : public EasyTriggerEditorBase {
public:
    WeeklyTriggerEditor(TriggerEditController& c, const TriggerEditorContext& ctx)
        : EasyTriggerEditorBase(c, EasyTriggerPattern::weekly, ctx), state_(c.asWeekly()) {
        addMainRow(easyIntervalItems(), state_.wheelPosition(), [this](int p) {
            if (!state_.chooseInterval(p)) return;
            setUnit(state_.unitText());
            write(state_.pattern());
        });
        mainRow_.set_margin_top(30);
        chips_.set_halign(Gtk::ALIGN_CENTER);
        // chipOrder sets only the order on screen. Each chip keeps its own weekday index for its
        // label, its state and its callback, so a different order does not change which day a chip
        // stands for.
        for (int index : WeeklyEditorState::chipOrder()) {
            const auto i = static_cast<std::size_t>(index);
            auto chip = std::make_unique<Gtk::ToggleButton>(
                i < ctx.names.shortestWeekdays.size() ? ctx.names.shortestWeekdays[i] : std::to_string(index + 1));
            chip->get_style_context()->add_class("ksv-weekday-chip");
            setAccessibleName(*chip, i < ctx.names.fullWeekdays.size() ? ctx.names.fullWeekdays[i] : std::string(chip->get_label()));
            // Set before the toggled handler is connected, so showing the stored days does not
            // count as a user's change and writes nothing.
            chip->set_active(state_.pattern().weekdays[i]);
            // The handler needs a plain pointer because the owning one is moved into chipButtons_
            // below; the button itself stays at the same address.
            Gtk::ToggleButton* raw = chip.get();
            chip->signal_toggled().connect([this, index, raw] {
                // Passes on the button's new state rather than flipping a stored one, so the two
                // cannot drift apart; the trigger is written only if the state reports a change.
                if (state_.setWeekday(index, raw->get_active())) write(state_.pattern());
            });
            chips_.pack_start(*chip, Gtk::PACK_SHRINK);
            chipButtons_.push_back(std::move(chip));
        }
        spaced(chips_, 30);
        addFromDay(std::nullopt, 20, 10);
        setUnit(state_.unitText());
        describe();
    }

private:
    WeeklyEditorState state_;
    Gtk::Box chips_{Gtk::ORIENTATION_HORIZONTAL, 3};
    std::vector<std::unique_ptr<Gtk::ToggleButton>> chipButtons_;
};

// Combines a main wheel, whose items come from the state and not from the fixed interval list,
// with a day selector row. Both report to changed(), so the pattern written holds the choices of
// the two together.
class MonthlyTriggerEditor final : public EasyTriggerEditorBase {
public:
    MonthlyTriggerEditor(TriggerEditController& c, const TriggerEditorContext& ctx)
        : EasyTriggerEditorBase(c, EasyTriggerPattern::monthly, ctx), state_(c.asMonthly()) {
        addMainRow(state_.wheelItems(context_.names.shortMonths), state_.wheelPosition(), [this](int p) {
            if (!state_.chooseWheel(p)) return;
            changed();
        });
        mainRow_.set_margin_top(30);
        row_ = std::make_unique<TriggerDaySelectorRow>(state_.row(), context_.names, [this] { changed(); });
        spaced(row_->widget(), 30);
        // With month precision a start on the first of a month shows as year and month only.
        addFromDay(PeriodAttr::month, 20, 10);
        show();
        describe();
    }

private:
    void show() {
        setUnit(state_.unitText());
        row_->setEveryDayText(state_.everyDayText(context_.names.fullMonths));
    }
    // The trigger is written at once, so a Save right after a choice already finds it in the
    // controller. The main wheel, the unit and the every-day text follow from an idle callback,
    // because the main wheel may be the one reporting and its items can change. The day row
    // schedules its own render separately.
    void changed() {
        write(state_.pattern());
        later([this] {
            mainWheel_->update(state_.wheelItems(context_.names.shortMonths), state_.wheelPosition());
            show();
        });
    }

    // Must stay declared before row_, which refers to the selector state inside it.
    MonthlyEditorState state_;
    std::unique_ptr<TriggerDaySelectorRow> row_;
};

// Works like the monthly editor, but its main wheel has the fixed interval list.
class YearlyTriggerEditor final : public EasyTriggerEditorBase {
public:
    YearlyTriggerEditor(TriggerEditController& c, const TriggerEditorContext& ctx)
        : EasyTriggerEditorBase(c, EasyTriggerPattern::yearly, ctx), state_(c.asYearly()) {
        addMainRow(easyIntervalItems(), state_.wheelPosition(), [this](int p) {
            if (!state_.chooseInterval(p)) return;
            changed();
        });
        mainRow_.set_margin_top(30);
        row_ = std::make_unique<TriggerDaySelectorRow>(state_.row(), context_.names, [this] { changed(); });
        spaced(row_->widget(), 30);
        // With year precision a start on January 1 shows as the year alone.
        addFromDay(PeriodAttr::year, 20, 10);
        show();
        describe();
    }

private:
    void show() {
        setUnit(state_.unitText());
        row_->setEveryDayText(state_.everyDayText());
    }
    // Nothing is deferred here: the main wheel's items do not depend on the state, so only texts
    // change, and those can be set while a wheel is still reporting.
    void changed() {
        write(state_.pattern());
        show();
    }

    YearlyEditorState state_;
    std::unique_ptr<TriggerDaySelectorRow> row_;
};

// Has a condition field in place of the main wheel, with the day row below it choosing the offset
// from the condition. Typing and the tag picker both end in setCondition, and a change through
// either is written as a whole pattern.
class WhatIfTriggerEditor final : public EasyTriggerEditorBase {
public:
    WhatIfTriggerEditor(TriggerEditController& c, const TriggerEditorContext& ctx)
        : EasyTriggerEditorBase(c, EasyTriggerPattern::whatIf, ctx), state_(c.asWhatIf()) {
        search_.set_image_from_icon_name("system-search-symbolic");
        search_.set_tooltip_text(tr("Search", "搜索", "検索", "Buscar"));
        setAccessibleName(search_, tr("Search", "搜索", "検索", "Buscar"));
        // Takes a pointer to search_ as its trailing widget; search_ is declared before condition_
        // and so is destroyed after it.
        condition_ = std::make_unique<LabeledTextField>(LabeledTextFieldFields{
            .text = state_.condition(),
            .label = tr("Condition", "条件", "条件", "Condición"),
            .hint = tr("Tags", "标签", "タグ", "Etiquetas"),
            .onChanged = [this](const std::string& t) {
                if (state_.setCondition(t)) write(state_.pattern());
            },
            .trailing = &search_});
        search_.signal_clicked().connect([this] { spawn(pickTag(), "picking a condition tag"); });
        spaced(condition_->widget(), 30);
        // Writes directly, without the extra step of the monthly and yearly editors, as no unit or
        // every-day text has to follow the choice.
        row_ = std::make_unique<TriggerDaySelectorRow>(state_.row(), context_.names, [this] { write(state_.pattern()); });
        column_.pack_start(row_->widget(), Gtk::PACK_SHRINK);
        addFromDay(std::nullopt, 20, 10);
        describe();
    }
    // Tells a tag picker still open that the editor is gone.
    ~WhatIfTriggerEditor() override { *alive_ = false; }

private:
    // The editor may be destroyed while the picker is open. The coroutine therefore holds its own
    // share of the flag and checks it after the wait, before touching a member; a picker closed
    // without a tag changes nothing.
    Task<void> pickTag() {
        auto alive = alive_;
        const std::optional<std::string> tag = co_await showTagPickerDialog(&search_, context_.planTags);
        if (!*alive || !tag) co_return;
        condition_->setText(*tag);
        // Done here as well as in onChanged, so the chosen tag reaches the trigger whether or not
        // setText reports back.
        if (state_.setCondition(*tag)) write(state_.pattern());
    }

    WhatIfEditorState state_;
    Gtk::Button search_;
    std::unique_ptr<LabeledTextField> condition_;
    std::unique_ptr<TriggerDaySelectorRow> row_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// One labelled field per key; a change replaces only that key.
class PatternTriggerEditor final : public TriggerEditorView {
public:
    // Fills the fields from the controller's current trigger and creates one row for each key the
    // state lists, in that order.
    explicit PatternTriggerEditor(TriggerEditController& c) : controller_(c), state_(c.current()) {
        ensureTriggerEditorCss();
        for (const PatternFieldSpec& spec : state_.fields()) {
            // Copied so that the callback, which lives as long as the row, does not refer to the
            // loop's spec.
            const PatternField field = spec.field;
            auto row = std::make_unique<LabeledTextField>(LabeledTextFieldFields{
                .text = state_.text(field), .label = spec.label, .hint = spec.hint,
                .onChanged = [this, field](const std::string& t) {
                    // Edits the controller's trigger as it is now, not the one loaded at the
                    // start, so changes made through the other fields are kept. When edit gives no
                    // trigger the controller keeps its value, and the messages below can hold back
                    // a Save.
                    if (auto next = state_.edit(controller_.current(), field, t)) controller_.setValue(std::move(*next));
                },
                .trailing = nullptr});
            column_.pack_start(row->widget(), Gtk::PACK_SHRINK);
            fields_.push_back(std::move(row));
        }
    }
    Gtk::Widget& widget() override { return column_; }
    // Asked for by the dialog on each Save; a message here keeps it open even if the controller's
    // trigger is itself valid.
    std::vector<std::string> blockingMessages() const override { return state_.blockingMessages(); }

private:
    TriggerEditController& controller_;
    PatternEditorState state_;
    Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 12};
    std::vector<std::unique_ptr<LabeledTextField>> fields_;
};

// Stands in where no form can be offered: it names the pattern and has no controller, so it cannot
// change the trigger.
class UnsupportedTriggerEditor final : public TriggerEditorView {
public:
    explicit UnsupportedTriggerEditor(const std::string& pattern)
        : label_(tr("Not supported yet: ", "暂不支持：", "まだ対応していません: ", "Aún no compatible: ") + pattern) {
        label_.set_line_wrap(true);
    }
    Gtk::Widget& widget() override { return label_; }

private:
    Gtk::Label label_;
};

}  // namespace

// Chooses in three steps: the easy editor if wanted and the controller names a kind; otherwise the
// field form; and the notice if the pattern has no fields. The controller is held by reference in
// the first two, so it must outlive the view.
std::unique_ptr<TriggerEditorView> buildTriggerEditor(TriggerEditController& controller, bool preferEasy,
                                                      const TriggerEditorContext& context) {
    if (preferEasy) {
        if (const auto easy = controller.easyEditorPattern()) {
            switch (*easy) {
                case EasyTriggerPattern::daily: return std::make_unique<DailyTriggerEditor>(controller, context);
                case EasyTriggerPattern::weekly: return std::make_unique<WeeklyTriggerEditor>(controller, context);
                case EasyTriggerPattern::monthly: return std::make_unique<MonthlyTriggerEditor>(controller, context);
                case EasyTriggerPattern::yearly: return std::make_unique<YearlyTriggerEditor>(controller, context);
                case EasyTriggerPattern::whatIf: return std::make_unique<WhatIfTriggerEditor>(controller, context);
                // Leaves the switch and goes on to the field form below, just as when the
                // controller names no easy kind.
                case EasyTriggerPattern::outOfScope: break;
            }
        }
    }
    // Works on whichever trigger type the variant holds; each type must have a pattern member for
    // this to compile.
    const std::string pattern = std::visit([](const auto& t) { return t.pattern; }, controller.current());
    if (patternEditorFields(pattern).empty()) return std::make_unique<UnsupportedTriggerEditor>(pattern);
    return std::make_unique<PatternTriggerEditor>(controller);
}

}  // namespace ksv
