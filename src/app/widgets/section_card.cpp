/*
 * Builds a framed card with an icon and title above a box that the caller fills. Given a tap
 * callback, the whole column sits inside a button and the header gains an arrow; otherwise the
 * column goes straight into the frame. The constructor makes that choice once, and the setters
 * read it back from tappable to find the widget a screen reader is told about.
 */
#include "app/widgets/section_card.hpp"

#include <gtkmm.h>

#include "app/widgets/accessible.hpp"
#include "app/widgets/shared_widget_css.hpp"

namespace ksv {

namespace {

// The flag is shared by all cards and takes the result of addScreenCss(), so after a false result
// the next card tries again.
void ensureSectionCardCss() {
    static bool installed = false;
    if (installed) return;
    installed = addScreenCss(R"(
.ksv-section-card { background: @ksv_surfaceContainerLow; border-radius: 12px; border: 1px solid @ksv_outlineVariant; padding: 0; }
.ksv-section-card-title { font-weight: bold; color: @ksv_onSurface; }
.ksv-section-card-icon { color: @ksv_primary; }
button.ksv-section-card-button { padding: 0; border-radius: 12px; background: transparent; border: none; box-shadow: none; }
)");
}

}  // namespace

struct SectionCard::Parts {
    Gtk::Frame frame;
    Gtk::Button button;
    Gtk::Box column{Gtk::ORIENTATION_VERTICAL, 12};
    Gtk::Box header{Gtk::ORIENTATION_HORIZONTAL, 8};
    Gtk::Image icon;
    Gtk::Label title;
    Gtk::Image arrow;
    Gtk::Box content;
    bool tappable = false;
};

SectionCard::SectionCard(std::string iconName, std::string title, int spacing, std::function<void()> onTap)
    : parts_(std::make_unique<Parts>()) {
    ensureSharedWidgetCss();
    ensureSectionCardCss();
    Parts& p = *parts_;
    p.content.set_orientation(Gtk::ORIENTATION_VERTICAL);
    p.content.set_spacing(spacing);
    p.icon.set_from_icon_name(iconName, Gtk::ICON_SIZE_BUTTON);
    p.icon.get_style_context()->add_class("ksv-section-card-icon");
    p.title.set_text(title);
    p.title.set_xalign(0);
    p.title.get_style_context()->add_class("ksv-section-card-title");
    p.header.pack_start(p.icon, Gtk::PACK_SHRINK);
    p.header.pack_start(p.title, Gtk::PACK_EXPAND_WIDGET);
    p.column.set_border_width(16);
    p.column.pack_start(p.header, Gtk::PACK_SHRINK);
    p.column.pack_start(p.content, Gtk::PACK_SHRINK);
    p.frame.set_shadow_type(Gtk::SHADOW_NONE);
    p.frame.get_style_context()->add_class("ksv-section-card");
    // Read before onTap is moved into the signal, after which its content can no longer be relied
    // on.
    p.tappable = static_cast<bool>(onTap);
    if (p.tappable) {
        p.arrow.set_from_icon_name("go-next-symbolic", Gtk::ICON_SIZE_BUTTON);
        p.header.pack_end(p.arrow, Gtk::PACK_SHRINK);
        p.button.get_style_context()->add_class("ksv-section-card-button");
        p.button.set_relief(Gtk::RELIEF_NONE);
        // Header and content both lie inside the button, so the card is tapped as a whole and not
        // just by its title.
        p.button.add(p.column);
        p.button.signal_clicked().connect(std::move(onTap));
        setAccessibleName(p.button, title);
        p.frame.add(p.button);
    } else {
        p.frame.add(p.column);
    }
    // Runs while the content box is still empty, so widgets the caller adds later have to be shown
    // by the caller.
    p.frame.show_all();
}

SectionCard::~SectionCard() = default;

Gtk::Widget& SectionCard::widget() { return parts_->frame; }
Gtk::Box& SectionCard::content() { return parts_->content; }

void SectionCard::setDescription(const std::string& text) {
    // The two branches have different types, and the cast gives them Gtk::Widget as a common one.
    describeForScreenReaders(parts_->tappable ? static_cast<Gtk::Widget&>(parts_->button) : parts_->frame, text);
}

void SectionCard::setTitle(const std::string& title) {
    parts_->title.set_text(title);
    // The button's accessible name was set separately from the label, so it would keep the old
    // title without this.
    if (parts_->tappable) setAccessibleName(parts_->button, title);
}

}  // namespace ksv
