/*
 * Shows an optional whole number as a row of labels and buttons. numberStepperView() turns the
 * value into a second line and three visibility flags, and render() copies them onto the controls.
 * A click goes the other way: it hands its delta to the owner's callback and leaves the shown
 * value alone, so the row changes when the owner calls set(). The setters store into Parts::fields
 * first and then render, since render() reads nothing else.
 */
#include "app/widgets/number_stepper_tile.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include "app/widgets/accessible.hpp"
#include "app/widgets/shared_widget_css.hpp"

namespace ksv {

// With none label "Not set", none gives "Not set" and Increase alone, 1 gives "1" with Reset but
// no Decrease, and 2 gives all three buttons. Zero or a negative value is shown in digits and can
// be reset or increased, not decreased.
NumberStepperView numberStepperView(std::optional<std::int64_t> value, const std::string& noneLabel) {
    NumberStepperView view;
    view.secondLine = value ? std::to_string(*value) : noneLabel;
    view.reset = value.has_value();
    view.decrease = value && *value > 1;
    return view;
}

struct NumberStepperTile::Parts {
    NumberStepperFields fields;
    Gtk::Box row{Gtk::ORIENTATION_HORIZONTAL, 16};
    Gtk::Image icon;
    Gtk::Box texts{Gtk::ORIENTATION_VERTICAL, 2};
    Gtk::Label title;
    Gtk::Label secondLine;
    Gtk::Box buttons{Gtk::ORIENTATION_HORIZONTAL, 0};
    Gtk::Button reset, decrease, increase;

    // An empty delta asks for a reset. The stored value is not touched here, and without a
    // callback the click does nothing.
    void step(std::optional<int> delta) {
        if (fields.onStep) fields.onStep(delta);
    }

    void render() {
        const NumberStepperView view = numberStepperView(fields.value, fields.noneLabel);
        title.set_text(fields.title);
        secondLine.set_text(view.secondLine);
        secondLine.set_visible(!view.secondLine.empty());
        reset.set_visible(view.reset);
        decrease.set_visible(view.decrease);
        increase.set_visible(view.increase);
        // The tooltips read the same in every language; the names tell two rows apart.
        setAccessibleName(reset, "Reset " + fields.title);
        setAccessibleName(decrease, "Decrease " + fields.title);
        setAccessibleName(increase, "Increase " + fields.title);
    }
};

NumberStepperTile::NumberStepperTile(NumberStepperFields fields) : parts_(std::make_unique<Parts>()) {
    ensureSharedWidgetCss();
    Parts& p = *parts_;
    p.fields = std::move(fields);
    p.row.set_margin_start(16);
    p.row.set_margin_end(8);
    p.row.set_margin_top(6);
    p.row.set_margin_bottom(6);
    if (!p.fields.iconName.empty()) {
        p.icon.set_from_icon_name(p.fields.iconName, Gtk::ICON_SIZE_LARGE_TOOLBAR);
        p.row.pack_start(p.icon, Gtk::PACK_SHRINK);
    }
    p.title.set_xalign(0);
    p.secondLine.set_xalign(0);
    p.secondLine.get_style_context()->add_class("dim-label");
    // render() decides whether this line shows; without the flag, the show_all() below or one from
    // a surrounding container would reveal it even when it is empty.
    p.secondLine.set_no_show_all(true);
    p.texts.set_valign(Gtk::ALIGN_CENTER);
    p.texts.pack_start(p.title, Gtk::PACK_SHRINK);
    p.texts.pack_start(p.secondLine, Gtk::PACK_SHRINK);
    p.row.pack_start(p.texts, Gtk::PACK_EXPAND_WIDGET);
    // The order of the entries is the order of the buttons on screen. The table holds references
    // to the buttons in Parts and ends with the constructor.
    const struct {
        Gtk::Button& button;
        const char* icon;
        const char* tooltip;
        std::optional<int> delta;
    } specs[] = {{p.reset, "view-refresh-symbolic", "Reset", std::nullopt},
                 {p.decrease, "list-remove-symbolic", "Decrease", -1},
                 {p.increase, "list-add-symbolic", "Increase", 1}};
    for (const auto& s : specs) {
        s.button.set_image_from_icon_name(s.icon, Gtk::ICON_SIZE_BUTTON);
        s.button.set_relief(Gtk::RELIEF_NONE);
        s.button.set_valign(Gtk::ALIGN_CENTER);
        s.button.set_tooltip_text(s.tooltip);
        s.button.set_no_show_all(true);
        // The delta is copied because the table is gone by the time of a click. Parts is captured
        // by reference: it sits on the heap, keeps its address for the tile's life and owns the
        // button that holds this handler.
        s.button.signal_clicked().connect([&p, delta = s.delta] { p.step(delta); });
        p.buttons.pack_start(s.button, Gtk::PACK_SHRINK);
    }
    p.row.pack_end(p.buttons, Gtk::PACK_SHRINK);
    p.render();
    p.row.show_all();
}

// Defined here because destroying the unique_ptr needs the complete Parts.
NumberStepperTile::~NumberStepperTile() = default;

Gtk::Widget& NumberStepperTile::widget() { return parts_->row; }

void NumberStepperTile::set(std::optional<std::int64_t> value) {
    parts_->fields.value = value;
    parts_->render();
}

void NumberStepperTile::setTexts(std::string title, std::string noneLabel) {
    parts_->fields.title = std::move(title);
    parts_->fields.noneLabel = std::move(noneLabel);
    parts_->render();
}

}  // namespace ksv
