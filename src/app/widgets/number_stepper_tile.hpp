// A list row over a whole number that is either set or none: icon, title, the value (or the
// none label) on a second line, and icon buttons Reset, Decrease and Increase, each offered only
// where it would do something. The row stores nothing: it reports a step (+1, -1, or none for a
// reset) and its owner hands the new value back with set().
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Gtk {
class Widget;
}

namespace ksv {

// Which buttons the row offers for a value, and its second line, free of any display.
struct NumberStepperView {
    std::string secondLine;  // the value in digits, else the none label; empty: no second line
    bool reset = false;      // the value is set
    bool decrease = false;   // the value is set and above 1, so a step never goes below 1
    bool increase = true;
    friend bool operator==(const NumberStepperView&, const NumberStepperView&) = default;
};
NumberStepperView numberStepperView(std::optional<std::int64_t> value, const std::string& noneLabel);

struct NumberStepperFields {
    std::string iconName;  // none when empty
    std::string title;
    std::optional<std::int64_t> value;
    std::string noneLabel;
    std::function<void(std::optional<int>)> onStep;
};

class NumberStepperTile {
public:
    explicit NumberStepperTile(NumberStepperFields fields);
    ~NumberStepperTile();
    NumberStepperTile(const NumberStepperTile&) = delete;
    NumberStepperTile& operator=(const NumberStepperTile&) = delete;

    Gtk::Widget& widget();
    // Shows the value without reporting it.
    void set(std::optional<std::int64_t> value);
    // The texts of the current language.
    void setTexts(std::string title, std::string noneLabel);

    struct Parts;

private:
    std::unique_ptr<Parts> parts_;
};

}  // namespace ksv
