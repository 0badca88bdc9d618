/*
 * Shows a modal dialog in which two date rows and a set of chips edit one DateRangeDialogState,
 * and answers with the state's range once the user confirms. A click on a row starts a date picker
 * as a job, and a click on a chip applies a quick range; both change the state first and then call
 * redraw, which copies the dates back into the rows. The widgets, the state and the job are locals
 * of the coroutine, so they live across the co_await and the handlers may capture them by
 * reference.
 */
#include "app/widgets/date_range_dialog.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/dialog.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include "app/widgets/accessible.hpp"
#include "app/widgets/date_picker.hpp"
#include "app/widgets/modal_dialog.hpp"
#include "app/widgets/shared_widget_css.hpp"
#include "model/task_date_time.hpp"
#include "platform/logger.hpp"
#include "platform/texts.hpp"

namespace ksv {

namespace {

// A tappable row: calendar icon, 12 of space, the date.
class DateRangeRow {
public:
    explicit DateRangeRow(std::string name) : name_(std::move(name)) {
        button_.get_style_context()->add_class(widget_css::kDateRow);
        button_.set_relief(Gtk::RELIEF_NONE);
        icon_.set_from_icon_name("x-office-calendar-symbolic", Gtk::ICON_SIZE_BUTTON);
        icon_.set_pixel_size(18);
        box_.set_spacing(12);
        box_.pack_start(icon_, Gtk::PACK_SHRINK);
        text_.set_xalign(0);
        box_.pack_start(text_, Gtk::PACK_EXPAND_WIDGET);
        button_.add(box_);
    }
    Gtk::Button& button() { return button_; }
    // The visible text is the date alone, so the accessible name also carries the row's caption.
    // Both are rewritten on each call to stay in step.
    void show(CivilDate d) {
        text_.set_text(formatDate(d));
        setAccessibleName(button_, name_ + " " + formatDate(d));
    }

private:
    std::string name_;
    Gtk::Button button_;
    Gtk::Box box_{Gtk::ORIENTATION_HORIZONTAL};
    Gtk::Image icon_;
    Gtk::Label text_;
};

}  // namespace

Task<std::optional<DateRange>> showDateRangeDialog(Gtk::Widget* over, CivilDate first, CivilDate last,
                                                   std::optional<DateRange> initial) {
    ensureSharedWidgetCss();
    DateRangeDialogState state(first, last, initial);
    Gtk::Dialog dialog;
    dialog.set_title(tr("Select Date Range", "选择日期范围", "期間を選択", "Seleccionar rango de fechas"));
    dialog.set_resizable(false);
    dialog.set_default_size(360, -1);
    Gtk::Box& content = *dialog.get_content_area();
    content.set_border_width(16);
    content.set_spacing(0);

    DateRangeRow startRow(tr("Start date", "开始日期", "開始日", "Fecha de inicio"));
    DateRangeRow endRow(tr("End date", "结束日期", "終了日", "Fecha de fin"));
    auto redraw = [&] {
        startRow.show(state.start());
        endRow.show(state.end());
    };
    redraw();
    endRow.button().set_margin_top(12);
    content.pack_start(startRow.button(), Gtk::PACK_SHRINK);
    content.pack_start(endRow.button(), Gtk::PACK_SHRINK);

    Gtk::FlowBox chips;
    chips.set_selection_mode(Gtk::SELECTION_NONE);
    passFocusToFlowBoxControls(chips);
    chips.set_column_spacing(8);
    chips.set_row_spacing(8);
    chips.set_homogeneous(false);
    chips.set_min_children_per_line(2);
    chips.set_max_children_per_line(4);
    chips.set_margin_top(16);
    for (QuickRange range : kQuickRanges) {
        auto* chip = Gtk::make_managed<Gtk::Button>(quickRangeLabel(range));
        chip->get_style_context()->add_class(widget_css::kChip);
        setAccessibleName(*chip, quickRangeLabel(range));
        // The range is captured by value because the loop variable is gone by the time the chip is
        // clicked.
        chip->signal_clicked().connect([&, range] {
            state.applyQuickRange(range);
            redraw();
        });
        chips.add(*chip);
    }
    content.pack_start(chips, Gtk::PACK_SHRINK);

    // One date picker at a time; it belongs to this dialog and ends with it.
    Job picking;
    auto pick = [&](bool start) {
        // A click on either row while a picker is running is ignored, so the running job is not
        // overwritten by a second one.
        if (picking.active()) return;
        // The request is built at the click, so it is bounded by the other end as it stands now.
        // With the 5th to the 9th chosen, the start can go up to the 9th and the end can go down
        // to the 5th, which keeps the start from passing the end.
        const DatePickRequest request = start ? state.startPick() : state.endPick();
        picking = ksv::start(showDatePicker(&dialog, request), [&, start](Result<std::optional<CivilDate>> r) {
            // A picker that failed or was dismissed changes nothing.
            if (!r.hasValue()) {
                Logger::instance().error("The date picker failed", r.error());
                return;
            }
            if (!r.value()) return;
            if (start) state.setStart(*r.value());
            else state.setEnd(*r.value());
            redraw();
        });
    };
    startRow.button().signal_clicked().connect([&] { pick(true); });
    endRow.button().signal_clicked().connect([&] { pick(false); });

    Gtk::Button* cancel = dialog.add_button(tr("Cancel", "取消", "キャンセル", "Cancelar"), Gtk::RESPONSE_CANCEL);
    Gtk::Button* confirm = dialog.add_button(tr("Confirm", "确认", "確認", "Confirmar"), Gtk::RESPONSE_ACCEPT);
    setAccessibleName(*cancel, cancel->get_label());
    setAccessibleName(*confirm, confirm->get_label());
    confirm->get_style_context()->add_class("suggested-action");
    content.show_all();

    const int response = co_await awaitDialogResponse(dialog, over);
    // The job's callback writes to the state and the rows, which end with this coroutine, so a
    // picker still running has to stop first.
    picking.cancel();
    // Confirm alone answers with RESPONSE_ACCEPT; Cancel and closing the window give other
    // responses and so no range.
    if (response != Gtk::RESPONSE_ACCEPT) co_return std::nullopt;
    co_return state.range();
}

}  // namespace ksv
