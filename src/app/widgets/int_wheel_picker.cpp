/*
 * Runs two modal number pickers, one for whole numbers and one for a number with a single decimal,
 * as coroutines that end with a value or with none. Each turns the initial number into valid wheel
 * rows, then builds wheels whose callbacks write each turn into a local of the coroutine. The
 * shared panel shows them and waits for the answer. Only "Confirm" turns that local back into a
 * number.
 */
#include "app/widgets/int_wheel_picker.hpp"

#include <gtkmm.h>

#include <algorithm>
#include <cmath>

#include "app/widgets/accessible.hpp"
#include "app/widgets/decimal_wheel_picker.hpp"
#include "app/widgets/modal_dialog.hpp"
#include "app/widgets/shared_widget_css.hpp"
#include "app/widgets/wheel_picker.hpp"
#include "platform/texts.hpp"

namespace ksv {

namespace {

// Positive, so it can't equal one of the toolkit's own responses (cancel, delete event, none),
// which are all negative.
constexpr int kNumberWheelConfirmed = 1;

// The panel both number pickers share: the header of "Cancel" and "Confirm" over a line, the
// wheels below, 280 high with 20 free at the bottom. `confirmed` is set only by "Confirm".
struct NumberWheelPanel {
    // Declared first and so destroyed last: the widgets below leave the dialog while it still
    // exists.
    Gtk::Dialog dialog;
    Gtk::Box header{Gtk::ORIENTATION_HORIZONTAL, 8};
    Gtk::Button cancel;
    Gtk::Button confirm;
    Gtk::Separator line;
    Gtk::Box wheels{Gtk::ORIENTATION_HORIZONTAL, 8};

    explicit NumberWheelPanel(const std::string& title) {
        ensureSharedWidgetCss();
        dialog.set_title(title);
        dialog.set_default_size(320, 280);
        Gtk::Box& content = *dialog.get_content_area();
        content.set_margin_bottom(20);
        cancel.set_label(tr("Cancel", "取消", "キャンセル", "Cancelar"));
        confirm.set_label(tr("Confirm", "确认", "確認", "Confirmar"));
        for (Gtk::Button* b : {&cancel, &confirm}) {
            b->set_relief(Gtk::RELIEF_NONE);
            setAccessibleName(*b, b->get_label());
        }
        confirm.get_style_context()->add_class(widget_css::kPrimaryAction);
        header.set_border_width(8);
        header.pack_start(cancel, Gtk::PACK_SHRINK);
        header.pack_end(confirm, Gtk::PACK_SHRINK);
        content.pack_start(header, Gtk::PACK_SHRINK);
        content.pack_start(line, Gtk::PACK_SHRINK);
        wheels.set_halign(Gtk::ALIGN_CENTER);
        wheels.set_valign(Gtk::ALIGN_CENTER);
        content.pack_start(wheels, Gtk::PACK_EXPAND_WIDGET);
        cancel.signal_clicked().connect([this] { dialog.response(Gtk::RESPONSE_CANCEL); });
        confirm.signal_clicked().connect([this] { dialog.response(kNumberWheelConfirmed); });
    }

    // False for each answer but the "Confirm" button's. The panel must stay alive until this ends,
    // as the wait refers to its dialog.
    Task<bool> confirmed(Gtk::Widget* over) {
        dialog.get_content_area()->show_all();
        const int response = co_await awaitDialogResponse(dialog, over);
        co_return response == kNumberWheelConfirmed;
    }
};

}  // namespace

std::vector<std::string> intWheelRows() {
    std::vector<std::string> rows;
    for (int i = 1; i <= kIntWheelLast; ++i) rows.push_back(std::to_string(i));
    return rows;
}

// Clamps in 64 bits before narrowing, so a huge value can't wrap in the cast: -3 gives row 0, 7
// gives row 6, 1000 gives row 24.
int intWheelRowOf(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, 1, kIntWheelLast) - 1);
}

Task<std::optional<std::int64_t>> showIntWheelPicker(Gtk::Widget* over, std::int64_t initial) {
    NumberWheelPanel panel(tr("Amount", "数量", "数量", "Cantidad"));
    // Declared before the wheel, whose callback refers to it, so it outlives the wheel. Confirming
    // without a turn returns the row set here.
    int row = intWheelRowOf(initial);
    WheelPicker wheel({.items = intWheelRows(), .initialIndex = row, .onSelected = [&row](int i) { row = i; },
                       .width = 120, .height = 180, .itemExtent = 36,
                       .accessibleName = tr("Amount", "数量", "数量", "Cantidad")});
    panel.wheels.pack_start(wheel.widget(), Gtk::PACK_SHRINK);
    if (!co_await panel.confirmed(over)) co_return std::nullopt;
    co_return intWheelValueAt(row);
}

DecimalWheelSelection DecimalWheelSelection::of(double value) {
    // NaN would pass through the clamps below, and converting it to int is undefined; an infinity
    // minus its whole part is NaN too.
    if (!std::isfinite(value)) return {0, 0};
    double whole = std::trunc(value);
    double tenth = std::round((value - whole) * 10.0);  // std::round rounds half away from zero
    // Rounding can fill the tenth up to 10, which carries into the whole: 2.97 splits into 2 and
    // 9.7, then becomes 3 and 0.
    if (std::fabs(tenth) >= 10) {
        whole += tenth > 0 ? 1 : -1;
        tenth = 0;
    }
    DecimalWheelSelection s;
    // Clamped after the carry, each part by itself: -1.5 splits into -1 and -5, and both become 0.
    s.whole = static_cast<int>(std::clamp(whole, 0.0, static_cast<double>(kDecimalWheelWholeLast)));
    s.tenth = static_cast<int>(std::clamp(tenth, 0.0, 9.0));
    return s;
}

// `last` is included, so 9 gives ten rows. Counting from 0 makes a row's index its number, so the
// callbacks store it without an offset.
std::vector<std::string> decimalWheelRows(int last) {
    std::vector<std::string> rows;
    for (int i = 0; i <= last; ++i) rows.push_back(std::to_string(i));
    return rows;
}

Task<std::optional<double>> showDecimalWheelPicker(Gtk::Widget* over, double initial) {
    NumberWheelPanel panel(tr("Amount", "数量", "数量", "Cantidad"));
    DecimalWheelSelection s = DecimalWheelSelection::of(initial);
    WheelPicker whole({.items = decimalWheelRows(kDecimalWheelWholeLast), .initialIndex = s.whole,
                       .onSelected = [&s](int i) { s.whole = i; }, .width = 100, .height = 180, .itemExtent = 36,
                       .accessibleName = tr("Whole part", "整数部分", "整数部", "Parte entera")});
    Gtk::Label point(".");
    WheelPicker tenth({.items = decimalWheelRows(9), .initialIndex = s.tenth, .onSelected = [&s](int i) { s.tenth = i; },
                       .width = 80, .height = 180, .itemExtent = 36,
                       .accessibleName = tr("Tenth", "小数位", "小数第一位", "Décima")});
    panel.wheels.pack_start(whole.widget(), Gtk::PACK_SHRINK);
    panel.wheels.pack_start(point, Gtk::PACK_SHRINK);
    panel.wheels.pack_start(tenth.widget(), Gtk::PACK_SHRINK);
    if (!co_await panel.confirmed(over)) co_return std::nullopt;
    co_return s.value();
}

}  // namespace ksv
