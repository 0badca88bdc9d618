// The notice at the top of a potential task's page: such a task has fewer editable options, and,
// when the page allows it, the link that turns it into a real task. The owner runs the
// conversion (while the page stays open, so a failure can be shown there).
#pragma once

#include <functional>
#include <memory>

namespace Gtk {
class Widget;
}

namespace ksv {

class VirtualTaskNotice {
public:
    // No callback: the notice without the link (a sub-entry cannot be converted on its own).
    explicit VirtualTaskNotice(std::function<void()> convert = {});
    ~VirtualTaskNotice();
    VirtualTaskNotice(const VirtualTaskNotice&) = delete;
    VirtualTaskNotice& operator=(const VirtualTaskNotice&) = delete;

    Gtk::Widget& widget();
    void languageChanged();

    struct Parts;

private:
    std::unique_ptr<Parts> parts_;
};

}  // namespace ksv
