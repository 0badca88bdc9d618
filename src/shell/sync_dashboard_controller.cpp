/*
 * Loads the records in conflict, settles a single row by the user's choice and asks the server to
 * clean up deleted data. The lists, the row being resolved and the space flag are the shared
 * state; after they change onChanged runs, and its listener reads them back through the getters.
 * Both server actions follow one path: flag set, repository awaited with a time limit, work done,
 * flag cleared, then a message to the sink. A settled row reloads the lists instead of giving a
 * message.
 */
#include "shell/sync_dashboard_controller.hpp"

#include "app/start_up.hpp"
#include "database/app_database.hpp"
#include "database/plan_category_dao.hpp"
#include "database/plan_dao.hpp"
#include "database/progress_dao.hpp"
#include "database/sync_dao.hpp"
#include "database/task_dao.hpp"
#include "database/unsettled_rows.hpp"
#include "platform/async.hpp"
#include "platform/errors.hpp"
#include "platform/logger.hpp"
#include "platform/provider.hpp"
#include "platform/texts.hpp"
#include "shell/sync_card_controller.hpp"
#include "sync/resolve_conflict_page_state.hpp"
#include "sync/sync_repository.hpp"

namespace ksv {

SyncDashboardController::SyncDashboardController(ProviderContainer& container, AppDatabase& database,
                                                 AccountMessageSink showMessage)
    : container_(container), database_(database), showMessage_(std::move(showMessage)) {}

void SyncDashboardController::changed() {
    if (onChanged) onChanged();
}

Task<void> SyncDashboardController::loadConflicts() {
    try {
        conflicts_.tasks = co_await database_.taskDao().conflictedTasks();
        changed();
        conflicts_.plans = co_await database_.planDao().getConflictPlans();
        changed();
        conflicts_.accounts = co_await database_.progressDao().conflictedAccounts();
        changed();
        conflicts_.categories = co_await database_.planCategoryDao().getConflictCategories();
        changed();
        const std::vector<UnsettledRow> rows = co_await unsettledRows(database_);
        // Without a preference store the rows come from the database alone, and the list is still
        // stored, so it counts as loaded.
        const UserPrefStore* preferences = userPrefStoreInstance();
        conflicts_.rows = dashboardRows(rows, preferences ? unsettledPreferences(*preferences) : std::vector<UnsettledRow>{});
        changed();
    } catch (const std::exception& e) {
        Logger::instance().warning("The conflict lists did not load", e.what());
    }
}

Task<void> SyncDashboardController::reload() {
    // The old lists go before the first query, so a query that fails now leaves its list absent
    // rather than showing rows from the load before.
    conflicts_ = {};
    changed();
    co_await loadConflicts();
}

// The row is taken by value because it must outlast the suspensions below, while reload replaces
// the list it came from.
Task<void> SyncDashboardController::resolve(DashboardRow row, ResolveChoice choice) {
    if (resolving_) co_return;
    const bool local = choice == ResolveChoice::localOverridesCloud;
    if (confirm) {
        const std::string question =
            local ? tr("Use local data to override the cloud? Your local changes will be uploaded.",
                       "用本地数据覆盖云端？本地修改将上传到云端。",
                       "ローカルデータでクラウドを上書きしますか？ローカルの変更がアップロードされます。",
                       "¿Usar datos locales para sobrescribir la nube? Los cambios locales se subirán.")
                  : tr("Use cloud data to override local? Local changes will be discarded.",
                       "用云端数据覆盖本地？本地修改将被丢弃。",
                       "クラウドデータでローカルを上書きしますか？ローカルの変更は破棄されます。",
                       "¿Usar datos de la nube para sobrescribir lo local? Los cambios locales se descartarán.");
        if (!(co_await confirm(resolveConflictTitleText(), question, tr("Confirm", "确认", "確認", "Confirmar"))))
            co_return;
        // Another resolve may have started while the question was open, so the flag is tested
        // again. From here to setting it nothing suspends.
        if (resolving_) co_return;
    }
    resolving_ = row;
    changed();
    // Stays empty when the repository is missing, has no client or threw; failure then holds the
    // text to show.
    std::optional<RowResolveOutcome> outcome;
    std::string failure;
    try {
        const std::shared_ptr<SyncRepository> repository = co_await withTimeout(
            container_.future(syncRepositoryProvider), kSyncRepositoryWait, "waiting for the sync repository");
        if (!repository || !repository->client()) failure = notConnectedToSyncServerText();
        else outcome = co_await repository->resolveRow(row.row.entity, row.row.uuid, choice);
    } catch (const std::exception& e) {
        Logger::instance().warning("Resolving a synced row failed", e.what());
        failure = failedToResolveText() + " " + e.what();
    }
    // Cleared after a caught exception too, and before the reload, so the fresh lists are
    // announced with no row marked as running.
    resolving_.reset();
    changed();
    if (outcome && outcome->resolved) {
        co_await reload();
        co_return;
    }
    showMessage_(outcome ? outcome->message : failure);
}

Task<void> SyncDashboardController::freeUpSyncSpace() {
    // The flag is set before the first suspension, so a second call during the wait returns at
    // once without a message.
    if (freeingSpace_) co_return;
    freeingSpace_ = true;
    changed();
    const std::string failed = tr("Request failed. Check your network and try again.", "通知失败，请检查网络后重试",
                                  "依頼に失敗しました。接続を確認して再試行してください。",
                                  "La solicitud falló. Revisa tu conexión e inténtalo de nuevo.");
    std::string message;
    try {
        const std::shared_ptr<SyncRepository> repository = co_await withTimeout(
            container_.future(syncRepositoryProvider), kSyncRepositoryWait, "waiting for the sync repository");
        // The tests go from the repository to the local records and then to the request: with no
        // deleted task on this device nothing is sent.
        if (!repository || !repository->client()) {
            message = notConnectedToSyncServerText();
        } else if (!(co_await database_.syncDao().earliestDeletedTask())) {
            message = tr("No deleted data on this device to clean up.", "本机没有已删除的数据需要清理",
                         "この端末に整理すべき削除データはありません",
                         "No hay datos borrados que limpiar en este dispositivo");
        } else if (co_await repository->reportEarliestDeleted()) {
            message = tr("Cloud sync space cleanup requested", "已通知云同步清理空间", "同期スペースの整理を依頼しました",
                         "Limpieza de espacio solicitada");
        } else {
            // A false result and an exception give the user the same text; the exception is also
            // logged.
            message = failed;
        }
    } catch (const std::exception& e) {
        Logger::instance().warning("Freeing sync space failed", e.what());
        message = failed;
    }
    freeingSpace_ = false;
    changed();
    showMessage_(message);
}

}  // namespace ksv
