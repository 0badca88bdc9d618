/*
 * Draws a flat icon button that opens the filter popup on a click and ignores further clicks while
 * that popup is open. The click handler spawns openPopup() as a coroutine, which waits for
 * showFilterPopup() and then clears the open flag. Since the button can be destroyed during that
 * wait, the coroutine shares a liveness flag with the View and consults it before touching the
 * View again. The owner calls languageChanged() to refresh the tooltip and the accessible name.
 */
#include "app/widgets/filter_button.hpp"

#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>

#include "app/widgets/accessible.hpp"
#include "platform/texts.hpp"

namespace ksv {

namespace {
// The filter-list glyph: three centred strokes, each shorter than the one above, in the text
// colour, so it follows the theme without an icon file the desktop may not have.
class FilterListGlyph : public Gtk::DrawingArea {
public:
    FilterListGlyph() { set_size_request(16, 16); }

protected:
    // Scales the glyph to the largest centred square, so a wide or tall allocation does not
    // distort it. At 16 by 16 the line width is 2, the strokes lie at y 4, 8 and 12, and the first
    // runs from x 2 to x 14 before its round caps add 1 at each end.
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
        const double w = get_allocated_width(), h = get_allocated_height();
        const double s = std::min(w, h);
        const double x0 = (w - s) / 2, y0 = (h - s) / 2;
        Gdk::RGBA fg = get_style_context()->get_color(get_state_flags());
        cr->set_source_rgba(fg.get_red(), fg.get_green(), fg.get_blue(), fg.get_alpha());
        cr->set_line_width(s * 0.125);
        cr->set_line_cap(Cairo::LINE_CAP_ROUND);
        const double widths[] = {0.75, 0.45, 0.15};
        for (int i = 0; i < 3; ++i) {
            const double y = y0 + s * (0.25 + 0.25 * i);
            const double half = s * widths[i] / 2;
            cr->move_to(x0 + s / 2 - half, y);
            cr->line_to(x0 + s / 2 + half, y);
        }
        cr->stroke();
        return true;
    }
};
}  // namespace

struct FilterButton::View : Gtk::Button {
    View(ProviderContainer& c, FilterPopupFields f) : container(c), fields(std::move(f)) {
        set_name("filter-button");
        set_relief(Gtk::RELIEF_NONE);
        add(glyph);
        languageChanged();
        signal_clicked().connect([this] {
            if (open) return;
            // Set before the coroutine starts, so a second click cannot stack another popup.
            open = true;
            spawn(openPopup(this, alive), "the filter popup");
        });
        show_all();
    }
    // Tells a coroutine still waiting on the popup that its View pointer is no longer valid.
    ~View() override { *alive = false; }

    void languageChanged() {
        const std::string name = tr("Filter", "过滤", "フィルタ", "Filtro");
        set_tooltip_text(name);
        setAccessibleName(*this, name);
    }

    // Static, with the flag taken by value: the coroutine's own copy keeps the flag readable after
    // the View is gone. The fields are copied on each opening, so the button can be used again.
    static Task<void> openPopup(View* self, std::shared_ptr<bool> alive) {
        co_await showFilterPopup(self, self->container, self->fields);
        if (*alive) self->open = false;
    }

    ProviderContainer& container;
    FilterPopupFields fields;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    bool open = false;
    FilterListGlyph glyph;
};

FilterButton::FilterButton(ProviderContainer& container, FilterPopupFields fields)
    : view_(std::make_unique<View>(container, std::move(fields))) {}
FilterButton::~FilterButton() = default;
Gtk::Widget& FilterButton::widget() { return *view_; }
void FilterButton::languageChanged() { view_->languageChanged(); }

}  // namespace ksv
