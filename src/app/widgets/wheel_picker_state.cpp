#include "app/widgets/wheel_picker_state.hpp"

#include <algorithm>
#include <cmath>

namespace ksv {

namespace {

int wheelClamped(int index, int count) { return count <= 0 ? 0 : std::clamp(index, 0, count - 1); }

}  // namespace

WheelPickerState::WheelPickerState(int count, int initialIndex)
    : count_(std::max(0, count)), selected_(wheelClamped(initialIndex, count_)), initialIndex_(initialIndex) {}

bool WheelPickerState::restAt(double offset, double extent) {
    if (extent <= 0 || !std::isfinite(offset)) return false;
    return select(wheelClamped(static_cast<int>(std::lround(offset / extent)), count_));
}

bool WheelPickerState::step(int delta) { return select(wheelClamped(selected_ + delta, count_)); }

bool WheelPickerState::select(int index) {
    if (index < 0 || index >= count_ || index == selected_) return false;
    selected_ = index;
    return true;
}

std::optional<int> WheelPickerState::rebuilt(int count, int initialIndex) {
    count_ = std::max(0, count);
    const bool newInitial = initialIndex != initialIndex_;
    initialIndex_ = initialIndex;
    // Fewer items than before: the middle entry moves onto the last one left.
    if (selected_ >= count_) {
        selected_ = wheelClamped(selected_, count_);
        if (!newInitial || initialIndex < 0 || initialIndex >= count_) return selected_;
    }
    if (!newInitial || initialIndex == selected_ || initialIndex < 0 || initialIndex >= count_) return std::nullopt;
    selected_ = initialIndex;
    return selected_;
}

}  // namespace ksv
