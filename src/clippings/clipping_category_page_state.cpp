/*
 * Serves one page of clippings, picked by an optional category id that stays fixed for the page's
 * life; an empty id means the uncategorised ones. The title and the fade-in are worked out from
 * data the caller passes in, while the database actions are coroutines that work on the database
 * handed to the constructor and cache nothing here. Clearing and deleting for ever go through one
 * shared confirmation step, and their deletion runs only after a yes.
 */
#include "clippings/clipping_category_page_state.hpp"

#include <cmath>

#include "clippings/clipping_filing.hpp"
#include "clippings/clipping_title_fetcher.hpp"
#include "database/app_database.hpp"
#include "database/clipping_dao.hpp"
#include "platform/clipboard.hpp"
#include "platform/text_reading.hpp"
#include "platform/texts.hpp"

namespace ksv {

namespace {

// One coordinate of the cubic curve through (0,0), (p1), (p2), (1,1) at parameter s.
double clippingBezierAt(double s, double p1, double p2) {
    const double u = 1 - s;
    // The start point (0,0) adds nothing to the sum, and the end point (1,1) leaves plain s cubed
    // as the last term.
    return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
}

}  // namespace

std::string clippingRowTrailingText(const Clipping& clipping) {
    std::string text;
    // A count of 1 or less is left out. With number 3 and used 2 the text is "×3  Used 2"; with
    // number 1 and used 0 it stays empty.
    if (clipping.number > 1) text = "\u00D7" + std::to_string(clipping.number);
    if (clipping.used > 0) {
        if (!text.empty()) text += "  ";
        text += tr("Used", "已用", "使用済み", "Usado") + " " + std::to_string(clipping.used);
    }
    return text;
}

double clippingFadeInProgress(double t) {
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    // The curve's x grows with s: find s for x = t by bisection, then read y there.
    double lo = 0, hi = 1;
    // Forty halvings narrow the bracket to about 1e-12. For t = 0.33875 the search settles at s =
    // 0.5, where y is 0.375 * 0.61 + 0.375 * 1.0 + 0.125 = 0.72875: a third of the time covers
    // nearly three quarters of the way.
    for (int i = 0; i < 40; ++i) {
        const double mid = (lo + hi) / 2;
        if (clippingBezierAt(mid, 0.215, 0.355) < t) lo = mid;
        else hi = mid;
    }
    return clippingBezierAt((lo + hi) / 2, 0.61, 1.0);
}

ClippingCategoryPageState::ClippingCategoryPageState(AppDatabase& db, std::optional<Uuid> categoryId,
                                                     ClippingCategoryPageHooks hooks, DateTime openedAt)
    : db_(db), categoryId_(categoryId), hooks_(std::move(hooks)), openedAt_(openedAt) {}

std::optional<ClippingCatg> ClippingCategoryPageState::pageCategory(
    const AsyncValue<std::vector<ClippingCatg>>& categories) const {
    if (!categoryId_) return std::nullopt;
    const auto* list = categories.valueOrNull();
    if (!list) return std::nullopt;
    for (const ClippingCatg& c : *list)
        if (c.uuid == categoryId_) return c;
    return std::nullopt;
}

std::string ClippingCategoryPageState::title(const AsyncValue<std::vector<ClippingCatg>>& categories) const {
    if (!categoryId_) return tr("Uncategorized", "未分类", "未分類", "Sin categoría");
    const std::optional<ClippingCatg> category = pageCategory(categories);
    // A listed category with an empty name falls through to the generic title as well.
    if (category && !category->name.empty()) return category->name;
    return tr("Clippings", "摘录", "クリッピング", "Recortes");
}

bool ClippingCategoryPageState::fadesIn(const Clipping& clipping) const {
    // A clipping without a creation time does not fade in, nor does one whose lastModifiedBy is
    // filled, however new it is.
    return clipping.createdAt && clipping.createdAt->isAfter(openedAt_) && clipping.sync.lastModifiedBy.empty();
}

Task<bool> ClippingCategoryPageState::confirmed(std::string title, std::string message) {
    // A missing hook and a dialog closed without an answer both count as no, so the callers delete
    // only on an explicit yes.
    if (!hooks_.confirm) co_return false;
    Task<std::optional<bool>> asking = hooks_.confirm(std::move(title), std::move(message));
    const std::optional<bool> answer = co_await std::move(asking);
    co_return answer.value_or(false);
}

Task<void> ClippingCategoryPageState::copyToClipboard() {
    const std::string text = co_await exportClippingsText(db_, categoryId_);
    // An empty export leaves the clipboard as it was and shows no message.
    if (text.empty() || !hooks_.clipboard) co_return;
    hooks_.clipboard->setText(text);
    if (hooks_.message) hooks_.message(tr("Copied to clipboard", "已复制到剪贴板", "クリップボードにコピーしました", "Copiado al portapapeles"));
}

void ClippingCategoryPageState::fetchTitles() {
    if (hooks_.fetchTitles) hooks_.fetchTitles(TitleFetchRequest{categoryId_, true, true});
    if (hooks_.message)
        hooks_.message(tr("Started fetching titles.", "已开始获取标题。", "タイトルの取得を開始しました。", "Se empezó a obtener los títulos."));
}

Task<void> ClippingCategoryPageState::clear(std::optional<std::string> name) {
    const std::string shown = name ? *name : tr("Uncategorized", "未分类", "未分類", "Sin categoría");
    const std::vector<Clipping> live = co_await db_.clippingDao().listByCategory(categoryId_);
    // The list serves only to skip the question when there is nothing to move. The deletion below
    // gets the category id, not this list.
    if (live.empty()) co_return;
    const bool yes = co_await confirmed(
        tr("Clear", "清空", "クリア", "Vaciar"),
        tr("Move all clippings in \"" + shown + "\" to deleted? You can still restore them.",
           "将“" + shown + "”中的所有摘录移到已删除？之后仍可恢复。",
           "「" + shown + "」のすべてのクリッピングを削除済みに移動しますか？後で復元できます。",
           "¿Mover todos los recortes de \"" + shown + "\" a eliminados? Aún podrás restaurarlos."));
    if (!yes) co_return;
    co_await db_.clippingDao().softDeleteAllInCategory(categoryId_);
}

Task<void> ClippingCategoryPageState::moveClipping(const std::vector<Clipping>& shown, std::size_t from, std::size_t to,
                                                   bool includeDeleted) {
    if (from >= shown.size() || !shown[from].uuid) co_return;
    const Uuid uuid = *shown[from].uuid;
    // The index is a slot counted while the row still stands in its old place. In A B C D, moving
    // A from 0 to 2 needs slot 3, before D, which gives B C A D. Moving up needs no shift: D from
    // 3 to 1 takes slot 1 and gives A D B C.
    const std::size_t index = from < to ? to + 1 : to;
    Task<std::optional<std::int64_t>> placing = db_.clippingDao().placeClipping(uuid, categoryId_, includeDeleted, index);
    const std::optional<std::int64_t> key = co_await std::move(placing);
    (void)key;
}

Task<void> ClippingCategoryPageState::deleteClipping(Uuid uuid) { co_await db_.clippingDao().softDelete(uuid); }

Task<void> ClippingCategoryPageState::restoreClipping(Uuid uuid) { co_await db_.clippingDao().restore(uuid); }

Task<bool> ClippingCategoryPageState::deleteClippingForever(Uuid uuid, std::string content) {
    const bool yes = co_await confirmed(tr("Del Forever", "永久删除", "完全に削除", "Eliminar para siempre"),
                                        std::string(trimmed(content)));
    // False means the user did not agree; a failed deletion propagates as a failure instead.
    if (!yes) co_return false;
    co_await db_.clippingDao().deletePermanently(uuid);
    co_return true;
}

}  // namespace ksv
