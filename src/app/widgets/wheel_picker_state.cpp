/*
 * Does the wheel's arithmetic without any widget: it turns offsets, steps and indices into a
 * selected entry, and texts into the numbers a screen reader works with. Scrolls and key steps are
 * clamped and then pass through select(), which decides whether anything changed.
 */
#include "app/widgets/wheel_picker_state.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace ksv {

namespace {

// An empty wheel gives 0; std::clamp must not be called with an upper bound below the lower one.
int wheelClamped(int index, int count) { return count <= 0 ? 0 : std::clamp(index, 0, count - 1); }

std::optional<long> wholeNumberOf(const std::string& text) {
    long n = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, n);
    // The whole text has to be used up: "05" gives 5, while "5 min" and an empty text give none.
    if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    return n;
}

// Each entry's value: its number when every entry is one, else its place from 1.
std::vector<double> wheelValues(const std::vector<std::string>& items) {
    std::vector<double> values;
    values.reserve(items.size());
    for (const std::string& item : items) {
        const auto n = wholeNumberOf(item);
        if (!n) break;
        values.push_back(static_cast<double>(*n));
    }
    // A break at the first entry that is no number leaves the list short, so all entries are
    // numbered by place instead.
    if (values.size() == items.size()) return values;
    values.clear();
    for (std::size_t i = 0; i < items.size(); ++i) values.push_back(static_cast<double>(i + 1));
    return values;
}

}  // namespace

WheelPickerState::WheelPickerState(int count, int initialIndex)
    : count_(std::max(0, count)), selected_(wheelClamped(initialIndex, count_)), initialIndex_(initialIndex) {}

bool WheelPickerState::restAt(double offset, double extent) {
    if (extent <= 0 || !std::isfinite(offset)) return false;
    // Rounds to the nearest entry: offset 70 with extent 32 is 2.19 and gives 2, while 80 is 2.5
    // and gives 3.
    return select(wheelClamped(static_cast<int>(std::lround(offset / extent)), count_));
}

bool WheelPickerState::step(int delta) { return select(wheelClamped(selected_ + delta, count_)); }

bool WheelPickerState::select(int index) {
    if (index < 0 || index >= count_ || index == selected_) return false;
    selected_ = index;
    return true;
}

WheelValue wheelValueOf(const std::vector<std::string>& items, int selected) {
    if (items.empty()) return {};
    const std::vector<double> values = wheelValues(items);
    const auto index = static_cast<std::size_t>(wheelClamped(selected, static_cast<int>(items.size())));
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return {values[index], *low, *high, items[index]};
}

int wheelIndexOfValue(const std::vector<std::string>& items, double value) {
    const std::vector<double> values = wheelValues(items);
    int best = 0;
    // The strict comparison keeps the earlier entry on a tie.
    for (std::size_t i = 1; i < values.size(); ++i)
        if (std::fabs(values[i] - value) < std::fabs(values[static_cast<std::size_t>(best)] - value))
            best = static_cast<int>(i);
    return best;
}

int wheelUpStep(const std::vector<std::string>& items) {
    const std::vector<double> values = wheelValues(items);
    return values.size() >= 2 && values.front() > values.back() ? -1 : 1;
}

std::optional<int> WheelPickerState::rebuilt(int count, int initialIndex) {
    count_ = std::max(0, count);
    // Compared with the index of the previous build, not with the selection, so a rebuild with the
    // same initial index respects the user's scrolling.
    const bool newInitial = initialIndex != initialIndex_;
    initialIndex_ = initialIndex;
    // Fewer items than before: the middle entry moves onto the last one left.
    if (selected_ >= count_) {
        selected_ = wheelClamped(selected_, count_);
        // With 31 entries, entry 30 in the middle and the same initial index, a rebuild with 28
        // entries returns 27.
        if (!newInitial || initialIndex < 0 || initialIndex >= count_) return selected_;
    }
    if (!newInitial || initialIndex == selected_ || initialIndex < 0 || initialIndex >= count_) return std::nullopt;
    selected_ = initialIndex;
    return selected_;
}

}  // namespace ksv
