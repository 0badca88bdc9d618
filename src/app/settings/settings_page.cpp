// The settings page of the route "settings": seven sections over one SettingsPageState. Widgets
// render the state and forward input; every rule lives in the state, the controller and the
// helpers beside them. Changes of the form update the affected widgets in place, so a field
// being typed in keeps its focus; a change of language builds the sections again from the state.
#include <gtkmm.h>

#include <cmath>

#include "app/app_messenger.hpp"
#include "app/app_providers.hpp"
#include "app/full_export_import.hpp"
#include "app/route_page.hpp"
#include "app/route_table.hpp"
#include "app/settings/background_images.hpp"
#include "app/settings/settings_fields.hpp"
#include "app/settings/product_links.hpp"
#include "app/settings/settings_page_state.hpp"
#include "app/settings/timezone_picker.hpp"
#include "app/settings/update_checker.hpp"
#include "app/settings_notifier.hpp"
#include "app/start_up.hpp"
#include "app/theme/app_theme.hpp"
#include "app/widgets/accessible.hpp"
#include "app/widgets/confirm_dialog.hpp"
#include "app/widgets/plugin_lookup.hpp"
#include "app/widgets/text_import_dialog.hpp"
#include "app/widgets/time_dialog.hpp"
#include "app/widgets/focus_rules.hpp"
#include "app/widgets/unsaved_changes_dialog.hpp"
#include "database/app_database.hpp"
#include "model/time_of_day.hpp"
#include "platform/async.hpp"
#include "platform/clipboard.hpp"
#include "platform/directories.hpp"
#include "platform/embedder/file_selector.hpp"
#include "platform/embedder/url_launcher.hpp"
#include "platform/logger.hpp"
#include "platform/provider.hpp"
#include "platform/texts.hpp"

namespace ksv {

namespace {

// Colours as 0xAARRGGBB. The position matters: themeColorName() names a colour by its index, and
// refresh() matches swatch i with entry i.
constexpr std::array<std::int64_t, 6> kThemeColorPalette{0xFF2196F3, 0xFF9C27B0, 0xFFE91E63,
                                                         0xFFFF5722, 0xFF4CAF50, 0xFF4A8B9F};

// Takes an index of kThemeColorPalette; the default branch serves the sixth colour, index 5. A
// colour added to the palette needs a case here, or it would be called grey-blue.
std::string themeColorName(std::size_t i) {
    switch (i) {
        case 0: return tr("Blue", "蓝色", "青", "Azul");
        case 1: return tr("Purple", "紫色", "紫", "Morado");
        case 2: return tr("Pink", "粉色", "ピンク", "Rosa");
        case 3: return tr("Deep orange", "深橙色", "ディープオレンジ", "Naranja intenso");
        case 4: return tr("Green", "绿色", "緑", "Verde");
        default: return tr("Grey-blue", "灰蓝色", "グレーブルー", "Azul grisáceo");
    }
}

// The style sheet belongs to the screen and not to a page, so it is added once however often the
// page is opened. The colours written with @ksv_ are not defined in it; GTK looks them up among
// the screen's other style sheets, so the rules follow the theme's colours.
void installSettingsPageCss() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    auto css = Gtk::CssProvider::create();
    css->load_from_data(R"(
.ksv-settings-card { background-color: @ksv_surfaceContainerLow; border-radius: 12px; padding: 16px; }
.ksv-settings-card-title { font-weight: bold; font-size: 1.1em; }
.ksv-about-label { font-weight: 600; }
.ksv-link-row { background-color: @ksv_surfaceContainer; border-radius: 8px; padding: 6px 10px; }
.ksv-link-text { color: @ksv_primary; }
.ksv-version-new { color: @ksv_primary; }
.ksv-muted { color: @ksv_onSurfaceVariant; }
.ksv-settings-card flowbox, .ksv-settings-card flowboxchild { background-color: transparent; }
)");
    // One step above the application priority, so that these rules win over style sheets added at
    // that priority.
    if (auto screen = Gdk::Screen::get_default())
        Gtk::StyleContext::add_provider_for_screen(screen, css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

// The text label used by most rows of this page. It is managed, so the box it is packed into owns
// it and removing the row frees it.
Gtk::Label* settingsLabel(const std::string& text, bool dim = false) {
    auto* l = Gtk::manage(new Gtk::Label(text));
    l->set_xalign(0);
    l->set_line_wrap(true);
    if (dim) l->get_style_context()->add_class("dim-label");
    return l;
}

// A choice of a few values as linked toggle buttons; the checked state reaches screen readers.
class SegmentedChoice : public Gtk::Box {
public:
    // Builds one button for each label; a button's position is the index that onChoose reports and
    // select() takes. GTK makes the first radio button of a group active, so select() has to
    // follow before the control shows the real value.
    explicit SegmentedChoice(const std::vector<std::string>& labels) : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0) {
        get_style_context()->add_class("linked");
        for (const auto& label : labels) {
            // The first button founds the group and the later ones join it, which makes GTK keep
            // exactly one of them active.
            auto* b = Gtk::manage(labels.empty() || buttons_.empty() ? new Gtk::RadioButton(label)
                                                                     : new Gtk::RadioButton(group_, label));
            if (buttons_.empty()) group_ = b->get_group();
            // Draws the radio button as a plain button without the round mark, while it stays a
            // radio button to assistive tools.
            b->set_mode(false);
            const int index = static_cast<int>(buttons_.size());
            // A choice emits this signal twice, from the button that goes off and from the one
            // that comes on; the test of get_active() lets the second through. updating_ holds
            // back the signals that select() itself causes.
            b->signal_toggled().connect([this, b, index] {
                if (b->get_active() && !updating_ && onChoose) onChoose(index);
            });
            buttons_.push_back(b);
            pack_start(*b, Gtk::PACK_SHRINK);
        }
    }
    // Shows a value without reporting it as the user's choice. An index outside the buttons
    // changes nothing.
    void select(int index) {
        updating_ = true;
        if (index >= 0 && index < static_cast<int>(buttons_.size())) buttons_[static_cast<std::size_t>(index)]->set_active(true);
        updating_ = false;
    }
    std::function<void(int)> onChoose;

private:
    Gtk::RadioButton::Group group_;
    std::vector<Gtk::RadioButton*> buttons_;
    bool updating_ = false;
};

// A drop-down of a few named values: a menu button showing the chosen one, its popover listing
// them as radio buttons. A combo box keeps its focused button out of the accessibility tree, so a
// screen reader heard nothing where the focus ring was; here the button and the checked entry
// are both in the tree.
class ChoiceMenuButton : public Gtk::MenuButton {
public:
    // Takes pairs of an id and its visible text. The id is what onChoose reports and select()
    // expects; the text appears in the list and on the button's face.
    ChoiceMenuButton(const std::string& name, const std::vector<std::pair<std::string, std::string>>& choices) {
        arrow_.set_from_icon_name("pan-down-symbolic", Gtk::ICON_SIZE_BUTTON);
        label_.set_xalign(0);
        face_.pack_start(label_, Gtk::PACK_EXPAND_WIDGET);
        face_.pack_end(arrow_, Gtk::PACK_SHRINK);
        add(face_);
        setAccessibleName(*this, name);
        column_.set_border_width(6);
        Gtk::RadioButton::Group group;
        for (const auto& [id, text] : choices) {
            auto* b = Gtk::manage(entries_.empty() ? new Gtk::RadioButton(text) : new Gtk::RadioButton(group, text));
            if (entries_.empty()) group = b->get_group();
            // The id is copied into the handler because the loop's binding refers to the caller's
            // list, which may be gone when a choice is made. The list closes before onChoose runs,
            // so whatever the choice sets off finds it already closing.
            b->signal_toggled().connect([this, b, id = id] {
                if (!b->get_active() || updating_) return;
                popover_.popdown();
                if (onChoose) onChoose(id);
            });
            column_.pack_start(*b, Gtk::PACK_SHRINK);
            entries_.push_back({id, text, b});
        }
        column_.show_all();
        popover_.add(column_);
        set_popover(popover_);
        // The focus goes to the chosen entry as the list opens, as a menu's highlight would.
        popover_.signal_show().connect([this] {
            for (const Entry& e : entries_)
                if (e.button->get_active()) e.button->grab_focus();
        });
        // Up and Down walk the list as a menu's highlight does; only Space, Enter or a click
        // chooses (the toolkit's radio buttons would choose, and close the list, at each step).
        column_.signal_key_press_event().connect([this](GdkEventKey* event) { return walk(event->keyval); }, false);
    }
    // The only place that writes the button's face: a click in the list changes the radio button,
    // and the text follows when the page's refresh() calls this with the new value. An unknown id
    // leaves the face and the checked entry as they were.
    void select(const std::string& id) {
        updating_ = true;
        for (const Entry& e : entries_) {
            if (e.id != id) continue;
            e.button->set_active(true);
            label_.set_text(e.text);
            describeForScreenReaders(*this, e.text);
        }
        updating_ = false;
    }
    std::function<void(const std::string&)> onChoose;

private:
    // Returns true when the key is used up, which keeps the toolkit's own arrow handling from
    // choosing an entry. At either end the focus stays and the key still counts as used: with five
    // entries, Down on index 4 does nothing. Other keys, and arrows while no entry has the focus,
    // go on to the toolkit.
    bool walk(guint key) {
        const bool up = key == GDK_KEY_Up || key == GDK_KEY_KP_Up;
        if (!up && key != GDK_KEY_Down && key != GDK_KEY_KP_Down) return false;
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (!entries_[i].button->has_focus()) continue;
            if (up && i > 0) entries_[i - 1].button->grab_focus();
            if (!up && i + 1 < entries_.size()) entries_[i + 1].button->grab_focus();
            // Leaving the loop here matters for Down: the next entry has just received the focus,
            // and going on would find it and walk to the end of the list.
            return true;
        }
        return false;
    }
    // The button is owned by column_; the entry merely points to it.
    struct Entry {
        std::string id;
        std::string text;
        Gtk::RadioButton* button;
    };
    Gtk::Box face_{Gtk::ORIENTATION_HORIZONTAL, 6};
    Gtk::Label label_;
    Gtk::Image arrow_;
    Gtk::Popover popover_;
    Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 2};
    std::vector<Entry> entries_;
    bool updating_ = false;
};

// One 40x40 circle of the theme colour palette; a toggle, so the chosen one reads as checked.
class ColorSwatch : public Gtk::ToggleButton {
public:
    explicit ColorSwatch(std::int64_t argb) : argb_(argb) {
        set_relief(Gtk::RELIEF_NONE);
        area_.set_size_request(40, 40);
        area_.signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& cr) { return paint(cr); });
        add(area_);
    }
    // Changing the active state emits the clicked signal as well, as GTK's toggle buttons do, so
    // the caller has to hold its click handler back meanwhile; refresh() does so with updating_.
    // The circle is drawn again only when the selection really changed.
    void setSelected(bool selected) {
        set_active(selected);  // also after a click on the chosen one, which toggled it off
        if (selected_ == selected) return;
        selected_ = selected;
        area_.queue_draw();
    }

private:
    bool paint(const Cairo::RefPtr<Cairo::Context>& cr) {
        // Splits the colour into its parts and scales them to 0..1 for Cairo; the alpha byte is
        // ignored. 0xFF2196F3 gives 33, 150 and 243, thus about 0.13, 0.59 and 0.95.
        const double r = ((argb_ >> 16) & 0xFF) / 255.0, g = ((argb_ >> 8) & 0xFF) / 255.0, b = (argb_ & 0xFF) / 255.0;
        cr->arc(20, 20, 17, 0, 2 * M_PI);
        cr->set_source_rgb(r, g, b);
        cr->fill();
        if (!selected_) return true;
        const auto ring = currentColorScheme().primary;
        cr->set_source_rgb(ring.red8() / 255.0, ring.green8() / 255.0, ring.blue8() / 255.0);
        cr->set_line_width(3);
        cr->arc(20, 20, 18.5, 0, 2 * M_PI);
        cr->stroke();
        // Picks a tick that stands out from the disc, using the usual weights for how bright red,
        // green and blue look. The blue 0xFF2196F3 comes to about 0.52 and gets a black tick; the
        // purple 0xFF9C27B0 comes to about 0.29 and gets a white one.
        const double luminance = 0.2126 * r + 0.7152 * g + 0.0722 * b;
        if (luminance > 0.5) cr->set_source_rgb(0, 0, 0);
        else cr->set_source_rgb(1, 1, 1);
        cr->set_line_width(2.5);
        cr->move_to(12, 20.5);
        cr->line_to(18, 26);
        cr->line_to(28, 14);
        cr->stroke();
        return true;
    }
    std::int64_t argb_;
    bool selected_ = false;
    Gtk::DrawingArea area_;
};

// A Full Import rewrites the stored data: asked first, in words that say how. Declined, the
// dialog stays open with its text.
Task<std::string> askThenImport(Gtk::Widget* over, std::string text, FullDataTarget target) {
    // Nothing to import, so no question is asked; the empty answer is the same one a refusal
    // gives.
    if (text.empty()) co_return std::string();
    ConfirmDialogOptions question{.style = ConfirmStyle::suggested, .widgetName = "full-import-question"};
    std::string title = fullImportQuestionTitle();
    std::string message = fullImportQuestion();
    std::string confirm = tr("Import", "导入", "インポート", "Importar");
    const std::optional<bool> go =
        co_await showConfirmDialog(over, std::move(title), std::move(message), std::move(confirm), question);
    // A dialog closed without an answer gives no value and counts as a refusal, so nothing is
    // imported without an explicit yes.
    if (!go.value_or(false)) co_return std::string();
    std::string answer = co_await runFullImport(std::move(text), std::move(target));
    co_return answer;
}

// The export's report through the application's message bar.
class SettingsMessenger final : public TransientMessenger {
public:
    // Joins the lines with line breaks, none before the first, into the single text that the
    // message bar takes. It touches nothing of the page, so a report can still be shown after the
    // page has closed.
    void show(std::vector<std::string> lines, std::chrono::milliseconds duration) override {
        std::string text;
        for (const auto& l : lines) text += (text.empty() ? "" : "\n") + l;
        appMessengerKey.showMessage(text, std::chrono::duration_cast<Duration>(duration));
    }
};

// The notifier of the settings, its state built before the form copies it.
SettingsNotifier& builtSettingsNotifier(ProviderContainer& container) {
    (void)container.read(settingsProvider);
    return container.notifier(settingsProvider);
}

// The Data Management card's busy mark, held apart so the running export can outlive the page.
class SettingsExportMark final : public FullExportPage {
public:
    // The function given must itself cope with a page that is gone; the settings page passes one
    // that tests its alive_ flag first.
    explicit SettingsExportMark(std::function<void(bool)> show) : show_(std::move(show)) {}
    void setExporting(bool exporting) override {
        if (show_) show_(exporting);
    }

private:
    std::function<void(bool)> show_;
};

// Input runs in a circle: a widget's handler changes state_ or its controller, the controller's
// listener calls refresh(), and refresh() writes the values back to the widgets. updating_ breaks
// the circle, so that writing a switch or swatch is not taken for a click. Work that ends later
// comes back through the Job members, or through callbacks that test alive_ before they touch the
// page.
class SettingsPage final : public RoutePage {
public:
    // The container, the router and the database are kept as references and have to outlive the
    // page. The widgets that stay for the page's whole life are set up here once; whatever holds
    // translated sections is left to build().
    explicit SettingsPage(const RoutePageContext& c)
        : container_(c.container), router_(c.router), database_(c.database), serial_(c.location.serial),
          state_(builtSettingsNotifier(c.container)) {
        installSettingsPageCss();
        root_.set_name("settings-page");
        scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        scroller_.set_vexpand(true);
        scroller_.add(column_);
        column_.set_border_width(16);
        column_.set_spacing(16);
        column_.set_halign(Gtk::ALIGN_CENTER);
        column_.set_size_request(640, -1);
        pageError_.set_xalign(0);
        pageError_.set_line_wrap(true);
        pageError_.set_margin_start(16);
        pageError_.set_margin_end(16);
        pageError_.set_margin_bottom(8);
        pageError_.get_style_context()->add_class("error");
        // Kept out of show_all(), so the empty error line does not appear until refresh() has a
        // text for it.
        pageError_.set_no_show_all(true);
        root_.pack_start(scroller_, Gtk::PACK_EXPAND_WIDGET);
        root_.pack_start(pageError_, Gtk::PACK_SHRINK);

        cancel_.signal_clicked().connect([this] { closePage(); });
        save_.signal_clicked().connect([this] { pressSave(); });
        save_.get_style_context()->add_class("suggested-action");
        actions_.pack_start(cancel_, Gtk::PACK_SHRINK);
        actions_.pack_start(save_, Gtk::PACK_SHRINK);
        cancel_.set_no_show_all(true);
        save_.set_no_show_all(true);

        // The lambda owns a share of alive_, so it can find out that the page is gone without
        // touching it. exporting_ keeps the state apart from the button, which a change of
        // language replaces.
        exportMark_ = std::make_shared<SettingsExportMark>([this, alive = alive_](bool exporting) {
            if (!*alive) return;
            exporting_ = exporting;
            refreshExport();
        });
        // Shared and not a plain member because a running export or import needs the clipboard for
        // as long as it lasts, even past the page.
        clipboard_ = std::make_shared<SystemClipboard>();
        listener_ = state_.controller().addListener([this] { refresh(); });
        // The update check is an extra: if it cannot start, the page goes on without it and the
        // log gets a warning. A check that starts but fails leaves newerVersion_ empty, and the
        // line for a new version stays hidden.
        try {
            checker_ = std::make_unique<UpdateChecker>(container_.read(sharedPreferencesProvider));
            updateCheck_ = start(checker_->latestVersion(), [this](Result<std::optional<std::string>> r) {
                if (!r.error()) newerVersion_ = r.value();
                refreshVersion();
            });
        } catch (const std::exception& e) {
            Logger::instance().warning("The update check could not start", e.what());
        }
        build();
        root_.show_all();
        refresh();  // show_all also showed the rows the form keeps hidden
    }

    // The flag goes first, so a late callback that still holds it does nothing. The listener is
    // removed because it captures this page.
    ~SettingsPage() override {
        *alive_ = false;
        state_.controller().removeListener(listener_);
    }

    Gtk::Widget& widget() override { return root_; }
    // The route's title, the drawer's word for this page too.
    std::string title() const override { return routeTitle("settings"); }
    Gtk::Widget* appBarActions() override { return &actions_; }

    void languageChanged() override {
        // The language menu that caused this may still be inside its own signal: rebuild after it.
        // The texts come back in the new language under the same control: the language choice
        // that made the change keeps the focus.
        Glib::signal_idle().connect_once([this, alive = alive_] {
            if (!*alive) return;
            // Asked before build(), which removes the old language button and puts a new one into
            // language_.
            const bool onLanguage = language_ && holdsFocus(*language_);
            build();
            if (onLanguage && language_) language_->grab_focus();
        });
    }

    // Returns false when nothing is unsaved, and the caller may leave at once. Otherwise it
    // returns true, meaning that Back is dealt with, and asks the user; the page closes later,
    // from the callback, if the answer allows it.
    bool handleBack() override {
        if (!state_.controller().hasUnsavedChanges()) return false;
        // A second Back while the question is open is swallowed, so there are never two questions
        // at once.
        if (leaving_) return true;
        leaving_ = true;
        leaveJob_ = start(state_.onLeaveRequest([this] { return showUnsavedChangesDialog(&root_, false); }),
                          [this](Result<SettingsPageState::Leave> r) {
                              // Cleared before the error is looked at, so that Back works again
                              // after a failure too. On an error the page stays open with its
                              // edits and the message bar tells why.
                              leaving_ = false;
                              if (r.error()) {
                                  appMessengerKey.showMessage(describeError(r.error()));
                                  return;
                              }
                              refresh();
                              if (r.value() == SettingsPageState::Leave::close) closePage();
                          });
        return true;
    }

private:
    // ---- building ----
    Gtk::Box* card(const std::string& title) {
        // A card goes to the end of column_, so the order of the calls in build() is the order on
        // the screen. The caller fills the returned box.
        auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12));
        box->get_style_context()->add_class("ksv-settings-card");
        auto* heading = settingsLabel(title);
        heading->get_style_context()->add_class("ksv-settings-card-title");
        box->pack_start(*heading, Gtk::PACK_SHRINK);
        column_.pack_start(*box, Gtk::PACK_SHRINK);
        setAccessibleName(*box, title);
        return box;
    }

    // A labelled entry with its error line; typing goes to the state.
    Gtk::Box* textField(SettingsField field, const std::string& label, const std::string& hint,
                        const std::string& note = {}) {
        auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
        box->pack_start(*settingsLabel(label, true), Gtk::PACK_SHRINK);
        auto* entry = Gtk::manage(new Gtk::Entry());
        // Set before the changed signal is connected, so the starting text does not count as
        // typing.
        entry->set_text(state_.fieldText(field));
        entry->set_placeholder_text(hint);
        setAccessibleName(*entry, label);
        box->pack_start(*entry, Gtk::PACK_SHRINK);
        if (!note.empty()) box->pack_start(*settingsLabel(note, true), Gtk::PACK_SHRINK);
        auto* error = settingsLabel("");
        error->get_style_context()->add_class("error");
        error->set_no_show_all(true);
        box->pack_start(*error, Gtk::PACK_SHRINK);
        // The enum value is the index into both arrays; through it refreshFieldError() finds the
        // widgets of a field.
        const auto i = static_cast<std::size_t>(field);
        entries_[i] = entry;
        errors_[i] = error;
        // Each keystroke goes to the state and updates this field's error. The entry's text is not
        // written back, so an unfinished or invalid text stays as typed.
        entry->signal_changed().connect([this, field, entry] {
            state_.setFieldText(field, entry->get_text());
            refreshFieldError(field);
        });
        refreshFieldError(field);
        return box;
    }

    // A two-line row that opens a dialog.
    Gtk::Button* pickerRow(const std::string& title, Gtk::Label*& value) {
        // The value label is handed back through the reference, so that refresh() can write the
        // current value into it later. It starts empty.
        auto* button = Gtk::manage(new Gtk::Button());
        button->set_relief(Gtk::RELIEF_NONE);
        auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2));
        box->pack_start(*settingsLabel(title), Gtk::PACK_SHRINK);
        value = settingsLabel("", true);
        box->pack_start(*value, Gtk::PACK_SHRINK);
        button->add(*box);
        setAccessibleName(*button, title);
        return button;
    }

    // Builds all sections anew, at the start and after a change of language. Typed texts survive
    // because textField() reads them from state_ and not from the old widgets. Removing the cards
    // frees their managed widgets, so every pointer to them has to be cleared here or overwritten
    // by one of the builders below.
    void build() {
        for (auto* child : column_.get_children()) column_.remove(*child);
        entries_.fill(nullptr);
        errors_.fill(nullptr);
        swatches_.clear();
        buildLanguageRegion();
        buildAppearance();
        buildTaskGeneration();
        buildTaskSummary();
        buildDataManagement();
        buildAbout();
        buildVersion();
        cancel_.set_label(tr("Cancel", "取消", "キャンセル", "Cancelar"));
        save_.set_label(tr("Save", "保存", "保存", "Guardar"));
        column_.show_all();
        // Has to come after show_all(), which also reveals rows that depend on a setting, such as
        // the dark background while no light one is set.
        refresh();
    }

    void buildLanguageRegion() {
        auto* c = card(tr("Language & Region", "语言与地区", "言語と地域", "Idioma y región"));
        c->pack_start(*settingsLabel(tr("Language", "语言", "言語", "Idioma"), true), Gtk::PACK_SHRINK);
        // The empty id stands for following the system. Each language is named in itself, so a
        // user who cannot read the current one still finds their own.
        language_ = Gtk::manage(new ChoiceMenuButton(
            tr("Language", "语言", "言語", "Idioma"),
            {{"", tr("Follow System", "跟随系统", "システムに従う", "Seguir el sistema")},
             {"en", "English"},
             {"zh", "中文"},
             {"es", "Español"},
             {"ja", "日本語"}}));
        language_->onChoose = [this](const std::string& code) { state_.controller().setLocale(code); };
        c->pack_start(*language_, Gtk::PACK_SHRINK);

        // The row is kept as well as its value label: refresh() puts the zone into the label and
        // describes the row with it for screen readers, as the row's accessible name is just the
        // title.
        auto* zone = zoneRow_ = pickerRow(tr("Timezone", "时区", "タイムゾーン", "Zona horaria"), zoneValue_);
        zone->signal_clicked().connect([this] { pickZone(); });
        c->pack_start(*zone, Gtk::PACK_SHRINK);

        auto* coords = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
        coords->set_homogeneous(true);
        coords->pack_start(*textField(SettingsField::latitude, tr("Latitude", "纬度", "緯度", "Latitud"), "-90 ~ 90"));
        coords->pack_start(*textField(SettingsField::longitude, tr("Longitude", "经度", "経度", "Longitud"), "-180 ~ 180"));
        c->pack_start(*coords, Gtk::PACK_SHRINK);

        auto* dayStart = dayStartRow_ = pickerRow(tr("Day Start Time", "一天开始时间", "1日の開始時刻", "Hora de inicio del día"), dayStartValue_);
        dayStart->signal_clicked().connect([this] { pickDayStart(); });
        c->pack_start(*dayStart, Gtk::PACK_SHRINK);
    }

    // Builds the light or the dark row; dark also selects the slot in backgrounds_ that the
    // painting, the refresh and the actions use later. The two rows have the same buttons, so the
    // accessible names carry the row's title to tell them apart.
    void buildBackgroundRow(Gtk::Box* into, bool dark) {
        auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6));
        const std::string title = dark ? tr("Dark Mode Background", "深色模式背景", "ダークモードの背景", "Fondo del modo oscuro")
                                       : tr("Background Image", "背景图片", "背景画像", "Imagen de fondo");
        row->pack_start(*settingsLabel(title), Gtk::PACK_SHRINK);
        if (dark)
            row->pack_start(*settingsLabel(tr("Used in dark mode, falls back to default if not set",
                                              "在深色模式下使用，未设置时使用默认背景",
                                              "ダークモードで使用されます。未設定の場合は既定に戻ります",
                                              "Se usa en modo oscuro; si no se define, se usa el predeterminado"),
                                           true),
                            Gtk::PACK_SHRINK);
        auto* line = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6));
        auto* url = Gtk::manage(new Gtk::Entry());
        url->set_placeholder_text("https://example.com/photo.jpg");
        setAccessibleName(*url, tr("Image URL", "图片网址", "画像URL", "URL de la imagen") + " — " + title);
        auto* confirm = Gtk::manage(new Gtk::Button());
        confirm->set_image_from_icon_name("object-select-symbolic", Gtk::ICON_SIZE_BUTTON);
        confirm->set_tooltip_text(tr("Confirm", "确认", "確認", "Confirmar"));
        setAccessibleName(*confirm, tr("Confirm", "确认", "確認", "Confirmar") + " — " + title);
        auto* gallery = Gtk::manage(new Gtk::Button(tr("Gallery", "图库", "ギャラリー", "Galería")));
        gallery->set_image_from_icon_name("image-x-generic-symbolic", Gtk::ICON_SIZE_BUTTON);
        gallery->set_always_show_image(true);
        setAccessibleName(*gallery, tr("Gallery", "图库", "ギャラリー", "Galería") + " — " + title);
        auto* clear = Gtk::manage(new Gtk::Button());
        clear->set_image_from_icon_name("edit-clear-symbolic", Gtk::ICON_SIZE_BUTTON);
        clear->set_tooltip_text(tr("Clear", "清除", "クリア", "Borrar"));
        setAccessibleName(*clear, tr("Clear", "清除", "クリア", "Borrar") + " — " + title);
        clear->set_no_show_all(true);
        auto* urlCaption = settingsLabel(tr("Image URL", "图片网址", "画像URL", "URL de la imagen"), true);
        // Ties the caption to the entry, so that assistive tools know what the entry is for.
        urlCaption->set_mnemonic_widget(*url);
        row->pack_start(*urlCaption, Gtk::PACK_SHRINK);
        line->pack_start(*url, Gtk::PACK_EXPAND_WIDGET);
        line->pack_start(*confirm, Gtk::PACK_SHRINK);
        line->pack_start(*gallery, Gtk::PACK_SHRINK);
        line->pack_start(*clear, Gtk::PACK_SHRINK);
        row->pack_start(*line, Gtk::PACK_SHRINK);
        auto* preview = Gtk::manage(new Gtk::DrawingArea());
        preview->set_size_request(-1, 100);
        preview->set_no_show_all(true);
        preview->signal_draw().connect([this, preview, dark](const Cairo::RefPtr<Cairo::Context>& cr) {
            return paintPreview(*preview, cr, dark);
        });
        row->pack_start(*preview, Gtk::PACK_SHRINK);
        // The confirm button and Enter share one action. Typing alone changes nothing, since an
        // address is of use only when it is complete.
        auto submit = [this, url, dark] { submitImageUrl(dark, url->get_text()); };
        confirm->signal_clicked().connect(submit);
        url->signal_activate().connect(submit);
        gallery->signal_clicked().connect([this, dark] { pickFromGallery(dark); });
        clear->signal_clicked().connect([this, dark] { clearBackground(dark); });
        auto& slot = backgrounds_[dark ? 1 : 0];
        // Besides the new widgets this resets the cached value and picture. A background that is
        // set then differs from the empty cache, and the next refreshBackground() fills the entry
        // and loads the preview again.
        slot = {row, url, clear, preview, {}, {}};
        into->pack_start(*row, Gtk::PACK_SHRINK);
    }

    void buildAppearance() {
        auto* c = card(tr("Appearance", "外观", "外観", "Apariencia"));
        c->pack_start(*settingsLabel(tr("Theme Mode", "主题模式", "テーマモード", "Modo de tema"), true), Gtk::PACK_SHRINK);
        themeMode_ = Gtk::manage(new SegmentedChoice({tr("Light", "浅色", "ライト", "Claro"),
                                                       tr("Dark", "深色", "ダーク", "Oscuro"),
                                                       tr("System", "系统", "システム", "Sistema")}));
        // The index follows the order of the labels above, and refresh() maps the mode back with
        // the same numbers: 0 light, 1 dark, 2 system. A change of the order has to be made in all
        // three places.
        themeMode_->onChoose = [this](int i) {
            state_.controller().setThemeMode(i == 0 ? ThemeMode::light : i == 1 ? ThemeMode::dark : ThemeMode::system);
        };
        c->pack_start(*themeMode_, Gtk::PACK_SHRINK);
        c->pack_start(*settingsLabel(tr("Theme Color", "主题颜色", "テーマカラー", "Color del tema"), true), Gtk::PACK_SHRINK);
        auto* colors = Gtk::manage(new Gtk::FlowBox());
        colors->set_selection_mode(Gtk::SELECTION_NONE);
        passFocusToFlowBoxControls(*colors);
        colors->set_column_spacing(12);
        colors->set_row_spacing(12);
        colors->set_max_children_per_line(6);
        for (std::size_t i = 0; i < kThemeColorPalette.size(); ++i) {
            auto* swatch = Gtk::manage(new ColorSwatch(kThemeColorPalette[i]));
            setAccessibleName(*swatch, themeColorName(i));
            swatch->set_tooltip_text(themeColorName(i));
            const std::int64_t argb = kThemeColorPalette[i];
            swatch->signal_clicked().connect([this, argb] {
                // setSelected() emits clicked while refresh() runs; without this test, showing a
                // colour would store it again.
                if (updating_) return;
                state_.controller().setThemeColor(argb);
                // A click on the chosen swatch toggles it off although the colour stays the same.
                // Refreshing here turns it on again without relying on a change of the form.
                refresh();
            });
            swatches_.push_back(swatch);
            colors->add(*swatch);
        }
        c->pack_start(*colors, Gtk::PACK_SHRINK);
        buildBackgroundRow(c, false);
        buildBackgroundRow(c, true);
        c->pack_start(*settingsLabel(tr("Timeline Position", "时间线位置", "タイムラインの位置", "Posición de la línea de tiempo"), true),
                      Gtk::PACK_SHRINK);
        timeline_ = Gtk::manage(new SegmentedChoice(
            {tr("Left", "左侧", "左", "Izquierda"), tr("Right", "右侧", "右", "Derecha"), tr("None", "无", "なし", "Ninguna")}));
        // Unlike the theme mode this is a deferred field: the choice changes the form and waits
        // for Save. The numbers match the labels and the mapping in refresh().
        timeline_->onChoose = [this](int i) {
            state_.controller().setTimelinePosition(i == 0   ? TimelinePosition::left
                                                    : i == 1 ? TimelinePosition::right
                                                             : TimelinePosition::none);
        };
        c->pack_start(*timeline_, Gtk::PACK_SHRINK);
        freeTime_ = switchRow(c, tr("Show free time on timeline", "在时间线上显示空闲时间", "タイムラインに空き時間を表示",
                                    "Mostrar tiempo libre en la línea de tiempo"),
                              [this](bool on) { state_.controller().setShowFreeTimeOnTimeline(on); });
        minFree_ = textField(SettingsField::minFreeMinutes,
                             tr("Min free time (min)", "最短空闲时间（分钟）", "最小空き時間（分）", "Tiempo libre mínimo (min)"), "30");
        minFree_->set_no_show_all(true);
        c->pack_start(*minFree_, Gtk::PACK_SHRINK);
    }

    // Returns the switch, so that refresh() can set it. The handler is copied into the signal and
    // lives as long as the switch.
    Gtk::Switch* switchRow(Gtk::Box* into, const std::string& label, std::function<void(bool)> onToggle) {
        auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
        row->pack_start(*settingsLabel(label), Gtk::PACK_EXPAND_WIDGET);
        auto* sw = Gtk::manage(new Gtk::Switch());
        sw->set_valign(Gtk::ALIGN_CENTER);
        setAccessibleName(*sw, label);
        // The property changes for a click and for set_active() alike; updating_ tells the two
        // apart, so values written by refresh() are not sent back to the controller.
        sw->property_active().signal_changed().connect([this, sw, onToggle] {
            if (!updating_) onToggle(sw->get_active());
        });
        row->pack_end(*sw, Gtk::PACK_SHRINK);
        into->pack_start(*row, Gtk::PACK_SHRINK);
        return sw;
    }

    void buildTaskGeneration() {
        auto* c = card(tr("Task Generation", "任务生成", "タスク生成", "Generación de tareas"));
        autoGenerate_ = switchRow(c, tr("Auto-generate daily tasks", "自动生成每日任务", "毎日のタスクを自動生成",
                                        "Generar tareas diarias automáticamente"),
                                  [this](bool on) { state_.controller().setAutoGenerateTasks(on); });
    }

    void buildTaskSummary() {
        auto* c = card(tr("Task Summary Settings", "任务摘要设置", "タスク概要の設定", "Ajustes del resumen de tareas"));
        c->pack_start(*textField(SettingsField::exportMinMinutes,
                                 tr("Minimum time taken (minutes)", "最短耗时（分钟）", "最小所要時間（分）",
                                    "Tiempo mínimo empleado (minutos)"),
                                 "3"),
                      Gtk::PACK_SHRINK);
        auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
        row->set_homogeneous(true);
        // The separator may hold a line break: a small text area instead of an entry.
        auto* sepBox = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
        const std::string sepLabel = tr("Separator", "分隔符", "区切り", "Separador");
        sepBox->pack_start(*settingsLabel(sepLabel, true), Gtk::PACK_SHRINK);
        auto* sep = Gtk::manage(new Gtk::TextView());
        // Filled before the changed signal is connected, like the entries of textField(). This
        // text area has no place in entries_ or errors_, so refreshFieldError() passes over the
        // separator.
        sep->get_buffer()->set_text(state_.fieldText(SettingsField::separator));
        sep->set_size_request(-1, 34);
        sep->set_left_margin(6);
        sep->set_top_margin(6);
        setAccessibleName(*sep, sepLabel);
        // A separator is mostly blanks: the field says what it holds ("␣" for a space) under it,
        // and shows the hint while it is empty, as an entry shows its placeholder.
        auto* sepHint = settingsLabel(", ", true);
        sepHint->set_halign(Gtk::ALIGN_START);
        sepHint->set_valign(Gtk::ALIGN_START);
        sepHint->set_margin_start(6);
        sepHint->set_margin_top(6);
        auto* sepShown = settingsLabel("", true);
        sepShown->set_no_show_all(true);
        // Captures just the widget pointers; all three sit in the same box and live equally long.
        // The line below spells out the blanks, so a separator of a comma and a space reads ",␣",
        // and screen readers get the same text. While the field is empty they hear the hint
        // instead.
        auto showSeparator = [sep, sepHint, sepShown] {
            const std::string text = sep->get_buffer()->get_text();
            sepHint->set_visible(text.empty());
            sepShown->set_text(visibleWhiteSpace(text));
            sepShown->set_visible(!text.empty());
            describeForScreenReaders(*sep, visibleWhiteSpace(text.empty() ? ", " : text));
        };
        sep->get_buffer()->signal_changed().connect([this, sep, showSeparator] {
            state_.setFieldText(SettingsField::separator, sep->get_buffer()->get_text());
            showSeparator();
        });
        auto* sepOverlay = Gtk::manage(new Gtk::Overlay());
        sepOverlay->add(*sep);
        sepOverlay->add_overlay(*sepHint);
        // Clicks on the hint fall through to the text area beneath it, which thus still takes the
        // focus.
        sepOverlay->set_overlay_pass_through(*sepHint, true);
        auto* sepFrame = Gtk::manage(new Gtk::Frame());
        sepFrame->add(*sepOverlay);
        sepBox->pack_start(*sepFrame, Gtk::PACK_SHRINK);
        sepBox->pack_start(*sepShown, Gtk::PACK_SHRINK);
        showSeparator();
        row->pack_start(*sepBox);
        row->pack_start(*textField(SettingsField::colon, tr("Colon", "冒号", "コロン", "Dos puntos"), ": "));
        c->pack_start(*row, Gtk::PACK_SHRINK);
    }

    void buildDataManagement() {
        auto* c = card(tr("Data Management", "数据管理", "データ管理", "Gestión de datos"));
        // The same note stands under both clean-up fields below, as 0 has a special meaning in
        // each.
        const std::string never = tr("0 means never delete", "0 表示永不删除", "0 は削除しないことを意味します",
                                     "0 significa no borrar nunca");
        c->pack_start(*textField(SettingsField::logCleanupDays,
                                 tr("Auto-delete logs older than (days)", "自动删除早于（天）的日志",
                                    "次の日数より古いログを自動削除（日）", "Borrar registros más antiguos que (días)"),
                                 "30", never),
                      Gtk::PACK_SHRINK);
        c->pack_start(*textField(SettingsField::trashCleanupDays,
                                 tr("Auto-delete trashed tasks older than (days)", "自动删除早于（天）的已删除任务",
                                    "次の日数より古いゴミ箱のタスクを自動削除（日）",
                                    "Borrar tareas de la papelera más antiguas que (días)"),
                                 "180", never),
                      Gtk::PACK_SHRINK);
        auto* buttons = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
        buttons->set_homogeneous(true);
        // The button's content is put together by hand because refreshExport() swaps the icon for
        // a spinner in the same place while an export runs.
        exportButton_ = Gtk::manage(new Gtk::Button());
        auto* exportBox = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6));
        exportBox->set_halign(Gtk::ALIGN_CENTER);
        exportIcon_ = Gtk::manage(new Gtk::Image());
        exportIcon_->set_from_icon_name("document-send-symbolic", Gtk::ICON_SIZE_BUTTON);
        exportSpinner_ = Gtk::manage(new Gtk::Spinner());
        exportSpinner_->set_no_show_all(true);
        const std::string exportLabel = tr("Full Export", "完整导出", "完全エクスポート", "Exportación completa");
        exportBox->pack_start(*exportIcon_, Gtk::PACK_SHRINK);
        exportBox->pack_start(*exportSpinner_, Gtk::PACK_SHRINK);
        exportBox->pack_start(*Gtk::manage(new Gtk::Label(exportLabel)), Gtk::PACK_SHRINK);
        exportButton_->add(*exportBox);
        setAccessibleName(*exportButton_, exportLabel);
        exportButton_->signal_clicked().connect([this] { startExport(); });
        auto* importButton = Gtk::manage(new Gtk::Button(tr("Full Import", "完整导入", "完全インポート", "Importación completa")));
        importButton->set_image_from_icon_name("document-open-symbolic", Gtk::ICON_SIZE_BUTTON);
        importButton->set_always_show_image(true);
        setAccessibleName(*importButton, tr("Full Import", "完整导入", "完全インポート", "Importación completa"));
        importButton->signal_clicked().connect([this] { openImport(); });
        buttons->pack_start(*exportButton_);
        buttons->pack_start(*importButton);
        c->pack_start(*buttons, Gtk::PACK_SHRINK);
    }

    // Adds one address with its copy button. With opens the address is a button that launches it,
    // otherwise plain text. Both handlers copy the address, because buildAbout() passes strings
    // from a temporary list that is gone before anyone clicks.
    void linkRow(Gtk::Box* into, const std::string& label, const std::string& address, bool opens) {
        auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
        row->get_style_context()->add_class("ksv-link-row");
        auto* name = settingsLabel(label);
        // The same minimum width in all rows makes the addresses start at one line; a longer name
        // is cut with an ellipsis.
        name->set_size_request(68, -1);
        name->set_line_wrap(false);
        name->set_ellipsize(Pango::ELLIPSIZE_END);
        name->get_style_context()->add_class("ksv-about-label");
        row->pack_start(*name, Gtk::PACK_SHRINK);
        if (opens) {
            auto* link = Gtk::manage(new Gtk::Button());
            link->set_relief(Gtk::RELIEF_NONE);
            auto* text = settingsLabel(address);
            text->set_lines(2);
            text->set_ellipsize(Pango::ELLIPSIZE_END);
            text->get_style_context()->add_class("ksv-link-text");
            link->add(*text);
            setAccessibleName(*link, label + ": " + address);
            link->signal_clicked().connect([this, address] { openLink(address); });
            row->pack_start(*link, Gtk::PACK_EXPAND_WIDGET);
        } else {
            auto* text = settingsLabel(address, true);
            text->set_lines(2);
            text->set_ellipsize(Pango::ELLIPSIZE_END);
            row->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
        }
        auto* copy = Gtk::manage(new Gtk::Button());
        copy->set_relief(Gtk::RELIEF_NONE);
        copy->set_image_from_icon_name("edit-copy-symbolic", Gtk::ICON_SIZE_SMALL_TOOLBAR);
        const std::string copyName = tr("Copy", "复制", "コピー", "Copiar") + " " + label;
        setAccessibleName(*copy, copyName);
        copy->set_tooltip_text(copyName);
        copy->signal_clicked().connect([this, address] { copyLinkToClipboard(*clipboard_, address); });
        row->pack_end(*copy, Gtk::PACK_SHRINK);
        into->pack_start(*row, Gtk::PACK_SHRINK);
    }

    void chevronRow(Gtk::Box* into, const std::string& label, std::string route) {
        auto* button = Gtk::manage(new Gtk::Button());
        button->set_relief(Gtk::RELIEF_NONE);
        auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
        box->pack_start(*settingsLabel(label), Gtk::PACK_EXPAND_WIDGET);
        auto* chevron = Gtk::manage(new Gtk::Image());
        chevron->set_from_icon_name("go-next-symbolic", Gtk::ICON_SIZE_BUTTON);
        box->pack_end(*chevron, Gtk::PACK_SHRINK);
        button->add(*box);
        setAccessibleName(*button, label);
        // The route is copied into the handler. Pushing leaves this page on the router's stack
        // below the new one, which is why closePage() checks that the page is still on top.
        button->signal_clicked().connect([this, route] { router_.push(route); });
        into->pack_start(*button, Gtk::PACK_SHRINK);
    }

    void buildAbout() {
        auto* c = card(tr("About", "关于", "このアプリについて", "Acerca de"));
        c->set_spacing(10);
        // aboutLinks() has already dropped the entries without an address, so a program built
        // without links shows none of these rows.
        for (const auto& link : aboutLinks(productLinks())) linkRow(c, link.label, link.address, true);
        chevronRow(c, tr("Open Source Licenses", "开源许可", "オープンソースライセンス", "Licencias de código abierto"),
                   "/settings/license");
        chevronRow(c, tr("View Introduction", "查看介绍", "紹介を見る", "Ver la introducción"), "/intro/view");
    }

    void buildVersion() {
        auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
        auto* running = Gtk::manage(new Gtk::Label(std::string("v").append(currentAppVersion)));
        running->get_style_context()->add_class("ksv-muted");
        box->pack_start(*running, Gtk::PACK_SHRINK);
        newVersion_ = Gtk::manage(new Gtk::Label());
        newVersion_->get_style_context()->add_class("ksv-version-new");
        newVersion_->set_no_show_all(true);
        box->pack_start(*newVersion_, Gtk::PACK_SHRINK);
        column_.pack_start(*box, Gtk::PACK_SHRINK);
        // The check may have ended before this label was made, for instance when the language
        // changes later. Its result is kept in newerVersion_ and shown again here.
        refreshVersion();
    }

    // ---- rendering ----
    void refreshFieldError(SettingsField field) {
        const auto i = static_cast<std::size_t>(field);
        // A field without an error label of its own, as the separator, is skipped; refresh() can
        // thus loop over all fields.
        if (!errors_[i]) return;
        auto error = state_.fieldError(field);
        errors_[i]->set_text(error.value_or(""));
        errors_[i]->set_visible(error.has_value());
        // The entry is marked besides the text under it, and the mark is taken off as soon as the
        // text is valid.
        if (entries_[i]) {
            if (error) entries_[i]->get_style_context()->add_class("error");
            else entries_[i]->get_style_context()->remove_class("error");
        }
    }

    // Draws the whole form from the controller's current values; it can be called at any time and
    // as often as needed. The texts of the form's entries are left alone, which keeps the cursor
    // in place while the user types and also keeps texts the form did not accept.
    void refresh() {
        const SettingsModel& s = state_.controller().current();
        // Up to the line that clears it, the handlers of switches and swatches ignore their
        // signals. Without it, writing a value would count as an input and call the controller
        // again from within its own notification.
        updating_ = true;
        if (language_) language_->select(s.locale);
        if (zoneValue_) {
            zoneValue_->set_text(s.timezone.value_or(tr("None", "无", "なし", "Ninguna")));
            // The row's accessible name is just its title, so the value is added as a description.
            // The same is done for the start of the day below.
            describeForScreenReaders(*zoneRow_, zoneValue_->get_text());
        }
        if (dayStartValue_) {
            dayStartValue_->set_text(formatHourMinute(s.dayStartTimeOrDefault()));
            describeForScreenReaders(*dayStartRow_, dayStartValue_->get_text());
        }
        if (themeMode_) themeMode_->select(s.themeMode == ThemeMode::light ? 0 : s.themeMode == ThemeMode::dark ? 1 : 2);
        for (std::size_t i = 0; i < swatches_.size(); ++i) swatches_[i]->setSelected(kThemeColorPalette[i] == s.themeColor);
        if (timeline_)
            timeline_->select(s.timelinePosition == TimelinePosition::left    ? 0
                              : s.timelinePosition == TimelinePosition::right ? 1
                                                                              : 2);
        if (freeTime_) freeTime_->set_active(s.showFreeTimeOnTimeline);
        if (autoGenerate_) autoGenerate_->set_active(s.autoGenerateTasks);
        updating_ = false;
        if (minFree_) {
            minFree_->set_visible(s.showFreeTimeOnTimeline);
            if (s.showFreeTimeOnTimeline) minFree_->show_all();
        }
        refreshBackground(false, s.backgroundImage);
        refreshBackground(true, s.backgroundImageDark);
        // The dark row shows only while a light image is set.
        if (backgrounds_[1].row) backgrounds_[1].row->set_visible(s.backgroundImage && !s.backgroundImage->empty());
        for (std::size_t i = 0; i < kSettingsFieldCount; ++i) refreshFieldError(static_cast<SettingsField>(i));
        // Cancel and Save appear with the first unsaved edit and go when none is left. Changes of
        // the immediate fields do not bring them up.
        const bool dirty = state_.controller().hasUnsavedChanges();
        cancel_.set_visible(dirty);
        save_.set_visible(dirty);
        pageError_.set_text(state_.pageError().value_or(""));
        pageError_.set_visible(state_.pageError().has_value());
        refreshExport();
    }

    void refreshBackground(bool dark, const std::optional<std::string>& value) {
        auto& slot = backgrounds_[dark ? 1 : 0];
        if (!slot.row) return;
        const std::string v = value.value_or("");
        // Entry and picture are touched only when the stored value differs from the one last
        // shown. A refresh caused by another field thus neither wipes an address being typed nor
        // reads the image file again.
        if (slot.shown != v) {
            slot.shown = v;
            slot.url->set_text(v);
            slot.pixbuf.reset();
            if (!v.empty()) {
                std::filesystem::path file;
                // A bundled image is turned into its installed path, and a value that does not
                // begin with "http" is taken as a local file. A web address leaves the path empty:
                // nothing is fetched for the preview, which then shows the placeholder icon.
                if (auto bundled = bundledImagePath(v, dirs::installRoot())) file = *bundled;
                else if (v.rfind("http", 0) != 0) file = v;
                // A file that is missing or is no image costs just the preview: a warning is
                // logged, the picture stays empty and the setting is untouched.
                try {
                    if (!file.empty()) slot.pixbuf = Gdk::Pixbuf::create_from_file(file.string());
                } catch (const Glib::Error& e) {
                    Logger::instance().warning("A background preview does not load", e.what().raw());
                }
            }
            slot.preview->queue_draw();
        }
        slot.clear->set_visible(!v.empty());
        slot.preview->set_visible(!v.empty());
    }

    bool paintPreview(Gtk::DrawingArea& area, const Cairo::RefPtr<Cairo::Context>& cr, bool dark) {
        const auto& slot = backgrounds_[dark ? 1 : 0];
        const double w = area.get_allocated_width(), h = area.get_allocated_height(), r = 8;
        // Traces a rectangle with corners of radius 8, one quarter arc for each corner beginning
        // at the top right; Cairo joins the arcs with straight edges. Used as a clip, it rounds
        // whatever is painted next.
        cr->begin_new_sub_path();
        cr->arc(w - r, r, r, -M_PI / 2, 0);
        cr->arc(w - r, h - r, r, 0, M_PI / 2);
        cr->arc(r, h - r, r, M_PI / 2, M_PI);
        cr->arc(r, r, r, M_PI, 3 * M_PI / 2);
        cr->close_path();
        cr->clip();
        if (slot.pixbuf) {
            // Takes the larger ratio, so that the picture covers the area and the surplus is cut
            // off evenly on both sides. For an area of 400x100 and a picture of 800x400 the ratios
            // are 0.5 and 0.25: it is drawn at 400x200 and moved up by 50.
            const double scale = std::max(w / slot.pixbuf->get_width(), h / slot.pixbuf->get_height());
            cr->translate((w - slot.pixbuf->get_width() * scale) / 2, (h - slot.pixbuf->get_height() * scale) / 2);
            cr->scale(scale, scale);
            Gdk::Cairo::set_source_pixbuf(cr, slot.pixbuf, 0, 0);
            cr->paint();
        } else {
            auto theme = Gtk::IconTheme::get_default();
            try {
                // No picture: an icon of 48 pixels goes into the middle. If the icon theme has
                // none, the exception is swallowed and the area stays blank, since an exception
                // must not leave a drawing handler.
                auto icon = theme->load_icon("image-missing", 48, Gtk::ICON_LOOKUP_FORCE_SIZE);
                Gdk::Cairo::set_source_pixbuf(cr, icon, (w - 48) / 2, (h - 48) / 2);
                cr->paint();
            } catch (const Glib::Error&) {
            }
        }
        return true;
    }

    // Runs both when the label is built and when the check ends, in whichever order these happen;
    // without a result the label is hidden.
    void refreshVersion() {
        if (!newVersion_) return;
        newVersion_->set_visible(newerVersion_.has_value());
        if (newerVersion_)
            newVersion_->set_text(tr("New version available: ", "有新版本可用：", "新しいバージョンがあります：",
                                     "Nueva versión disponible: ") +
                                  *newerVersion_);
    }

    // Locks the button and swaps its icon for the spinner while exporting_ is set. As the flag
    // belongs to the page, a button rebuilt during an export shows it as busy again.
    void refreshExport() {
        if (!exportButton_) return;
        exportButton_->set_sensitive(!exporting_);
        exportIcon_->set_visible(!exporting_);
        exportSpinner_->set_visible(exporting_);
        if (exporting_) exportSpinner_->start();
        else exportSpinner_->stop();
    }

    // ---- actions ----
    bool stillShown() const { return router_.depth() > 0 && router_.current().serial == serial_; }

    // Called from callbacks that may come late. If the user has gone elsewhere meanwhile, the
    // serial of the top route differs and nothing is popped, so no other page is closed by
    // mistake.
    void closePage() {
        if (stillShown() && router_.canPop()) router_.pop();
    }

    // There are three outcomes: an error is shown in the message bar and the page stays as it is;
    // false redraws the page, which brings up its error texts; true redraws and closes it.
    void pressSave() {
        saveJob_ = start(state_.onSavePressed(), [this](Result<bool> r) {
            if (r.error()) {
                appMessengerKey.showMessage(describeError(r.error()));
                return;
            }
            refresh();
            if (r.value()) closePage();
        });
    }

    // The picker starts from the current zone. No value means that it was closed without a choice,
    // and the setting stays.
    void pickZone() {
        zoneJob_ = start(showTimezonePicker(&root_, state_.controller().current().timezone),
                         [this](Result<std::optional<std::string>> r) {
                             if (!r.error() && r.value()) state_.controller().setTimezone(*r.value());
                         });
    }

    void pickDayStart() {
        const DateTime& now = state_.controller().current().dayStartTimeOrDefault();
        // The hour and minute are copied before the dialog opens, so they do not depend on the
        // settings while it waits.
        HourMinute initial{now.hour(), now.minute()};
        dayStartJob_ = start(showTimeDialog(&root_, tr("Day Start Time", "一天开始时间", "1日の開始時刻", "Hora de inicio del día"), initial),
                             [this](Result<std::optional<HourMinute>> r) {
                                 if (!r.error() && r.value())
                                     state_.controller().setDayStartTime(timeOfDay(r.value()->hour, r.value()->minute));
                             });
    }

    // The one way by which this page sets a background. An empty text becomes no value, so the
    // form does not end up with two ways of saying that there is none.
    void setBackground(bool dark, std::optional<std::string> value) {
        if (value && value->empty()) value.reset();
        if (dark) state_.controller().setBackgroundImageDark(std::move(value));
        else state_.controller().setBackgroundImage(std::move(value));
    }
    std::string backgroundValue(bool dark) const {
        const auto& s = state_.controller().current();
        return (dark ? s.backgroundImageDark : s.backgroundImage).value_or("");
    }

    void submitImageUrl(bool dark, const std::string& text) {
        // Read before anything changes: afterwards the form no longer knows which file the old
        // background used.
        const std::string old = backgroundValue(dark);
        if (text.empty()) {
            // The setting is cleared before the file is deleted, so it does not name a file that
            // is already gone.
            setBackground(dark, std::nullopt);
            deleteBackgroundFile(dirs::cache(), old);
            return;
        }
        // The test for "http" at the start covers https as well. Each row has its own job, so a
        // light and a dark picture can be downloaded side by side. The setting changes when the
        // download has ended, and until then the old background stays.
        if (text.rfind("http", 0) == 0) {
            backgroundJobs_[dark ? 1 : 0] = start(downloadBackground(dirs::cache(), old, text), [this, dark, old](Result<std::string> r) {
                // The old value back means the download failed; the user hears of it.
                if (!r.error()) setBackground(dark, r.value());
                if (r.error() || r.value() == old)
                    appMessengerKey.showMessage(tr("The image could not be downloaded", "无法下载该图片",
                                                   "画像をダウンロードできませんでした", "No se pudo descargar la imagen"));
            });
            return;
        }
        // A bundled picture is taken by its name, without a copy, provided the name leads to an
        // installed file.
        if (text.rfind(kBundledImagePrefix, 0) == 0 && bundledImagePath(text, dirs::installRoot())) {
            setBackground(dark, text);
            return;
        }
        // Any other text (another scheme, a local path, an asset that is not bundled) changes nothing.
        backgrounds_[dark ? 1 : 0].shown.clear();
        refresh();
        appMessengerKey.showMessage(tr("Not an image address", "不是图片地址", "画像のアドレスではありません",
                                       "No es una dirección de imagen"));
    }

    void pickFromGallery(bool dark) {
        auto selector = findPluginOf<FileSelector>(root_, FileSelector::pluginName);
        if (!selector) {
            appMessengerKey.showMessage(tr("No file dialog is available", "没有可用的文件对话框",
                                           "ファイルダイアログを利用できません", "No hay diálogo de archivos disponible"));
            return;
        }
        FileDialogOptions options;
        options.title = tr("Background Image", "背景图片", "背景画像", "Imagen de fondo");
        options.types.push_back({tr("Images", "图片", "画像", "Imágenes"),
                                 {"*.jpg", "*.jpeg", "*.png", "*.gif", "*.webp", "*.bmp", "*.JPG", "*.JPEG", "*.PNG"}});
        const std::string old = backgroundValue(dark);
        // This plugin call reports through a plain callback and not through a Job, hence the test
        // of alive_: the page may be closed while the file dialog is open. A dismissed dialog, a
        // failed call and an empty selection all leave the background as it is.
        selector->openFiles(options, [this, alive = alive_, dark, old](PluginResult<FileSelector::Paths> r) {
            if (!*alive || !r.succeeded() || r.value->empty()) return;
            // The chosen file is not used directly: it is converted to a scaled JPEG, written to
            // the cache in place of the old one, and the setting gets the name of that copy.
            auto bytes = scaledBackgroundJpeg(r.value->front());
            if (!bytes) return;
            setBackground(dark, replaceBackgroundFile(dirs::cache(), old, *bytes, "jpg",
                                                      DateTime::now().millisecondsSinceEpoch()));
        });
    }

    // Does the same as confirming an empty address, in the same order: remember the old value,
    // clear the setting, delete the file.
    void clearBackground(bool dark) {
        const std::string old = backgroundValue(dark);
        setBackground(dark, std::nullopt);
        deleteBackgroundFile(dirs::cache(), old);
    }

    void openLink(const std::string& address) {
        auto launcher = findPluginOf<UrlLauncher>(root_, UrlLauncher::pluginName);
        if (!launcher) return;  // no browser: the copy button still works
        // The callback captures nothing of the page, so it may run after the page has closed. A
        // failure goes to the log.
        launcher->launch(address, [](PluginResult<void> r) {
            if (!r.succeeded()) Logger::instance().warning("A link could not be opened", r.error);
        });
    }

    // Collects what an export or import works on. The database and the clipboard go in as bare
    // pointers, so whoever passes the target on must keep clipboard_ alive beside it, as both
    // callers do.
    FullDataTarget dataTarget() {
        FullDataTarget target;
        target.database = &database_;
        target.preferences = userPrefStoreInstance();
        target.clipboard = clipboard_.get();
        target.downloadsPath = [] { return downloadsPath(); };
        return target;
    }

    void startExport() {
        if (exporting_) return;
        auto clipboard = clipboard_;  // kept alive by the running export
        FullDataTarget target = dataTarget();
        // The coroutine gets everything as parameters and captures nothing: parameters are copied
        // into its frame, while the lambda object is gone once this statement ends. The busy mark
        // comes as a weak pointer, so a running export neither keeps the page's mark alive nor
        // needs it, and the extra clipboard pointer keeps the target's bare one valid.
        spawn([](std::weak_ptr<FullExportPage> page, FullDataTarget t, std::shared_ptr<Clipboard> keep) -> Task<void> {
            co_await runFullExport(page, std::make_shared<SettingsMessenger>(), t);
            (void)keep;
        }(exportMark_, target, clipboard),
              "the full export");
    }

    void openImport() {
        TextImportDialogOptions options;
        options.title = tr("Import", "导入", "インポート", "Importar");
        // The whole program's data is replaced from it, not one plan: the hint says so.
        options.hint = tr("Paste a full-data export (JSON) here", "在此粘贴完整数据导出（JSON）",
                          "完全データのエクスポート（JSON）をここに貼り付けてください",
                          "Pega aquí una exportación completa de datos (JSON)");
        options.buttonLabel = tr("Import", "导入", "インポート", "Importar");
        options.monospace = true;
        options.allowFile = true;
        options.extensions = {"json"};
        FullDataTarget target = dataTarget();
        target.reportImported = [](const std::string& summary) {
            // A second line counts rows left in sync conflict: it asks the user to act, so it
            // stays long enough to be read.
            const bool conflicts = summary.find('\n') != std::string::npos;
            appMessengerKey.showMessage(summary, conflicts ? Duration(std::chrono::seconds(10)) : kAppMessageDuration);
        };
        auto clipboard = clipboard_;
        Gtk::Widget* over = &root_;
        // The captured clipboard is not used by name; it keeps the bare pointer inside target
        // valid for as long as the dialog can start an import.
        options.onImport = [target, clipboard, over](std::string text) {
            return askThenImport(over, std::move(text), target);
        };
        // Nothing is left to do when the dialog closes: a successful import has already reported
        // through reportImported.
        importJob_ = start(showTextImportDialog(&root_, std::move(options)), [](Result<std::optional<std::string>>) {});
    }

    // What one background row consists of. The widgets belong to the row; shown is the value last
    // rendered, and pixbuf is its picture, empty when there is none or it did not load.
    struct BackgroundSlot {
        Gtk::Box* row = nullptr;
        Gtk::Entry* url = nullptr;
        Gtk::Button* clear = nullptr;
        Gtk::DrawingArea* preview = nullptr;
        std::string shown;
        Glib::RefPtr<Gdk::Pixbuf> pixbuf;
    };

    ProviderContainer& container_;
    Router& router_;
    AppDatabase& database_;
    // Identifies this page's place on the router's stack; closePage() compares it with the serial
    // of the top route.
    std::size_t serial_;
    SettingsPageState state_;
    // Turned false by the destructor. Callbacks hold their own share of it, so the flag can still
    // be read when the page no longer exists.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    Gtk::Box root_{Gtk::ORIENTATION_VERTICAL, 0};
    Gtk::ScrolledWindow scroller_;
    Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 16};
    Gtk::Label pageError_;
    Gtk::Box actions_{Gtk::ORIENTATION_HORIZONTAL, 6};
    Gtk::Button cancel_;
    Gtk::Button save_;
    // This pointer and the other widget pointers below refer to managed widgets inside column_ and
    // are good until the next build(), which replaces them.
    ChoiceMenuButton* language_ = nullptr;
    Gtk::Button* zoneRow_ = nullptr;
    Gtk::Button* dayStartRow_ = nullptr;
    Gtk::Label* zoneValue_ = nullptr;
    Gtk::Label* dayStartValue_ = nullptr;
    SegmentedChoice* themeMode_ = nullptr;
    SegmentedChoice* timeline_ = nullptr;
    std::vector<ColorSwatch*> swatches_;
    // Index 0 is the light background and index 1 the dark one, as in backgroundJobs_.
    std::array<BackgroundSlot, 2> backgrounds_{};
    Gtk::Switch* freeTime_ = nullptr;
    Gtk::Switch* autoGenerate_ = nullptr;
    Gtk::Box* minFree_ = nullptr;
    Gtk::Button* exportButton_ = nullptr;
    Gtk::Image* exportIcon_ = nullptr;
    Gtk::Spinner* exportSpinner_ = nullptr;
    Gtk::Label* newVersion_ = nullptr;
    // Indexed by SettingsField, like errors_. The place of the separator stays null because its
    // text area is no Gtk::Entry.
    std::array<Gtk::Entry*, kSettingsFieldCount> entries_{};
    std::array<Gtk::Label*, kSettingsFieldCount> errors_{};
    std::shared_ptr<SettingsExportMark> exportMark_;
    std::shared_ptr<SystemClipboard> clipboard_;
    std::unique_ptr<UpdateChecker> checker_;  // the running check's owner
    std::optional<std::string> newerVersion_;
    std::size_t listener_ = 0;
    // Set while refresh() writes to the widgets; handlers that see it do nothing.
    bool updating_ = false;
    bool exporting_ = false;
    bool leaving_ = false;
    // The jobs are declared last and thus destroyed first, while the state, the widgets and the
    // update checker that their callbacks use still exist.
    Job updateCheck_;
    Job leaveJob_;
    Job saveJob_;
    Job zoneJob_;
    Job dayStartJob_;
    Job importJob_;
    std::array<Job, 2> backgroundJobs_;
};

}  // namespace

KSV_ROUTE_PAGE(settings, [](const RoutePageContext& c) { return std::make_unique<SettingsPage>(c); });

}  // namespace ksv
