// The navigation drawer's entries as data: which entries there are (the fixed ones and one per
// plan category), which one the current location selects, and what a tap does. The drawer
// widget renders this table and hands taps back to applyDrawerTap.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/plan_category.hpp"

namespace ksv {

class ProviderContainer;
class Router;

enum class DrawerEntryKind { myDay, myTask, progress, plans, category, planPacks, clippings, search, settings };

struct DrawerEntry {
    DrawerEntryKind kind = DrawerEntryKind::myDay;
    std::string location;               // the location the entry stands for
    std::optional<PlanCatg> category;   // for a category entry
};

// The entries top to bottom; the category entries are left out while `categories` is null (the
// list is loading or could not be read).
std::vector<DrawerEntry> drawerEntries(const std::vector<PlanCatg>* categories);

// The entry's label in the current language (a category's own name).
std::string drawerEntryLabel(const DrawerEntry& entry);

// Whether the entry is the current location's: its own path, and for Plan Packs and Clippings
// also every path below theirs (a package's page, a clipping category).
bool drawerEntrySelected(const DrawerEntry& entry, std::string_view path);

enum class DrawerNavigation {
    none,  // the entry is the current location: the drawer only closes
    go,    // replaces the navigation stack
    push,  // lays the page over the current one, so Back returns
};

struct DrawerTap {
    DrawerNavigation navigation = DrawerNavigation::none;
    std::string location;
    friend bool operator==(const DrawerTap&, const DrawerTap&) = default;
};

// None on the entry's own location, else where it leads.
DrawerTap drawerTap(const DrawerEntry& entry, std::string_view currentPath);

// Sets what the target page reads (the day flag, the selected category), then navigates.
void applyDrawerTap(ProviderContainer& container, Router& router, const DrawerEntry& entry, const DrawerTap& tap);

// Where the drawer's header leads.
inline constexpr std::string_view kDrawerHeaderLocation = "/me";

}  // namespace ksv
