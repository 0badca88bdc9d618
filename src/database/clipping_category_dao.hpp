// The data-access object of clipping categories (clipping_categories) and of the category list
// the clipping screens show: the live categories by key, each with the number of its live
// clippings, after an entry for the uncategorised clippings when there are any.
//
// Every write stamps updated_at, marks the row pending and modified here, also for a row in
// conflict. List reads skip (and log) a row that cannot be converted.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "database/app_dao_base.hpp"
#include "model/clipping_catg.hpp"
#include "platform/stream.hpp"
#include "platform/task.hpp"

namespace ksv {

// The number of live clippings per category; the key none counts the uncategorised ones. A
// category without live clippings has no entry.
using ClippingCounts = std::map<std::optional<Uuid>, std::int64_t>;

class ClippingCategoryDao : public AppDaoBase {
public:
    using AppDaoBase::AppDaoBase;

    // The live categories by seq, itemCount 0; live.
    Stream<std::vector<ClippingCatg>> watchCategories();
    Stream<ClippingCounts> watchItemCounts();
    // The category list with counts: re-read whenever categories or clippings change.
    Stream<std::vector<ClippingCatg>> watchCategoriesWithCounts();

    std::vector<ClippingCatg> getAll(Tx& tx) const;
    Task<std::vector<ClippingCatg>> getAll();
    ClippingCounts itemCounts(Tx& tx) const;
    // The category, deleted or not; none for an unknown uuid.
    std::optional<ClippingCatg> getByUuid(Tx& tx, const Uuid& uuid) const;
    Task<std::optional<ClippingCatg>> getByUuid(Uuid uuid);

    // The record's uuid (a new one without); the row's uuid.
    Uuid insertCategory(Tx& tx, const ClippingCatg& category) const;
    Task<Uuid> insertCategory(ClippingCatg category);
    // Name, rules, dedup, should_process, seq and deleted; enable_sync stays. ArgumentError
    // "Cannot update an unsaved clipping category" for a category without uuid.
    void updateCategory(Tx& tx, const ClippingCatg& category) const;
    Task<void> updateCategory(ClippingCatg category);
    // The category's clippings, deleted ones too, become uncategorised and the category goes to
    // the trash, in one transaction.
    void deleteCategory(Tx& tx, const Uuid& uuid) const;
    Task<void> deleteCategory(Uuid uuid);
    // The category editor's save: a new category goes after the highest live key (1 when there
    // is none), in one transaction with that read; a stored one is updated. The uuid.
    Uuid saveCategory(Tx& tx, const ClippingCatg& category) const;
    Task<Uuid> saveCategory(ClippingCatg category);
};

// The list the category screen shows: the uncategorised entry first when it counts any
// clipping, then each category with its count (0 when the counts do not name it).
std::vector<ClippingCatg> mergeCategoryCounts(const std::vector<ClippingCatg>& categories, const ClippingCounts& counts);

}  // namespace ksv
