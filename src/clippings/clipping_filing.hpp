// How new clippings come in and go out as text: the category a content files itself into by its
// category's rule words, the duplicate rule, the import of one clipping per line, the export of
// a category's unused units, and the readers of the Number and Used fields.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/clipping.hpp"
#include "model/clipping_catg.hpp"
#include "platform/task.hpp"

namespace ksv {

class AppDatabase;

// The largest Number and Used a dialog stores; larger figures are cut to it.
inline constexpr std::int64_t kClippingMaxCount = 9999;

// The first category (in list order) with a non-empty rule word the content contains
// (case-sensitive, anywhere); none for an empty content or no match.
std::optional<ClippingCatg> categoryMatchingRules(const std::vector<ClippingCatg>& categories, std::string_view content);
// The same over the live categories.
Task<std::optional<ClippingCatg>> findCategoryByRules(AppDatabase& db, std::string content);

// Uncategorised clippings are always deduplicated; a category by its switch, also in the trash;
// an unknown category deduplicates.
Task<bool> isClippingDedupOn(AppDatabase& db, std::optional<Uuid> categoryId);
// The lines that may be added: all of them without dedup, else those that neither a live
// clipping of the category nor an earlier line has (exact comparison).
Task<std::vector<std::string>> filterNewClippingContents(AppDatabase& db, std::vector<std::string> lines,
                                                         std::optional<Uuid> categoryId);

// The non-empty lines of a text, trimmed, in order (an import's clippings, a category's rule
// words).
std::vector<std::string> clippingImportLines(std::string_view text);
// A pasted import is bounded like every other reader: longer texts are refused whole.
inline constexpr std::size_t kClippingImportMaxLines = 10000;
inline constexpr std::size_t kClippingImportMaxBytes = 2 * 1024 * 1024;
// Lines stored per step of an import, the loop given back between two.
inline constexpr std::size_t kClippingImportStep = 500;
// The message for a text over those bounds (its lines counted by their breaks, so
// no line list is made of a text that is refused); none for one within them.
std::optional<std::string> clippingImportRefusal(std::string_view text);
// That message alone, for a paste the import field refuses before it holds the text.
std::string clippingImportTooLongText();
// One clipping (number 1) per line that may be added, stored after the category's last one in
// steps of kClippingImportStep lines, each one transaction with its duplicate check; the number
// stored. ArgumentError with the refusal for a text over the bounds.
Task<std::int64_t> importClippingsFromText(AppDatabase& db, std::string text, std::optional<Uuid> categoryId,
                                           bool enableSync);

// The units not used yet, one line each ("Run 2/3"; the content alone for a single unit).
std::string clippingsExportText(const std::vector<Clipping>& clippings);
Task<std::string> exportClippingsText(AppDatabase& db, std::optional<Uuid> categoryId);

// The Number field: 1 for an empty or unreadable text, at least 1, at most kClippingMaxCount.
std::int64_t clippingNumberFromText(std::string_view text);
// The Used field: 0 for an empty or unreadable text, at least 0, at most kClippingMaxCount.
std::int64_t clippingUsedFromText(std::string_view text);

}  // namespace ksv
