// The plan edit page's collapsed "Plan Controls": the enable switch, Max Count and Sleep as
// steppers, and the Delay If, Start If, Stop If and Delete If condition lists as tag chips. It
// holds no rule and no record: it shows the values it is given and reports each press to its
// owner (the page wires the handlers to the plan edit controller and hands the new values back
// with set()).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/widgets/tag_picker_dialog.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

enum class PlanConditionList { delayIf, startIf, stopIf, delIf };

struct PlanControlsValues {
    bool off = false;
    std::optional<std::int64_t> maxCount;
    std::optional<std::int64_t> sleep;
    std::vector<std::string> delayIf, startIf, stopIf, delIf;
    friend bool operator==(const PlanControlsValues&, const PlanControlsValues&) = default;
};

struct PlanControlsHandlers {
    std::function<void()> toggleOff;  // whatever position the switch reports
    std::function<void(std::optional<int>)> adjustMaxCount;  // +1, -1, none: reset
    std::function<void(std::optional<int>)> adjustSleep;
    std::function<void(PlanConditionList, const std::string&)> addCondition;     // trimmed, not empty
    std::function<void(PlanConditionList, const std::string&)> removeCondition;
    TagSource planTags;  // what the chips' add dialogs offer behind their search button
};

// The switch row's texts: "Enabled", or "Disabled" with "Plan will not execute".
struct PlanEnableTexts {
    std::string title;
    std::string detail;
};
PlanEnableTexts planEnableTexts(bool off);

class PlanControlsSection {
public:
    PlanControlsSection(PlanControlsValues values, PlanControlsHandlers handlers);
    ~PlanControlsSection();
    PlanControlsSection(const PlanControlsSection&) = delete;
    PlanControlsSection& operator=(const PlanControlsSection&) = delete;

    Gtk::Widget& widget();
    void set(const PlanControlsValues& values);
    void languageChanged();

    struct Parts;

private:
    std::unique_ptr<Parts> parts_;
};

}  // namespace ksv
