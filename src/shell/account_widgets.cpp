/*
 * Builds the account and sync widgets in two ways: three classes own their GTK objects through a
 * private Parts struct, while the new... functions return managed widgets that pass to the
 * container they are packed into. A caller keeps a class object alive as long as its widget is
 * shown, and packs what a function returns. Pieces that rely on the styles below install them
 * first, so there is no set-up call to remember. setButtonContent fills the sign-in button and can
 * switch another button between its icon and a busy circle.
 */
#include "shell/account_widgets.hpp"

#include <gtkmm.h>

#include "app/widgets/accessible.hpp"
#include "app/widgets/shared_widget_css.hpp"
#include "platform/event_loop.hpp"
#include "platform/router.hpp"

namespace ksv {

namespace {

// The @ksv_ colours are used here but not defined, so another style provider on the screen must
// supply them. The class names have to match the add_class calls letter for letter; a mismatch
// just leaves the widget unstyled.
constexpr const char* kAccountScreenCss = R"css(
.ksv-note-icon { color: alpha(@ksv_onSurface, 0.6); }
.ksv-note-text { color: alpha(@ksv_onSurface, 0.7); font-size: 13pt; }
button.ksv-account-sign-in { border: 1px solid @ksv_outline; border-radius: 8px; background: none;
  color: @ksv_onSurface; min-height: 48px; }
.ksv-value-label { color: alpha(@ksv_onSurface, 0.6); font-size: 13pt; }
.ksv-value-text { font-size: 13pt; }
.ksv-section-heading { color: @ksv_primary; font-weight: 600; }
.ksv-account-card { background-color: @ksv_surfaceContainerLow; border-radius: 12px; padding: 20px; }
.ksv-account-dim { color: alpha(@ksv_onSurface, 0.6); }
.ksv-account-title { font-size: 16pt; font-weight: 500; }
.ksv-account-percent { font-weight: 600; }
.ksv-account-error { color: @ksv_error; }
.ksv-account-warning { background-color: @ksv_errorContainer; color: @ksv_onErrorContainer; border-radius: 12px;
  padding: 12px; }
progressbar.ksv-storage-bar trough { min-height: 8px; border-radius: 4px; background-color: @ksv_surfaceContainerHighest; }
progressbar.ksv-storage-bar progress { min-height: 8px; border-radius: 4px; background-color: @ksv_primary; }
)css";

}  // namespace

// The router is kept as a bare pointer and must outlive the posted call. `go` is moved into the
// closure, so whatever it captured by reference has to last until that turn as well.
void navigateOnLaterTurn(Router& router, std::function<void(Router&)> go) {
    Router* r = &router;
    EventLoop::instance().post([r, go = std::move(go)] { go(*r); });
}

void ensureAccountScreenCss() {
    static bool installed = false;
    // The flag takes the result of addScreenCss, so after a false result the next widget built
    // tries again.
    if (!installed) installed = addScreenCss(kAccountScreenCss);
}

// Members are destroyed in reverse order, so the icon and text go before the row that holds them.
struct IconNoteRow::Parts {
    Gtk::Box row{Gtk::ORIENTATION_HORIZONTAL, 8};
    Gtk::Image icon;
    Gtk::Label text;
};

IconNoteRow::IconNoteRow(const std::string& iconName, const std::string& text) : parts_(std::make_unique<Parts>()) {
    ensureAccountScreenCss();
    parts_->icon.set_from_icon_name(iconName, Gtk::ICON_SIZE_BUTTON);
    // The pixel size takes precedence over ICON_SIZE_BUTTON, so the icon is drawn at 18.
    parts_->icon.set_pixel_size(18);
    parts_->icon.set_valign(Gtk::ALIGN_CENTER);
    parts_->icon.get_style_context()->add_class("ksv-note-icon");
    parts_->text.set_line_wrap(true);
    parts_->text.set_xalign(0);
    // Caps the natural width at about 40 characters; a wrapping label would otherwise ask for room
    // for one long line.
    parts_->text.set_max_width_chars(40);
    parts_->text.get_style_context()->add_class("ksv-note-text");
    parts_->row.pack_start(parts_->icon, Gtk::PACK_SHRINK);
    parts_->row.pack_start(parts_->text, Gtk::PACK_EXPAND_WIDGET);
    setText(text);
    parts_->row.show_all();
}
// Defined here because unique_ptr needs the complete Parts to delete it, and the header only
// declares that type.
IconNoteRow::~IconNoteRow() = default;
Gtk::Widget& IconNoteRow::widget() { return parts_->row; }
void IconNoteRow::setText(const std::string& text) { parts_->text.set_text(text); }

struct KeyChoiceTile::Parts {
    Gtk::EventBox tile;
    Gtk::RadioButton radio;
    FullUploadKeyChoice value = FullUploadKeyChoice::none;
};

KeyChoiceTile::KeyChoiceTile(const std::string& label, FullUploadKeyChoice value, KeyChoiceTile* groupWith)
    : parts_(std::make_unique<Parts>()) {
    parts_->value = value;
    // Without a partner the radio keeps its own new group and starts active, so the first tile is
    // the initial choice. A tile that joins a group starts inactive.
    if (groupWith) {
        // A named variable because set_group takes the group by non-const reference.
        Gtk::RadioButton::Group group = groupWith->radio().get_group();
        parts_->radio.set_group(group);
    }
    parts_->radio.set_label(label);
    parts_->radio.set_margin_top(2);
    parts_->radio.set_margin_bottom(2);
    parts_->tile.add(parts_->radio);
    // A press anywhere on the row selects, as on the radio itself.
    parts_->tile.signal_button_release_event().connect([this](GdkEventButton*) {
        // Returning true ends the event here, so containers around the tile do not see the
        // release.
        select();
        return true;
    });
    parts_->tile.show_all();
}
KeyChoiceTile::~KeyChoiceTile() = default;
Gtk::Widget& KeyChoiceTile::widget() { return parts_->tile; }
Gtk::RadioButton& KeyChoiceTile::radio() { return parts_->radio; }
FullUploadKeyChoice KeyChoiceTile::value() const { return parts_->value; }
bool KeyChoiceTile::selected() const { return parts_->radio.get_active(); }
// GTK turns off the group's other radios when one becomes active, so the old choice needs no
// clearing.
void KeyChoiceTile::select() { parts_->radio.set_active(true); }

struct AccountSignInButton::Parts {
    Gtk::Button button;
    // Kept because setLabel rebuilds the whole button content and needs the icon again each time.
    std::string iconName;
};

AccountSignInButton::AccountSignInButton(const std::string& iconName, const std::string& label,
                                         std::function<void()> onTap)
    : parts_(std::make_unique<Parts>()) {
    ensureAccountScreenCss();
    parts_->iconName = iconName;
    parts_->button.get_style_context()->add_class("ksv-account-sign-in");
    parts_->button.set_hexpand(true);
    parts_->button.signal_clicked().connect([onTap = std::move(onTap)] {
        if (onTap) onTap();
    });
    setLabel(label);
}
AccountSignInButton::~AccountSignInButton() = default;
Gtk::Button& AccountSignInButton::widget() { return parts_->button; }
void AccountSignInButton::setLabel(const std::string& label) {
    setButtonContent(parts_->button, parts_->iconName, label, false);
}

Gtk::Box* newLabeledValueRow(const std::string& label, const std::string& value) {
    ensureAccountScreenCss();
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    auto* l = Gtk::make_managed<Gtk::Label>(label);
    l->get_style_context()->add_class("ksv-value-label");
    auto* v = Gtk::make_managed<Gtk::Label>(value);
    v->get_style_context()->add_class("ksv-value-text");
    v->set_selectable(true);
    // Lets a long value shrink with dots; otherwise its full text would set the row's minimum
    // width.
    v->set_ellipsize(Pango::ELLIPSIZE_END);
    row->pack_start(*l, Gtk::PACK_SHRINK);
    row->pack_end(*v, Gtk::PACK_SHRINK);
    row->show_all();
    return row;
}

Gtk::Label* newSectionHeading(const std::string& title) {
    ensureAccountScreenCss();
    auto* label = Gtk::make_managed<Gtk::Label>(title);
    label->set_xalign(0);
    label->set_margin_top(4);
    label->set_margin_bottom(4);
    label->get_style_context()->add_class("ksv-section-heading");
    label->show();
    return label;
}

Gtk::Spinner* newBusyCircle() {
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->set_size_request(16, 16);
    spinner->start();
    spinner->show();
    return spinner;
}

Gtk::Widget* newSectionLoadingRow() {
    auto* spinner = newBusyCircle();
    spinner->set_halign(Gtk::ALIGN_CENTER);
    spinner->set_margin_top(8);
    spinner->set_margin_bottom(8);
    return spinner;
}

void setButtonContent(Gtk::Button& button, const std::string& iconName, const std::string& label, bool busy) {
    // A button holds one child, so the old content must leave before the new box is added. A
    // managed box from an earlier call is freed by this.
    if (button.get_child()) button.remove();
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    box->set_halign(Gtk::ALIGN_CENTER);
    // Busy wins over the icon: with an icon name and busy true only the circle appears, and with
    // an empty name and busy false the label stands alone.
    if (busy) {
        box->pack_start(*newBusyCircle(), Gtk::PACK_SHRINK);
    } else if (!iconName.empty()) {
        auto* icon = Gtk::make_managed<Gtk::Image>();
        icon->set_from_icon_name(iconName, Gtk::ICON_SIZE_BUTTON);
        box->pack_start(*icon, Gtk::PACK_SHRINK);
    }
    if (!label.empty()) box->pack_start(*Gtk::make_managed<Gtk::Label>(label), Gtk::PACK_SHRINK);
    button.add(*box);
    box->show_all();
}

}  // namespace ksv
