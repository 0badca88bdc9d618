/*
 * Builds the drawer's entries, labels them, decides which one is marked for a path, and turns a
 * tap into state changes and navigation. The entries are plain values, so selecting and tapping
 * only compare locations, and applyDrawerTap is the one function here that touches the container
 * or the router. A tap is first worked out by drawerTap and then carried out with the same entry,
 * whose kind picks the state to set.
 */
#include "shell/drawer_entries.hpp"

#include "plans/plan_providers.hpp"
#include "platform/provider.hpp"
#include "platform/router.hpp"
#include "platform/texts.hpp"
#include "tasks/task_providers.hpp"

namespace ksv {

std::vector<DrawerEntry> drawerEntries(const std::vector<PlanCatg>* categories) {
    std::vector<DrawerEntry> entries{
        {DrawerEntryKind::myDay, "/", std::nullopt},
        {DrawerEntryKind::myTask, "/my-task", std::nullopt},
        {DrawerEntryKind::progress, "/progress", std::nullopt},
        {DrawerEntryKind::plans, "/plans", std::nullopt},
    };
    // Null and an empty list both leave just the eight fixed entries. With two categories there
    // are ten, and Plan Packs moves from index 4 to index 6. Each category is copied into its
    // entry, so the entries do not point into the list.
    if (categories)
        for (const PlanCatg& c : *categories)
            entries.push_back({DrawerEntryKind::category, "/category/" + c.uuid.toBase64Url(), c});
    // The packages are what categories are bound to, so they close the plans' group.
    entries.push_back({DrawerEntryKind::planPacks, "/plan-packs", std::nullopt});
    entries.push_back({DrawerEntryKind::clippings, "/clippings", std::nullopt});
    entries.push_back({DrawerEntryKind::search, "/search", std::nullopt});
    entries.push_back({DrawerEntryKind::settings, "/settings", std::nullopt});
    return entries;
}

std::string drawerEntryLabel(const DrawerEntry& entry) {
    switch (entry.kind) {
        case DrawerEntryKind::myDay: return tr("My Day", "我的一天", "マイデイ", "Mi día");
        case DrawerEntryKind::myTask: return tr("My Task", "我的任务", "マイタスク", "Mis tareas");
        case DrawerEntryKind::progress: return tr("Progress Tracking", "进度追踪", "進捗トラッキング", "Seguimiento del progreso");
        case DrawerEntryKind::plans: return tr("My Plans", "我的计划", "マイプラン", "Mis planes");
        case DrawerEntryKind::category: return entry.category ? entry.category->name : std::string();
        case DrawerEntryKind::planPacks: return tr("Plan Packs", "计划包", "プランパック", "Paquetes de planes");
        case DrawerEntryKind::clippings: return tr("Clippings", "摘录", "クリッピング", "Recortes");
        case DrawerEntryKind::search: return tr("Search", "搜索", "検索", "Buscar");
        case DrawerEntryKind::settings: return tr("Settings", "设置", "設定", "Ajustes");
    }
    return {};
}

bool drawerEntrySelected(const DrawerEntry& entry, std::string_view path) {
    if (path == entry.location) return true;
    // The slash is part of the prefix: "/clippings/a" marks Clippings, "/clippings-a" does not.
    // Every other kind needs an exact match.
    const bool nests = entry.kind == DrawerEntryKind::clippings || entry.kind == DrawerEntryKind::planPacks;
    return nests && path.starts_with(entry.location + "/");
}

DrawerTap drawerTap(const DrawerEntry& entry, std::string_view currentPath) {
    // Only the entry's own location: on a clipping category, Clippings is marked and still leads
    // back to the list.
    if (currentPath == entry.location) return {};
    bool pushes = entry.kind == DrawerEntryKind::search || entry.kind == DrawerEntryKind::settings;
    return {pushes ? DrawerNavigation::push : DrawerNavigation::go, entry.location};
}

void applyDrawerTap(ProviderContainer& container, Router& router, const DrawerEntry& entry, const DrawerTap& tap) {
    if (tap.navigation == DrawerNavigation::none) return;
    // The providers are set before the router moves, so the target page finds the new values when
    // it reads them. A tap that leads nowhere has already returned and leaves them untouched.
    switch (entry.kind) {
        case DrawerEntryKind::myDay: container.notifier(dateIsUnspecifiedProvider).set(false); break;
        case DrawerEntryKind::myTask: container.notifier(dateIsUnspecifiedProvider).set(true); break;
        case DrawerEntryKind::plans: container.notifier(selectedCatgProvider).clear(); break;
        case DrawerEntryKind::category:
            if (entry.category) container.notifier(selectedCatgProvider).select(*entry.category);
            break;
        default: break;
    }
    if (tap.navigation == DrawerNavigation::push) router.push(tap.location);
    else router.go(tap.location);
}

}  // namespace ksv
