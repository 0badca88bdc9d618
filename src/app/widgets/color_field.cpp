/*
 * Shows a style in a folding section and sends edits back through the owner's access functions.
 * build() wires the widgets once; from then on render() copies the current style into them, run by
 * the controller's listener, refresh() or a language change. A user's change goes the other way: a
 * switch or the colour dialog yields a new style, and write() hands it over only if it differs.
 * The section keeps no style of its own, so both directions read it afresh through the access.
 */
#include "app/widgets/color_field.hpp"

#include <gtkmm.h>

#include "app/widgets/accessible.hpp"
#include "app/widgets/edit_controller.hpp"
#include "app/widgets/modal_dialog.hpp"
#include "app/widgets/painter_area.hpp"
#include "app/widgets/shared_widget_css.hpp"
#include "app/widgets/widget_life.hpp"
#include "platform/logger.hpp"
#include "platform/texts.hpp"

namespace ksv {

namespace {

std::string colorFieldStyleText() { return tr("Style", "样式", "スタイル", "Estilo"); }
std::string colorFieldColorText() { return tr("Color", "颜色", "色", "Color"); }
std::string colorFieldReminderText() { return tr("Reminder", "提醒", "リマインダー", "Recordatorio"); }
std::string colorFieldBannerText() { return tr("Show in banner", "在横幅中显示", "バナーに表示", "Mostrar en el banner"); }
std::string colorFieldHideText() { return tr("Hide", "隐藏", "非表示", "Ocultar"); }
std::string colorFieldDialogTitle() { return tr("Select color", "选择颜色", "色を選択", "Seleccionar color"); }
std::string colorFieldNoColorText() { return tr("No color", "无颜色", "色なし", "Sin color"); }


// A rounded swatch of a colour (transparent without one) with a grey border.
class ColorSwatch : public Gtk::DrawingArea {
public:
    ColorSwatch(int width, int height) { set_size_request(width, height); set_valign(Gtk::ALIGN_CENTER); }
    // Drawing happens later in on_draw, so a new colour needs a queued redraw to show.
    void setColor(std::optional<Color> color) {
        color_ = color;
        queue_draw();
    }

protected:
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
        const double w = get_allocated_width(), h = get_allocated_height();
        // The half-pixel inset puts the 1 px border's centre on pixel centres, so it stays sharp
        // and inside the allocation.
        appendRoundedRectPath(cr->cobj(), 0.5, 0.5, w - 1, h - 1, 4);
        if (color_) {
            cr->set_source_rgba(color_->red(), color_->green(), color_->blue(), color_->alpha());
            // Keeps the path after filling; the border below strokes the same path.
            cr->fill_preserve();
        }
        cr->set_source_rgba(0.5, 0.5, 0.5, 1);
        cr->set_line_width(1);
        cr->stroke();
        return true;
    }

private:
    std::optional<Color> color_;
};

// One circle of the dialog: the colour inside, a black ring 3 wide when it is the current one,
// else a grey line; the cross circle is transparent with a cross.
class ColorCircle : public Gtk::DrawingArea {
public:
    ColorCircle(std::optional<Color> color, bool current) : color_(color), current_(current) { set_size_request(40, 40); }

protected:
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
        const double w = get_allocated_width(), h = get_allocated_height();
        const double radius = std::min(w, h) / 2 - 2;
        cr->arc(w / 2, h / 2, radius, 0, 2 * M_PI);
        if (color_) {
            cr->set_source_rgba(color_->red(), color_->green(), color_->blue(), color_->alpha());
            cr->fill_preserve();
        }
        if (current_) {
            cr->set_source_rgb(0, 0, 0);
            cr->set_line_width(3);
        } else {
            cr->set_source_rgba(0.5, 0.5, 0.5, 1);
            cr->set_line_width(1);
        }
        cr->stroke();
        if (!color_) {
            const double arm = 6;
            cr->set_source_rgba(0.5, 0.5, 0.5, 1);
            cr->set_line_width(2);
            cr->move_to(w / 2 - arm, h / 2 - arm);
            cr->line_to(w / 2 + arm, h / 2 + arm);
            cr->move_to(w / 2 + arm, h / 2 - arm);
            cr->line_to(w / 2 - arm, h / 2 + arm);
            cr->stroke();
        }
        return true;
    }

private:
    std::optional<Color> color_;
    bool current_;
};

// A row with an icon, a title and a switch named after the title.
struct ColorFieldSwitch {
    Gtk::Box row{Gtk::ORIENTATION_HORIZONTAL, 16};
    Gtk::Image icon;
    Gtk::Label title;
    Gtk::Switch toggle;
    // True while set() runs, so that the switch's change signal is not taken for the user's.
    bool writing = false;
    std::function<void(bool)> changed;

    explicit ColorFieldSwitch(const char* iconName) {
        row.set_border_width(8);
        icon.set_from_icon_name(iconName, Gtk::ICON_SIZE_LARGE_TOOLBAR);
        title.set_xalign(0);
        toggle.set_valign(Gtk::ALIGN_CENTER);
        row.pack_start(icon, Gtk::PACK_SHRINK);
        row.pack_start(title, Gtk::PACK_EXPAND_WIDGET);
        row.pack_end(toggle, Gtk::PACK_SHRINK);
        // Fires for a change from code as well as from the user, hence the check of the flag.
        toggle.property_active().signal_changed().connect([this] {
            if (!writing && changed) changed(toggle.get_active());
        });
        row.show_all();
        // Set after the row's contents are shown: a later show_all() on the section skips this
        // row, so a row hidden by render() stays hidden.
        row.set_no_show_all(true);
    }
    void setTitle(const std::string& text) {
        title.set_text(text);
        setAccessibleName(toggle, text);
    }
    // Shows a value without reporting it. The signal runs inside set_active(), so the flag covers
    // exactly that call; without it, rendering a style would write it back as an edit.
    void set(bool on) {
        writing = true;
        toggle.set_active(on);
        writing = false;
    }
};

}  // namespace

// Each circle answers with a number: 0 up to the palette's size less one for a colour, and the
// size itself for the cross. With 18 colours, 17 is the last colour and 18 the cross. The dialog
// and its widgets live in the coroutine frame, so the handlers' reference to the dialog holds
// until the answer is in.
Task<std::optional<Color>> showColorDialog(Gtk::Widget* over, std::optional<Color> current) {
    ensureSharedWidgetCss();
    Gtk::Dialog dialog;
    dialog.set_name("select-color-dialog");
    dialog.set_title(colorFieldDialogTitle());
    dialog.set_resizable(false);
    Gtk::Box& content = *dialog.get_content_area();
    content.set_border_width(16);
    content.set_spacing(12);
    Gtk::FlowBox wrap;
    wrap.set_selection_mode(Gtk::SELECTION_NONE);
    passFocusToFlowBoxControls(wrap);
    wrap.set_row_spacing(8);
    wrap.set_column_spacing(8);
    wrap.set_max_children_per_line(6);
    wrap.set_min_children_per_line(6);
    wrap.set_homogeneous(true);
    const std::vector<Color>& palette = colorDialogPalette();
    // A toggle per circle, pressed for the current colour, so a screen reader hears which it is.
    const auto addCircle = [&](std::optional<Color> color, int response, const std::string& name,
                               const std::string& hex) {
        // The cross counts as current when there is no colour. A current colour outside the
        // palette matches no circle, so none is pressed.
        const bool isCurrent = color ? current && *color == *current : !current;
        auto* button = Gtk::manage(new Gtk::ToggleButton());
        button->set_relief(Gtk::RELIEF_NONE);
        button->add(*Gtk::manage(new ColorCircle(color, color && isCurrent)));
        // Must come before the click handler is connected: making a toggle active emits "clicked"
        // too, which would send a response before the dialog is even shown.
        button->set_active(isCurrent);
        setAccessibleName(*button, name);
        if (!hex.empty()) describeForScreenReaders(*button, hex);
        button->set_tooltip_text(hex.empty() ? name : name + " " + hex);
        button->signal_clicked().connect([&dialog, response] { dialog.response(response); });
        wrap.add(*button);
    };
    for (std::size_t i = 0; i < palette.size(); ++i)
        addCircle(palette[i], static_cast<int>(i), colorWordText(palette[i]), colorHexText(palette[i]));
    // The empty hex text leaves out the description and keeps the tooltip to the name alone.
    addCircle(std::nullopt, static_cast<int>(palette.size()), colorFieldNoColorText(), std::string());
    content.pack_start(wrap, Gtk::PACK_SHRINK);
    content.show_all();
    const int response = co_await awaitDialogResponse(dialog, over);
    // GTK's own responses, such as closing the window, are negative and mean dismissed, which the
    // caller must be able to tell from picking the cross.
    if (response < 0 || response > static_cast<int>(palette.size())) co_return std::nullopt;
    if (response == static_cast<int>(palette.size())) co_return kNoColorMarker;
    co_return palette[static_cast<std::size_t>(response)];
}

// The section's widgets and wiring. Handlers capture the address of this object, so it stays in
// one place behind the unique_ptr.
struct ColorField::Parts {
    Parts(EditControllerBase& c, ColorFieldAccess a, Gtk::Widget* n) : controller(c), access(std::move(a)), notice(n) {}

    // Not owned; the destructor still calls it to remove the listener.
    EditControllerBase& controller;
    ColorFieldAccess access;
    Gtk::Widget* notice;
    std::size_t listener = 0;
    // Shared with the dialog's callback, which holds its own copy and can thus still read the flag
    // once this object is gone.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    // Kept so the destructor can cancel a dialog that is still waiting.
    Job dialogJob;

    Gtk::Expander expander;
    Gtk::Box header{Gtk::ORIENTATION_VERTICAL, 2};
    Gtk::Label title;
    Gtk::Box summaryRow{Gtk::ORIENTATION_HORIZONTAL, 6};
    ColorSwatch summarySwatch{20, 14};
    Gtk::Label summary;
    Gtk::Box rows{Gtk::ORIENTATION_VERTICAL};
    ColorFieldSwitch reminder{"alarm-symbolic"};
    Gtk::Button colorRow;
    Gtk::Box colorInner{Gtk::ORIENTATION_HORIZONTAL, 16};
    Gtk::Image colorIcon;
    Gtk::Label colorTitle;
    ColorSwatch colorSwatch{24, 24};
    ColorFieldSwitch banner{"view-reveal-symbolic"};
    ColorFieldSwitch hide{"view-conceal-symbolic"};
    Gtk::Widget* separator = nullptr;

    // Reads the owner's style now; a missing getter counts as no style.
    std::optional<StyleModel> style() const { return access.style.style ? access.style.style() : std::nullopt; }
    // The parent is asked for on each call, since an edit may change it, while the task flag is
    // fixed at construction.
    ColorFieldRecord record() const {
        return {.isTask = access.isTask, .hasParent = access.hasParent ? access.hasParent() : false};
    }
    // The one way out for the switches and the colour row. An edit that changes nothing never
    // reaches the owner's setter.
    void write(std::optional<StyleModel> next) {
        if (next != style() && access.style.setStyle) access.style.setStyle(std::move(next));
    }

    // Called once, from the constructor. The order matters: the rows are shown first, the
    // callbacks and the listener come next, and render() runs last to settle which rows stay
    // visible.
    void build() {
        ensureSharedWidgetCss();
        expander.set_name("color-field");
        title.set_xalign(0);
        summary.set_xalign(0);
        summary.set_ellipsize(Pango::ELLIPSIZE_END);
        summary.get_style_context()->add_class("dim-label");
        summaryRow.pack_start(summarySwatch, Gtk::PACK_SHRINK);
        summaryRow.pack_start(summary, Gtk::PACK_EXPAND_WIDGET);
        header.pack_start(title, Gtk::PACK_SHRINK);
        header.pack_start(summaryRow, Gtk::PACK_SHRINK);
        header.show_all();
        // From here render() alone decides whether the summary and its swatch show; otherwise the
        // show_all() on the expander below would bring back an empty line.
        summaryRow.set_no_show_all(true);
        summarySwatch.set_no_show_all(true);
        expander.set_label_widget(header);
        expander.set_expanded(false);
        keepFoldedChildHidden(expander);

        rows.pack_start(reminder.row, Gtk::PACK_SHRINK);
        if (notice) {
            // Keeps the show_all() calls below from showing the notice before render() has decided
            // on it.
            notice->set_no_show_all(true);
            rows.pack_start(*notice, Gtk::PACK_SHRINK);
        }
        colorIcon.set_from_icon_name("applications-graphics-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
        colorTitle.set_xalign(0);
        colorInner.pack_start(colorIcon, Gtk::PACK_SHRINK);
        colorInner.pack_start(colorTitle, Gtk::PACK_EXPAND_WIDGET);
        colorInner.pack_end(colorSwatch, Gtk::PACK_SHRINK);
        colorRow.add(colorInner);
        colorRow.set_relief(Gtk::RELIEF_NONE);
        colorRow.get_style_context()->add_class(widget_css::kDateRow);
        colorRow.signal_clicked().connect([this] { pickColor(); });
        rows.pack_start(colorRow, Gtk::PACK_SHRINK);
        rows.pack_start(banner.row, Gtk::PACK_SHRINK);
        rows.pack_start(hide.row, Gtk::PACK_SHRINK);
        separator = newSeparatorField(access.style);
        rows.pack_start(*separator, Gtk::PACK_SHRINK);
        rows.show_all();
        expander.add(rows);
        expander.show_all();

        reminder.changed = [this](bool on) { write(styleWithReminder(style(), on)); };
        banner.changed = [this](bool on) { write(styleWithShowInBanner(style(), on)); };
        hide.changed = [this](bool on) { write(styleWithHide(style(), on)); };
        // The id is kept because the destructor needs it to stop the calls into this object.
        listener = controller.addListener([this] { render(); });
        renderTexts();
        render();
    }

    // Sets the texts that depend on the language alone. The summary and the colour's description
    // depend on the style too, so render() rebuilds them, and a language change needs both.
    void renderTexts() {
        title.set_text(colorFieldStyleText());
        setAccessibleName(expander, colorFieldStyleText());
        reminder.setTitle(colorFieldReminderText());
        colorTitle.set_text(colorFieldColorText());
        setAccessibleName(colorRow, colorFieldColorText());
        banner.setTitle(colorFieldBannerText());
        hide.setTitle(colorFieldHideText());
    }

    // Copies the owner's state into every row and writes nothing back. Safe to repeat: the same
    // style gives the same display.
    void render() {
        const std::optional<StyleModel> s = style();
        const ColorFieldRecord rec = record();
        const ColorFieldRows shown = colorFieldRows(rec);
        const std::string text = styleSummaryText(s, rec);
        const std::optional<Color> color = s ? s->color : std::nullopt;
        summary.set_text(text);
        summarySwatch.setColor(color);
        summarySwatch.set_visible(color.has_value());
        summary.set_visible(!text.empty());
        // The line goes away only when both parts are missing; a colour without any text still
        // shows its swatch.
        summaryRow.set_visible(color.has_value() || !text.empty());
        reminder.row.set_visible(shown.reminder);
        // The notice follows the reminder row, so tasks and records with a parent show neither.
        if (notice) notice->set_visible(shown.reminder);
        // A missing style and an unset value both show as off.
        reminder.set(s && s->reminder.value_or(false));
        colorSwatch.setColor(color);
        describeForScreenReaders(colorRow, color ? colorWordText(*color) + " " + colorHexText(*color)
                                                 : colorFieldNoColorText());
        banner.row.set_visible(shown.showInBanner);
        banner.set(s && s->showInBanner.value_or(false));
        hide.set(s && s->hide.value_or(false));
    }

    // Opens the dialog on the current colour and returns at once; the callback handles the answer
    // later.
    void pickColor() {
        const std::optional<StyleModel> s = style();
        Task<std::optional<Color>> asking = showColorDialog(&colorRow, s ? s->color : std::nullopt);
        dialogJob = start(std::move(asking), [this, alive = alive](Result<std::optional<Color>> r) {
            // Checked before any member is touched, since the section may have been destroyed
            // while the dialog was open.
            if (!*alive) return;
            if (r.error()) {
                Logger::instance().error("The colour dialog failed", r.error());
                return;
            }
            // Reads the style again instead of using the one from before the dialog, so edits made
            // in the meantime are kept. A dismissed dialog gives no choice and writes nothing.
            if (auto choice = colorChoiceFromDialog(r.value())) write(styleWithColor(style(), *choice));
        });
    }
};

ColorField::ColorField(EditControllerBase& controller, ColorFieldAccess access, Gtk::Widget* notice)
    : parts_(std::make_unique<Parts>(controller, std::move(access), notice)) {
    parts_->build();
}

// Clears the flag first, so a callback that still runs during the teardown returns early. The
// notice is taken out only if it still sits in these rows, as the owner may have moved it
// elsewhere.
ColorField::~ColorField() {
    *parts_->alive = false;
    parts_->controller.removeListener(parts_->listener);
    parts_->dialogJob.cancel();
    // The notice is the owner's.
    if (parts_->notice && parts_->notice->get_parent() == &parts_->rows) parts_->rows.remove(*parts_->notice);
}

Gtk::Widget& ColorField::widget() { return parts_->expander; }
void ColorField::refresh() { parts_->render(); }
void ColorField::languageChanged() {
    parts_->renderTexts();
    parts_->render();
}

}  // namespace ksv
