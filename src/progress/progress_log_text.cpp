// Interim body: empty texts and an empty row until the log texts are built.
#include "progress/progress_log_text.hpp"

#include <gtkmm.h>

namespace ksv {

std::string progressLogReasonLabel(ProgressLogReason) { return {}; }
std::string progressLogReasonIcon(ProgressLogReason) { return {}; }
std::string formatProgressLogEntry(const TaskPgrLogModel&, ProgressDebtMode, const std::optional<std::string>&,
                                   const std::string&) {
    return {};
}

struct ProgressLogLine::Parts {
    Gtk::Box box{Gtk::ORIENTATION_HORIZONTAL};
};

ProgressLogLine::ProgressLogLine(const TaskPgrLogModel&, ProgressDebtMode, const std::optional<std::string>&,
                                 const std::string&)
    : parts_(std::make_unique<Parts>()) {}
ProgressLogLine::~ProgressLogLine() = default;
Gtk::Widget& ProgressLogLine::widget() { return parts_->box; }

}  // namespace ksv
