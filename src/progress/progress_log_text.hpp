// One progress log entry as a line of text and as a row: the reason's label and icon, the signed
// amount in the account's mode and unit, and the entry's time. The change log page lists these,
// and the account page's recent changes show the same row.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "model/enums.hpp"
#include "model/task_pgr_log_model.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

// In the current language.
std::string progressLogReasonLabel(ProgressLogReason reason);
// A symbolic icon name of the desktop's icon theme.
std::string progressLogReasonIcon(ProgressLogReason reason);
// "<label>: <signed amount> (<time>)", the time in `timeZoneName` (the local zone when empty).
std::string formatProgressLogEntry(const TaskPgrLogModel& entry, ProgressDebtMode mode,
                                   const std::optional<std::string>& unit, const std::string& timeZoneName);

// The icon (16), then the entry's text in the small body style, wrapping; 8 below.
class ProgressLogLine {
public:
    ProgressLogLine(const TaskPgrLogModel& entry, ProgressDebtMode mode, const std::optional<std::string>& unit,
                    const std::string& timeZoneName);
    ~ProgressLogLine();
    ProgressLogLine(const ProgressLogLine&) = delete;
    ProgressLogLine& operator=(const ProgressLogLine&) = delete;

    Gtk::Widget& widget();

    struct Parts;

private:
    std::unique_ptr<Parts> parts_;
};

}  // namespace ksv
