// The data-access object of clippings (clipping_items). A category argument is a uuid or none;
// none selects the uncategorised clippings (category_id IS NULL).
//
// Plans draw their task texts from a category: nthInCategory reads the n-th live clipping
// (cycling), consumeFirst uses up one unit of the first one, moving it to the trash with its
// last unit. Every write stamps updated_at, marks the row pending and modified here, also for a
// row in conflict. List reads skip (and log) a row that cannot be converted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "database/app_dao_base.hpp"
#include "model/clipping.hpp"
#include "platform/stream.hpp"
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
    // The category's clippings by seq, trashed ones only with includeDeleted; live.
    // The head of the list when `limit` is given: a page that shows the first rows re-reads only
    // those on each change, however many the category holds.
    Stream<std::vector<Clipping>> watchItems(std::optional<Uuid> category, bool includeDeleted,
                                             std::optional<std::size_t> limit = std::nullopt);
    std::vector<Clipping> listByCategory(Tx& tx, const std::optional<Uuid>& category, bool includeDeleted = false) const;
    Task<std::vector<Clipping>> listByCategory(std::optional<Uuid> category, bool includeDeleted = false);
    // The highest key of the category, trashed clippings included; 0 without rows.
    std::int64_t maxSeq(Tx& tx, const std::optional<Uuid>& category) const;
    Task<std::int64_t> maxSeq(std::optional<Uuid> category);
    // Whether a live clipping of the category has exactly this content (case-sensitive).
    bool existsSameContent(Tx& tx, const std::string& content, const std::optional<Uuid>& category) const;
    Task<bool> existsSameContent(std::string content, std::optional<Uuid> category);
    std::set<std::string> contentsOfCategory(Tx& tx, const std::optional<Uuid>& category) const;
    Task<std::set<std::string>> contentsOfCategory(std::optional<Uuid> category);

    // ---- writes ----

    // The clipping with its own seq; its uuid (a new one when it has none).
    Uuid insertClipping(Tx& tx, const Clipping& clipping) const;
    Task<Uuid> insertClipping(Clipping clipping);
    // After the category's highest key (trashed clippings count), renumbering the category
    // first, trashed clippings included, when the key would not grow; one transaction.
    Uuid addClipping(Tx& tx, const Clipping& clipping) const;
    Task<Uuid> addClipping(Clipping clipping);
    // One after the other after the first clipping's category's highest key, renumbering as
    // addClipping does; one transaction. The uuids in input order.
    std::vector<Uuid> insertAll(Tx& tx, const std::vector<Clipping>& clippings) const;
    Task<std::vector<Uuid>> insertAll(std::vector<Clipping> clippings);
    // Every stored column of the record. ArgumentError "Cannot update an unsaved clipping".
    void updateClipping(Tx& tx, const Clipping& clipping) const;
    Task<void> updateClipping(Clipping clipping);
    void softDelete(Tx& tx, const Uuid& uuid) const;
    Task<void> softDelete(Uuid uuid);
    void restore(Tx& tx, const Uuid& uuid) const;
    Task<void> restore(Uuid uuid);
    void deletePermanently(Tx& tx, const Uuid& uuid) const;
    Task<void> deletePermanently(Uuid uuid);
    void softDeleteAllInCategory(Tx& tx, const std::optional<Uuid>& category) const;
    Task<void> softDeleteAllInCategory(std::optional<Uuid> category);
    void setSeq(Tx& tx, const Uuid& uuid, std::int64_t seq) const;
    Task<void> setSeq(Uuid uuid, std::int64_t seq);
    // Fresh, evenly spread keys for the category's clippings (trashed ones with includeDeleted)
    // in their order; one savepoint.
    void renumber(Tx& tx, const std::optional<Uuid>& category, bool includeDeleted) const;
    Task<void> renumber(std::optional<Uuid> category, bool includeDeleted);

    // ---- page titles ----

    // Where a pass over the waiting clippings stands: the created_at and rowid of the last one
    // it read. The pass goes from the newest to the oldest, so what it read never comes back.
    struct TitleCursor {
        std::int64_t createdAtMs = 0;
        std::int64_t rowid = 0;
        bool operator==(const TitleCursor&) const = default;
    };
    struct WaitingClipping {
        Clipping clipping;
        TitleCursor cursor;
    };
    // Up to `limit` live clippings that wait for their page titles (failed ones too with
    // retryFailed), newest first, older than `after` when given; leaving out those whose last
    // change came from another device, those in sync conflict and those of a category whose
    // fetch-title switch is off. With onlyCategory only the given category (none: the
    // uncategorised clippings). One query for the whole batch.
    std::vector<WaitingClipping> waitingForTitles(Tx& tx, const std::optional<Uuid>& categoryId, bool retryFailed,
                                                  bool onlyCategory, const std::optional<TitleCursor>& after,
                                                  std::size_t limit) const;
    Task<std::vector<WaitingClipping>> waitingForTitles(std::optional<Uuid> categoryId, bool retryFailed,
                                                        bool onlyCategory, std::optional<TitleCursor> after,
                                                        std::size_t limit);
    // Stores the outcome of a fetch for `fetched` (the clipping as nextToFetch read it), with the
    // sync marking. Nothing is written, and false returned, when the clipping changed meanwhile
    // (another content, another write, no longer waiting) or went into sync conflict: a late
    // page title must not overwrite the user's edit or a row sync has to settle first.
    bool setTitleResult(Tx& tx, const Clipping& fetched, ClippingTitleStatus status, const ClippingTitleInfo& info) const;
    Task<bool> setTitleResult(Clipping fetched, ClippingTitleStatus status, ClippingTitleInfo info);
    // The same for several clippings at once, in one transaction (so one change notice): the
    // clippings with no link a pass marks as processed. Returns how many were stored.
    std::size_t setTitleResults(Tx& tx, std::span<const Clipping> fetched, ClippingTitleStatus status) const;
    Task<std::size_t> setTitleResults(std::vector<Clipping> fetched, ClippingTitleStatus status);

    // ---- drag and drop ----

    // Gives the clipping the key that puts it before position `index` of the category's list as
    // shown (trashed ones with includeDeleted; index == size: last). When its neighbours leave no
    // room the list is renumbered and the key computed again between the new neighbours, in the
    // same transaction. The key written; none (nothing written) for an index beyond the list.
    std::optional<std::int64_t> placeClipping(Tx& tx, const Uuid& uuid, const std::optional<Uuid>& category,
                                              bool includeDeleted, std::size_t index) const;
    Task<std::optional<std::int64_t>> placeClipping(Uuid uuid, std::optional<Uuid> category, bool includeDeleted,
                                                    std::size_t index);
};

}  // namespace ksv
