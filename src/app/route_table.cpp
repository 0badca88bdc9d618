#include "app/route_table.hpp"

#include <array>

#include "app/intro_state.hpp"
#include "database/app_database.hpp"
#include "database/plan_dao.hpp"
#include "database/plan_pack_dao.hpp"
#include "database/progress_dao.hpp"
#include "database/p_task_dao.hpp"
#include "database/task_dao.hpp"
#include "platform/texts.hpp"

namespace ksv {

const std::vector<RouteDef>& appRouteTable() {
    static const std::vector<RouteDef> table{
        {"/", "home"},
        {"/my-task", "myTask"},
        // Pushed over a day list: the ticked entries and the actions on them.
        {"/my-day/multi-select", "taskMultiSelect"},
        // Pushed with the anchor day as the push's extra (a CivilDate); today without one.
        {"/journal", "journal"},
        {"/search", "search"},
        {"/plans", "plans"},
        // Pushed over the plans page: the current category's plans, ticked and acted on.
        {"/plans/multi-select", "planMultiSelect"},
        {"/plan-packs", "planPacks"},
        {"/plan-packs/:packId", "planPackDetail"},
        // Pushed by the package page with its form as the push's extra (a PackEditorRequest).
        {"/plan-packs/:packId/plans/:index", "packPlanEditor"},
        {"/plan-packs/:packId/variables/:index", "packVariableEditor"},
        {"/category/:categoryId", "category"},
        {"/clippings", "clippings"},
        {"/clippings/category/:catId", "clippingsCategory"},
        {"/plan/:planPk/edit", "planEdit"},
        {"/task/:taskPk/edit", "taskEdit"},
        {"/ptask/:ptaskPk/edit", "ptaskEdit"},
        {"/progress", "progress"},
        {"/progress/:progressId", "progressEdit"},
        {"/progress/:progressId/logs", "progressLogs"},
        {"/progress/:progressId/plans", "progressPlans"},
        {"/intro", "intro"},
        {"/intro/view", "introView"},
        {"/settings", "settings"},
        {"/settings/license", "license"},
        {"/me/email-login", "emailLogin"},
        {"/me", "me"},
        {"/me/sync-dashboard", "syncDashboard"},
        {"/me/sync-resolve/:type/:uuid", "syncResolve"},
        {std::string(kLogViewerPath), ""},
    };
    return table;
}

std::optional<std::string> routerRedirect(const IntroState& intro, std::string_view location) {
    if (!intro.loaded()) return std::nullopt;
    std::string_view path = location.substr(0, std::min(location.find('?'), location.find('#')));
    if (intro.introDone() && path == "/intro") return "/";
    if (!intro.introDone() && path != "/intro") return "/intro";
    return std::nullopt;
}

std::unique_ptr<Router> buildRouter(IntroState& intro) {
    auto router = std::make_unique<Router>(
        appRouteTable(), [&intro](std::string_view location) { return routerRedirect(intro, location); }, 5);
    Router* r = router.get();
    router->keepRefreshSubscription(intro.changes().listen([r](const bool&) { r->refresh(); }));
    return router;
}

std::optional<Uuid> decodeRouteId(std::string_view text) {
    // 16 bytes are 22 characters without padding; anything else (padding included) is no id.
    if (text.size() != 22) return std::nullopt;
    for (char c : text) {
        bool urlSafe = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!urlSafe) return std::nullopt;
    }
    try {
        return Uuid::fromBase64Url(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

namespace {

struct RouteIdRule {
    std::string_view route;
    std::string_view param;
    std::string_view missingThing;
    bool loads;
};

// Routes whose path names a record: which parameter, the thing the missing-record page names,
// and whether the page reads the record before it shows.
constexpr std::array<RouteIdRule, 8> kRouteIdRules{{
    {"planPackDetail", "packId", "Plan Pack", true},
    {"planEdit", "planPk", "Plan", true},
    {"taskEdit", "taskPk", "Task", true},
    {"ptaskEdit", "ptaskPk", "PTask", true},
    {"progressEdit", "progressId", "Progress Debt", true},
    {"progressLogs", "progressId", "Progress Debt", false},
    {"progressPlans", "progressId", "Progress Debt", false},
    {"clippingsCategory", "catId", "Clipping Category", false},
}};

const RouteIdRule* routeIdRule(std::string_view routeName) {
    for (const auto& rule : kRouteIdRules)
        if (rule.route == routeName) return &rule;
    return nullptr;
}

constexpr std::array<std::string_view, 6> kSyncEntityTypes{"task", "plan", "catg", "progress", "clipping", "planPack"};

std::string routeParam(const RouteLocation& location, std::string_view name) {
    auto it = location.params.find(std::string(name));
    return it == location.params.end() ? std::string() : it->second;
}

}  // namespace

bool routeLoadsRecord(const RouteLocation& location) {
    if (!location.route) return false;
    const RouteIdRule* rule = routeIdRule(location.route->name);
    return rule && rule->loads;
}

RoutePageState initialRoutePage(const RouteLocation& location) {
    RoutePageState state;
    state.location = location.location;
    if (!location.error.empty()) {
        state.kind = RoutePageKind::failed;
        state.error = location.error;
        return state;
    }
    if (!location.route) {
        state.kind = RoutePageKind::noRoute;
        return state;
    }
    state.routeName = location.route->name;
    if (state.routeName == "syncResolve") {
        std::string type = routeParam(location, "type");
        bool known = false;
        for (auto t : kSyncEntityTypes) known = known || t == type;
        if (!known) state.kind = RoutePageKind::unknownType;
        else if (!decodeRouteId(routeParam(location, "uuid"))) {
            state.kind = RoutePageKind::notFound;
            state.missingThing = "Record";
        }
        return state;
    }
    const RouteIdRule* rule = routeIdRule(state.routeName);
    if (!rule) return state;
    std::string id = routeParam(location, rule->param);
    if (state.routeName == "clippingsCategory" && (id.empty() || id == "uncategorized")) return state;
    if (!decodeRouteId(id)) {
        state.kind = RoutePageKind::notFound;
        state.missingThing = std::string(rule->missingThing);
        return state;
    }
    if (rule->loads) state.kind = RoutePageKind::loading;
    return state;
}

namespace {

Task<void> readRouteRecord(AppDatabase& db, const std::string& route, Uuid id, RoutePageState& state) {
    if (route == "taskEdit") {
        std::optional<TaskModel> task = co_await db.taskDao().getTask(id);
        if (!task) co_return;
        // A task in the trash took its sub-tasks with it: count those that went with it.
        std::vector<TaskModel> subs = co_await db.taskDao().childrenOf(id, task->deleted);
        state.recordText = task->content;
        state.subCount = static_cast<std::int64_t>(subs.size());
    } else if (route == "planEdit") {
        std::optional<Plan> plan = co_await db.planDao().getByUuid(id);
        if (!plan) co_return;
        std::vector<Plan> subs = co_await db.planDao().getSubPlans(id);
        state.recordText = plan->model.resolvedDesc();
        state.subCount = static_cast<std::int64_t>(subs.size());
    } else if (route == "ptaskEdit") {
        std::optional<PTask> pTask = co_await db.pTaskDao().getPTask(id);
        if (!pTask) co_return;
        // A potential task whose plan is gone cannot be edited: it is shown as missing.
        std::optional<Plan> plan = co_await db.planDao().getByUuid(pTask->planPk);
        if (!plan) co_return;
        std::vector<PTask> children = co_await db.pTaskDao().childPTasksOf(id);
        state.recordText = pTask->content;
        state.subCount = static_cast<std::int64_t>(children.size());
    } else if (route == "progressEdit") {
        std::optional<ProgressDebtModel> account = co_await db.progressDao().getProgress(id);
        if (!account) co_return;
        state.recordText = account->name;
    } else if (route == "planPackDetail") {
        std::optional<PlanPack> pack = co_await db.planPackDao().getPlanPackByUuid(id);
        if (!pack) co_return;
        state.recordText = pack->model.name;
    }
    state.kind = RoutePageKind::page;
}

}  // namespace

Task<RoutePageState> loadRoutePage(AppDatabase& database, RouteLocation location, RoutePageState state) {
    if (state.kind != RoutePageKind::loading || !location.route) co_return state;
    const RouteIdRule* rule = routeIdRule(location.route->name);
    std::optional<Uuid> id = rule ? decodeRouteId(routeParam(location, rule->param)) : std::nullopt;
    if (!rule || !id) {
        state.kind = RoutePageKind::notFound;
        co_return state;
    }
    state.missingThing = std::string(rule->missingThing);
    // Found records switch the kind to page; anything else is missing.
    state.kind = RoutePageKind::notFound;
    try {
        co_await readRouteRecord(database, location.route->name, *id, state);
    } catch (const std::exception& e) {
        state.kind = RoutePageKind::failed;
        state.error = e.what();
    }
    co_return state;
}

std::string routeTitle(std::string_view name) {
    struct Title {
        std::string_view route, en, zh, ja, es;
    };
    static constexpr std::array<Title, 29> titles{{
        {"home", "My Day", "我的一天", "マイデイ", "Mi día"},
        {"myTask", "My Tasks", "我的任务", "マイタスク", "Mis tareas"},
        {"taskMultiSelect", "Multi-Select", "多选", "複数選択", "Selección múltiple"},
        {"journal", "Journal", "日记", "ジャーナル", "Diario"},
        {"search", "Search", "搜索", "検索", "Buscar"},
        {"plans", "Plans", "计划", "プラン", "Planes"},
        {"planMultiSelect", "Multi-Select", "多选", "複数選択", "Selección múltiple"},
        {"planPacks", "Plan Packs", "计划包", "プランパック", "Paquetes de planes"},
        {"planPackDetail", "Plan Pack", "计划包", "プランパック", "Paquete de planes"},
        {"packPlanEditor", "Plan", "计划", "プラン", "Plan"},
        {"packVariableEditor", "Variable", "变量", "変数", "Variable"},
        {"category", "Plans", "计划", "プラン", "Planes"},
        {"clippings", "Clippings", "摘录", "クリッピング", "Recortes"},
        {"clippingsCategory", "Clipping Category", "摘录分类", "クリッピングのカテゴリ", "Categoría de recortes"},
        {"planEdit", "Edit Plan", "编辑计划", "プランを編集", "Editar plan"},
        {"taskEdit", "Edit Task", "编辑任务", "タスクを編集", "Editar tarea"},
        {"ptaskEdit", "Edit Potential Task", "编辑潜在任务", "候補タスクを編集", "Editar tarea potencial"},
        {"progress", "Progress", "进度", "進捗", "Progreso"},
        {"progressEdit", "Progress Account", "进度账户", "進捗アカウント", "Cuenta de progreso"},
        {"progressLogs", "Progress Log", "进度日志", "進捗ログ", "Registro de progreso"},
        {"progressPlans", "Linked Plans", "关联的计划", "リンクされたプラン", "Planes vinculados"},
        {"intro", "Welcome", "欢迎", "ようこそ", "Bienvenida"},
        {"introView", "Welcome", "欢迎", "ようこそ", "Bienvenida"},
        {"settings", "Settings", "设置", "設定", "Ajustes"},
        {"license", "Open-Source Licenses", "开源许可", "オープンソースライセンス", "Licencias de código abierto"},
        {"emailLogin", "Sign In", "登录", "サインイン", "Iniciar sesión"},
        {"me", "Account", "账户", "アカウント", "Cuenta"},
        {"syncDashboard", "Sync", "同步", "同期", "Sincronización"},
        {"syncResolve", "Resolve Conflict", "解决冲突", "競合を解決", "Resolver conflicto"},
    }};
    for (const auto& t : titles)
        if (t.route == name) return tr(t.en, t.zh, t.ja, t.es);
    if (name.empty()) return tr("Logs", "日志", "ログ", "Registros");
    return std::string(name);
}

namespace {

std::string sentenceCaseOfThing(std::string_view thing) {
    // The body repeats the title in sentence case: "Plan Pack" gives "Plan pack".
    std::string out(thing);
    bool first = true;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i] == ' ') first = false;
        else if (!first && i > 0 && out[i - 1] == ' ' && out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
    }
    return out;
}

}  // namespace

RoutePageTexts routePageTexts(const RoutePageState& state) {
    switch (state.kind) {
        case RoutePageKind::notFound:
            return {state.missingThing + " Not Found", sentenceCaseOfThing(state.missingThing) + " not found"};
        case RoutePageKind::unknownType:
            return {"Unknown type", "Unknown entity type"};
        case RoutePageKind::noRoute:
            return {tr("Page Not Found", "页面不存在", "ページが見つかりません", "Página no encontrada"),
                    tr("No page is at ", "没有此页面：", "このページはありません：", "No hay ninguna página en ") + state.location};
        case RoutePageKind::failed:
            return {tr("Something Went Wrong", "出错了", "問題が発生しました", "Algo salió mal"), state.error};
        case RoutePageKind::loading:
            return {routeTitle(state.routeName), tr("Loading…", "加载中…", "読み込み中…", "Cargando…")};
        case RoutePageKind::page: break;
    }
    // Every route has a page of its own, which the root shows instead of this state; the title
    // alone is left for a page that could not be made.
    return {routeTitle(state.routeName), {}};
}

}  // namespace ksv
