// Progress accounts and log entries booked at chosen instants in a database file, for the
// loaders and the change log page. Bookings go through the real ProgressDao, so the account's
// figures and its log agree as they do in use; each booking runs under a fake clock set to its
// instant, and the system clock is back afterwards.
#pragma once

#include <cstdint>

#include "database/app_database.hpp"
#include "database/progress_dao.hpp"
#include "database/progress_rows.hpp"
#include "model/progress_booking.hpp"
#include "platform/run.hpp"
#include "support/test_env.hpp"

namespace ksv::test {

inline Uuid addProgressAccountRow(AppDatabase& db, const ProgressDebtModel& account) {
    auto body = [&db, account](Tx& tx) {
        const TaskProgressSituationsCompanion c = progressInsertCompanion(account);
        db.taskProgressSituations().insert(tx, c);
        return c.uuid.value();
    };
    return runUntilComplete(db.run(std::move(body)));
}

// Books the delta as the reason would, stamped at `atMs`.
inline void bookProgressAt(AppDatabase& db, const Uuid& account, ProgressLogReason reason, ProgressDelta delta,
                           std::int64_t atMs) {
    const auto flags = bookingFlagsFor(reason);
    FakeClockScope clock{WallTime(std::chrono::milliseconds(atMs))};
    runUntilComplete(db.progressDao().applyDelta(ProgressBooking{.progressId = account,
                                                                 .reason = reason,
                                                                 .changeTotals = flags.changeTotals,
                                                                 .changeBalance = flags.changeBalance,
                                                                 .delta = delta}));
}

}  // namespace ksv::test
