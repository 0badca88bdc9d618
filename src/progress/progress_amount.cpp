// Interim body: zero amounts and empty texts until the amounts are built.
#include "progress/progress_amount.hpp"

namespace ksv {

ProgressAmount ProgressAmount::ofAccount(const ProgressDebtModel&) { return {}; }
ProgressAmount ProgressAmount::fromLog(const TaskPgrLogModel&) { return {}; }
ProgressAmount ProgressAmount::fromValue(ProgressDebtMode, double) { return {}; }
double ProgressAmount::valueIn(ProgressDebtMode) const { return 0.0; }
ProgressAmount operator+(const ProgressAmount& a, const ProgressAmount&) { return a; }
ProgressAmount operator-(const ProgressAmount& a, const ProgressAmount&) { return a; }

std::string formatProgressValue(ProgressDebtMode, const std::optional<std::string>&, double) { return {}; }
std::string formatProgressAmount(const ProgressAmount&, ProgressDebtMode, const std::optional<std::string>&) {
    return {};
}
std::string formatSignedProgressAmount(const ProgressAmount&, ProgressDebtMode, const std::optional<std::string>&) {
    return {};
}
std::string balanceText(const ProgressDebtModel&) { return {}; }
std::string absBalanceText(const ProgressDebtModel&) { return {}; }
bool isNegativeBalance(const ProgressDebtModel&) { return false; }
bool needsAttention(const ProgressDebtModel&) { return false; }
std::string progressStatusLabel(ProgressDebtDirection, bool) { return {}; }

ProgressAmount sumProgressLogsSince(const std::vector<TaskPgrLogModel>&, std::int64_t) { return {}; }
std::int64_t startOfLocalDayMs(const DateTime&, const ZoneTime&) { return 0; }

ProgressDaySummary ProgressDaySummary::of(const std::vector<TaskPgrLogModel>&, ProgressDebtMode mode,
                                          const ProgressDebtModel&, std::int64_t) {
    return {mode, {}, {}};
}

Task<ChangeLogData> loadChangeLogData(AppDatabase&, Uuid, std::string) { co_return ChangeLogData{}; }

}  // namespace ksv
