/*
 * Sets a list above a bar of action buttons and shows a selection that is kept elsewhere. Presses
 * go out through the owner's handlers and change no selection here; the new state arrives through
 * render(), which derives a view and sets the toggle, buttons and bar from it. Buttons are built
 * once and later shown or hidden, so one index means the same action in the table, the button
 * vector and the view.
 */
#include "app/widgets/selection_action_bar.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/image.h>
#include <gtkmm/separator.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/togglebutton.h>

#include <string>

#include "app/widgets/accessible.hpp"
#include "platform/texts.hpp"

namespace ksv {

namespace {

// The @ksv_ colours are used but not defined in this sheet, so another style provider on the
// screen has to define them.
constexpr const char* kSelectionBarCss = R"css(
.ksv-selection-page { background-color: @ksv_surface; }
.ksv-selection-bar { background-color: @ksv_surfaceContainer; padding: 6px 12px; }
.ksv-selection-bar button { color: @ksv_primary; font-weight: 500; background-image: none;
  background-color: transparent; border-color: transparent; padding: 6px 14px; }
.ksv-selection-bar button:hover { background-color: alpha(@ksv_primary, 0.08); }
.ksv-selection-bar button.ksv-selection-delete { color: @ksv_error; }
.ksv-selection-bar button.ksv-selection-delete:hover { background-color: alpha(@ksv_error, 0.08); }
)css";

// Installs the sheet once per process. Without a default screen it returns with the flag still
// unset, so a later call can try again.
void ensureSelectionBarCss() {
    static bool installed = false;
    auto screen = Gdk::Screen::get_default();
    if (installed || !screen) return;
    installed = true;
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(kSelectionBarCss);
    // One above the application priority lets these rules win over sheets added at that priority.
    Gtk::StyleContext::add_provider_for_screen(screen, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

std::string selectAllText() { return tr("Select all", "全选", "すべて選択", "Seleccionar todo"); }

}  // namespace

struct SelectionActionBar::Impl {
    // Const because the click handlers keep indices into it, which must go on matching the
    // buttons.
    const std::vector<SelectionActionSpec> kind;
    SelectionActionBarHandlers handlers;
    Gtk::Box page{Gtk::ORIENTATION_VERTICAL, 0};
    Gtk::Separator rule{Gtk::ORIENTATION_HORIZONTAL};
    Gtk::Box bar{Gtk::ORIENTATION_HORIZONTAL, 8};
    std::vector<std::unique_ptr<Gtk::Button>> buttons;  // one per entry of the kind's table
    Gtk::ToggleButton selectAll;
    Gtk::Image selectAllImage;
    // The last rendered view; the toggle handler and offered() read it between renders.
    SelectionBarView view;
    bool busy = false;
    // Set while code moves the toggle, so that the resulting toggled signal is not taken for a
    // press.
    bool settingToggle = false;

    Impl(Gtk::Widget& list, std::vector<SelectionActionSpec> k, SelectionActionBarHandlers h)
        : kind(std::move(k)), handlers(std::move(h)) {
        ensureSelectionBarCss();
        page.get_style_context()->add_class("ksv-selection-page");
        page.pack_start(list, Gtk::PACK_EXPAND_WIDGET);
        page.pack_start(rule, Gtk::PACK_SHRINK);
        page.pack_start(bar, Gtk::PACK_SHRINK);
        bar.get_style_context()->add_class("ksv-selection-bar");
        bar.set_homogeneous(false);
        // Text actions fill from the start, icon actions are packed from the end. The task table
        // thus gives "No Date", "Specify Date" and, at the far edge, the delete icon; of several
        // icons the first in the table would be outermost.
        for (std::size_t i = 0; i < kind.size(); ++i) {
            auto button = std::make_unique<Gtk::Button>();
            const SelectionActionSpec& spec = kind[i];
            if (!spec.iconName.empty()) {
                button->set_image_from_icon_name(std::string(spec.iconName), Gtk::ICON_SIZE_LARGE_TOOLBAR);
                if (spec.key == kDeleteSelectionAction) button->get_style_context()->add_class("ksv-selection-delete");
            }
            button->signal_clicked().connect([this, i] {
                if (!busy && handlers.act) handlers.act(kind[i].key);
            });
            // Text actions share the width; icon actions keep to their size at the end.
            if (spec.iconName.empty())
                bar.pack_start(*button, Gtk::PACK_EXPAND_WIDGET);
            else
                bar.pack_end(*button, Gtk::PACK_SHRINK);
            buttons.push_back(std::move(button));
        }
        selectAll.set_relief(Gtk::RELIEF_NONE);
        selectAll.set_image(selectAllImage);
        selectAll.signal_toggled().connect([this] {
            if (settingToggle) return;
            // The toggle shows the selection as it is; the new state comes back with render().
            settingToggle = true;
            // GTK has already flipped the button when this runs. With nothing selected a press
            // makes it active, this line sets it back to inactive, the nested signal stops at the
            // guard, and then the owner is asked to select all.
            selectAll.set_active(view.selectAll == SelectAllGlyph::checkedCircle);
            settingToggle = false;
            if (!busy && handlers.selectAll) handlers.selectAll();
        });
        // show_all reveals the bar and its buttons, so it must come before the empty render, which
        // hides them until something is selected.
        page.show_all();
        languageChanged();
        render({});
    }

    void render(const SelectionBarInputs& in) {
        // The view is replaced first because offered() reads it below. For two selected tasks in a
        // list without dates it holds actions 1 and 2, so button 0 is hidden.
        view = selectionBarView(kind, in);
        selectAllImage.set_from_icon_name(std::string(selectAllIconName(view.selectAll)), Gtk::ICON_SIZE_LARGE_TOOLBAR);
        settingToggle = true;
        selectAll.set_active(view.selectAll == SelectAllGlyph::checkedCircle);
        settingToggle = false;
        for (std::size_t i = 0; i < buttons.size(); ++i) buttons[i]->set_visible(offered(i));
        bar.set_visible(view.barShown);
        rule.set_visible(view.barShown);
    }

    bool offered(std::size_t i) const {
        for (std::size_t a : view.actions)
            if (a == i) return true;
        return false;
    }

    // Asks the label functions again, so the texts follow the current language. An icon button has
    // no visible text and gets it as tooltip and accessible name.
    void languageChanged() {
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            const std::string text = kind[i].label();
            if (kind[i].iconName.empty()) buttons[i]->set_label(text);
            else buttons[i]->set_tooltip_text(text);
            setAccessibleName(*buttons[i], text);
        }
        selectAll.set_tooltip_text(selectAllText());
        setAccessibleName(selectAll, selectAllText());
    }
};

SelectionActionBar::SelectionActionBar(Gtk::Widget& list, std::vector<SelectionActionSpec> kind,
                                       SelectionActionBarHandlers handlers)
    : impl_(std::make_unique<Impl>(list, std::move(kind), std::move(handlers))) {}

SelectionActionBar::~SelectionActionBar() = default;

Gtk::Widget& SelectionActionBar::widget() { return impl_->page; }
Gtk::Widget& SelectionActionBar::selectAllToggle() { return impl_->selectAll; }
void SelectionActionBar::render(const SelectionBarInputs& inputs) { impl_->render(inputs); }
void SelectionActionBar::languageChanged() { impl_->languageChanged(); }

// The flag stops the handlers and the insensitive state shows it. render() changes visibility but
// not sensitivity, so rendering while busy does not enable the buttons again.
void SelectionActionBar::setBusy(bool busy) {
    impl_->busy = busy;
    for (auto& b : impl_->buttons) b->set_sensitive(!busy);
    impl_->selectAll.set_sensitive(!busy);
}

// The answer follows the last render: with nothing selected no action is offered and each key
// gives null. The bar keeps ownership of the returned button.
Gtk::Widget* SelectionActionBar::actionButton(std::string_view key) const {
    for (std::size_t i = 0; i < impl_->kind.size(); ++i)
        if (impl_->kind[i].key == key && impl_->offered(i)) return impl_->buttons[i].get();
    return nullptr;
}

}  // namespace ksv
