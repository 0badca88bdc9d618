// An expander whose header is a bold title over a wrapping one-line summary, as the relation
// sections of the task and plan pages show. A screen reader hears the title as the expander's
// name and the summary as its description: an expander whose label is a box of its own would
// otherwise be a nameless toggle, with the box left out of the accessibility tree.
#pragma once

#include <memory>
#include <string>

namespace Gtk {
class Expander;
class Widget;
}

namespace ksv {

class SummaryExpander {
public:
    SummaryExpander();
    ~SummaryExpander();
    SummaryExpander(const SummaryExpander&) = delete;
    SummaryExpander& operator=(const SummaryExpander&) = delete;

    Gtk::Expander& widget();
    // The one child the expander opens onto.
    void add(Gtk::Widget& child);
    void setTitle(const std::string& title);
    // An empty summary hides its line.
    void setSummary(const std::string& summary);

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace ksv
