/*
 * Paints a filled circle with a centred initial, or with a person icon when there is no initial.
 * setName() derives the initial through avatarInitial(), sets the accessible name and queues a
 * redraw. draw() reads the stored initial and the current colour scheme each time, so a theme
 * change needs nothing more than another redraw.
 */
#include "shell/user_avatar.hpp"

#include <gtkmm.h>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "app/theme/app_theme.hpp"
#include "app/widgets/accessible.hpp"
#include "platform/texts.hpp"

namespace ksv {

// Converts to UTF-16, cuts at the first grapheme boundary, upper-cases that slice and converts it
// back. The result can be longer than one letter: "ß" becomes "SS".
std::optional<std::string> avatarInitial(std::string_view name) {
    if (name.empty()) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
    // fromUTF8 turns bad bytes into U+FFFD; a name that is not text gets the icon instead.
    if (text.indexOf(static_cast<UChar>(0xFFFD)) == 0) return std::nullopt;
    std::unique_ptr<icu::BreakIterator> graphemes(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !graphemes) return std::nullopt;
    graphemes->setText(text);
    graphemes->first();
    // The boundary is an offset in UTF-16 units, not characters: 2 for an e with a combining
    // accent, 4 for a flag.
    int32_t end = graphemes->next();
    if (end == icu::BreakIterator::DONE || end <= 0) return std::nullopt;
    icu::UnicodeString first(text, 0, end);
    // The root locale keeps the result independent of the user's language; under Turkish rules "i"
    // would become a dotted capital.
    first.toUpper(icu::Locale::getRoot());
    std::string out;
    first.toUTF8String(out);
    return out;
}

struct UserAvatar::Impl {
    double radius;
    std::optional<std::string> initial;
    Gtk::DrawingArea area;
    int themeListener = 0;

    explicit Impl(double r) : radius(r) {
        // Rounds the diameter to the nearest pixel: a radius of 18.3 gives 36.6, plus 0.5, cut to
        // 37.
        int size = static_cast<int>(radius * 2 + 0.5);
        area.set_size_request(size, size);
        area.set_halign(Gtk::ALIGN_CENTER);
        area.set_valign(Gtk::ALIGN_CENTER);
        area.signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& cr) { return draw(cr); });
        // The callback captures this object, so the id is kept for the destructor to remove it.
        themeListener = appTheme().addListener([this](const theme::ColorScheme&) { area.queue_draw(); });
    }
    ~Impl() { appTheme().removeListener(themeListener); }

    bool draw(const Cairo::RefPtr<Cairo::Context>& cr) {
        const auto& scheme = currentColorScheme();
        // The centre comes from the allocated size, which can exceed the requested one; the radius
        // stays as given.
        double w = area.get_allocated_width(), h = area.get_allocated_height();
        double cx = w / 2, cy = h / 2;
        cr->arc(cx, cy, radius, 0, 2 * G_PI);
        cr->set_source_rgb(scheme.primaryContainer.red(), scheme.primaryContainer.green(), scheme.primaryContainer.blue());
        cr->fill();
        const auto& fg = scheme.onPrimaryContainer;
        if (initial) {
            auto layout = area.create_pango_layout(*initial);
            Pango::FontDescription font = area.get_style_context()->get_font();
            font.set_weight(Pango::WEIGHT_BOLD);
            // An absolute size is in device units times PANGO_SCALE, so the text follows the
            // circle and not the screen's font resolution. A radius of 20 gives 18 pixels.
            font.set_absolute_size(radius * 0.9 * PANGO_SCALE);
            layout->set_font_description(font);
            int tw = 0, th = 0;
            layout->get_pixel_size(tw, th);
            cr->set_source_rgb(fg.red(), fg.green(), fg.blue());
            cr->move_to(cx - tw / 2.0, cy - th / 2.0);
            layout->show_in_cairo_context(cr);
            return true;
        }
        // The person icon, drawn as a symbolic icon in the foreground colour.
        try {
            auto theme = Gtk::IconTheme::get_default();
            // The icon's side equals the radius, half the circle's width: 20 pixels in a circle of
            // 40.
            int px = static_cast<int>(radius);
            Gtk::IconInfo info = theme->lookup_icon("avatar-default-symbolic", px, Gtk::ICON_LOOKUP_FORCE_SIZE);
            if (info) {
                Gdk::RGBA color;
                color.set_rgba(fg.red(), fg.green(), fg.blue(), 1.0);
                bool wasSymbolic = false;
                // The four colours are foreground, success, warning and error; passing one for all
                // of them keeps the icon in a single colour. A failed load throws and leaves the
                // circle alone.
                auto pixbuf = info.load_symbolic(color, color, color, color, wasSymbolic);
                Gdk::Cairo::set_source_pixbuf(cr, pixbuf, cx - pixbuf->get_width() / 2.0, cy - pixbuf->get_height() / 2.0);
                cr->paint();
            }
        } catch (const Glib::Error&) {
            // No icon theme: the plain circle stands for the person.
        }
        return true;
    }
};

// Setting no name at once gives the widget its signed-out accessible name from the start.
UserAvatar::UserAvatar(double radius) : impl_(std::make_unique<Impl>(radius)) { setName(std::nullopt); }
UserAvatar::~UserAvatar() = default;

void UserAvatar::setName(std::optional<std::string> name) {
    impl_->initial = name ? avatarInitial(*name) : std::nullopt;
    // An initial exists only when a name was given, so the dereference holds. Assistive tools get
    // the full name, while a name that yields no initial is announced as signed out, matching the
    // icon.
    setAccessibleName(impl_->area, impl_->initial ? *name : tr("Signed out", "未登录", "サインインしていません", "Sin sesión"));
    impl_->area.queue_draw();
}

const std::optional<std::string>& UserAvatar::shownInitial() const { return impl_->initial; }
Gtk::Widget& UserAvatar::widget() { return impl_->area; }

}  // namespace ksv
