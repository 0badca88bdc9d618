// The conversions between the rows of the clipping tables and the clipping records, and the
// companions that insert or write back a clipping or a category.
#pragma once

#include <string>
#include <vector>

#include "database/clipping_categories_table.hpp"
#include "database/clipping_items_table.hpp"
#include "model/clipping.hpp"
#include "model/clipping_catg.hpp"

namespace ksv {

// The status text falls back to unprocessed, an unreadable info text to the empty info. Fails
// when a time stamp is out of range.
Clipping clippingFromRow(const ClippingItem& row);
// The rules text read leniently (its text items; none for anything else); itemCount 0.
ClippingCatg clippingCatgFromRow(const ClippingCategory& row);

// The compact JSON array text of the rule words.
std::string rulesColumnText(const std::vector<std::string>& rules);

// The record's uuid, or a new one when it has none; every stored column of the record.
ClippingItemsCompanion clippingInsertCompanion(const Clipping& clipping);
ClippingCategoriesCompanion clippingCatgInsertCompanion(const ClippingCatg& category);
// The stored columns an edit writes, stamped pending and updated now (a category keeps its
// enable_sync).
ClippingItemsCompanion clippingUpdateCompanion(const Clipping& clipping);
ClippingCategoriesCompanion clippingCatgUpdateCompanion(const ClippingCatg& category);
// Pending, modified here, updated now, also for a row in conflict.
void stampClippingWrite(ClippingItemsCompanion& c);
void stampClippingWrite(ClippingCategoriesCompanion& c);

}  // namespace ksv
