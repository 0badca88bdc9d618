// The day screens' two timed entry points into generation for a chosen date: a forced pass
// (ensureTasksGenerated) and the potential tasks of the date (ensurePTasksGenerated). Each call
// sets the state to loading, then to done or to the error the pass raised; nothing is thrown.
// Without an inference server nothing runs, the state is done and the message bar says why.
// A failed forced pass is shown above the day's stored tasks too, with a way to run it again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "model/civil_date.hpp"
#include "platform/provider.hpp"

namespace ksv {

class AppDatabase;

// The database generation works on: databaseProvider's, replaced in tests.
extern const Provider<AppDatabase*> generationDatabaseProvider;

class TodayTaskGenerate : public AsyncNotifier<std::monostate> {
public:
    Task<std::monostate> build(Ref) override { co_return std::monostate{}; }

    Task<void> ensureTasksGenerated(CivilDate date);
    Task<void> ensurePTasksGenerated(CivilDate date);

    // The count of the last completed pass and the date last asked for.
    std::int64_t lastCount() const { return lastCount_; }
    const std::optional<CivilDate>& lastDate() const { return lastDate_; }

private:
    Task<void> timed(CivilDate date, bool potential);

    std::int64_t lastCount_ = 0;
    std::optional<CivilDate> lastDate_;
};

extern const AsyncNotifierProvider<TodayTaskGenerate> todayTaskGenerateProvider;

// The message bar's answer to a generation asked for while no inference service is configured.
std::string noInferenceServiceText();

}  // namespace ksv
