// What a task or potential-task page shows before its form: a bar with the back button and the
// title, and the route's loading, missing ("Task Not Found") or failed text under it. The texts
// are the route table's, so a missing record reads the same on every record page.
#pragma once

#include <functional>
#include <memory>

namespace Gtk {
class Widget;
}

namespace ksv {

struct RoutePageState;

class TaskEditLoadingView {
public:
    explicit TaskEditLoadingView(std::function<void()> back);
    ~TaskEditLoadingView();
    TaskEditLoadingView(const TaskEditLoadingView&) = delete;
    TaskEditLoadingView& operator=(const TaskEditLoadingView&) = delete;

    Gtk::Widget& widget();
    void render(const RoutePageState& state);
    std::string title() const;

    struct Parts;

private:
    std::unique_ptr<Parts> parts_;
};

}  // namespace ksv
