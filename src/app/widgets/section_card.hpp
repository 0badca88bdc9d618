// A titled card of an edit page: an icon and a title in a header row, the owner's content below,
// and, when the owner gives a tap handler, the whole card pressable (with an arrow at the end of
// the header) and reachable from the keyboard.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace Gtk {
class Box;
class Widget;
}

namespace ksv {

class SectionCard {
public:
    // `spacing` lies between the content's children.
    SectionCard(std::string iconName, std::string title, int spacing = 8, std::function<void()> onTap = {});
    ~SectionCard();
    SectionCard(const SectionCard&) = delete;
    SectionCard& operator=(const SectionCard&) = delete;

    Gtk::Widget& widget();
    // The owner packs its rows here.
    Gtk::Box& content();
    void setTitle(const std::string& title);
    // What a pressable card says after its title: a button hides its content from a screen
    // reader, so the figures the card shows are said here.
    void setDescription(const std::string& text);

    struct Parts;

private:
    std::unique_ptr<Parts> parts_;
};

}  // namespace ksv
