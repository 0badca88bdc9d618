// The list of one day's entries on My Day and My Task (and, in selection mode, on the
// multi-select page): the banner box, the filter's banner, one row per entry (with the timeline
// rail when the timeline is on), the header row with the count and the generation link, the
// loading and error states, reordering by drag and drop or Alt+Up / Alt+Down, and the one-time
// scroll to the first open task.
//
// Only the rows in and near the view are made; the others are placeholders of their height, so
// a day of a thousand tasks builds, scrolls and goes in a bounded number of widgets. Made rows
// are keyed by uuid and kept across lists: a new list updates the rows it shares with the last
// one in place, sorts them without rebuilding, and adds or removes only the rest.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "model/uuid.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

class AppDatabase;
class ItemListHeader;
class ProviderContainer;
class Router;
class TaskTile;
class TaskWrapper;
struct DayListModel;
struct TaskRowActionItem;

struct DayTaskListOptions {
    bool selectionMode = false;
};

class DayTaskList {
public:
    DayTaskList(ProviderContainer& container, Router& router, AppDatabase& db, DayTaskListOptions options = {});
    ~DayTaskList();
    DayTaskList(const DayTaskList&) = delete;
    DayTaskList& operator=(const DayTaskList&) = delete;

    Gtk::Widget& widget();
    void languageChanged();

    // What is shown now; null while the list loads or failed.
    const DayListModel* model() const;
    // The uuids of the rows in their shown order.
    std::vector<Uuid> shownOrder() const;
    // The row of an entry, null when it has none or its row is not made (far out of view).
    TaskTile* tileOf(const Uuid& uuid) const;
    Gtk::Widget* rowWidgetOf(const Uuid& uuid) const;
    // Makes the entry's row now and scrolls it into view with the next layout; false when the
    // entry has no row.
    bool ensureShown(const Uuid& uuid);
    // How many rows are made now.
    std::size_t madeRowCount() const;
    ItemListHeader& header();
    Gtk::Widget& bannerBox();
    Gtk::Widget& filterBanner();
    // The vertical scroll position in pixels.
    double scrollOffset() const;

    // Moves the shown row at `from` so that it stands at `to` (what a drop and Alt+Up/Down do);
    // false when the list cannot be reordered or the indices are out of range.
    bool moveRow(std::size_t from, std::size_t to);
    // Called when the user scrolls on past the top of the list (the day page offers the day
    // before); nothing is called while no handler is set.
    void setPullPastTopHandler(std::function<void()> handler);
    // Where the focus goes when the row that held it leaves the list and no row is left, after
    // the header's controls: the page's add control; none for no more.
    void setFocusFallback(Gtk::Widget* control);
    // What the row's menu item does to the entry of the row, made or not ("Del Forever" asks
    // first); false when the entry has no row.
    bool act(const Uuid& uuid, const TaskRowActionItem& item);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Opens the entry's edit page ("taskEdit" or "ptaskEdit" with its URL-safe base64 uuid).
void openTaskEditor(Router& router, const TaskWrapper& entry);

}  // namespace ksv
