/*
 * Turns a category entry into plain display content, then into a clickable row. The content step
 * touches no widget, so text, count and route can be compared by value; the row copies what it
 * shows and reports a click through the callback alone. The route is therefore the caller's to
 * push.
 */
#include "app/widgets/clipping_category_card.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include "app/widgets/accessible.hpp"
#include "app/widgets/filter_styles.hpp"
#include "platform/texts.hpp"

namespace ksv {

ClippingCategoryCardContent clippingCategoryCardContent(const ClippingCatg& entry) {
    // Without a uuid the entry's own name is ignored in favour of the translated one, while its
    // count is kept.
    if (!entry.uuid) {
        return {"mail-read-symbolic", tr("Uncategorized", "未分类", "未分類", "Sin categoría"), entry.itemCount,
                "/clippings/category/uncategorized"};
    }
    // The URL-safe base64 alphabet has no "/" or "+", so the id stays one path segment.
    return {"folder-symbolic", entry.name, entry.itemCount, "/clippings/category/" + entry.uuid->toBase64Url()};
}

struct ClippingCategoryCard::View : Gtk::Button {
    View(const ClippingCategoryCardContent& content, std::function<void()> tap) : onTap(std::move(tap)) {
        ensureFilterWidgetStyles();
        set_name("clipping-category-card");
        get_style_context()->add_class("clipping-category-card");
        set_relief(Gtk::RELIEF_NONE);
        set_margin_start(16);
        set_margin_end(16);
        set_margin_top(4);
        set_margin_bottom(4);
        icon.set_from_icon_name(content.iconName, Gtk::ICON_SIZE_LARGE_TOOLBAR);
        name.set_text(content.name);
        name.set_xalign(0);
        name.set_ellipsize(Pango::ELLIPSIZE_END);
        name.set_single_line_mode(true);
        name.set_hexpand(true);
        count.set_text(std::to_string(content.count));
        count.get_style_context()->add_class("count");
        row.set_spacing(16);
        row.pack_start(icon, Gtk::PACK_SHRINK);
        row.pack_start(name, Gtk::PACK_EXPAND_WIDGET);
        row.pack_start(count, Gtk::PACK_SHRINK);
        add(row);
        // Joins both labels into one name for the whole button, such as "Recipes, 12".
        setAccessibleName(*this, content.name + ", " + std::to_string(content.count));
        signal_clicked().connect([this] {
            if (onTap) onTap();
        });
        show_all();
    }

    std::function<void()> onTap;
    Gtk::Box row;
    Gtk::Image icon;
    Gtk::Label name;
    Gtk::Label count;
};

ClippingCategoryCard::ClippingCategoryCard(const ClippingCategoryCardContent& content, std::function<void()> onTap)
    : view_(std::make_unique<View>(content, std::move(onTap))) {}
// Defaulted here, where View is complete, because unique_ptr needs the full type to delete it.
ClippingCategoryCard::~ClippingCategoryCard() = default;
Gtk::Widget& ClippingCategoryCard::widget() { return *view_; }

}  // namespace ksv
