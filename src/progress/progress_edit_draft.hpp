// The account editor's form without a display: the account as opened and as edited, the edits
// the page offers ("+" and "-", the mode and direction switches, the totals), the three change
// groups Save works by, and Save itself.
//
// Save is one transaction against the row as stored then: the balance moves by the edit's
// difference as one logged manual adjustment, the totals are set when they were edited, and only
// the descriptive fields (name, description, mode, direction) are written back, so an order key
// or trash flag that changed elsewhere while the page was open is kept as stored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/widgets/edit_controller.hpp"
#include "model/progress_booking.hpp"
#include "model/progress_debt_model.hpp"
#include "platform/task.hpp"

namespace ksv {

class AppDatabase;

class ProgressEditDraft : public EditController<ProgressDebtModel> {
public:
    using EditController<ProgressDebtModel>::EditController;

    std::optional<DraftType> entityKind() const override { return DraftType::progress; }
    std::optional<Uuid> recordUuid() const override { return initial().uuid; }
    bool isDeleted() const override { return initial().deleted; }
    bool canCopy() const override { return initial().uuid.has_value(); }

    // The current account without its uuid, every other field kept: what Copy inserts.
    ProgressDebtModel copyForNew() const;

    // The balance figures (duration, times, intValue, floatValue) differ from the opened ones.
    bool valueChanged() const;
    // intSum, floatSum, durationSum or timesSum differ (a real total that is not a number counts
    // as changed).
    bool totalsChanged() const;
    // name, desc, unit, mode, direction, seq or deleted differ.
    bool infoChanged() const;
    // Current minus initial balance; an absent custom figure counts as zero unless both are
    // absent, which leaves that delta absent.
    ProgressDelta balanceDifference() const;

    void setName(std::string name);
    void setDesc(std::string desc);
    // "+" (sign 1) and "-" (sign -1): a whole number moves times (count) or intValue (custom
    // integer), a duration the time balance, a real the custom real balance. ArgumentError when
    // the figure would leave the 64-bit range.
    void addWhole(int sign, std::int64_t n);
    void addDuration(int sign, Duration d);
    void addReal(int sign, double x);
    void switchMode(ProgressDebtMode mode);
    void switchDirection();
    // The total of the current mode.
    void setWholeTotal(std::int64_t total);
    void setDurationTotal(Duration total);
    void setRealTotal(double total);
};

// Which amount the "+" and "-" buttons and the transfer ask for in a mode.
enum class ProgressPickKind { whole, duration, real };
ProgressPickKind pickKindOf(ProgressDebtMode mode);

// The total of the account's mode as the editor writes it: an integer, a compact duration, or a
// real with one decimal.
std::string totalCompletedText(const ProgressDebtModel& account);

// Runs the Save steps in one transaction (see the top of this file). StateError when the account
// no longer exists; nothing is written then.
Task<void> saveProgressDraft(AppDatabase& db, const ProgressDebtModel& initial, const ProgressDebtModel& current);

}  // namespace ksv
