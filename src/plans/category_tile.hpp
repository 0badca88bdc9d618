// The row of one plan category (the sync screens list categories with it): a folder icon, the
// name, the description under it, struck through for a deleted category and muted for a closed
// one. A tap makes it the plans page's category and opens that page. The view is display-free.
#pragma once

#include <memory>
#include <string>

#include "model/plan_category.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

class ProviderContainer;
class Router;

struct CategoryTileView {
    std::string title;
    std::string subtitle;  // the description; empty: no subtitle line
    bool struck = false;   // deleted
    bool muted = false;    // closed: the secondary colour at 60 %
    std::string route;     // "/category/" and the uuid in URL-safe base64
    friend bool operator==(const CategoryTileView&, const CategoryTileView&) = default;
};

CategoryTileView categoryTileView(const PlanCatg& category);
// The tap: selects the category for the plans page, then pushes its route.
void openCategoryOfTile(ProviderContainer& container, Router& router, const PlanCatg& category);

class CategoryTile {
public:
    CategoryTile(ProviderContainer& container, Router& router, PlanCatg category);
    ~CategoryTile();
    CategoryTile(const CategoryTile&) = delete;
    CategoryTile& operator=(const CategoryTile&) = delete;

    Gtk::Widget& widget();
    void update(PlanCatg category);

    struct Parts;

private:
    std::unique_ptr<Parts> parts_;
};

}  // namespace ksv
