/*
 * Turns a category into a clickable row in two steps: categoryTileView derives plain display data
 * and the route, and Parts::render copies that data onto the widgets. The constructor and update
 * both end in render, so a tile can be redrawn in place with a new category. A click goes through
 * openCategoryOfTile, which uses the category held at that moment.
 */
#include "plans/category_tile.hpp"

#include <gtkmm.h>

#include "app/widgets/accessible.hpp"
#include "app/widgets/shared_widget_css.hpp"
#include "plans/plan_providers.hpp"
#include "platform/provider.hpp"
#include "platform/router.hpp"

namespace ksv {

CategoryTileView categoryTileView(const PlanCatg& category) {
    CategoryTileView view;
    view.title = category.name;
    view.subtitle = category.desc;
    view.struck = category.deleted;
    view.muted = category.closed;
    view.route = "/category/" + category.uuid.toBase64Url();
    return view;
}

void openCategoryOfTile(ProviderContainer& container, Router& router, const PlanCatg& category) {
    // Selected before the push, so the page that the route opens already finds this category as
    // the current one.
    container.notifier(selectedCatgProvider).select(category);
    router.push(categoryTileView(category).route);
}

// Keeps its own copy of the category but only references to the container and router, which must
// outlive the tile.
struct CategoryTile::Parts {
    ProviderContainer& container;
    Router& router;
    PlanCatg category;
    Gtk::Button button;
    Gtk::Box box{Gtk::ORIENTATION_HORIZONTAL, 12};
    Gtk::Image icon;
    Gtk::Box texts{Gtk::ORIENTATION_VERTICAL, 2};
    Gtk::Label title, subtitle;

    Parts(ProviderContainer& c, Router& r, PlanCatg k) : container(c), router(r), category(std::move(k)) {
        // Shared by all tiles, so the style sheet is added once; while addScreenCss returns false,
        // the next tile tries again.
        static bool added = false;
        if (!added)
            added = addScreenCss(
                ".ksv-category-tile-icon { color: @ksv_primary; }\n"
                ".ksv-category-tile-subtitle { color: @ksv_onSurfaceVariant; }\n"
                ".ksv-category-tile-muted { color: alpha(@ksv_onSurfaceVariant, 0.6); }\n");
        icon.set_from_icon_name("folder-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
        icon.get_style_context()->add_class("ksv-category-tile-icon");
        for (Gtk::Label* l : {&title, &subtitle}) {
            l->set_xalign(0);
            l->set_line_wrap(true);
            l->set_lines(2);
            l->set_ellipsize(Pango::ELLIPSIZE_END);
        }
        subtitle.get_style_context()->add_class("ksv-category-tile-subtitle");
        texts.set_valign(Gtk::ALIGN_CENTER);
        texts.pack_start(title, Gtk::PACK_SHRINK);
        texts.pack_start(subtitle, Gtk::PACK_SHRINK);
        box.pack_start(icon, Gtk::PACK_SHRINK);
        box.pack_start(texts, Gtk::PACK_EXPAND_WIDGET);
        button.add(box);
        button.set_relief(Gtk::RELIEF_NONE);
        // Capturing `this` works because Parts sits on the heap and does not move; the category is
        // read at the click, so update needs no reconnect.
        button.signal_clicked().connect([this] { openCategoryOfTile(container, router, category); });
        button.show_all();
        // Set after the show_all above, so that a later show_all by a parent cannot bring back an
        // empty subtitle.
        subtitle.set_no_show_all(true);
        render();
    }

    void render() {
        const CategoryTileView view = categoryTileView(category);
        // Left empty for a category that is not struck, which also clears the strikethrough of an
        // earlier render.
        Pango::AttrList attrs;
        if (view.struck) {
            auto strike = Pango::Attribute::create_attr_strikethrough(true);
            attrs.insert(strike);
        }
        title.set_text(view.title);
        title.set_attributes(attrs);
        subtitle.set_text(view.subtitle);
        subtitle.set_attributes(attrs);
        subtitle.set_visible(!view.subtitle.empty());
        // Both branches are needed, since update may turn a closed category into an open one.
        if (view.muted) title.get_style_context()->add_class("ksv-category-tile-muted");
        else title.get_style_context()->remove_class("ksv-category-tile-muted");
        setAccessibleName(button, view.title);
    }
};

CategoryTile::CategoryTile(ProviderContainer& container, Router& router, PlanCatg category)
    : parts_(std::make_unique<Parts>(container, router, std::move(category))) {}

// Defined here because unique_ptr needs the complete Parts to destroy it.
CategoryTile::~CategoryTile() = default;
Gtk::Widget& CategoryTile::widget() { return parts_->button; }

void CategoryTile::update(PlanCatg category) {
    parts_->category = std::move(category);
    parts_->render();
}

}  // namespace ksv
