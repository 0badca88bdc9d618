// The account page's "Recent Changes" card: what the account held at the start of today, what
// changed since, and the latest log entries (today's newest first, then up to three older ones).
// It loads once, when it is made, and shows nothing while loading, after a failure or without a
// result; pressing the card opens the account's change log.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <vector>

#include "model/progress_debt_model.hpp"
#include "model/task_pgr_log_model.hpp"
#include "platform/task.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

class AppDatabase;

struct RecentChanges {
    std::vector<TaskPgrLogModel> entries;
    ProgressDebtMode mode = ProgressDebtMode::time;
    std::string initialText;
    std::string changeText;
    bool changeNegative = false;
};

// Today is the calendar day of now in `timeZoneName` (the local zone when empty or unknown).
Task<RecentChanges> loadRecentChanges(AppDatabase& db, ProgressDebtModel initial, ProgressDebtModel current,
                                      std::string timeZoneName);

class RecentChangesSection {
public:
    RecentChangesSection(AppDatabase& db, const ProgressDebtModel& initial, const ProgressDebtModel& current,
                         std::string timeZoneName, std::function<void()> openLogs);
    ~RecentChangesSection();
    RecentChangesSection(const RecentChangesSection&) = delete;
    RecentChangesSection& operator=(const RecentChangesSection&) = delete;

    Gtk::Widget& widget();
    // The load has finished (shown or not).
    bool loaded() const;

    struct Parts;

private:
    std::unique_ptr<Parts> parts_;
};

}  // namespace ksv
