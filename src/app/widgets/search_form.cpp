/*
 * Lays out the filter editor and ties its controls to a SearchFormState, which holds the edited
 * values and decides what Confirm and Clear produce. Once the form is built, edits flow from the
 * widgets' signals into the state; onClear() goes the other way and writes the state back into the
 * widgets. The owner is reached through the callbacks in fields, and the form's own callbacks are
 * tested before each call, so they may be left empty.
 */
#include "app/widgets/search_form.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/entry.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include "app/widgets/accessible.hpp"
#include "app/widgets/filter_banner_items.hpp"
#include "app/widgets/filter_styles.hpp"
#include "app/widgets/tag_picker.hpp"
#include "platform/texts.hpp"

namespace ksv {

struct SearchForm::View : Gtk::Box {
    explicit View(SearchFormFields f)
        : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12), fields(std::move(f)), state(fields.start, fields.options) {
        ensureFilterWidgetStyles();
        set_name("search-form");
        if (!state.options().simple) {
            const std::string hint = tr("Keyword...", "关键词...", "キーワード...", "Palabra clave...");
            keyword.set_placeholder_text(hint);
            setAccessibleName(keyword, hint);
            keyword.set_text(state.keywordText);
            keyword.set_hexpand(true);
            keyword.set_input_purpose(Gtk::INPUT_PURPOSE_FREE_FORM);
            keyword.signal_changed().connect([this] {
                // Runs for typing and for text set by code alike, so the clear button and
                // onClear() need no separate update of the state or of the button's visibility.
                state.keywordText = keyword.get_text().raw();
                clearKeyword.set_visible(!state.keywordText.empty());
            });
            const std::string clearText = tr("Clear keyword", "清除关键词", "キーワードを消去", "Borrar palabra clave");
            clearKeyword.set_image_from_icon_name("edit-clear-symbolic", Gtk::ICON_SIZE_BUTTON);
            // Shown only while the field holds text, also when a dialog shows all it holds.
            clearKeyword.set_no_show_all(true);
            // show_all() passes over a widget marked this way together with its children, so the
            // icon has to be shown by itself.
            clearKeyword.get_image()->show();
            clearKeyword.set_relief(Gtk::RELIEF_NONE);
            clearKeyword.set_tooltip_text(clearText);
            setAccessibleName(clearKeyword, clearText);
            clearKeyword.signal_clicked().connect([this] { keyword.set_text(""); });
            keywordRow.set_spacing(4);
            keywordRow.pack_start(keyword, Gtk::PACK_EXPAND_WIDGET);
            keywordRow.pack_start(clearKeyword, Gtk::PACK_SHRINK);
            pack_start(keywordRow, Gtk::PACK_SHRINK);
            if (state.hasTagPicker()) {
                tags = std::make_unique<TagPicker>(state.tagPicker(), fields.planTags);
                tagScroll.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
                // The list takes the height its tags need up to the maximum set below, and scrolls
                // beyond that.
                tagScroll.set_propagate_natural_height(true);
                tagScroll.add(tags->widget());
                // At most a fifth of the window's height.
                signal_map().connect([this] {
                    // get_toplevel() returns the topmost ancestor even when that is no window,
                    // hence the cast and the check.
                    if (auto* top = dynamic_cast<Gtk::Window*>(get_toplevel()); top && top->get_is_toplevel()) {
                        int w = 0, h = 0;
                        top->get_size(w, h);
                        // A window 600 high allows 120; one 300 high would allow 60, which is
                        // raised to 80. The limit is worked out on each map, so resizing an open
                        // window does not change it.
                        tagScroll.set_max_content_height(std::max(80, h / 5));
                    }
                });
                pack_start(tagScroll, Gtk::PACK_SHRINK);
            }
            checks.set_selection_mode(Gtk::SELECTION_NONE);
            passFocusToFlowBoxControls(checks);
            checks.set_max_children_per_line(3);
            checks.set_column_spacing(8);
            addCheck(deleted, showDeletedText(), state.working().includeDeleted, &SearchFormState::setIncludeDeleted);
            addCheck(children, showChildrenText(), state.working().includeChildren, &SearchFormState::setIncludeChildren);
            addCheck(hidden, showHiddenText(), state.working().showHidden, &SearchFormState::setShowHidden);
            pack_start(checks, Gtk::PACK_SHRINK);
        } else {
            addCheck(deleted, showDeletedText(), state.working().includeDeleted, &SearchFormState::setIncludeDeleted);
            pack_start(deleted, Gtk::PACK_SHRINK);
        }
        clear.set_label(tr("Clear", "清除", "クリア", "Borrar"));
        clear.set_relief(Gtk::RELIEF_NONE);
        clear.signal_clicked().connect([this] { onClear(); });
        confirm.set_label(tr("Confirm", "确认", "確認", "Confirmar"));
        confirm.get_style_context()->add_class("suggested-action");
        confirm.signal_clicked().connect([this] {
            if (fields.onConfirm) fields.onConfirm(state.confirm());
        });
        // Enter in the keyword field searches, as the Confirm button does.
        keyword.signal_activate().connect([this] {
            if (fields.onConfirm) fields.onConfirm(state.confirm());
        });
        buttons.set_spacing(8);
        buttons.set_halign(Gtk::ALIGN_END);
        buttons.pack_start(clear, Gtk::PACK_SHRINK);
        buttons.pack_start(confirm, Gtk::PACK_SHRINK);
        pack_start(buttons, Gtk::PACK_SHRINK);
        show_all();
        // The starting text was set before the changed handler was connected, so the button's
        // first visibility is set here.
        clearKeyword.set_visible(!state.keywordText.empty());
    }

    // Ties one switch to its setter in the state. The starting value is set before the handler is
    // connected, so it is not reported back as an edit. In the full form the check goes into the
    // flow box; in the simple form the caller packs it.
    void addCheck(Gtk::CheckButton& check, const std::string& label, bool on, void (SearchFormState::*set)(bool)) {
        check.set_label(label);
        check.set_active(on);
        check.signal_toggled().connect([this, &check, set] {
            if (!syncing) (state.*set)(check.get_active());
        });
        if (!state.options().simple) checks.add(check);
    }

    // The state is cleared first, and the widgets then take their values from it. In the full form
    // the effect asks for clearSource and perhaps close; in the simple form it carries a model for
    // onConfirm and neither of the others.
    void onClear() {
        SearchFormClearEffect effect = state.clear();
        // The widgets show what the state now holds.
        syncing = true;
        keyword.set_text(state.keywordText);
        deleted.set_active(state.working().includeDeleted);
        children.set_active(state.working().includeChildren);
        hidden.set_active(state.working().showHidden);
        syncing = false;
        if (tags) tags->refresh();
        if (effect.clearSource && fields.clearSource) fields.clearSource();
        if (effect.confirmed && fields.onConfirm) fields.onConfirm(*effect.confirmed);
        // Closing comes last because it may take the form down with the popup; no member is used
        // after it.
        if (effect.close && fields.close) fields.close();
    }

    // Must stay declared before state, whose initialiser reads the start model and the options
    // from it.
    SearchFormFields fields;
    SearchFormState state;
    // True while onClear() sets the checks, so their toggled handlers do not write back into the
    // state.
    bool syncing = false;
    Gtk::Box keywordRow;
    Gtk::Entry keyword;
    Gtk::Button clearKeyword;
    Gtk::ScrolledWindow tagScroll;
    // Null when the form has no tag picker. Declared after state and tagScroll, so it is destroyed
    // before both.
    std::unique_ptr<TagPicker> tags;
    Gtk::FlowBox checks;
    Gtk::CheckButton deleted, children, hidden;
    Gtk::Box buttons;
    Gtk::Button clear, confirm;
};

SearchForm::SearchForm(SearchFormFields fields) : view_(std::make_unique<View>(std::move(fields))) {}
SearchForm::~SearchForm() = default;
Gtk::Widget& SearchForm::widget() { return *view_; }
// The entry exists in the simple form too but is never packed there, so it could not take the
// focus.
Gtk::Widget* SearchForm::keywordField() { return view_->state.options().simple ? nullptr : &view_->keyword; }
const SearchFormState& SearchForm::state() const { return view_->state; }

}  // namespace ksv
