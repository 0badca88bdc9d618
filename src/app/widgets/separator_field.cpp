/*
 * Edits the separator text inside a style that the owner holds and exposes through a getter and a
 * setter. Two free functions convert between the optional style and plain text, and the row widget
 * connects them to a text view. The style is read once to fill the field; on an edit it is read
 * again, the changed copy is derived from it, and the setter is called if the two differ.
 */
#include "app/widgets/separator_field.hpp"

#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>

#include "app/widgets/accessible.hpp"
#include "app/widgets/shared_widget_css.hpp"
#include "platform/texts.hpp"

namespace ksv {

// A missing style and a style without a separator both read as empty text.
std::string separatorTextOf(const std::optional<StyleModel>& style) {
    return style && style->separator ? *style->separator : std::string();
}

// Empty text means no separator and is not stored as an empty string. Without a style, "" stays
// none and "--" makes a style with just that separator; with a style, "" clears the separator but
// keeps the style and its other members.
std::optional<StyleModel> styleWithSeparator(const std::optional<StyleModel>& style, const std::string& text) {
    if (!style) {
        if (text.empty()) return std::nullopt;
        StyleModel fresh;
        fresh.separator = text;
        return fresh;
    }
    StyleModel next = *style;
    if (text.empty()) next.separator.reset();
    else next.separator = text;
    return next;
}

namespace {

class SeparatorFieldRow : public Gtk::Box {
public:
    explicit SeparatorFieldRow(ItemStyleAccess access) : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 16), access_(std::move(access)) {
        ensureSharedWidgetCss();
        set_border_width(8);
        icon_.set_from_icon_name("format-justify-fill-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
        icon_.set_valign(Gtk::ALIGN_START);
        const std::string caption = tr("Separator", "分隔符", "区切り", "Separador");
        caption_.set_text(caption);
        caption_.set_xalign(0);
        caption_.get_style_context()->add_class(widget_css::kCaption);
        text_.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
        // Tab then moves the focus on instead of entering a tab character.
        text_.set_accepts_tab(false);
        text_.set_left_margin(8);
        text_.set_right_margin(8);
        text_.set_top_margin(8);
        text_.set_bottom_margin(8);
        setAccessibleName(text_, caption);
        // Filled before the changed signal is connected below, so showing the stored text does not
        // write it back.
        text_.get_buffer()->set_text(separatorTextOf(access_.style ? access_.style() : std::nullopt));
        // One line at rest, room for a second; longer texts scroll inside the field.
        scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        scroller_.get_style_context()->add_class(widget_css::kOutlinedField);
        scroller_.set_propagate_natural_height(true);
        const int line = fontLineHeight();
        // The 16 is the text's top and bottom margin of 8 each. A line of 18 pixels gives a height
        // from 34 to 52.
        scroller_.set_min_content_height(line + 16);
        scroller_.set_max_content_height(2 * line + 16);
        scroller_.add(text_);
        column_.pack_start(caption_, Gtk::PACK_SHRINK);
        column_.pack_start(scroller_, Gtk::PACK_SHRINK);
        pack_start(icon_, Gtk::PACK_SHRINK);
        pack_start(column_, Gtk::PACK_EXPAND_WIDGET);
        text_.get_buffer()->signal_changed().connect([this] { textChanged(); });
        show_all();
    }

private:
    // Measures a sample with an ascender and a descender in the field's own font; 18 stands in if
    // the layout reports no height.
    int fontLineHeight() {
        auto layout = text_.create_pango_layout("Ag");
        int w = 0, h = 0;
        layout->get_pixel_size(w, h);
        return h > 0 ? h : 18;
    }
    void textChanged() {
        // With either function absent, typing changes the field but no style.
        if (!access_.style || !access_.setStyle) return;
        // Read anew on each edit, so changes made to the style's other members in the meantime are
        // kept.
        const std::optional<StyleModel> current = access_.style();
        std::optional<StyleModel> next = styleWithSeparator(current, text_.get_buffer()->get_text());
        if (next != current) access_.setStyle(std::move(next));
    }

    ItemStyleAccess access_;
    Gtk::Image icon_;
    Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 6};
    Gtk::Label caption_;
    Gtk::ScrolledWindow scroller_;
    Gtk::TextView text_;
};

}  // namespace

// The row is managed: the container it is added to takes over its lifetime.
Gtk::Widget* newSeparatorField(ItemStyleAccess access) { return Gtk::make_managed<SeparatorFieldRow>(std::move(access)); }

}  // namespace ksv
