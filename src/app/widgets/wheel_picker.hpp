// A scroll wheel of texts: the entry in the middle is the chosen one. Scrolling comes to rest on
// the nearest entry (the wheel snaps), a tap on an entry or the arrow, Page, Home and End keys
// bring it to the middle (Up and Page Up towards the higher value, wheelUpStep), and every change of the middle entry is reported with its position.
// The owner rebuilds it with update(); the wheel keeps its place unless the initial index
// changed (WheelPickerState). A screen reader hears a spin button: the entry in the middle as its
// value, the range of the entries, and every change (wheelValueOf).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Gtk {
class Widget;
}

namespace ksv {

struct WheelPickerFields {
    std::vector<std::string> items;
    int initialIndex = 0;
    std::function<void(int)> onSelected;
    int width = 120;
    int height = 96;
    int itemExtent = 32;
    std::string accessibleName;  // what a screen reader calls the wheel (its caption)
};

class WheelPicker {
public:
    explicit WheelPicker(WheelPickerFields fields);
    ~WheelPicker();
    WheelPicker(const WheelPicker&) = delete;
    WheelPicker& operator=(const WheelPicker&) = delete;

    Gtk::Widget& widget();
    int selected() const;
    // Built again with these items and initial index.
    void update(std::vector<std::string> items, int initialIndex);

    struct Parts;

private:
    std::unique_ptr<Parts> parts_;
};

}  // namespace ksv
