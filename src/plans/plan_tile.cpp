/*
 * Draws one plan as a list row with a title, summary line, badges, selection mark, context menu
 * and swipe pane. `update` stores the plan and derives a view from it, and `render` applies that
 * view to widgets `build` made once, doing nothing if the view is unchanged. User input goes the
 * other way, through the handlers, with the plan from the latest update. The menu and the swipe
 * pane are filled from the same list of actions, so both have to be refreshed when that list
 * changes.
 */
#include "plans/plan_tile.hpp"

#include <glibmm/markup.h>
#include <gtkmm/box.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/menu.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/overlay.h>

#include <array>
#include <cmath>
#include <cstdio>

#include "app/widgets/accessible.hpp"
#include "app/widgets/focus_rules.hpp"
#include "app/widgets/shared_widget_css.hpp"
#include "app/widgets/swipe_row.hpp"
#include "platform/logger.hpp"
#include "platform/texts.hpp"

namespace ksv {

namespace {

std::string planTileCss(Color c, double opacity) {
    char text[64];
    std::snprintf(text, sizeof text, "rgba(%d,%d,%d,%.4f)", c.red8(), c.green8(), c.blue8(), c.alpha() * opacity);
    return text;
}

// The text colour at an opacity: the style colour's own, else the theme's, so that a row
// without a style colour follows a change of theme by itself.
std::string planTileTextCss(const PlanTileView& view, double opacity) {
    if (view.textColor) return planTileCss(*view.textColor, opacity);
    char text[64];
    std::snprintf(text, sizeof text, "alpha(@ksv_onSurface, %.4f)", view.textOpacity * opacity);
    return text;
}

// Text parts share one colour and differ in opacity, which multiplies with the view's own: at a
// `textOpacity` of 0.5 the info line asks for 0.35. A tile without a background uses a theme
// colour by name.
std::string planTileRules(const PlanTileView& view) {
    const std::string background = view.background ? planTileCss(*view.background, 1.0) : "@ksv_surfaceContainer";
    std::string rules = ".ksv-plan-tile { border-radius: 8px; background-color: " + background + "; }\n";
    rules += ".ksv-plan-tile-title { color: " + planTileTextCss(view, 1.0) + "; }\n";
    rules += ".ksv-plan-tile-info { color: " + planTileTextCss(view, 0.7) + "; }\n";
    rules += ".ksv-plan-tile-check { color: " + planTileTextCss(view, 0.6) + "; }\n";
    rules += ".ksv-plan-tile-hidden { color: " + planTileTextCss(view, 0.25) + "; }\n";
    rules += ".ksv-plan-tile-conflict { color: alpha(@ksv_error, 0.7); }\n";
    return rules;
}

// Destructive entries get a screen-wide rule, shared by the tiles, instead of one from a tile's
// own provider. The flag is set from the result, so if adding fails the next tile tries again.
void ensurePlanTileMenuCss() {
    static bool added = false;
    if (!added) added = addScreenCss("menuitem.ksv-plan-tile-destructive label { color: @ksv_error; }\n");
}

// The text is escaped before it is wrapped: a title such as "A & B" is not valid markup by itself,
// and escaping afterwards would turn the added tags into visible text.
std::string planTileMarkup(const std::string& text, bool struck, bool small) {
    std::string inner = Glib::Markup::escape_text(text);
    if (struck) inner = "<s>" + inner + "</s>";
    if (small) inner = "<span size=\"small\">" + inner + "</span>";
    return inner;
}

}  // namespace

// The widgets and state behind one tile. Its signal handlers capture `this`, so it must stay at
// one address, which the tile's `unique_ptr` gives it.
struct PlanTile::Parts {
    PlanTileOptions options;
    PlanTileHandlers handlers;
    RowFocus focus = RowFocus::tile;
    // Empty until the first `update`; the handlers test it before they pass a plan on.
    std::optional<Plan> plan;
    PlanTileView view;
    // Makes the first render run even when the new view happens to equal the default one.
    bool rendered = false;

    Gtk::EventBox root;
    // Declared between the root and the face it slides, so it goes after the face and before
    // the root.
    std::unique_ptr<SwipeRow> swipe;
    Gtk::Overlay overlay;
    Gtk::Box frame{Gtk::ORIENTATION_HORIZONTAL, 10};
    Gtk::CheckButton check;
    Gtk::Box textColumn{Gtk::ORIENTATION_VERTICAL, 2};
    Gtk::Label title;
    Gtk::Box info{Gtk::ORIENTATION_HORIZONTAL, 12};
    Gtk::Label summary;
    // The pieces of the summary line and the badges are made when first shown: most rows show
    // none of them, and a list of a thousand rows pays for every widget it holds, in making,
    // laying out and letting go.
    struct Piece {
        // Null until the piece is made; the tests for whether a piece exists look at this pointer.
        Gtk::Box* box = nullptr;
        // Stays null for the tags piece, which is text alone.
        Gtk::Image* icon = nullptr;
        Gtk::Label* label = nullptr;
    };
    // The order here is the order on the summary line, since `makePiece` works out positions from
    // it. `pieceKinds` is the count and has to stay last.
    enum PieceKind : std::size_t { takenPiece, timePiece, tagsPiece, subPiece, pieceKinds };
    std::array<Piece, pieceKinds> pieces;
    Gtk::Box badges{Gtk::ORIENTATION_HORIZONTAL, 2};
    Gtk::Image* conflictIcon = nullptr;
    Gtk::Image* hiddenIcon = nullptr;
    std::unique_ptr<Gtk::Menu> menu;
    Glib::RefPtr<Gtk::CssProvider> css;
    // The style rules last handed to the provider, kept so that unchanged rules are not parsed
    // again.
    std::string cssText;
    std::vector<Gtk::Widget*> styled;
    // True while the code itself sets the mark, so that the resulting toggle signal is not taken
    // for a click.
    bool settingCheck = false;
    // A left press began on the row outside its controls; the release needs this to count as a
    // click.
    bool pressed = false;

    int iconSize() const { return options.dense ? 12 : 14; }

    // A provider added to a style context applies to that widget and not to its children, so each
    // coloured widget has to pass through here. This also lets tiles use the same class names with
    // different colours. `css` must already exist.
    void style(Gtk::Widget& w, const char* styleClass) {
        w.get_style_context()->add_class(styleClass);
        w.get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
        styled.push_back(&w);
    }

    // Runs once from the constructor, after options, handlers and focus are set, since sizes,
    // packing and focus depend on them.
    void build() {
        ensureSharedWidgetCss();
        ensurePlanTileMenuCss();
        css = Gtk::CssProvider::create();
        style(frame, "ksv-plan-tile");
        style(title, "ksv-plan-tile-title");
        style(check, "ksv-plan-tile-check");
        style(summary, "ksv-plan-tile-info");

        if (focus == RowFocus::tile) letFocusIntoChildren(root);
        // The event box takes input without drawing a window of its own, so the visible background
        // is the frame's.
        root.set_visible_window(false);
        root.add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::KEY_PRESS_MASK);
        swipe = std::make_unique<SwipeRow>(overlay, 8);
        swipe->watch(root);
        swipe->exclude(check);
        root.add(swipe->widget());
        overlay.add(frame);
        swipe->widget().set_margin_bottom(options.dense ? 2 : 8);
        // The inner space sits on the parts, so the background reaches the row's edges.
        const int across = options.dense ? 8 : 12, down = options.dense ? 4 : 8;
        check.set_margin_start(across);
        textColumn.set_margin_start(across);
        textColumn.set_margin_end(across + 16);  // room for the badges
        textColumn.set_margin_top(down);
        textColumn.set_margin_bottom(down);

        check.set_valign(Gtk::ALIGN_CENTER);
        // Keeps the `show_all` below from revealing the mark; `render` decides when it shows.
        check.set_no_show_all(true);
        check.signal_toggled().connect([this] { checkToggled(); });
        // In a list without selection the mark is not placed in the row at all.
        if (options.selectable) frame.pack_start(check, Gtk::PACK_SHRINK);

        title.set_xalign(0);
        title.set_line_wrap(true);
        title.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
        // The line limit takes effect together with wrapping and ellipsizing, so the three
        // settings belong together.
        title.set_lines(2);
        title.set_ellipsize(Pango::ELLIPSIZE_END);
        if (options.dense) title.get_style_context()->add_class("ksv-plan-tile-dense");
        summary.set_xalign(0);
        summary.set_line_wrap(true);
        summary.set_lines(2);
        summary.set_ellipsize(Pango::ELLIPSIZE_END);
        info.set_spacing(options.dense ? 8 : 12);
        info.pack_start(summary, Gtk::PACK_SHRINK);

        textColumn.set_valign(Gtk::ALIGN_CENTER);
        textColumn.pack_start(title, Gtk::PACK_SHRINK);
        textColumn.pack_start(info, Gtk::PACK_SHRINK);
        frame.pack_start(textColumn, Gtk::PACK_EXPAND_WIDGET);

        badges.set_halign(Gtk::ALIGN_END);
        badges.set_valign(Gtk::ALIGN_START);
        badges.set_margin_top(4);
        badges.set_margin_end(6);
        overlay.add_overlay(badges);
        // Lets presses on the badges reach the row beneath them.
        overlay.set_overlay_pass_through(badges, true);
        overlay.show_all();
        root.show();

        root.signal_button_press_event().connect([this](GdkEventButton* e) {
            // GTK sends additional double and triple press events after the plain ones; those are
            // ignored here.
            if (e->type != GDK_BUTTON_PRESS) return false;
            if (e->button == 3) {
                root.grab_focus();
                popupMenu(reinterpret_cast<const GdkEvent*>(e));
                return true;
            }
            // A press on the check mark is the mark's, not a click on the row.
            if (e->button == 1) pressed = !swipe->startsOnControl(e);
            // Returning false lets the press travel on, so noting it here does not consume it.
            return false;
        });
        root.signal_button_release_event().connect([this](GdkEventButton* e) {
            if (e->button != 1 || !pressed) return false;
            // Cleared before the swipe checks, so that a release ending a swipe leaves no
            // half-finished click behind.
            pressed = false;
            // A swipe is no click.
            if (swipe->tookGesture()) return false;
            // A click on a row whose pane is open closes the pane.
            if (swipe->model().openSide() != SwipeSide::none) {
                swipe->close();
                return true;
            }
            open();
            return true;
        });
        // The keyboard's request for a menu brings no pointer event, hence the null.
        root.signal_popup_menu().connect([this] {
            popupMenu(nullptr);
            return true;
        });
        root.signal_key_press_event().connect([this](GdkEventKey* e) {
            // Keys typed on the check mark are the mark's.
            if (keyFromControlWithin(root)) return false;
            if (e->keyval == GDK_KEY_Return || e->keyval == GDK_KEY_KP_Enter || e->keyval == GDK_KEY_space) {
                open();
                return true;
            }
            if (e->keyval == GDK_KEY_Menu) {
                popupMenu(nullptr);
                return true;
            }
            return false;
        });
    }

    void open() {
        if (plan && handlers.open) handlers.open(*plan);
    }

    // The summary line's piece of that kind, made at its place in the line.
    Piece& makePiece(PieceKind kind) {
        Piece& p = pieces[kind];
        p.box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 2);
        p.label = Gtk::make_managed<Gtk::Label>();
        // Pieces are made after `build`, so they must be given the tile's provider here.
        style(*p.label, "ksv-plan-tile-info");
        const char* iconName = kind == takenPiece  ? "preferences-system-time-symbolic"
                               : kind == timePiece ? "alarm-symbolic"
                               : kind == subPiece  ? "mail-forward-symbolic"
                                                   : nullptr;
        if (iconName) {
            p.icon = Gtk::make_managed<Gtk::Image>();
            p.icon->set_from_icon_name(iconName, Gtk::ICON_SIZE_MENU);
            p.icon->set_pixel_size(iconSize());
            style(*p.icon, "ksv-plan-tile-info");
        }
        // The sub-plan count reads "3 >", the others put their icon first.
        if (p.icon && kind != subPiece) p.box->pack_start(*p.icon, Gtk::PACK_SHRINK);
        p.box->pack_start(*p.label, Gtk::PACK_SHRINK);
        if (p.icon && kind == subPiece) p.box->pack_start(*p.icon, Gtk::PACK_SHRINK);
        p.box->show_all();
        // Set after `show_all`, which would otherwise skip the box and leave its children hidden.
        // From here on the piece's visibility is `setPiece`'s to decide.
        p.box->set_no_show_all(true);
        info.pack_start(*p.box, Gtk::PACK_SHRINK);
        int position = 1;  // after the summary
        // Counts the earlier kinds that already exist. If the time piece is there but the taken
        // piece is not, a new tags piece gets position 2: summary 0, time 1, tags 2. A taken piece
        // made later goes to 1 and pushes both along.
        for (std::size_t k = 0; k < kind; ++k)
            if (pieces[k].box) ++position;
        info.reorder_child(*p.box, position);
        return p;
    }

    // Shows the piece with that text, or hides it; a piece never shown is not made.
    Piece* setPiece(PieceKind kind, const std::string& text, bool struck) {
        // Returns null just when the piece was not made before and has no text now. A piece that
        // loses its text is hidden and kept for the next time.
        Piece* p = &pieces[kind];
        if (!p->box) {
            if (text.empty()) return nullptr;
            p = &makePiece(kind);
        }
        p->label->set_markup(planTileMarkup(text, struck, true));
        p->box->set_visible(!text.empty());
        return p;
    }

    // The pointer is passed by reference so that the image made here is stored in the tile's own
    // field. Icon, style class and name are applied once, at creation; later calls change just the
    // visibility.
    void setBadge(Gtk::Image*& badge, bool shown, const char* iconName, const char* styleClass, const std::string& name) {
        if (!badge) {
            if (!shown) return;
            badge = Gtk::make_managed<Gtk::Image>();
            badge->set_from_icon_name(iconName, Gtk::ICON_SIZE_MENU);
            badge->set_pixel_size(12);
            badge->set_no_show_all(true);
            style(*badge, styleClass);
            setAccessibleName(*badge, name);
            badges.pack_start(*badge, Gtk::PACK_SHRINK);
            // The conflict mark stands before the hidden one.
            if (&badge == &conflictIcon) badges.reorder_child(*badge, 0);
        }
        badge->set_visible(shown);
    }

    void checkToggled() {
        // `set_active` fires this signal again, so the guard stops the reset below from being
        // reported as another click. Clicking an unchecked row sets the mark, this puts it back to
        // unchecked, and the handler is told once; the mark changes for good when an update brings
        // `checked` as true.
        if (settingCheck || !plan) return;
        // The mark shows the selection as the owner holds it: the new state comes with update().
        settingCheck = true;
        check.set_active(view.checked);
        settingCheck = false;
        if (handlers.toggleSelected) handlers.toggleSelected(*plan);
    }

    void render(const PlanTileView& next) {
        // A list renders every row it holds when one plan changes; the others cost no widget work.
        if (rendered && next == view) return;
        const std::string rules = planTileRules(next);
        if (rules != cssText) {
            // Remembered before loading, so a sheet that was refused is not tried again until the
            // rules change.
            cssText = rules;
            try {
                css->load_from_data(cssText);
            } catch (const Glib::Error& e) {
                Logger::instance().warning("A plan row's style sheet was refused", e.what().raw());
            }
        }
        title.set_markup(planTileMarkup(next.title, next.struck, false));
        summary.set_markup(planTileMarkup(next.summary, next.struck, true));
        summary.set_visible(!next.summary.empty());
        setPiece(takenPiece, next.takenText, next.struck);
        if (Piece* time = setPiece(timePiece, next.timeText, next.struck)) {
            // The icon exists whenever a time piece does, because `makePiece` gives that kind one.
            // It is set on each changed view, as the same piece serves both meanings.
            time->icon->set_from_icon_name(next.alarmIcon ? "alarm-symbolic" : "document-open-recent-symbolic",
                                           Gtk::ICON_SIZE_MENU);
            time->icon->set_pixel_size(iconSize());
        }
        setPiece(tagsPiece, next.tagsText, next.struck);
        // The sub-plan count is not struck through, even when the rest of the row is.
        setPiece(subPiece, next.subText, false);
        setBadge(conflictIcon, next.conflictBadge, "dialog-warning-symbolic", "ksv-plan-tile-conflict",
                 tr("Sync conflict", "同步冲突", "同期の競合", "Conflicto de sincronización"));
        setBadge(hiddenIcon, next.hiddenBadge, "view-conceal-symbolic", "ksv-plan-tile-hidden",
                 tr("Hidden", "已隐藏", "非表示", "Oculto"));
        badges.set_visible(next.conflictBadge || next.hiddenBadge);
        // The indent is put on the swipe widget, so the pane moves in together with the row's
        // face.
        swipe->widget().set_margin_start(next.indented ? 32 : 0);

        check.set_visible(next.showsCheck);
        if (next.showsCheck) {
            // Guards the change so that showing the owner's selection is not reported back to the
            // owner as a toggle.
            settingCheck = true;
            check.set_active(next.checked);
            settingCheck = false;
            setAccessibleName(check, (next.checked ? tr("Deselect", "取消选择", "選択解除", "Deseleccionar")
                                                   : tr("Select", "选择", "選択", "Seleccionar")) +
                                         ": " + next.title);
        }
        setAccessibleName(root, next.title);
        describeForScreenReaders(root, planTileDescription(next));
        // Compared before `view` is overwritten, and acted on after it, because `fillMenu` and
        // `renderPane` read their entries from `view`.
        const bool menuChanged = !rendered || next.menu != view.menu || next.paneShare != view.paneShare;
        view = next;
        rendered = true;
        // A menu that has not been opened yet does not exist; `popupMenu` fills it when it is
        // first needed.
        if (menu && menuChanged) fillMenu();
        if (menuChanged) renderPane();
    }

    void renderPane() {
        std::vector<SwipeAction> actions;
        for (const PlanTileActionItem& item : view.menu) {
            SwipeAction a;
            a.label = item.label;
            a.icon = item.icon;
            a.tone = item.tone;
            // The action is copied into the callback because `view.menu` is replaced by later
            // renders. The plan is read when the action is pressed, so the handler gets the latest
            // one.
            a.pressed = [this, action = item.action] {
                if (plan && handlers.act) handlers.act(*plan, action);
            };
            actions.push_back(std::move(a));
        }
        swipe->setPane(SwipeSide::end, view.paneShare, std::move(actions), options.dense);
    }

    void fillMenu() {
        // `get_children` returns a separate vector, so removing entries does not disturb the loop.
        for (Gtk::Widget* child : menu->get_children()) {
            menu->remove(*child);
            delete child;
        }
        for (const PlanTileActionItem& item : view.menu) {
            auto* entry = new Gtk::MenuItem(item.label);
            setAccessibleName(*entry, item.label);
            if (item.destructive) {
                entry->get_style_context()->add_class("ksv-plan-tile-destructive");
                markDestructive(*entry);
            }
            entry->signal_activate().connect([this, action = item.action] {
                if (plan && handlers.act) handlers.act(*plan, action);
            });
            menu->append(*entry);
            entry->show();
        }
    }

    void popupMenu(const GdkEvent* event) {
        // A plan without actions opens no menu, and the menu object is not made for it either.
        if (view.menu.empty()) return;
        if (!menu) {
            menu = std::make_unique<Gtk::Menu>();
            menu->attach_to_widget(root);
            fillMenu();
        }
        // The qualifier is needed: inside this struct the bare name would find this method instead
        // of the shared function. A null event stands for an opening without the pointer.
        ksv::popupMenu(*menu, root, event);
    }
};

PlanTile::PlanTile(PlanTileOptions options, PlanTileHandlers handlers, RowFocus focus)
    : parts_(std::make_unique<Parts>()) {
    parts_->options = options;
    parts_->handlers = std::move(handlers);
    parts_->focus = focus;
    parts_->build();
}

PlanTile::~PlanTile() {
    // The menu was attached to the root widget, so the tie is undone while both still exist. A
    // tile whose menu was not opened has none.
    if (parts_->menu) parts_->menu->detach();
}

Gtk::Widget& PlanTile::widget() { return parts_->root; }
SwipeRow& PlanTile::swipe() { return *parts_->swipe; }
void PlanTile::setSwipeGroup(SwipeRowGroup* group) { parts_->swipe->setGroup(group); }

void PlanTile::update(const Plan& plan, const PlanTileContext& context) {
    // The plan is stored even if the view turns out equal and `render` returns early, so the
    // handlers still pass on the newest plan.
    parts_->plan = plan;
    parts_->render(planTileView(plan, parts_->options, context));
}

// Needs an earlier `update`: before that there is no plan to refer to. The reference shows the new
// plan after the next update.
const Plan& PlanTile::plan() const { return *parts_->plan; }
const PlanTileView& PlanTile::view() const { return parts_->view; }
void PlanTile::openMenu() { parts_->popupMenu(nullptr); }

}  // namespace ksv
