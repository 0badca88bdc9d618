/*
 * Translates a SearchModel into the ordered texts of the banner without touching a widget. The
 * order is fixed by the sequence of tests: plan, progress, keyword, tags, deleted, children. Texts
 * are resolved through tr() at the time of the call, so a stored result keeps its old language
 * until it is built again.
 */
#include "app/widgets/filter_banner_items.hpp"

#include "platform/texts.hpp"

namespace ksv {

std::string showDeletedText() { return tr("Show Deleted", "显示已删除", "削除済みを表示", "Mostrar eliminados"); }
std::string showChildrenText() { return tr("Show Children", "显示子项", "子項目を表示", "Mostrar hijos"); }
std::string showHiddenText() { return tr("Show Hidden", "显示隐藏", "非表示を表示", "Mostrar ocultos"); }

FilterBannerItems filterBannerItems(const SearchModel& filter) {
    FilterBannerItems out;
    auto add = [&](FilterBannerItemKind kind, std::string text) { out.items.push_back({kind, std::move(text)}); };
    if (filter.planPk) {
        const std::string id = filter.planPk->toString();
        add(FilterBannerItemKind::plan,
            tr("Tasks of Plan " + id, "计划 " + id + " 的任务", "計画" + id + "のタスク", "Tareas del Plan " + id));
    }
    if (filter.pgrId) {
        add(FilterBannerItemKind::progress, tr("Progress Account", "进度账户", "進捗アカウント", "Cuenta de progreso") +
                                                " #" + filter.pgrId->toString());
    }
    // A keyword that is set but empty adds no entry; otherwise the banner would quote nothing.
    if (filter.keyword && !filter.keyword->empty()) {
        const std::string& k = *filter.keyword;
        add(FilterBannerItemKind::keyword,
            tr("Filter result for \"" + k + "\"", k + " 的过滤结果", "「" + k + "」のフィルタ結果",
               "Resultados de filtro para \"" + k + "\""));
    }
    // One entry per tag in the model's own order; an empty list adds none.
    if (filter.tags) {
        for (const auto& tag : *filter.tags) add(FilterBannerItemKind::tag, tag);
    }
    if (filter.includeDeleted) {
        add(FilterBannerItemKind::deleted, showDeletedText());
    }
    if (filter.includeChildren) {
        add(FilterBannerItemKind::children, showChildrenText());
    }
    // Taken from the model and not from the number of entries, so the close mark follows
    // hasCriterion() even where the two differ.
    out.showsClear = filter.hasCriterion();
    return out;
}

}  // namespace ksv
