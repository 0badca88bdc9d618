// The "Add a Task" bar at the foot of My Day: it shows the task draft (in italics, with the edit
// icon) or the invitation to add one, and opens the add sheet for the day the page shows (none
// on the undated list). The sheet stores the task; the day's list follows its live query.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "model/civil_date.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

class AppDatabase;
class ProviderContainer;
class Router;

// What the bar shows for the draft's content.
struct AddTaskBarView {
    std::string iconName;
    std::string text;
    bool italic = false;
    double opacity = 0.85;
    friend bool operator==(const AddTaskBarView&, const AddTaskBarView&) = default;
};
AddTaskBarView addTaskBarView(const std::string& draftContent);

class AddTaskBar {
public:
    AddTaskBar(ProviderContainer& container, AppDatabase& db, Router* router, std::optional<CivilDate> date);
    ~AddTaskBar();
    AddTaskBar(const AddTaskBar&) = delete;
    AddTaskBar& operator=(const AddTaskBar&) = delete;

    Gtk::Widget& widget();
    void setDate(std::optional<CivilDate> date);
    void languageChanged();

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace ksv
