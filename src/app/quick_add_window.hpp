// The small quick-add window: one page (QuickAddPage) that opens the add sheet over its window as
// soon as it is shown, stores "lastWidgetUpdateTs" when a task was added and then closes its
// window, whether the sheet added a task, was dismissed or failed. Escape on the page itself
// closes it too. The same page serves both hosts: the window of a `kestrova --quick-add` process
// (the reduced application, no router) and the small window a running main window opens when
// such a process asks it over the session bus (QuickAddWindows).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "model/civil_date.hpp"
#include "platform/task.hpp"

namespace Gtk {
class Widget;
class Window;
}  // namespace Gtk

namespace ksv {

class PreferenceStore;
class ProviderContainer;

// Opens the add sheet modally over `parent` for a task on `day`; true when a task was added.
using QuickAddSheet = std::function<Task<bool>(Gtk::Window& parent, CivilDate day)>;

struct QuickAddHooks {
    QuickAddSheet sheet;
    // Where the time stamp goes; none stores nothing.
    std::shared_ptr<PreferenceStore> preferences;
    // The day of the new task, read when the sheet opens (the logical today of the settings).
    std::function<CivilDate()> day;
    // Run after a task was added and the time stamp stored, before the window closes; none runs
    // nothing. A process with no main window tells the home widget of today's list and sends its
    // change up this way (a main window's own listener of today's list does the first); it must
    // not fail.
    std::function<Task<void>()> afterAdd;
};

// The page, a new managed widget. Once it is mapped in a window it runs the sheet once and then,
// on a later turn, calls `close` (which must end the window; it may destroy the page).
Gtk::Widget* newQuickAddPage(QuickAddHooks hooks, std::function<void()> close);

// The main window's small quick-add windows: at most one at a time. open() shows a new one, or
// brings the open one to the front.
class QuickAddWindows {
public:
    explicit QuickAddWindows(QuickAddHooks hooks);
    ~QuickAddWindows();
    QuickAddWindows(const QuickAddWindows&) = delete;
    QuickAddWindows& operator=(const QuickAddWindows&) = delete;

    void open();
    // The open window, none when there is none.
    Gtk::Window* window() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The program's add sheet comes from the task screens, which sit above this layer: they register
// how to make it over a container once, when the library loads. Without a registration the
// window shows its page only.
using QuickAddSheetFactory = std::function<QuickAddSheet(ProviderContainer& container)>;
void registerQuickAddSheet(QuickAddSheetFactory factory);
QuickAddSheet programQuickAddSheet(ProviderContainer& container);

// The same for the step after an add in a process with no main window (today's list to the home
// widget, then its own sync pass); the program's is none unless the container runs in the
// widget mode.
using QuickAddAfterAddFactory = std::function<std::function<Task<void>()>(ProviderContainer& container)>;
void registerQuickAddAfterAdd(QuickAddAfterAddFactory factory);
std::function<Task<void>()> programQuickAddAfterAdd(ProviderContainer& container);

// The window's title and the page's heading, in the current language.
std::string quickAddTitle();

}  // namespace ksv
