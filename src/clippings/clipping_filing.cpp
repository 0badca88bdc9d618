#include "clippings/clipping_filing.hpp"

#include <algorithm>
#include <set>

#include "database/app_database.hpp"
#include "database/clipping_category_dao.hpp"
#include "database/clipping_dao.hpp"
#include "platform/text_reading.hpp"

namespace ksv {

namespace {

bool clippingDedupOnIn(Tx& tx, AppDatabase& db, const std::optional<Uuid>& categoryId) {
    if (!categoryId) return true;
    const std::optional<ClippingCatg> category = db.clippingCategoryDao().getByUuid(tx, *categoryId);
    return category ? category->dedup : true;
}

std::vector<std::string> clippingLinesToAdd(Tx& tx, AppDatabase& db, std::vector<std::string> lines,
                                            const std::optional<Uuid>& categoryId) {
    if (!clippingDedupOnIn(tx, db, categoryId)) return lines;
    std::set<std::string> seen = db.clippingDao().contentsOfCategory(tx, categoryId);
    std::vector<std::string> kept;
    for (std::string& line : lines)
        if (seen.insert(line).second) kept.push_back(std::move(line));
    return kept;
}

// Digits only reach here from the fields; a figure too long to read is above the bound too.
std::int64_t clippingCountFromText(std::string_view text, std::int64_t fallback, std::int64_t least) {
    const std::string_view t = trimmed(text);
    std::optional<std::int64_t> value = parseInteger(t);
    if (!value) {
        const bool digits = !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
        return digits ? kClippingMaxCount : fallback;
    }
    return std::clamp(*value, least, kClippingMaxCount);
}

}  // namespace

std::optional<ClippingCatg> categoryMatchingRules(const std::vector<ClippingCatg>& categories, std::string_view content) {
    if (content.empty()) return std::nullopt;
    for (const ClippingCatg& category : categories)
        for (const CategoryRule& rule : category.ruleObjects())
            if (!rule.contain.empty() && content.find(rule.contain) != std::string_view::npos) return category;
    return std::nullopt;
}

Task<std::optional<ClippingCatg>> findCategoryByRules(AppDatabase& db, std::string content) {
    if (content.empty()) co_return std::nullopt;
    const std::vector<ClippingCatg> categories = co_await db.clippingCategoryDao().getAll();
    co_return categoryMatchingRules(categories, content);
}

Task<bool> isClippingDedupOn(AppDatabase& db, std::optional<Uuid> categoryId) {
    if (!categoryId) co_return true;
    const std::optional<ClippingCatg> category = co_await db.clippingCategoryDao().getByUuid(*categoryId);
    co_return category ? category->dedup : true;
}

Task<std::vector<std::string>> filterNewClippingContents(AppDatabase& db, std::vector<std::string> lines,
                                                         std::optional<Uuid> categoryId) {
    auto body = [&db, lines = std::move(lines), categoryId](Tx& tx) mutable {
        return clippingLinesToAdd(tx, db, std::move(lines), categoryId);
    };
    co_return co_await db.run(std::move(body));
}

std::vector<std::string> clippingImportLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from <= text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view piece = trimmed(text.substr(from, end - from));
        if (!piece.empty()) lines.emplace_back(piece);
        from = end + 1;
    }
    return lines;
}

Task<std::int64_t> importClippingsFromText(AppDatabase& db, std::string text, std::optional<Uuid> categoryId,
                                           bool enableSync) {
    std::vector<std::string> pieces = clippingImportLines(text);
    if (pieces.empty()) co_return 0;
    // The duplicate check and the inserts share one transaction, so a clipping added meanwhile
    // cannot slip in twice.
    auto body = [&db, pieces = std::move(pieces), categoryId, enableSync](Tx& tx) mutable -> std::int64_t {
        const std::vector<std::string> lines = clippingLinesToAdd(tx, db, std::move(pieces), categoryId);
        if (lines.empty()) return 0;
        std::vector<Clipping> clippings;
        clippings.reserve(lines.size());
        for (const std::string& line : lines) clippings.push_back(Clipping::create(categoryId, line, enableSync));
        db.clippingDao().insertAll(tx, clippings);
        return static_cast<std::int64_t>(clippings.size());
    };
    co_return co_await db.transaction(std::move(body));
}

std::string clippingsExportText(const std::vector<Clipping>& clippings) {
    std::string out;
    auto line = [&out](const std::string& text) {
        if (!out.empty()) out += '\n';
        out += text;
    };
    for (const Clipping& c : clippings) {
        const std::int64_t first = c.used > 0 ? c.used + 1 : 1;
        if (c.number > 1) {
            // A figure from another device may be far beyond what a dialog stores: the lines of
            // one clipping stop after the dialogs' bound.
            const std::int64_t last = std::min(c.number, first + kClippingMaxCount - 1);
            for (std::int64_t k = first; k <= last; ++k)
                line(c.content + " " + std::to_string(k) + "/" + std::to_string(c.number));
        } else if (first == 1) {
            line(c.content);
        }
    }
    return out;
}

Task<std::string> exportClippingsText(AppDatabase& db, std::optional<Uuid> categoryId) {
    const std::vector<Clipping> clippings = co_await db.clippingDao().listByCategory(categoryId);
    co_return clippingsExportText(clippings);
}

std::int64_t clippingNumberFromText(std::string_view text) { return clippingCountFromText(text, 1, 1); }
std::int64_t clippingUsedFromText(std::string_view text) { return clippingCountFromText(text, 0, 0); }

}  // namespace ksv
