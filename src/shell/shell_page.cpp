/*
 * Builds the widget tree shared by the top-level pages and routes back actions through it. An
 * overlay stacks the column of bar and body, the dimming scrim, the sliding drawer and the exit
 * hint. Back presses go to BackActionController, whose outcome closes the drawer, leaves the pop
 * to the caller, shows the hint or closes the window. Subclasses add their widgets through the
 * setters and then call renderShell, which fills in the title and the translated texts. The drawer
 * revealer's reveal flag is the one record of whether the drawer is open.
 */
#include "shell/shell_page.hpp"

#include <gtkmm.h>

#include "shell/app_drawer.hpp"
#include "shell/back_action_controller.hpp"
#include "shell/page_background.hpp"
#include "shell/shell_style.hpp"
#include "app/start_up.hpp"
#include "app/widgets/accessible.hpp"
#include "app/widgets/app_bar_title.hpp"
#include "app/widgets/focus_rules.hpp"
#include "app/widgets/pointer_pass_through.hpp"
#include "platform/async.hpp"
#include "platform/directories.hpp"
#include "platform/texts.hpp"

namespace ksv {

// The context is this page's own copy and is declared before the drawer, which is built from the
// constructor's argument. The page reference is only stored during construction, since the
// subclass does not exist yet at that point.
struct ShellPage::Impl {
    ShellPage& page;
    RoutePageContext context;
    BackActionController back;
    Gtk::Overlay root;
    Gtk::Box column{Gtk::ORIENTATION_VERTICAL, 0};
    Gtk::Box bar{Gtk::ORIENTATION_HORIZONTAL, 8};
    Gtk::Button drawerButton;
    Gtk::Button backButton;
    Gtk::Box titleColumn{Gtk::ORIENTATION_VERTICAL, 0};
    Gtk::Label title;
    Gtk::Box actionsSlot{Gtk::ORIENTATION_HORIZONTAL, 4};
    Gtk::Separator separator;
    Gtk::Overlay content;
    Gtk::Box bodySlot{Gtk::ORIENTATION_VERTICAL, 0};
    std::unique_ptr<PageBackground> background;
    Gtk::EventBox scrim;
    Gtk::Revealer drawerRevealer;
    AppDrawer drawer;
    Gtk::Revealer hintRevealer;
    Gtk::Box hint{Gtk::ORIENTATION_HORIZONTAL, 10};
    Gtk::Image logo;
    Gtk::Label hintLabel;
    Timer hintTimer;

    Impl(ShellPage& p, const RoutePageContext& c, ShellPageOptions options)
        : page(p), context(c), back(options.canPop), drawer(c.container, c.router, [this] { close(); }) {
        ensureShellStyle();
        root.set_name("shell-page");
        root.set_hexpand(true);
        root.set_vexpand(true);

        bar.get_style_context()->add_class("ksv-shell-header");
        bar.set_border_width(4);
        drawerButton.set_image_from_icon_name("open-menu-symbolic", Gtk::ICON_SIZE_BUTTON);
        drawerButton.set_relief(Gtk::RELIEF_NONE);
        drawerButton.signal_clicked().connect([this] { open(); });
        backButton.set_image_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_BUTTON);
        backButton.set_relief(Gtk::RELIEF_NONE);
        // Keeps the column's show_all from showing the button; render() decides by whether the
        // router can pop.
        backButton.set_no_show_all(true);
        backButton.signal_clicked().connect([this] {
            // The button follows the same rules as any other back action. It pops only when
            // handleBack declines, so an exit hint or a drawer closing is not followed by a pop as
            // well.
            if (!page.handleBack() && context.router.canPop()) context.router.pop();
        });
        title.get_style_context()->add_class("ksv-shell-title");
        styleAppBarTitle(title);
        bar.pack_start(drawerButton, Gtk::PACK_SHRINK);
        bar.pack_start(backButton, Gtk::PACK_SHRINK);
        titleColumn.set_valign(Gtk::ALIGN_CENTER);
        titleColumn.pack_start(title, Gtk::PACK_SHRINK);
        bar.pack_start(titleColumn, Gtk::PACK_EXPAND_WIDGET);
        bar.pack_end(actionsSlot, Gtk::PACK_SHRINK);
        column.pack_start(bar, Gtk::PACK_SHRINK);
        column.pack_start(separator, Gtk::PACK_SHRINK);

        bodySlot.set_hexpand(true);
        bodySlot.set_vexpand(true);
        // With a background, the image is the overlay's main child and the body lies on top of it.
        // Without one, the body paints the theme's plain window background itself.
        if (options.background) {
            background = std::make_unique<PageBackground>(c.container);
            // The lists the body holds paint the surface colour by default, which would hide
            // the image under them; over the image they are see-through.
            bodySlot.get_style_context()->add_class("ksv-over-background");
            content.add(background->widget());
            content.add_overlay(bodySlot);
        } else {
            bodySlot.get_style_context()->add_class("background");
            content.add(bodySlot);
        }
        column.pack_start(content, Gtk::PACK_EXPAND_WIDGET);
        root.add(column);

        scrim.get_style_context()->add_class("ksv-scrim");
        scrim.set_no_show_all(true);
        scrim.add_events(Gdk::BUTTON_PRESS_MASK);
        scrim.signal_button_press_event().connect([this](GdkEventButton*) {
            close();
            // Returning true ends the event here, so the press that closes the drawer does not
            // also act on the page beneath.
            return true;
        });
        // Added before the drawer, so the drawer lies above it and a press on a drawer entry is
        // not taken for a press outside.
        root.add_overlay(scrim);
        drawerRevealer.set_halign(Gtk::ALIGN_START);
        drawerRevealer.set_valign(Gtk::ALIGN_FILL);
        drawerRevealer.set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_RIGHT);
        drawerRevealer.set_transition_duration(200);
        drawerRevealer.add(drawer.widget());
        drawerRevealer.set_reveal_child(false);
        // Hidden, the drawer's entries are neither focusable nor in the accessibility tree.
        drawerRevealer.set_no_show_all(true);
        drawerRevealer.property_child_revealed().signal_changed().connect([this] {
            // The first flag is the target and the second is what the slide has reached. Both must
            // be false: a drawer reopened halfway through closing has its target back at true and
            // stays visible.
            if (!drawerRevealer.get_reveal_child() && !drawerRevealer.get_child_revealed()) drawerRevealer.hide();
        });
        root.add_overlay(drawerRevealer);

        hint.get_style_context()->add_class("ksv-exit-hint");
        try {
            // Scaled to 20 pixels high, with the width following from the proportions.
            logo.set(Gdk::Pixbuf::create_from_file((dirs::installRoot() / std::string(kLogoImage)).string(), -1, 20, true));
            hint.pack_start(logo, Gtk::PACK_SHRINK);
        } catch (const Glib::Error&) {
            // Without the bundled logo the hint is its text alone.
        }
        hint.pack_start(hintLabel, Gtk::PACK_SHRINK);
        // Shown here by itself, because the revealer's no-show-all flag stops a show_all from
        // above before it gets to the hint.
        hint.show_all();
        hintRevealer.add(hint);
        hintRevealer.set_halign(Gtk::ALIGN_CENTER);
        hintRevealer.set_valign(Gtk::ALIGN_END);
        hintRevealer.set_margin_bottom(24);
        hintRevealer.set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_CROSSFADE);
        hintRevealer.set_no_show_all(true);
        addPassThroughOverlay(root, hintRevealer);

        column.show_all();
        // The open drawer keeps the focus until it closes: the page behind it is dimmed.
        keepFocusInside(root, drawerRevealer, [this] { return drawerRevealer.get_reveal_child(); });
        // The title comes from the subclass, which calls renderShell once it is built.
    }

    // Holds every text the shell translates, so a language change needs only this call. It must
    // not run before the subclass is built: during the base constructor, title() would not reach
    // the subclass's override.
    void render() {
        title.set_text(page.title());
        setAccessibleName(drawerButton, tr("Open navigation menu", "打开导航菜单", "ナビゲーションメニューを開く", "Abrir el menú de navegación"));
        drawerButton.set_tooltip_text(tr("Open navigation menu", "打开导航菜单", "ナビゲーションメニューを開く", "Abrir el menú de navegación"));
        setAccessibleName(backButton, tr("Back", "返回", "戻る", "Atrás"));
        backButton.set_visible(context.router.canPop());
        hintLabel.set_text(tr("Press back again to exit", "再按一次返回键退出", "もう一度戻ると終了します", "Pulsa atrás de nuevo para salir"));
        setAccessibleName(hint, hintLabel.get_text());
        drawer.render();
    }

    // The order matters. The entries are renewed first; then the revealer is shown, because a
    // revealer that is not on screen jumps to its end instead of sliding. The drawer widget needs
    // its own show(), as show_all does not pass the revealer. Focus comes last, when there are
    // visible entries to take it.
    void open() {
        drawer.render();
        scrim.show();
        drawerRevealer.show();
        drawer.widget().show();
        drawerRevealer.set_reveal_child(true);
        drawer.focusEntries();
    }

    void close() {
        // Closing a closed drawer does nothing, so the focus is not pulled to the drawer button
        // from wherever the user is.
        if (!drawerRevealer.get_reveal_child()) return;
        // Cleared before the focus moves: the rule that keeps focus inside the drawer holds while
        // this flag is true. The revealer itself is hidden later, when the slide ends.
        drawerRevealer.set_reveal_child(false);
        scrim.hide();
        drawerButton.grab_focus();
    }

    void showHint() {
        hintRevealer.show();
        hintRevealer.set_reveal_child(true);
        // The hint stays up for kDoubleBackWindow, and another showHint replaces the stored timer.
        hintTimer = Timer::once(kDoubleBackWindow, [this] {
            hintRevealer.set_reveal_child(false);
            hintRevealer.hide();
        });
    }

    void exitApp() {
        // The window's close, as its close button would: the program's own close handling runs.
        if (auto* window = dynamic_cast<Gtk::Window*>(root.get_toplevel())) window->close();
    }
};

ShellPage::ShellPage(const RoutePageContext& context, ShellPageOptions options)
    : impl_(std::make_unique<Impl>(*this, context, options)) {}
// Defined here because unique_ptr can delete Impl only where the type is complete.
ShellPage::~ShellPage() = default;

Gtk::Widget& ShellPage::widget() { return impl_->root; }

// True means the back action is used up. False, returned for popRoute alone, asks the caller to
// pop the route; popping here as well would leave two pages at once.
bool ShellPage::handleBack() {
    switch (impl_->back.onBack(drawerOpen(), impl_->context.router.canPop())) {
        case BackOutcome::closeDrawer: closeDrawer(); return true;
        case BackOutcome::popRoute: return false;
        case BackOutcome::showHint: impl_->showHint(); return true;
        case BackOutcome::exitApp: impl_->exitApp(); return true;
    }
    return true;
}

void ShellPage::languageChanged() { impl_->render(); }
void ShellPage::openDrawer() { impl_->open(); }
void ShellPage::closeDrawer() { impl_->close(); }
// Reads the target rather than the animation, so this is false as soon as closing begins, while
// the panel is still sliding out.
bool ShellPage::drawerOpen() const { return impl_->drawerRevealer.get_reveal_child(); }
bool ShellPage::exitHintShown() const { return impl_->hintRevealer.get_reveal_child(); }
AppDrawer& ShellPage::drawer() { return impl_->drawer; }
BackActionController& ShellPage::backActions() { return impl_->back; }
PageBackground* ShellPage::background() { return impl_->background.get(); }

// Packs the widget beside whatever is already there and replaces nothing, so a second call would
// show two bodies. A body that is a member of the subclass is destroyed before this base class,
// and its destructor takes it out of the slot.
void ShellPage::setBody(Gtk::Widget& body) {
    impl_->bodySlot.pack_start(body, Gtk::PACK_EXPAND_WIDGET);
    body.show_all();
}

void ShellPage::setTitleLine(Gtk::Widget& line) {
    impl_->titleColumn.pack_start(line, Gtk::PACK_SHRINK);
    line.show_all();
}

void ShellPage::setActions(Gtk::Widget& actions) {
    // Packed from the end: with several calls, the first widget stays at the outer edge and later
    // ones line up before it.
    impl_->actionsSlot.pack_end(actions, Gtk::PACK_SHRINK);
    actions.show_all();
}

void ShellPage::renderShell() { impl_->render(); }
ProviderContainer& ShellPage::container() const { return impl_->context.container; }
Router& ShellPage::router() const { return impl_->context.router; }
AppDatabase& ShellPage::database() const { return impl_->context.database; }
const RouteLocation& ShellPage::location() const { return impl_->context.location; }

}  // namespace ksv
