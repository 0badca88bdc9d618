/*
 * Runs the duration picker as a coroutine in which wheels and quick buttons edit one
 * DurationWheelState, and closes with the duration that the state confirms. A turned wheel is read
 * into the state by wheelTurned, a quick button changes the state directly, and rebuild or refresh
 * then draws the state back. Drawing blocks the wheels' change signals, so it does not count as
 * turning. The dialog, its widgets and the state are locals held across the co_await, which lets
 * the handlers capture them by reference.
 */
#include "app/widgets/duration_wheel_picker.hpp"

#include <gtkmm/adjustment.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/dialog.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/label.h>
#include <gtkmm/separator.h>
#include <gtkmm/spinbutton.h>

#include <array>

#include "app/widgets/accessible.hpp"
#include "app/widgets/duration_wheel_state.hpp"
#include "app/widgets/modal_dialog.hpp"
#include "app/widgets/shared_widget_css.hpp"
#include "platform/texts.hpp"

namespace ksv {

namespace {

// GTK's own response ids are negative, so a positive one cannot be mistaken for Cancel or a closed
// window.
constexpr int kDurationConfirmedResponse = 1;

// One wheel: a vertical spin button that wraps around, with its unit under it.
struct DurationWheel {
    Gtk::Box column{Gtk::ORIENTATION_VERTICAL, 4};
    Gtk::SpinButton spin;
    Gtk::Label unit;
    sigc::connection changed;

    DurationWheel(int top, const std::string& unitText) : unit(unitText) {
        // Up above, down below: reads like a wheel.
        gtk_orientable_set_orientation(GTK_ORIENTABLE(spin.gobj()), GTK_ORIENTATION_VERTICAL);
        // The arguments are value, lower, upper, step, page step and page size. The page size is 0
        // so that the upper value itself can be reached: with a top of 59 the wheel runs from 0 to
        // 59 and then wraps to 0.
        spin.set_adjustment(Gtk::Adjustment::create(0, 0, top, 1, 5, 0));
        spin.set_numeric(true);
        spin.set_wrap(true);
        spin.set_digits(0);
        spin.set_width_chars(2);
        spin.set_alignment(0.5);
        setAccessibleName(spin, unitText);
        unit.get_style_context()->add_class("dim-label");
        column.pack_start(spin, Gtk::PACK_SHRINK);
        column.pack_start(unit, Gtk::PACK_SHRINK);
    }
    int value() { return spin.get_value_as_int(); }
    void show(int v) {
        // set_value emits value-changed. When rebuild writes the hours first, an unblocked signal
        // would make wheelTurned read the other two wheels, which still hold their old values, and
        // store those over the state.
        changed.block();
        spin.set_value(v);
        changed.unblock();
    }
};

}  // namespace

Task<std::optional<Duration>> showDurationWheelPicker(Gtk::Widget* over, Duration initial, std::optional<Duration> maximum) {
    ensureSharedWidgetCss();
    DurationWheelState state(initial, maximum);
    Gtk::Dialog dialog;
    dialog.set_title(tr("Duration", "时长", "所要時間", "Duración"));
    dialog.set_default_size(360, 320);
    Gtk::Box& content = *dialog.get_content_area();
    content.set_spacing(0);
    content.set_margin_bottom(20);

    // Header: Cancel, the warning slot, Confirm.
    Gtk::Box header(Gtk::ORIENTATION_HORIZONTAL, 8);
    header.set_border_width(8);
    Gtk::Button cancel(tr("Cancel", "取消", "キャンセル", "Cancelar"));
    Gtk::Button confirm(tr("Confirm", "确认", "確認", "Confirmar"));
    cancel.set_relief(Gtk::RELIEF_NONE);
    confirm.set_relief(Gtk::RELIEF_NONE);
    confirm.get_style_context()->add_class(widget_css::kPrimaryAction);
    setAccessibleName(cancel, cancel.get_label());
    setAccessibleName(confirm, confirm.get_label());
    Gtk::Label warning;
    warning.get_style_context()->add_class(widget_css::kLimitWarning);
    warning.set_line_wrap(true);
    warning.set_lines(2);
    warning.set_ellipsize(Pango::ELLIPSIZE_END);
    warning.set_justify(Gtk::JUSTIFY_CENTER);
    // Keeps show_all from revealing an empty warning; refresh alone decides whether it is visible.
    warning.set_no_show_all(true);
    header.pack_start(cancel, Gtk::PACK_SHRINK);
    header.pack_start(warning, Gtk::PACK_EXPAND_WIDGET);
    header.pack_end(confirm, Gtk::PACK_SHRINK);
    Gtk::Separator line;
    content.pack_start(header, Gtk::PACK_SHRINK);
    content.pack_start(line, Gtk::PACK_SHRINK);

    // The top comes from the state because a spin button clamps what lies above its upper bound:
    // an initial 30 hours needs a top of 30 and would be cut to 23 otherwise.
    DurationWheel hours(state.hoursWheelTop(), tr("hours", "小时", "時間", "horas"));
    DurationWheel minutes(59, tr("min", "分", "分", "min"));
    DurationWheel seconds(59, tr("sec", "秒", "秒", "s"));
    Gtk::Box wheels(Gtk::ORIENTATION_HORIZONTAL, 24);
    wheels.set_halign(Gtk::ALIGN_CENTER);
    wheels.set_valign(Gtk::ALIGN_CENTER);
    wheels.set_margin_top(16);
    wheels.set_margin_bottom(16);
    for (DurationWheel* w : {&hours, &minutes, &seconds}) wheels.pack_start(w->column, Gtk::PACK_SHRINK);
    content.pack_start(wheels, Gtk::PACK_EXPAND_WIDGET);

    Gtk::FlowBox quick;
    quick.set_selection_mode(Gtk::SELECTION_NONE);
    passFocusToFlowBoxControls(quick);
    quick.set_column_spacing(8);
    quick.set_row_spacing(4);
    quick.set_halign(Gtk::ALIGN_CENTER);
    quick.set_min_children_per_line(5);
    quick.set_max_children_per_line(5);
    std::array<Gtk::Button, DurationWheelState::kQuickMinutes.size()> quickMinutes;
    Gtk::Button zeroSeconds;
    content.pack_start(quick, Gtk::PACK_SHRINK);

    // Everything but the wheels follows the state on every change; the wheels are set anew only
    // when the panel rebuilds, so a turning wheel is never fought.
    auto refresh = [&] {
        const auto text = state.warningText();
        warning.set_text(text.value_or(""));
        warning.set_visible(text.has_value());
        // The FlowBox wraps each button in a child of its own, and that wrapper is what has to be
        // hidden; hiding the button alone would leave an empty cell. The button must therefore be
        // in the FlowBox before the first refresh.
        zeroSeconds.get_parent()->set_visible(state.offersZeroSeconds());
    };
    auto rebuild = [&] {
        hours.show(state.hours());
        minutes.show(state.minutes());
        seconds.show(state.seconds());
        refresh();
    };
    auto wheelTurned = [&] {
        if (state.wheelsChanged(hours.value(), minutes.value(), seconds.value())) rebuild();
        else refresh();
    };
    // Connected once all the wheels exist, since a change of one makes wheelTurned read all three.
    for (DurationWheel* w : {&hours, &minutes, &seconds}) w->changed = w->spin.signal_value_changed().connect(wheelTurned);

    auto setUpChoice = [&](Gtk::Button& button, const std::string& text) {
        button.set_label(text);
        button.set_relief(Gtk::RELIEF_NONE);
        button.get_style_context()->add_class(widget_css::kQuickChoice);
        setAccessibleName(button, text);
        quick.add(button);
    };
    for (std::size_t i = 0; i < quickMinutes.size(); ++i) {
        const int m = DurationWheelState::kQuickMinutes[i];
        setUpChoice(quickMinutes[i], std::to_string(m) + tr("min", "分钟", "分", "min"));
        // The minutes are copied into the handler because m ends with this pass of the loop.
        quickMinutes[i].signal_clicked().connect([&, m] {
            state.chooseMinutes(m);
            rebuild();
        });
    }
    setUpChoice(zeroSeconds, std::string("0").append(tr("sec", "秒", "秒", "s")));
    zeroSeconds.signal_clicked().connect([&] {
        state.clearSeconds();
        rebuild();
    });

    std::optional<Duration> chosen;
    cancel.signal_clicked().connect([&] { dialog.response(Gtk::RESPONSE_CANCEL); });
    confirm.signal_clicked().connect([&] {
        // A value typed into a wheel counts once the wheel has read it.
        for (DurationWheel* w : {&hours, &minutes, &seconds}) w->spin.update();
        // For a typed number, update() has emitted value-changed and wheelTurned has stored it, so
        // the state judges what the wheels now show. When it gives nothing, no response is sent,
        // the dialog stays open and rebuild brings up the warning.
        chosen = state.confirm();
        if (chosen) dialog.response(kDurationConfirmedResponse);
        else rebuild();
    });
    content.show_all();
    // Has to follow show_all: it puts the initial values into the wheels and hides the
    // zero-seconds choice again when the seconds are already 0.
    rebuild();

    const int response = co_await awaitDialogResponse(dialog, over);
    if (response != kDurationConfirmedResponse) co_return std::nullopt;
    co_return chosen;
}

}  // namespace ksv
