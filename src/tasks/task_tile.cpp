/*
 * Shows one task entry as a row of GTK widgets: leading control, title, info line, markers,
 * context menu and swipe panes. update() stores the entry with its context and calls render(),
 * which has taskTileView compute a plain view value, compares it with the one on display and
 * redoes the parts that differ. Countdown changes come in through the same render(). User input
 * goes out through the handlers and leaves the entry alone; its new state returns with the next
 * update(). Colours reach the widgets as CSS and the cairo glyphs at drawing time, so the glyphs
 * need a repaint when colours change.
 */
#include "tasks/task_tile.hpp"

#include <cairo.h>
#include <glibmm/markup.h>
#include <gtkmm/box.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/menu.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/overlay.h>
#include <gtkmm/stylecontext.h>
#include <gdkmm/screen.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "app/theme/app_theme.hpp"
#include "app/widgets/accessible.hpp"
#include "app/widgets/alarm_clock_icon_painter.hpp"
#include "app/widgets/focus_rules.hpp"
#include "app/widgets/swipe_row.hpp"
#include "engine/countdown_service.hpp"
#include "engine/task_countdown.hpp"
#include "platform/logger.hpp"
#include "platform/texts.hpp"
#include "tasks/countdown_ring.hpp"

namespace ksv {

namespace {

// The done toggle draws the circles and the alarm clock; the info line draws the timer, the clock
// and the alarm clock.
enum class TileGlyph { emptyCircle, checkedCircle, alarmClock, clock, timer };

// Channels are written as whole numbers and alpha as a fraction: 255, 0, 0 at alpha 0.5 gives
// "rgba(255,0,0,0.5000)".
std::string tileCssColor(Color c) {
    char text[64];
    std::snprintf(text, sizeof text, "rgba(%d,%d,%d,%.4f)", c.red8(), c.green8(), c.blue8(), c.alpha());
    return text;
}

// These are the names the CSS refers to with "@". The return after the switch answers for a value
// outside the enum.
const char* tileRoleName(TaskTileThemeRole role) {
    switch (role) {
        case TaskTileThemeRole::onSurface: return "ksv_onSurface";
        case TaskTileThemeRole::onSurfaceVariant: return "ksv_onSurfaceVariant";
        case TaskTileThemeRole::surface: return "ksv_surface";
        case TaskTileThemeRole::surfaceContainerHighest: return "ksv_surfaceContainerHighest";
    }
    return "ksv_onSurface";
}

// The same mapping as tileRoleName, but to the colour of the current scheme. Cairo cannot follow a
// CSS colour name, so the painters have to ask at drawing time. Keep the two switches in step, or
// the glyphs and the text beside them part in colour.
Color tileRoleColor(TaskTileThemeRole role) {
    const theme::ColorScheme& s = currentColorScheme();
    switch (role) {
        case TaskTileThemeRole::onSurface: return s.onSurface;
        case TaskTileThemeRole::onSurfaceVariant: return s.onSurfaceVariant;
        case TaskTileThemeRole::surface: return s.surface;
        case TaskTileThemeRole::surfaceContainerHighest: return s.surfaceContainerHighest;
    }
    return s.onSurface;
}

// The text colour at an opacity, as CSS: a style colour's own value, or the theme role's name so
// that the row follows a change of theme by itself.
std::string tileTextCss(const TaskTileView& view, double opacity) {
    if (view.textColor) {
        const Color c = *view.textColor;
        // The opacity multiplies the colour's own alpha instead of replacing it: an alpha of 200
        // at opacity 0.6 becomes 120.
        return tileCssColor(Color::fromArgb(static_cast<int>(std::lround(c.alpha8() * opacity)), c.red8(), c.green8(),
                                            c.blue8()));
    }
    char text[96];
    std::snprintf(text, sizeof text, "alpha(@%s, %.4f)", tileRoleName(view.textRole), opacity);
    return text;
}

std::string tileBackgroundCss(const TaskTileView& view) {
    // A style background is used exactly as given; backgroundRoleOpacity applies to the theme role
    // alone.
    if (view.background) return tileCssColor(*view.background);
    char text[96];
    std::snprintf(text, sizeof text, "alpha(@%s, %.4f)", tileRoleName(view.backgroundRole), view.backgroundRoleOpacity);
    return text;
}

// The painters' counterpart of tileTextCss, with the same rounding of the alpha: an opaque colour
// (255) at 0.6 gives 153.
Color tileResolvedText(const TaskTileView& view, double opacity) {
    const Color c = view.textColor.value_or(tileRoleColor(view.textRole));
    return Color::fromArgb(static_cast<int>(std::lround(c.alpha8() * opacity)), c.red8(), c.green8(), c.blue8());
}

// The row's colour rules: `frame` selects the row's frame, `inside` prefixes the selectors of
// the parts within it.
std::string tileColorRules(const TaskTileView& view, const std::string& frame, const std::string& inside) {
    // A row's own sheet passes ".ksv-tile" and an empty prefix, the shared sheet
    // ".ksv-tile.ksv-tile-look0" and ".ksv-tile-look0 ". With both empty the result is no usable
    // sheet but a key, equal for two views that look alike.
    std::string text = frame + " { border-radius: 4px; transition: background-color 200ms ease-out; background-color: " +
                       tileBackgroundCss(view) + "; }\n";
    text += inside + ".ksv-tile-title { color: " + tileTextCss(view, view.titleOpacity) + "; }\n";
    text += inside + ".ksv-tile-info { color: " + tileTextCss(view, view.infoOpacity) + "; }\n";
    text += inside + ".ksv-tile-hidden { color: " + tileTextCss(view, 0.25) + "; }\n";
    text += inside + ".ksv-tile-conflict { color: alpha(@ksv_error, 0.7); }\n";
    return text;
}

// Rows without a style colour of their own come in a few looks (open, done, potential), named
// only by theme roles: they share one style sheet on the screen and carry a class per look. A
// sheet on each row's own widgets would be parsed once per row and keep the toolkit from sharing
// style lookups between rows, which made a day of a thousand rows take seconds to build.
struct TileSharedSheets {
    Glib::RefPtr<Gtk::CssProvider> provider;
    std::vector<std::string> looks;  // the unscoped rules of each look, by class number
    std::string text;
};

// The class of the look whose rules these are, added to the shared sheet the first time.
std::string tileSharedClass(const TaskTileView& view) {
    // One instance for the whole process. Looks are appended and not removed, so a class number
    // handed to a row keeps its meaning.
    static TileSharedSheets sheets;
    const std::string look = tileColorRules(view, "", "");
    std::size_t n = 0;
    while (n < sheets.looks.size() && sheets.looks[n] != look) ++n;
    const std::string name = "ksv-tile-look" + std::to_string(n);
    if (n == sheets.looks.size()) {
        sheets.looks.push_back(look);
        // The first look gets the rules for ".ksv-tile.ksv-tile-look0" and for the parts inside
        // it, the next the same for look1, so the rules of different looks do not touch each
        // other's rows.
        sheets.text += tileColorRules(view, ".ksv-tile." + name, "." + name + " ");
        if (!sheets.provider) {
            sheets.provider = Gtk::CssProvider::create();
            if (auto screen = Gdk::Screen::get_default())
                Gtk::StyleContext::add_provider_for_screen(screen, sheets.provider,
                                                           GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
        }
        try {
            // Loading replaces the provider's whole content, which is why the text of the earlier
            // looks is kept and loaded again together with the new one.
            sheets.provider->load_from_data(sheets.text);
        } catch (const Glib::Error& e) {
            Logger::instance().warning("The task rows' style sheet was refused", e.what().raw());
        }
    }
    return name;
}

void tileSetSource(cairo_t* cr, Color c) { cairo_set_source_rgba(cr, c.red(), c.green(), c.blue(), c.alpha()); }

// The small glyphs of the row, in one colour, scaled to the shorter side of the canvas.
void paintTileGlyph(cairo_t* cr, TileGlyph glyph, Color color, double width, double height) {
    const double s = std::min(width, height);
    const double cx = width / 2, cy = height / 2;
    // The line keeps a width of at least 1: a side of 28 gives 2.52, a side of 12 gives 1.08, and
    // anything under about 11 is held at 1.
    const double stroke = std::max(1.0, 0.09 * s);
    cairo_save(cr);
    tileSetSource(cr, color);
    cairo_set_line_width(cr, stroke);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    switch (glyph) {
        case TileGlyph::emptyCircle:
            // Half the stroke is taken off the radius so that the outer edge falls where the
            // filled disc's does. At a side of 28 the edge is at 11.76 and the stroke 2.52, so the
            // arc runs at 10.5. Ticking the entry off then does not change the circle's size.
            cairo_arc(cr, cx, cy, s * 0.42 - stroke / 2, 0, 2 * std::numbers::pi);
            cairo_stroke(cr);
            break;
        case TileGlyph::checkedCircle:
            // The check is cut out of the disc, so the row's background shows through it.
            cairo_push_group(cr);
            // The disc is opaque inside the group, and the colour's alpha is applied once when the
            // group is painted.
            tileSetSource(cr, Color::fromArgb(255, color.red8(), color.green8(), color.blue8()));
            cairo_arc(cr, cx, cy, s * 0.42, 0, 2 * std::numbers::pi);
            cairo_fill(cr);
            // CLEAR erases whatever it is drawn over. Within the pushed group that is the disc
            // alone; drawn straight onto the canvas it would take the row's background with it.
            cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
            cairo_set_line_width(cr, std::max(1.5, 0.1 * s));
            cairo_move_to(cr, cx - 0.2 * s, cy + 0.01 * s);
            cairo_line_to(cr, cx - 0.05 * s, cy + 0.16 * s);
            cairo_line_to(cr, cx + 0.22 * s, cy - 0.13 * s);
            cairo_stroke(cr);
            cairo_pop_group_to_source(cr);
            cairo_paint_with_alpha(cr, color.alpha());
            break;
        case TileGlyph::alarmClock: {
            // Moves the origin to the corner of a centred square of side s, which the painter is
            // then given as its canvas.
            cairo_translate(cr, cx - s / 2, cy - s / 2);
            AlarmClockIconPainter{color}.paint(cr, s, s);
            break;
        }
        case TileGlyph::clock:
        case TileGlyph::timer: {
            const double r = s * 0.38;
            // The timer's dial sits a little lower to leave room for the bar above it: the dial's
            // top is at 0.32 s over the centre, the bar at 0.46 s.
            const double dialY = glyph == TileGlyph::timer ? cy + 0.06 * s : cy;
            cairo_arc(cr, cx, dialY, r, 0, 2 * std::numbers::pi);
            cairo_stroke(cr);
            if (glyph == TileGlyph::clock) {
                // Both clock hands are one path that bends at the centre, so the round join closes
                // the corner.
                cairo_move_to(cr, cx, dialY - r * 0.6);
                cairo_line_to(cr, cx, dialY);
                cairo_line_to(cr, cx + r * 0.45, dialY + r * 0.3);
            } else {
                cairo_move_to(cr, cx, dialY);
                cairo_line_to(cr, cx + r * 0.45, dialY - r * 0.45);
                // A new subpath: the bar is not joined to the hand, yet the one stroke below draws
                // both.
                cairo_move_to(cr, cx - 0.12 * s, cy - 0.46 * s);
                cairo_line_to(cr, cx + 0.12 * s, cy - 0.46 * s);
            }
            cairo_stroke(cr);
            break;
        }
    }
    // Undoes the colour, the line settings and the alarm clock's translation together, so the
    // caller's context is as it was.
    cairo_restore(cr);
}

// A drawing area whose picture is set from outside; without a paint function it stays blank.
// Returning true from on_draw ends the handling of the draw signal.
class TileGlyphArea : public Gtk::DrawingArea {
public:
    std::function<void(cairo_t*, double, double)> paint;

protected:
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
        if (paint) paint(cr->cobj(), get_allocated_width(), get_allocated_height());
        return true;
    }
};

std::string tileMarkupEscape(const std::string& text) { return Glib::Markup::escape_text(text); }

}  // namespace

// The row's state and its widgets. `entry` is empty until the first update(), so callbacks that
// can come earlier test it before use. `view` is what the row shows now: the painters and the
// toggle read it directly, not a copy from when they were made.
struct TaskTile::Impl {
    TaskTileOptions options;
    TaskTileHandlers handlers;
    RowFocus focus = RowFocus::tile;
    std::optional<TaskWrapper> entry;
    TaskTileContext context;
    TaskTileView view;
    // False until the first render() has finished. That first pass has to fill every part, since
    // comparing with a default view would skip the parts whose values happen to equal the
    // defaults.
    bool rendered = false;

    // A long list holds many rows at once, and every widget costs the toolkit work to style, to
    // connect and to tear down: the parts a row often lacks (the info line's pieces, the markers,
    // the done toggle of a potential task, the menu) are made the first time they are shown.
    Gtk::EventBox root;
    // Declared between the root and the card it slides, so it goes after the card and before
    // the root.
    std::unique_ptr<SwipeRow> swipe;
    Gtk::Box frame{Gtk::ORIENTATION_HORIZONTAL};
    Gtk::Overlay overlay;
    Gtk::Box row{Gtk::ORIENTATION_HORIZONTAL, 10};
    Gtk::Box leadingSlot{Gtk::ORIENTATION_HORIZONTAL};
    Gtk::Box trailingSlot{Gtk::ORIENTATION_HORIZONTAL};
    std::unique_ptr<Gtk::CheckButton> toggle;
    std::unique_ptr<TileGlyphArea> toggleGlyph;
    std::unique_ptr<CountdownRing> ring;
    Gtk::Box textColumn{Gtk::ORIENTATION_VERTICAL, 2};
    Gtk::Label title;
    std::unique_ptr<Gtk::Box> info;
    std::unique_ptr<TileGlyphArea> takenIcon;
    std::unique_ptr<Gtk::Label> takenLabel;
    std::unique_ptr<TileGlyphArea> timeIcon;
    std::unique_ptr<Gtk::Label> timeLabel;
    std::unique_ptr<Gtk::Label> subLabel;
    std::unique_ptr<Gtk::Image> subIcon;
    std::unique_ptr<Gtk::Box> markers;
    std::unique_ptr<Gtk::Image> conflictIcon;
    std::unique_ptr<Gtk::Image> hiddenIcon;
    std::unique_ptr<Gtk::Menu> menu;
    // A copy of the view's actions. The menu's items refer to it by index.
    std::vector<TaskRowActionItem> menuItems;
    // The widgets the colour rules reach, as far as they exist.
    std::vector<Gtk::Widget*> styled;
    // A sheet of the row's own, only while its style colour gives it a look of its own.
    Glib::RefPtr<Gtk::CssProvider> css;
    std::string cssText;
    // Either this class or cssText is set once colours are rendered: a shared look has a class and
    // no text, a row with its own colours the reverse.
    std::string lookClass;

    // True while the code itself sets the toggle. GTK emits "toggled" for that too, and toggled()
    // must not take it for a click.
    bool settingToggle = false;
    // A primary press began on the row and not on one of its controls; the release counts as a
    // click only then.
    bool pressed = false;
    std::shared_ptr<TaskCountdown> followed;
    TaskCountdown::ListenerId countdownListener = 0;
    // Kept to compare with the service that exists when the row goes, since the listener id
    // belongs to this one.
    CountdownService* service = nullptr;
    CountdownService::ListenerId serviceListener = 0;
    int themeListener = 0;
    // Listeners are copied before they are told, so a row destroyed by an earlier listener of the
    // same change may still be called: each checks this first.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    int leadingSize() const { return options.compact ? 22 : 28; }
    int iconSize() const { return options.compact ? 12 : 14; }

    void build();
    void render(bool force);
    void renderColors();
    void renderTitle(const TaskTileView& next);
    void renderInfo(const TaskTileView& next);
    void renderLeading(const TaskTileView& next, bool force);
    void renderMarkers(const TaskTileView& next);
    void renderMenu(const TaskTileView& next);
    void renderPanes(const TaskTileView& next);
    void fillMenu();
    void addStyled(Gtk::Widget& w, const char* styleClass);
    Gtk::Box& infoLine();
    Gtk::Label& infoLabel(std::unique_ptr<Gtk::Label>& label);
    TileGlyphArea& infoGlyph(std::unique_ptr<TileGlyphArea>& area, bool timer);
    void orderInfoLine();
    void makeToggle();
    void makeMarkers();
    void repaintGlyphs();
    std::shared_ptr<TaskCountdown> countdownOfEntry() const;
    void followCountdown(std::shared_ptr<TaskCountdown> countdown);
    void toggled();
    void popupMenu(const GdkEvent* event);
    std::string toggleName(const TaskTileView& v) const;
};

// Parts are made at different times. A part made after the row got its own sheet has the sheet
// attached here; those made before get it from renderColors. A provider added to one widget's
// context does not reach that widget's children, so each part needs it.
void TaskTile::Impl::addStyled(Gtk::Widget& w, const char* styleClass) {
    w.get_style_context()->add_class(styleClass);
    styled.push_back(&w);
    if (css) w.get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

void TaskTile::Impl::build() {
    addStyled(frame, "ksv-tile");
    addStyled(title, "ksv-tile-title");

    if (focus == RowFocus::tile) letFocusIntoChildren(root);
    // Without a visible window the event box catches input but paints no background of its own
    // over the card's surroundings.
    root.set_visible_window(false);
    root.add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::KEY_PRESS_MASK);
    // The card slides over its panes; the space below it and a sub-entry's indent stay outside.
    swipe = std::make_unique<SwipeRow>(frame, 4);
    swipe->watch(root);
    root.add(swipe->widget());
    swipe->widget().set_margin_bottom(options.compact ? 2 : 8);
    frame.pack_start(overlay, Gtk::PACK_EXPAND_WIDGET);
    overlay.add(row);
    row.set_margin_start(options.compact ? 8 : 12);
    row.set_margin_top(options.compact ? 4 : 8);
    row.set_margin_bottom(options.compact ? 4 : 8);
    // The trailing column, 22 wide, inside the card: a list's drag handle stands there.
    trailingSlot.set_size_request(22, -1);
    trailingSlot.set_valign(Gtk::ALIGN_CENTER);
    row.set_margin_end(4);
    swipe->exclude(leadingSlot);
    swipe->exclude(trailingSlot);

    leadingSlot.set_valign(Gtk::ALIGN_CENTER);
    row.pack_start(leadingSlot, Gtk::PACK_SHRINK);

    title.set_xalign(0);
    title.set_line_wrap(true);
    title.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    // GTK honours the line count when wrapping and ellipsizing are both on: a long title takes two
    // lines and then ends in an ellipsis.
    title.set_lines(2);
    title.set_ellipsize(Pango::ELLIPSIZE_END);
    textColumn.set_valign(Gtk::ALIGN_CENTER);
    textColumn.pack_start(title, Gtk::PACK_SHRINK);
    row.pack_start(textColumn, Gtk::PACK_EXPAND_WIDGET);
    row.pack_start(trailingSlot, Gtk::PACK_SHRINK);
    frame.show_all();
    root.show();
    // Set after frame.show_all(), which would otherwise pass the slot over. From here on a
    // show_all() from outside leaves it alone, and renderLeading decides whether it shows.
    leadingSlot.set_no_show_all(true);

    root.signal_button_press_event().connect([this](GdkEventButton* e) {
        // GDK sends double and triple clicks as extra events besides the plain presses; they are
        // left out so that a press is not counted twice.
        if (e->type != GDK_BUTTON_PRESS) return false;
        if (e->button == 3) {
            root.grab_focus();
            popupMenu(reinterpret_cast<const GdkEvent*>(e));
            return true;
        }
        // A press on the done toggle or the drag handle is theirs, not a click on the row.
        if (e->button == 1) pressed = !swipe->startsOnControl(e);
        return false;
    });
    root.signal_button_release_event().connect([this](GdkEventButton* e) {
        if (e->button != 1 || !pressed) return false;
        // Cleared before the checks below, so a release that ends a swipe or closes a pane leaves
        // nothing behind for the next one.
        pressed = false;
        // A swipe is no click.
        if (swipe->tookGesture()) return false;
        // A click on a row whose pane is open closes the pane.
        if (swipe->model().openSide() != SwipeSide::none) {
            swipe->close();
            return true;
        }
        if (entry && handlers.open) handlers.open(*entry);
        return true;
    });
    // GTK's own signal for opening a context menu from the keyboard. There is no pointer event to
    // place the menu by, hence the null.
    root.signal_popup_menu().connect([this] {
        popupMenu(nullptr);
        return true;
    });
    root.signal_key_press_event().connect([this](GdkEventKey* e) {
        // Keys typed on the done toggle are the toggle's: they bubble up here unless it took them.
        if (keyFromControlWithin(root)) return false;
        // The key is taken even when there is no entry or handler to open, so it does not travel
        // on to the list around the row.
        if (e->keyval == GDK_KEY_Return || e->keyval == GDK_KEY_KP_Enter || e->keyval == GDK_KEY_space) {
            if (entry && handlers.open) handlers.open(*entry);
            return true;
        }
        if (e->keyval == GDK_KEY_Menu) {
            popupMenu(nullptr);
            return true;
        }
        return false;
    });
    // The theme role names in the CSS follow a new theme by themselves. The glyphs look their
    // colour up while drawing, so a redraw is enough for them.
    themeListener = appTheme().addListener([this](const theme::ColorScheme&) { repaintGlyphs(); });
    if (CountdownService::exists()) {
        service = &CountdownService::instance();
        // The flag is captured by value: the shared pointer keeps it readable after the row is
        // gone, and `this` is touched only once the flag has been found true.
        serviceListener = service->addListener([this, alive = alive] {
            if (*alive && entry) render(false);
        });
    }
}

// Covers the glyphs this code paints, as far as they have been made. The countdown ring gets its
// colour through setTextColor instead.
void TaskTile::Impl::repaintGlyphs() {
    for (TileGlyphArea* a : {toggleGlyph.get(), takenIcon.get(), timeIcon.get()})
        if (a) a->queue_draw();
}

void TaskTile::Impl::makeToggle() {
    toggle = std::make_unique<Gtk::CheckButton>();
    toggleGlyph = std::make_unique<TileGlyphArea>();
    // Turns off the check mark GTK would draw, leaving a plain button around the glyph.
    toggle->set_mode(false);
    toggle->set_relief(Gtk::RELIEF_NONE);
    toggle->set_focus_on_click(false);
    toggle->get_style_context()->add_class("flat");
    toggle->add(*toggleGlyph);
    toggleGlyph->set_size_request(leadingSize(), leadingSize());
    toggleGlyph->paint = [this](cairo_t* cr, double w, double h) {
        // Chosen anew at each drawing, so a change of state needs a redraw and no new function. In
        // selection mode only the selection counts. Otherwise done wins over having a time: a
        // finished task with a start time shows the check, an open one the alarm clock.
        const TileGlyph glyph = view.leading == TaskTileLeading::selectionCircle
                                    ? (view.selected ? TileGlyph::checkedCircle : TileGlyph::emptyCircle)
                                : view.doneToggleChecked ? TileGlyph::checkedCircle
                                : view.doneToggleHasTime ? TileGlyph::alarmClock
                                                         : TileGlyph::emptyCircle;
        paintTileGlyph(cr, glyph, tileResolvedText(view, 0.6), w, h);
    };
    toggle->signal_toggled().connect([this] { toggled(); });
    // Space and Return on the toggle tick the entry off, as a click does, and go no further: the
    // row around it would take them for opening the entry.
    toggle->signal_key_press_event().connect(
        [this](GdkEventKey* e) {
            // Shift, Control or Alt leaves the key to other handlers; lock keys such as Caps Lock
            // do not count.
            const bool plain = (e->state & (GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_MOD1_MASK)) == 0;
            const bool press = e->keyval == GDK_KEY_space || e->keyval == GDK_KEY_KP_Space || e->keyval == GDK_KEY_Return ||
                               e->keyval == GDK_KEY_KP_Enter || e->keyval == GDK_KEY_ISO_Enter;
            if (!plain || !press) return false;
            // Goes the way of a mouse click: the button flips, "toggled" is emitted and toggled()
            // runs. The handler is connected ahead of the default one, so the widget does not act
            // on the key as well.
            toggle->clicked();
            return true;
        },
        false);
}

// Makes the line with its first piece, so a row without times or sub-tasks has no box for it. Its
// visibility is left to renderInfo, whatever show_all() is called from outside.
Gtk::Box& TaskTile::Impl::infoLine() {
    if (!info) {
        info = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
        info->set_no_show_all(true);
        textColumn.pack_start(*info, Gtk::PACK_SHRINK);
    }
    return *info;
}

// Takes the member itself by reference, so that it can fill it on the first call and tell by its
// address which label it is.
Gtk::Label& TaskTile::Impl::infoLabel(std::unique_ptr<Gtk::Label>& label) {
    if (!label) {
        label = std::make_unique<Gtk::Label>();
        addStyled(*label, "ksv-tile-info");
        label->set_xalign(0);
        label->set_ellipsize(Pango::ELLIPSIZE_END);
        label->set_no_show_all(true);
        // The sub-task label goes without the extra gap because its arrow follows directly.
        if (&label != &subLabel) label->set_margin_end(4);
        infoLine().pack_start(*label, Gtk::PACK_SHRINK);
        orderInfoLine();
    }
    return *label;
}

// `timer` counts when the area is made and fixes the glyph for the time taken. The other area
// picks between alarm clock and clock at each drawing, from the view of that moment.
TileGlyphArea& TaskTile::Impl::infoGlyph(std::unique_ptr<TileGlyphArea>& area, bool timer) {
    if (!area) {
        area = std::make_unique<TileGlyphArea>();
        area->set_size_request(iconSize(), iconSize());
        area->set_no_show_all(true);
        if (timer)
            area->paint = [this](cairo_t* cr, double w, double h) {
                paintTileGlyph(cr, TileGlyph::timer, tileResolvedText(view, view.infoOpacity), w, h);
            };
        else
            area->paint = [this](cairo_t* cr, double w, double h) {
                paintTileGlyph(cr, view.alarmIcon ? TileGlyph::alarmClock : TileGlyph::clock,
                               tileResolvedText(view, view.infoOpacity), w, h);
            };
        infoLine().pack_start(*area, Gtk::PACK_SHRINK);
        orderInfoLine();
    }
    return *area;
}

// The pieces of the info line stand in one order, whichever was made first.
void TaskTile::Impl::orderInfoLine() {
    // Missing pieces take no position: with only a start time shown, its icon goes to 0 and its
    // label to 1. `info` exists whenever a piece does, since a piece is packed into it before this
    // is called.
    int at = 0;
    for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{takenIcon.get(), takenLabel.get(), timeIcon.get(),
                                                               timeLabel.get(), subLabel.get(), subIcon.get()})
        if (w) info->reorder_child(*w, at++);
}

// Both markers are made together on the first need for either, which is why renderMarkers can set
// both without testing them.
void TaskTile::Impl::makeMarkers() {
    markers = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 2);
    conflictIcon = std::make_unique<Gtk::Image>();
    hiddenIcon = std::make_unique<Gtk::Image>();
    addStyled(*conflictIcon, "ksv-tile-conflict");
    addStyled(*hiddenIcon, "ksv-tile-hidden");
    conflictIcon->set_from_icon_name("dialog-warning-symbolic", Gtk::ICON_SIZE_MENU);
    hiddenIcon->set_from_icon_name("view-conceal-symbolic", Gtk::ICON_SIZE_MENU);
    for (Gtk::Image* i : {conflictIcon.get(), hiddenIcon.get()}) {
        i->set_pixel_size(14);
        i->set_no_show_all(true);
    }
    setAccessibleName(*conflictIcon, tr("Sync conflict", "同步冲突", "同期の競合", "Conflicto de sincronización"));
    setAccessibleName(*hiddenIcon, tr("Hidden", "已隐藏", "非表示", "Oculta"));
    markers->pack_start(*conflictIcon, Gtk::PACK_SHRINK);
    markers->pack_start(*hiddenIcon, Gtk::PACK_SHRINK);
    markers->set_halign(Gtk::ALIGN_END);
    markers->set_valign(Gtk::ALIGN_START);
    markers->set_margin_top(2);
    markers->set_margin_end(4);
    markers->set_no_show_all(true);
    overlay.add_overlay(*markers);
    // Lets clicks on the markers through to the row beneath, which they overlap.
    overlay.set_overlay_pass_through(*markers, true);
}

std::shared_ptr<TaskCountdown> TaskTile::Impl::countdownOfEntry() const {
    // A countdown handed in with the context wins over a lookup by the entry's uuid.
    if (context.countdown) return context.countdown;
    // A process without the countdown store (search results in tests, tools) shows no countdowns.
    if (!entry || !entry->isTask() || !CountdownService::exists()) return nullptr;
    try {
        return CountdownService::instance().get(entry->uuid());
    } catch (const std::exception& e) {
        // A failed lookup costs the row its countdown and nothing else; it is drawn as an entry
        // without one.
        Logger::instance().warning("A task row found no countdown for its entry", e.what());
        return nullptr;
    }
}

void TaskTile::Impl::followCountdown(std::shared_ptr<TaskCountdown> countdown) {
    // render() comes here on each pass, so an unchanged countdown has to keep its listener. Null
    // is a valid argument and stops the following; the destructor uses that.
    if (countdown == followed) return;
    // The id belongs to the old countdown, so it is removed there before `followed` is replaced.
    if (followed) followed->removeListener(countdownListener);
    followed = std::move(countdown);
    countdownListener = 0;
    if (followed)
        countdownListener = followed->addListener([this, alive = alive] {
            // A start or an end swaps the toggle and the ring; the ring follows the ticks itself.
            if (*alive && entry) render(false);
        });
}

void TaskTile::Impl::render(bool force) {
    // Comes first because the view depends on it: the countdown found here goes into the context
    // from which taskTileView decides what the row shows.
    followCountdown(countdownOfEntry());
    TaskTileContext effective = context;
    effective.countdown = followed;
    TaskTileView next = taskTileView(*entry, options, effective);
    // Two views can be equal while the countdown behind them is another object. The ring would
    // then go on showing the old one, so a ring that does not belong to `followed` also stops the
    // early return.
    const bool ringCurrent = view.leading != TaskTileLeading::countdownRing || (ring && ring->countdown() == followed);
    if (!force && rendered && next == view && ringCurrent) return;
    const TaskTileView previous = view;
    // Stored before the parts are rendered: renderColors and the glyph painters read `view`, not
    // `next`. The old value is kept aside for the comparisons below.
    view = next;
    if (force || !rendered || previous.title != next.title || previous.struck != next.struck ||
        previous.titleOpacity != next.titleOpacity)
        renderTitle(next);
    const bool infoChanged = previous.takenText != next.takenText || previous.plannedStruck != next.plannedStruck ||
                             previous.timeText != next.timeText || previous.alarmIcon != next.alarmIcon ||
                             previous.subText != next.subText || previous.struck != next.struck;
    if (force || !rendered || infoChanged) renderInfo(next);
    // Called on each full pass, even when the kind of leading control is the same, because the
    // tick and the accessible name may have changed.
    renderLeading(next, force || !rendered || previous.leading != next.leading);
    renderMarkers(next);
    if (force || !rendered || previous.menu != next.menu) renderMenu(next);
    if (force || !rendered || previous.menu != next.menu || previous.startPaneShare != next.startPaneShare ||
        previous.endPaneShare != next.endPaneShare || previous.paneOpacity != next.paneOpacity)
        renderPanes(next);
    if (force || !rendered || previous.title != next.title) setAccessibleName(root, next.title);
    describeForScreenReaders(root, taskTileDescription(next));
    // Compares for itself and returns early when neither the class nor the sheet text differs.
    renderColors();
    if (force || !rendered || previous.opacity != next.opacity) root.set_opacity(next.opacity);
    if (force || !rendered || previous.indented != next.indented)
        swipe->widget().set_margin_start(next.indented ? 32 : 0);
    rendered = true;
}

void TaskTile::Impl::renderColors() {
    // One style colour, text or background, is enough for a sheet of the row's own. Such colours
    // vary from row to row and would otherwise fill the shared sheet with looks used once.
    const bool ownLook = view.textColor || view.background;
    const std::string look = ownLook ? std::string() : tileSharedClass(view);
    const std::string text = ownLook ? tileColorRules(view, ".ksv-tile", "") : std::string();
    if (look == lookClass && text == cssText) return;
    if (look != lookClass) {
        // The old look goes before the new one is added, so the frame does not carry the rules of
        // two looks at once.
        if (!lookClass.empty()) frame.get_style_context()->remove_class(lookClass);
        if (!look.empty()) frame.get_style_context()->add_class(look);
        lookClass = look;
    }
    if (text != cssText) {
        if (!css && ownLook) {
            css = Gtk::CssProvider::create();
            // Reaches the parts that exist now; addStyled attaches the sheet to later ones for as
            // long as `css` is set.
            for (Gtk::Widget* w : styled) w->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
        } else if (css && !ownLook) {
            // The way back to a shared look: the sheet is taken off each part before the row lets
            // go of it. Left attached, its rules would compete with those of the shared class.
            for (Gtk::Widget* w : styled) w->get_style_context()->remove_provider(css);
            css.reset();
        }
        cssText = text;
        if (css) {
            try {
                css->load_from_data(cssText);
            } catch (const Glib::Error& e) {
                Logger::instance().warning("A task row's style sheet was refused", e.what().raw());
            }
        }
    }
    // Changed CSS does not redraw what cairo painted with a colour of its own, so the glyphs and
    // the ring are told separately.
    repaintGlyphs();
    if (ring) ring->setTextColor(view.textColor);
}

void TaskTile::Impl::renderTitle(const TaskTileView& next) {
    Pango::AttrList attrs;
    if (next.struck) {
        auto strike = Pango::Attribute::create_attr_strikethrough(true);
        attrs.insert(strike);
    }
    if (options.compact) {
        auto scale = Pango::Attribute::create_attr_scale(0.93);
        attrs.insert(scale);
    }
    // Set as plain text, so "&" or "<" in a title needs no escaping. Strike-through and size come
    // as attributes, which cover the whole text when given no range.
    title.set_text(next.title);
    title.set_attributes(attrs);
}

void TaskTile::Impl::renderInfo(const TaskTileView& next) {
    const std::string strikeOpen = next.struck ? "<s>" : "", strikeClose = next.struck ? "</s>" : "";
    // Expects text that is already escaped, since `inner` may carry tags of its own, as the struck
    // planned time does.
    const auto small = [&](const std::string& inner) {
        return "<span size=\"small\">" + strikeOpen + inner + strikeClose + "</span>";
    };
    const bool hasTaken = !next.takenText.empty();
    const bool hasTime = !next.timeText.empty();
    const bool hasSubs = next.subCount > 0;
    if (hasTaken) {
        infoGlyph(takenIcon, true).show();
        Gtk::Label& label = infoLabel(takenLabel);
        label.set_markup(small(tileMarkupEscape(next.takenText)));
        label.show();
    } else if (takenLabel) {
        // The icon is made just before the label, so a label that exists stands for both.
        takenIcon->hide();
        takenLabel->hide();
    }
    if (hasTime) {
        std::string inner;
        // The planned time stands struck before the real one: 09:00 planned and 09:20 as the time
        // give "<s>09:00</s> 09:20". For a struck entry, small() strikes the whole line around it.
        if (next.plannedStruck) inner = "<s>" + tileMarkupEscape(*next.plannedStruck) + "</s> ";
        inner += tileMarkupEscape(next.timeText);
        TileGlyphArea& icon = infoGlyph(timeIcon, false);
        Gtk::Label& label = infoLabel(timeLabel);
        label.set_markup(small(inner));
        icon.show();
        label.show();
        // The glyph may have changed between clock and alarm clock, which the area learns only by
        // drawing again.
        icon.queue_draw();
    } else if (timeLabel) {
        timeIcon->hide();
        timeLabel->hide();
    }
    if (hasSubs) {
        Gtk::Label& label = infoLabel(subLabel);
        // Made after the label, whose creation ensures that the info line exists to pack into.
        if (!subIcon) {
            subIcon = std::make_unique<Gtk::Image>();
            addStyled(*subIcon, "ksv-tile-info");
            subIcon->set_from_icon_name("go-next-symbolic", Gtk::ICON_SIZE_MENU);
            subIcon->set_pixel_size(iconSize());
            subIcon->set_no_show_all(true);
            info->pack_start(*subIcon, Gtk::PACK_SHRINK);
            orderInfoLine();
        }
        label.set_markup(small(tileMarkupEscape(next.subText)));
        label.show();
        subIcon->show();
    } else if (subLabel) {
        subLabel->hide();
        subIcon->hide();
    }
    // With none of the three pieces the line is hidden, and the centred column holds the title
    // alone.
    if (info) info->set_visible(hasTaken || hasTime || hasSubs);
}

// Names what a click would do, not the present state: an open task "Buy milk" reads "Mark done:
// Buy milk". The title is included because a screen reader would otherwise announce the same words
// on each row.
std::string TaskTile::Impl::toggleName(const TaskTileView& v) const {
    if (v.leading == TaskTileLeading::selectionCircle)
        return (v.selected ? tr("Deselect", "取消选择", "選択解除", "Deseleccionar") : tr("Select", "选择", "選択", "Seleccionar")) +
               ": " + v.title;
    return (v.doneToggleChecked ? tr("Mark not done", "标记为未完成", "未完了にする", "Marcar como pendiente")
                                : tr("Mark done", "标记为完成", "完了にする", "Marcar como hecha")) +
           ": " + v.title;
}

void TaskTile::Impl::renderLeading(const TaskTileView& next, bool kindChanged) {
    const bool needsToggle = next.leading == TaskTileLeading::doneToggle || next.leading == TaskTileLeading::selectionCircle;
    const bool needsRing = next.leading == TaskTileLeading::countdownRing;
    // Catches a countdown that was replaced while the kind of control stayed the same.
    const bool ringStale = needsRing && (!ring || ring->countdown() != followed);
    if (kindChanged || ringStale) {
        // Children are taken out but not deleted. The toggle belongs to its member and is packed
        // again when needed; the ring is freed just below, after its widget has left the slot.
        for (Gtk::Widget* child : leadingSlot.get_children()) leadingSlot.remove(*child);
        ring.reset();
        if (needsToggle) {
            if (!toggle) makeToggle();
            leadingSlot.pack_start(*toggle, Gtk::PACK_SHRINK);
            toggle->show_all();
        } else if (needsRing && followed) {
            ring = std::make_unique<CountdownRing>(followed, 48, options.compact ? 22 : 28, 3);
            ring->setTextColor(next.textColor);
            leadingSlot.pack_start(ring->widget(), Gtk::PACK_SHRINK);
            ring->widget().show();
        }
        leadingSlot.set_visible(next.leading != TaskTileLeading::none);
    }
    if (needsToggle) {
        const bool active = next.leading == TaskTileLeading::selectionCircle ? next.selected : next.doneToggleChecked;
        // Without this guard, set_active() would come back through toggled() and report a stored
        // state to the handlers as if the user had clicked.
        settingToggle = true;
        toggle->set_active(active);
        settingToggle = false;
        setAccessibleName(*toggle, toggleName(next));
        toggleGlyph->queue_draw();
    }
}

void TaskTile::Impl::renderMarkers(const TaskTileView& next) {
    const bool shows = next.conflictMarker || next.hiddenMarker;
    // A row that has had no marker so far does not get the widgets; one that has had them hides
    // them from here on.
    if (!markers && !shows) return;
    if (!markers) makeMarkers();
    conflictIcon->set_visible(next.conflictMarker);
    hiddenIcon->set_visible(next.hiddenMarker);
    markers->set_visible(shows);
}

void TaskTile::Impl::renderMenu(const TaskTileView& next) {
    menuItems = next.menu;
    // The menu is made when it first opens; one made already follows the entry now.
    if (menu) fillMenu();
}

void TaskTile::Impl::renderPanes(const TaskTileView& next) {
    for (const SwipeSide side : {SwipeSide::start, SwipeSide::end}) {
        std::vector<SwipeAction> actions;
        // With controls hidden or in selection mode the action list stays empty, but setPane is
        // still called, so actions from an earlier pass are replaced.
        if (!options.hideControls && !options.selectionMode)
            for (const TaskRowActionItem& item : taskTilePaneActions(next, side)) {
                SwipeAction a;
                a.label = item.label;
                a.icon = item.icon;
                a.tone = item.tone;
                a.faded = next.paneOpacity < 1.0;
                // The item is copied into the callback because the list it comes from ends with
                // this loop. The entry is read when the action is pressed, so the handler gets the
                // current one.
                a.pressed = [this, item] {
                    if (entry && handlers.act) handlers.act(*entry, item);
                };
                actions.push_back(std::move(a));
            }
        swipe->setPane(side, side == SwipeSide::start ? next.startPaneShare : next.endPaneShare, std::move(actions),
                       options.compact);
    }
}

void TaskTile::Impl::fillMenu() {
    for (Gtk::Widget* child : menu->get_children()) {
        menu->remove(*child);
        // The items are created with new and not handed to GTK's management, so taking them out of
        // the menu does not free them.
        delete child;
    }
    for (std::size_t i = 0; i < menuItems.size(); ++i) {
        auto* item = new Gtk::MenuItem(menuItems[i].label);
        setAccessibleName(*item, menuItems[i].label);
        const TaskRowAction action = menuItems[i].action;
        if (action == TaskRowAction::deleteForever || action == TaskRowAction::cancel || action == TaskRowAction::abandon)
            markDestructive(*item);
        // Holds the index and not the item, and checks it against the list as it is at that
        // moment, since renderMenu may have replaced the list.
        item->signal_activate().connect([this, i] {
            if (entry && handlers.act && i < menuItems.size()) handlers.act(*entry, menuItems[i]);
        });
        menu->append(*item);
        item->show();
    }
}

void TaskTile::Impl::toggled() {
    // Ends the nested calls that set_active() causes, both the one just below and the one in
    // renderLeading.
    if (settingToggle || !entry) return;
    // The control shows the entry as stored: the new state comes back with the next update().
    settingToggle = true;
    // The click has already flipped the button, so it is set back to what the view says. If the
    // handler refuses or fails to store the change, the row still shows the truth.
    toggle->set_active(view.leading == TaskTileLeading::selectionCircle ? view.selected : view.doneToggleChecked);
    settingToggle = false;
    if (view.leading == TaskTileLeading::selectionCircle) {
        if (handlers.toggleSelected) handlers.toggleSelected(*entry);
    } else if (handlers.toggleDone) {
        handlers.toggleDone(*entry);
    }
}

void TaskTile::Impl::popupMenu(const GdkEvent* event) {
    // An entry without actions opens no menu at all.
    if (menuItems.empty()) return;
    if (!menu) {
        menu = std::make_unique<Gtk::Menu>();
        menu->attach_to_widget(root);
        fillMenu();
    }
    // The qualification picks the free function; the bare name would find this method.
    ksv::popupMenu(*menu, root, event);
}

TaskTile::TaskTile(TaskTileOptions options, TaskTileHandlers handlers, RowFocus focus)
    : impl_(std::make_unique<Impl>()) {
    // Options and focus have to be in place before build(), which reads the compact flag for its
    // margins and the focus mode for the root.
    impl_->options = options;
    impl_->handlers = std::move(handlers);
    impl_->focus = focus;
    impl_->build();
}

TaskTile::~TaskTile() {
    // The flag is cleared first, so a listener call already under way finds the row gone. Then the
    // row leaves the countdown, the service and the theme, which can live longer than it does.
    Impl& impl = *impl_;
    *impl.alive = false;
    impl.followCountdown(nullptr);
    // The service may have ended or been replaced since build(); the id is handed back only to the
    // instance that issued it.
    if (impl.service && CountdownService::exists() && &CountdownService::instance() == impl.service)
        impl.service->removeListener(impl.serviceListener);
    appTheme().removeListener(impl.themeListener);
    // The menu was attached to the root, so the tie is undone while both still exist.
    if (impl.menu) impl.menu->detach();
}

Gtk::Widget& TaskTile::widget() { return impl_->root; }
SwipeRow& TaskTile::swipe() { return *impl_->swipe; }
void TaskTile::setSwipeGroup(SwipeRowGroup* group) { impl_->swipe->setGroup(group); }

void TaskTile::setTrailing(Gtk::Widget& control) {
    // Lets a list hand over the same control again on each refresh without packing it twice.
    if (control.get_parent() == &impl_->trailingSlot) return;
    impl_->trailingSlot.pack_start(control, Gtk::PACK_SHRINK);
}

// Entry and context are copied, so the caller's objects need not outlive the call. Repeating it
// with unchanged data is cheap, as render() stops at the comparison of the views.
void TaskTile::update(const TaskWrapper& entry, const TaskTileContext& context) {
    impl_->entry = entry;
    impl_->context = context;
    impl_->render(false);
}

// Requires an earlier update(): before that there is no entry to refer to.
const TaskWrapper& TaskTile::entry() const { return *impl_->entry; }
const TaskTileView& TaskTile::view() const { return impl_->view; }
// Opens the menu as the keyboard does, with no pointer event to place it by.
void TaskTile::openMenu() { impl_->popupMenu(nullptr); }

}  // namespace ksv
