// What a wheel of texts holds between its scrolling and its owner, free of any display: the entry
// in the middle, where a scroll comes to rest (the nearest entry, so the wheel snaps), the
// keyboard's steps, and what a rebuild with another initial entry does: it moves the wheel only
// when that entry is new, differs from the one in the middle and lies within the items.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ksv {

class WheelPickerState {
public:
    // An initial index outside the items starts at the nearest end.
    WheelPickerState(int count, int initialIndex);

    int count() const { return count_; }
    int selected() const { return selected_; }

    // The scroll offset (in the units of `extent`, the height of one entry) at which `index`
    // stands in the middle.
    static double offsetOf(int index, double extent) { return index * extent; }

    // Each returns true when the entry in the middle changed (the owner is told then).
    // The scroll came to rest at `offset`: the nearest entry is selected.
    bool restAt(double offset, double extent);
    // Up (-1) or down (+1) by n entries, stopping at the ends.
    bool step(int delta);
    // A tap on an entry, or Home/End; ignored outside the items.
    bool select(int index);

    // The owner built the wheel again with these items and initial index: the entry to jump to,
    // or none when the wheel stays where the user left it.
    std::optional<int> rebuilt(int count, int initialIndex);

private:
    int count_ = 0;
    int selected_ = 0;
    int initialIndex_ = 0;
};

// What a screen reader is told of a wheel, as of a spin button: its value, the range and the
// entry shown. Entries that all read as whole numbers ("1" .. "31", "00" .. "59") give their
// numbers; other entries their place, 1 for the first.
struct WheelValue {
    double value = 0;
    double minimum = 0;
    double maximum = 0;
    std::string text;
    friend bool operator==(const WheelValue&, const WheelValue&) = default;
};
WheelValue wheelValueOf(const std::vector<std::string>& items, int selected);
// The entry a screen reader's new value asks for: the one whose value is nearest.
int wheelIndexOfValue(const std::vector<std::string>& items, double value);
// The step through the entries that the Up key takes: towards the higher value, as on a spin
// button (the next entry for rising numbers and for words, the one before for falling numbers).
int wheelUpStep(const std::vector<std::string>& items);

}  // namespace ksv
