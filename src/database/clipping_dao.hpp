// The data-access object of clippings (clipping_items). A category argument is a uuid or none;
// none selects the uncategorised clippings (category_id IS NULL).
//
// Plans draw their task texts from a category: nthInCategory reads the n-th live clipping
// (cycling), consumeFirst uses up one unit of the first one, moving it to the trash with its
// last unit. Every write stamps updated_at, marks the row pending and modified here, also for a
// row in conflict. List reads skip (and log) a row that cannot be converted.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "database/app_dao_base.hpp"
#include "model/clipping.hpp"
#include "platform/task.hpp"

namespace ksv {

class ClippingDao : public AppDaoBase {
public:
    using AppDaoBase::AppDaoBase;

    // ---- what plans draw on ----

    // The live clippings of the category.
    std::int64_t countInCategory(Tx& tx, const Uuid& category) const;
    Task<std::int64_t> countInCategory(Uuid category);
    // The live clipping at offset (n - 1) mod count in key order; the first for none or n < 1;
    // none when the category has no live clipping.
    std::optional<Clipping> nthInCategory(Tx& tx, const Uuid& category, std::optional<std::int64_t> n) const;
    Task<std::optional<Clipping>> nthInCategory(Uuid category, std::optional<std::int64_t> n);
    // One use of the category's first live clipping: used + 1, and into the trash once used
    // reaches number. The clipping as written; none (nothing written) for an empty category.
    std::optional<Clipping> consumeFirst(Tx& tx, const Uuid& category) const;
    Task<std::optional<Clipping>> consumeFirst(Uuid category);

    // ---- reads ----

    // The clipping, deleted or not; none for an unknown uuid.
    std::optional<Clipping> getByUuid(Tx& tx, const Uuid& uuid) const;
    Task<std::optional<Clipping>> getByUuid(Uuid uuid);
};

}  // namespace ksv
