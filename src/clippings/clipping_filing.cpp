/*
 * Turns pasted text into stored clippings and stored clippings back into text. An import is first
 * measured, then split into trimmed lines, then stored in steps, each of which filters its lines
 * and inserts the rest in one transaction. The export writes a line for each unit still unused.
 * Matching, splitting and formatting are plain functions without a database; the coroutines around
 * them fetch the data and pass it on.
 */
#include "clippings/clipping_filing.hpp"

#include <algorithm>
#include <set>

#include "database/app_database.hpp"
#include "database/clipping_category_dao.hpp"
#include "database/clipping_dao.hpp"
#include "platform/async.hpp"
#include "platform/errors.hpp"
#include "platform/text_reading.hpp"
#include "platform/texts.hpp"

namespace ksv {

namespace {

// Takes the caller's transaction, so the switch and the contents compared afterwards are read in
// the same one.
bool clippingDedupOnIn(Tx& tx, AppDatabase& db, const std::optional<Uuid>& categoryId) {
    if (!categoryId) return true;
    const std::optional<ClippingCatg> category = db.clippingCategoryDao().getByUuid(tx, *categoryId);
    return category ? category->dedup : true;
}

// The set starts with the contents already stored and grows with each line kept, so one failed
// insert covers both kinds of repeat. With "a" stored, the lines a, b, b give just b; the order
// stays as it was.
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
        // Tells a figure too long for 64 bits from text that is no number: twenty nines give
        // kClippingMaxCount, while "" or "x" gives the fallback.
        const bool digits = !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
        return digits ? kClippingMaxCount : fallback;
    }
    // With a least of 1, "0" becomes 1 and "12000" becomes 9999.
    return std::clamp(*value, least, kClippingMaxCount);
}

}  // namespace

std::optional<ClippingCatg> categoryMatchingRules(const std::vector<ClippingCatg>& categories, std::string_view content) {
    if (content.empty()) return std::nullopt;
    // Empty rule words are skipped because find() reports an empty word in every text, which would
    // make the first such category take everything.
    for (const ClippingCatg& category : categories)
        for (const CategoryRule& rule : category.ruleObjects())
            if (!rule.contain.empty() && content.find(rule.contain) != std::string_view::npos) return category;
    return std::nullopt;
}

// The content is taken by value so that it lives in the coroutine while the categories are being
// read.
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

// Nothing is written here, so the answer can be out of date by the time the lines are added; the
// import therefore filters again inside its own transactions.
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
    // The end position itself is still allowed, where substr() gives an empty piece that is
    // dropped. For "a\n" the starts are 0 and 2, and the next one, 3, ends the loop.
    while (from <= text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view piece = trimmed(text.substr(from, end - from));
        if (!piece.empty()) lines.emplace_back(piece);
        from = end + 1;
    }
    return lines;
}

std::optional<std::string> clippingImportRefusal(std::string_view text) {
    // A last line without a break counts as one more: "a\nb" and "a\nb\n" are both 2 lines, and an
    // empty text has 0. Blank lines count here, although the import drops them.
    const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) +
                              (!text.empty() && text.back() != '\n' ? 1 : 0);
    // Both bounds are inclusive, so a text of exactly 10,000 lines passes.
    const bool tooLong = text.size() > kClippingImportMaxBytes || lines > kClippingImportMaxLines;
    if (!tooLong) return std::nullopt;
    return clippingImportTooLongText();
}

std::string clippingImportTooLongText() {
    return tr("This text is too long to import at once: at most 10,000 lines and 2 MB. Import it in parts.",
              "文本太长，无法一次导入：最多 10,000 行、2 MB。请分几次导入。",
              "テキストが長すぎて一度にインポートできません（最大 10,000 行、2 MB）。分けてインポートしてください。",
              "El texto es demasiado largo para importarlo de una vez: como máximo 10.000 líneas y 2 MB. "
              "Impórtelo por partes.");
}

Task<std::int64_t> importClippingsFromText(AppDatabase& db, std::string text, std::optional<Uuid> categoryId,
                                           bool enableSync) {
    if (auto refusal = clippingImportRefusal(text)) throw ArgumentError(*refusal);
    std::vector<std::string> pieces = clippingImportLines(text);
    if (pieces.empty()) co_return 0;
    std::int64_t stored = 0;
    // 1200 lines make three steps, of 500, 500 and 200. Each step commits by itself, so a failure
    // in a later one leaves the earlier lines stored and no count is returned.
    for (std::size_t from = 0; from < pieces.size(); from += kClippingImportStep) {
        if (from > 0) co_await loopIdle();  // the loop draws and answers between two steps
        const std::size_t to = std::min(pieces.size(), from + kClippingImportStep);
        // The strings are moved out of pieces, which is fine as no later step reads that range
        // again.
        std::vector<std::string> part(std::make_move_iterator(pieces.begin() + static_cast<std::ptrdiff_t>(from)),
                                      std::make_move_iterator(pieces.begin() + static_cast<std::ptrdiff_t>(to)));
        // The duplicate check and the inserts of a step share one transaction, so a clipping
        // added meanwhile cannot slip in twice; a later step sees what an earlier one stored.
        auto body = [&db, part = std::move(part), categoryId, enableSync](Tx& tx) mutable -> std::int64_t {
            const std::vector<std::string> lines = clippingLinesToAdd(tx, db, std::move(part), categoryId);
            // A step made up of repeats alone inserts nothing and adds 0 to the count.
            if (lines.empty()) return 0;
            std::vector<Clipping> clippings;
            clippings.reserve(lines.size());
            for (const std::string& line : lines) clippings.push_back(Clipping::create(categoryId, line, enableSync));
            db.clippingDao().insertAll(tx, clippings);
            return static_cast<std::int64_t>(clippings.size());
        };
        stored += co_await db.transaction(std::move(body));
    }
    co_return stored;
}

std::string clippingsExportText(const std::vector<Clipping>& clippings) {
    std::string out;
    auto line = [&out](const std::string& text) {
        // The break goes before a further line, so none is added after the last.
        if (!out.empty()) out += '\n';
        out += text;
    };
    for (const Clipping& c : clippings) {
        // The first unused unit; a used figure below zero counts as 0. "Run" with number 3 and
        // used 1 gives "Run 2/3" and "Run 3/3". When used has reached number, no line is written,
        // and a single unit is written only while first is 1.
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
