/*
 * Runs the choice between a record's local and its cloud version, keeping all shown state in
 * `view_`. Loading fetches the cloud version, then the local row, and publishes both together.
 * Each choice asks for confirmation, raises its own flag, calls the repository and then either
 * closes the page or shows why it did not. Exceptions derived from `std::exception` leave the try
 * blocks as text, and `closed_` is tested after the waits so that a page already left is not
 * touched. The task comparison stands apart: it works on two models and reads none of this state.
 */
#include "sync/resolve_conflict_page_state.hpp"

#include "database/app_database.hpp"
#include "database/clipping_dao.hpp"
#include "database/plan_category_dao.hpp"
#include "database/plan_dao.hpp"
#include "database/plan_pack_dao.hpp"
#include "database/progress_dao.hpp"
#include "database/task_dao.hpp"
#include "model/duration_compact.hpp"
#include "model/task_date_time.hpp"
#include "model/time_of_day.hpp"
#include "platform/texts.hpp"
#include "sync/conflict_resolution.hpp"
#include "sync/sync_repository.hpp"

namespace ksv {

namespace {

constexpr std::string_view kConflictNoneText = "—";

// Absent and empty text both give the dash, so a missing timezone against an empty one is no
// difference.
std::string resolveOrNone(const std::optional<std::string>& text) {
    return text && !text->empty() ? *text : std::string(kConflictNoneText);
}

// A zero duration counts as none, so a task with no style and one with a duration of 0 show the
// same dash.
std::string resolveDurationText(const TaskModel& t) {
    if (!t.style || !t.style->timeTaken || t.style->timeTaken->count() == 0) return std::string(kConflictNoneText);
    return formatDurationCompact(*t.style->timeTaken);
}

// Keeps the stored order: "a" and "b" give "a, b", so the same tags in another order count as a
// difference.
std::string resolveJoinedTags(const std::vector<std::string>& tags) {
    std::string out;
    for (const auto& tag : tags) {
        if (!out.empty()) out += ", ";
        out += tag;
    }
    return out;
}

// Wraps a DAO's typed result in the common record type, so that every case of `readLocal` can
// return the same thing; a missing row stays none.
template <typename T>
std::optional<CloudRecord> asCloudRecord(std::optional<T> value) {
    if (!value) return std::nullopt;
    return CloudRecord(std::move(*value));
}

}  // namespace

// Compares the texts as shown, not the stored values: two values that render alike are not listed.
// The order of `fields` is the order of the result, and two tasks that render the same give an
// empty list.
std::vector<ConflictFieldDiff> taskConflictDiffs(const TaskModel& local, const TaskModel& cloud) {
    using Shown = std::function<std::string(const TaskModel&)>;
    const std::vector<std::pair<std::string, Shown>> fields{
        {tr("Task", "任务", "タスク", "Tarea"), [](const TaskModel& t) { return t.content; }},
        {tr("Date", "日期", "日付", "Fecha"),
         [](const TaskModel& t) { return t.date ? formatDate(*t.date) : std::string(kConflictNoneText); }},
        {tr("Start Time", "开始时间", "開始時間", "Hora de inicio"),
         [](const TaskModel& t) { return t.startTime ? formatHourMinute(*t.startTime) : std::string(kConflictNoneText); }},
        {tr("Completed", "已完成", "完了", "Completado"),
         [](const TaskModel& t) { return std::string(t.done ? "true" : "false"); }},
        {tr("Timezone", "时区", "タイムゾーン", "Zona horaria"),
         [](const TaskModel& t) { return resolveOrNone(t.timezone); }},
        {tr("Duration", "时长", "所要時間", "Duración"), resolveDurationText},
        {tr("Reminder", "提醒", "リマインダー", "Recordatorio"),
         [](const TaskModel& t) { return std::string(t.style && t.style->reminder == true ? "true" : "false"); }},
        {tr("Tags", "标签", "タグ", "Etiquetas"), [](const TaskModel& t) { return resolveJoinedTags(t.tag); }},
        {tr("Plan", "计划", "計画", "Plan"),
         [](const TaskModel& t) { return t.planPk ? t.planPk->toBase64Url() : std::string(kConflictNoneText); }},
    };
    std::vector<ConflictFieldDiff> out;
    for (const auto& [label, shown] : fields) {
        std::string a = shown(local);
        std::string b = shown(cloud);
        if (a != b) out.push_back({label, std::move(a), std::move(b)});
    }
    return out;
}

// `db` is kept by reference and must outlive this object. The operations call
// `shared_from_this()`, so the object must already be owned by a `shared_ptr` when one starts.
ResolveConflictPageState::ResolveConflictPageState(SyncRecordType type, Uuid uuid, AppDatabase& db, Hooks hooks)
    : type_(type), uuid_(uuid), db_(db), hooks_(std::move(hooks)) {}

// `onChange` and `onClose` may be left empty; `repository` and `confirm` are called without such a
// test.
void ResolveConflictPageState::changed() {
    if (hooks_.onChange) hooks_.onChange();
}

void ResolveConflictPageState::finish() {
    // Set before the hook runs, so code called from `onClose` already sees the page as closed, and
    // another operation still waiting stops at its next check.
    closed_ = true;
    if (hooks_.onClose) hooks_.onClose(true);
}

// A row that is not stored gives none, which is no error: the page then simply has no local
// version to show.
Task<std::optional<CloudRecord>> ResolveConflictPageState::readLocal() {
    switch (type_) {
        case SyncRecordType::task: co_return asCloudRecord(co_await db_.taskDao().getTaskWithOrder(uuid_));
        case SyncRecordType::plan: co_return asCloudRecord(co_await db_.planDao().getByUuid(uuid_));
        case SyncRecordType::planCatg: co_return asCloudRecord(co_await db_.planCategoryDao().getByUuid(uuid_));
        case SyncRecordType::progress: co_return asCloudRecord(co_await db_.progressDao().getProgress(uuid_));
        case SyncRecordType::clipping: co_return asCloudRecord(co_await db_.clippingDao().getByUuid(uuid_));
        case SyncRecordType::planPack: co_return asCloudRecord(co_await db_.planPackDao().getPlanPackByUuid(uuid_));
    }
    co_return std::nullopt;
}

Task<void> ResolveConflictPageState::load() {
    // Holds the object for as long as the coroutine lives, even if the page drops its own
    // reference during a wait.
    auto keep = shared_from_this();
    std::optional<CloudEntity> cloud;
    std::optional<CloudRecord> local;
    std::optional<std::string> failure;
    try {
        std::shared_ptr<SyncRepository> repository = co_await hooks_.repository();
        cloud = co_await repository->fetchCloudEntity(type_, uuid_);
        // Read after the cloud version, so a failed fetch skips the local read.
        local = co_await readLocal();
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (closed_) co_return;
    view_.loading = false;
    // On an exception neither version is published, even if the cloud one had arrived before the
    // local read threw.
    if (failure) {
        view_.error = failure;
    } else {
        view_.cloud = std::move(cloud);
        view_.local = std::move(local);
        // A fetch can end without an exception and still bring nothing. The local version is shown
        // then, but the error makes `busy()` true and so blocks both choices.
        if (!view_.cloud) view_.error = failedToFetchCloudText();
    }
    changed();
}

Task<void> ResolveConflictPageState::cloudOverridesLocal() {
    auto keep = shared_from_this();
    if (!view_.cloud || view_.busy()) co_return;
    const bool confirmed = co_await hooks_.confirm(
        resolveConflictTitleText(),
        tr("Use cloud data to override local? Local changes will be discarded.",
           "用云端数据覆盖本地？本地修改将被丢弃。",
           "クラウドデータでローカルを上書きしますか？ローカルの変更は破棄されます。",
           "¿Usar datos de la nube para sobrescribir lo local? Los cambios locales se descartarán."),
        tr("Confirm", "确认", "確認", "Confirmar"));
    // Everything is tested again because the state may have moved on while the confirmation was
    // open: the page may have closed or the other choice may have started.
    if (!confirmed || closed_ || !view_.cloud || view_.busy()) co_return;
    view_.downloading = true;
    // Drops the notice of an earlier round, such as "newer data", before the new attempt is shown.
    view_.info.reset();
    changed();
    std::optional<std::string> failure;
    try {
        std::shared_ptr<SyncRepository> repository = co_await hooks_.repository();
        // Passes a copy, so the page can go on showing the cloud version during the write and
        // after a failure.
        const std::int64_t written = co_await repository->applyCloudRecord(*view_.cloud);
        // Zero written rows means that nothing was stored, so it is reported as a failure although
        // nothing threw.
        if (written == 0) failure = nothingStoredLocallyText();
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (closed_) co_return;
    if (!failure) {
        finish();
        co_return;
    }
    // The flag falls, but `error` is now set, so `busy()` stays true and no second attempt starts
    // from this page.
    view_.downloading = false;
    view_.error = failure;
    changed();
}

Task<void> ResolveConflictPageState::localOverridesCloud() {
    auto keep = shared_from_this();
    // No separate test for a cloud version is needed: a load that ends without one sets `error`,
    // which `busy()` includes.
    if (view_.busy()) co_return;
    const bool confirmed = co_await hooks_.confirm(
        resolveConflictTitleText(),
        tr("Use local data to override the cloud? Your local changes will be uploaded.",
           "用本地数据覆盖云端？本地修改将上传到云端。",
           "ローカルデータでクラウドを上書きしますか？ローカルの変更がアップロードされます。",
           "¿Usar datos locales para sobrescribir la nube? Los cambios locales se subirán."),
        tr("Confirm", "确认", "確認", "Confirmar"));
    if (!confirmed || closed_ || view_.busy()) co_return;
    view_.uploading = true;
    view_.info.reset();
    changed();
    // After the try block exactly one of `outcome` and `failure` is set, which is why `outcome` is
    // read below without a test of its own.
    std::optional<ResolveOutcome> outcome;
    std::optional<std::string> failure;
    try {
        std::shared_ptr<SyncRepository> repository = co_await hooks_.repository();
        outcome = co_await repository->resolveLocalOverridesCloud(type_, uuid_);
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (closed_) co_return;
    view_.uploading = false;
    if (failure) {
        view_.error = failure;
    } else if (outcome->isResolved()) {
        finish();
        co_return;
    } else if (const auto* newer = outcome->newer()) {
        // Neither closes the page nor sets an error: the newer version replaces the shown one and
        // `busy()` is false again, so the user can choose anew with the local version unchanged.
        view_.cloud = newer->cloud;
        view_.info = cloudNewerText();
    } else {
        // What remains is a failed outcome. A message "timeout" gives "Failed to resolve the
        // conflict. timeout" in English; an empty one adds no trailing space.
        const std::string& message = outcome->failure()->message;
        view_.error = failedToResolveText() + (message.empty() ? std::string() : " " + message);
    }
    changed();
}

std::string resolveConflictTitleText() { return tr("Resolve Conflict", "解决冲突", "競合を解決", "Resolver conflicto"); }
std::string localOverridesCloudText() {
    return tr("Local overrides cloud", "本地覆盖云端", "ローカルでクラウドを上書き", "Local sobrescribe nube");
}
std::string cloudOverridesLocalText() {
    return tr("Cloud overrides local", "云端覆盖本地", "クラウドでローカルを上書き", "Nube sobrescribe local");
}
// On the page this is a notice that leaves the choices open; `resolveRowLocal` returns the same
// text as its reason for refusing.
std::string cloudNewerText() {
    return tr("The cloud has newer data. The display has been refreshed; please choose again.",
              "云端有更新的数据，已刷新展示，请重新选择。",
              "クラウドに新しいデータがあります。表示を更新しました。もう一度選択してください。",
              "La nube tiene datos más nuevos. Se ha actualizado la vista; elija de nuevo.");
}
std::string failedToFetchCloudText() {
    return tr("Failed to fetch cloud data.", "获取云端数据失败。", "クラウドデータの取得に失敗しました。",
              "No se pudieron obtener los datos de la nube.");
}
// Must read well both alone and as a prefix, since callers append a space and the detailed
// message.
std::string failedToResolveText() {
    return tr("Failed to resolve the conflict.", "解冲突失败。", "競合の解決に失敗しました。",
              "No se pudo resolver el conflicto.");
}
std::string noDifferencesText() { return tr("No differences", "无差异", "差分なし", "Sin diferencias"); }
std::string diffsNotSupportedText() {
    return tr("This type doesn't support showing differences yet", "该类型暂不支持对比差异",
              "このタイプでは差分の表示はまだサポートされていません", "Este tipo aún no admite mostrar diferencias");
}
std::string localLabelText() { return tr("Local", "本地", "ローカル", "Local"); }
std::string cloudLabelText() { return tr("Cloud", "云端", "クラウド", "Nube"); }

}  // namespace ksv
