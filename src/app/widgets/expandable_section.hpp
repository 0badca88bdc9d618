// A block of content behind a toggle row: a full-width row with one arrow in its middle (down
// while collapsed, up while expanded); pressing it shows or hides the block with a 200 ms
// cross-fade. It starts collapsed every time it is made; nothing is stored.
#pragma once

#include <memory>
#include <string>

namespace Gtk {
class Widget;
}

namespace ksv {

class ExpandableSection {
public:
    // The child is not owned; `accessibleName` is what the toggle is called.
    ExpandableSection(Gtk::Widget& child, std::string accessibleName);
    ~ExpandableSection();
    ExpandableSection(const ExpandableSection&) = delete;
    ExpandableSection& operator=(const ExpandableSection&) = delete;

    Gtk::Widget& widget();
    bool expanded() const;
    void toggle();
    // The toggle row (for tests and focus).
    Gtk::Widget& toggleRow();

    struct Parts;

private:
    std::unique_ptr<Parts> parts_;
};

}  // namespace ksv
