// The lists of plans on the plans page and its multi-select page. PlanListView shows given plans
// as PlanTile rows keyed by uuid (hidden ones left out unless the filter shows them), with the
// filter banner above and the counts footer below, and lets the rows be dragged (or moved with
// Alt+Up and Alt+Down) while the filter does not narrow the list. CategoryPlanList follows the
// plans of one category, GroupedPlanList every category's plans under its heading. The rules
// live in plan_list_model.hpp.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/plan.hpp"
#include "model/search_model.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

class AppDatabase;
class ProviderContainer;
class Router;

struct PlanListOptions {
    bool selectionMode = false;  // a check mark per row, no footer, room for the bar below
    bool embedded = false;       // a group of the grouped list: no scrolling, no banner
};

class PlanListView {
public:
    PlanListView(ProviderContainer& container, Router& router, AppDatabase& db, PlanListOptions options);
    ~PlanListView();
    PlanListView(const PlanListView&) = delete;
    PlanListView& operator=(const PlanListView&) = delete;

    Gtk::Widget& widget();
    // Updates the rows in place.
    void setPlans(const std::vector<Plan>& plans, const SearchModel& filter);
    void languageChanged();
    // The plans with a row, in order.
    const std::vector<Plan>& shownPlans() const;
    bool reorderable() const;
    // Moves the row at `from` to `to` (a drop or Alt+Up/Down).
    void move(std::size_t from, std::size_t to);
    // Where the focus goes when the row that held it leaves the list and no row is left, after
    // the footer's controls: the page's add control; none for no more.
    void setFocusFallback(Gtk::Widget* control);

    struct Parts;

private:
    std::unique_ptr<Parts> parts_;
};

// A heading line above a group.
class CategorySectionHeader {
public:
    explicit CategorySectionHeader(const std::string& text);
    ~CategorySectionHeader();
    Gtk::Widget& widget();
    void setText(const std::string& text);

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

// The live plans of one category (none: without a category); in selection mode without the
// filter.
class CategoryPlanList {
public:
    CategoryPlanList(ProviderContainer& container, Router& router, AppDatabase& db, std::optional<Uuid> category,
                     bool selectionMode);
    ~CategoryPlanList();
    CategoryPlanList(const CategoryPlanList&) = delete;
    CategoryPlanList& operator=(const CategoryPlanList&) = delete;

    Gtk::Widget& widget();
    void languageChanged();
    PlanListView& list();
    void setFocusFallback(Gtk::Widget* control);  // as PlanListView's

    struct Parts;

private:
    std::unique_ptr<Parts> parts_;
};

// Every category's plans under its heading, "Uncategorized" first, each group with its own
// footer and the filter banner once at the top.
class GroupedPlanList {
public:
    GroupedPlanList(ProviderContainer& container, Router& router, AppDatabase& db);
    ~GroupedPlanList();
    GroupedPlanList(const GroupedPlanList&) = delete;
    GroupedPlanList& operator=(const GroupedPlanList&) = delete;

    Gtk::Widget& widget();
    void languageChanged();
    void setFocusFallback(Gtk::Widget* control);  // as PlanListView's, for every group

    struct Parts;

private:
    std::unique_ptr<Parts> parts_;
};

// "Error: " and the failure, as the lists and the page show a failed load.
std::string planListErrorText(std::exception_ptr error);

}  // namespace ksv
