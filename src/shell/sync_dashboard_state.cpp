#include "shell/sync_dashboard_state.hpp"

namespace ksv {

namespace {

template <typename T>
std::optional<std::size_t> sizeOf(const std::optional<std::vector<T>>& list) {
    if (!list) return std::nullopt;
    return list->size();
}

DashboardSection sectionOf(std::optional<std::size_t> count) {
    if (!count) return DashboardSection::loading;
    return *count ? DashboardSection::shown : DashboardSection::hidden;
}

}  // namespace

DashboardLayout dashboardLayout(std::optional<std::size_t> tasks, std::optional<std::size_t> plans,
                                std::optional<std::size_t> accounts, std::optional<std::size_t> categories) {
    DashboardLayout layout;
    const bool allLoaded = tasks && plans && accounts && categories;
    if (allLoaded && !*tasks && !*plans && !*accounts && !*categories) {
        layout.noConflicts = true;
        layout.tasks = layout.plansAndProgress = layout.other = DashboardSection::hidden;
        return layout;
    }
    layout.tasks = sectionOf(tasks);
    const bool somePlanRow = (plans && *plans) || (accounts && *accounts);
    if (somePlanRow) layout.plansAndProgress = DashboardSection::shown;
    else layout.plansAndProgress = (!plans || !accounts) ? DashboardSection::loading : DashboardSection::hidden;
    layout.other = sectionOf(categories);
    return layout;
}

DashboardLayout SyncDashboardConflicts::layout() const {
    return dashboardLayout(sizeOf(tasks), sizeOf(plans), sizeOf(accounts), sizeOf(categories));
}

}  // namespace ksv
