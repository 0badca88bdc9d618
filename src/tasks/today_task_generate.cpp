/*
 * Runs task generation for one date on request and reports the outcome through the notifier's
 * state. Both public coroutines set loading, record the date and await the same private helper,
 * which does the work and lets its errors out for them to turn into the error state. Only the
 * forced pass also tells the day's notice, and the retry it hands over starts that same coroutine
 * again.
 */
#include "tasks/today_task_generate.hpp"

#include <chrono>

#include "app/app_messenger.hpp"
#include "app/app_providers.hpp"
#include "app/settings_repository.hpp"
#include "database/app_database.hpp"
#include "engine/day_generation.hpp"
#include "model/task_date_time.hpp"
#include "platform/texts.hpp"
#include "tasks/task_providers.hpp"

namespace ksv {

const Provider<AppDatabase*> generationDatabaseProvider("generationDatabaseProvider",
                                                        [](Ref ref) { return ref.watch(databaseProvider); });

const AsyncNotifierProvider<TodayTaskGenerate> todayTaskGenerateProvider("todayTaskGenerateProvider");

// Catches nothing: a throw from the settings or the pass reaches the caller, leaves lastCount_ at
// its earlier value and skips the log line.
Task<void> TodayTaskGenerate::timed(CivilDate date, bool potential) {
    Ref r = ref();
    std::shared_ptr<InferClient> client = r.read(planInferProvider);
    if (!client) {
        // The user asked for it: a press that silently does nothing reads as a broken control.
        appMessengerKey.showMessage(noInferenceServiceText());
        // A normal return, so the caller goes on to the done state; lastCount_ is left alone.
        co_return;
    }
    Logger* logger = r.read(loggerProvider);
    AppDatabase* db = r.read(generationDatabaseProvider);
    // Taken before the settings load, so the logged time covers that too. The steady clock is not
    // moved by changes to the system time.
    const auto started = std::chrono::steady_clock::now();
    SettingsModel settings = co_await loadSettings();
    if (potential) {
        lastCount_ = co_await generateDayPTasks(*db, client, std::move(settings), logger, date);
    } else {
        DayGenerationOptions options{std::move(settings), true, logger, {}};
        lastCount_ = co_await generateDayTasks(*db, date, client, std::move(options));
    }
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    if (logger)
        logger->debug(std::string(potential ? "ensurePTasksGenerated took " : "ensureTasksGenerated took ") +
                      std::to_string(ms) + "ms for " + formatDate(date));
}

std::string noInferenceServiceText() {
    return tr("Tasks are generated from plans only through an inference service, and none is configured.",
              "只有通过推理服务才能从计划生成任务，而当前没有配置推理服务。",
              "タスクは推論サービスを通じてのみプランから生成されますが、推論サービスが設定されていません。",
              "Las tareas solo se generan a partir de los planes mediante un servicio de inferencia, y no hay "
              "ninguno configurado.");
}

Task<void> TodayTaskGenerate::ensureTasksGenerated(CivilDate date) {
    setState(AsyncValue<std::monostate>::loading());
    lastDate_ = date;
    DayGenerationNotice& notice = ref().notifier(dayGenerationNoticeProvider);
    try {
        co_await timed(date, false);
        setState(AsyncValue<std::monostate>::data({}));
        // Also reached when no service is configured, since timed() returns normally then.
        notice.succeeded(date);
    } catch (...) {
        // Holds the exception past the end of this handler, for the state and the notice to share.
        const std::exception_ptr error = std::current_exception();
        setState(AsyncValue<std::monostate>::error(error));
        // Shown above the day's stored tasks like a failure of the list's own pass.
        notice.failed(date, error, [this, date] { spawn(ensureTasksGenerated(date), "generate the day's tasks"); });
    }
}

Task<void> TodayTaskGenerate::ensurePTasksGenerated(CivilDate date) {
    setState(AsyncValue<std::monostate>::loading());
    lastDate_ = date;
    try {
        co_await timed(date, true);
        setState(AsyncValue<std::monostate>::data({}));
    } catch (...) {
        setState(AsyncValue<std::monostate>::error(std::current_exception()));
    }
}

}  // namespace ksv
