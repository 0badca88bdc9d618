// The account page's "Recent Changes" card: what the account held at the start of today, what
// changed since, the balance of the day before and the last seven days as a line chart, and the
// latest log entries (today's newest first, then up to three older ones).
// It loads once, when it is made (loadRecentChanges), and shows nothing while loading, after a
// failure or without a result; pressing the card opens the account's change log.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "model/progress_debt_model.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

class AppDatabase;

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
