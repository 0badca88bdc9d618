/*
 * Keeps the clippings in order within their category, hands them out to plans, moves them to and
 * from the trash and serves the pass that fills in page titles. A clipping's place is its seq,
 * with rowid deciding between equal keys; new clippings go after the highest key, and a category
 * is renumbered when no key is left where one is wanted. Overloads taking a Tx do the work, and
 * those returning a Task wrap them in run, or in transaction where several writes must stand or
 * fall together. The title pass reads batches with a cursor and stores a result provided the row
 * is still as it was read.
 */
#include "database/clipping_dao.hpp"

#include "database/app_database.hpp"
#include "database/clipping_rows.hpp"
#include "database/order_keys.hpp"
#include "database/skipping_rows.hpp"
#include "database/sql_condition.hpp"

namespace ksv {

namespace {

std::vector<SqlValue> clippingParams(std::initializer_list<SqlValue> values) { return values; }

// The condition selecting a category's rows (none: the uncategorised ones).
SqlCondition clippingCategoryIs(const std::optional<Uuid>& category) {
    // No category needs its own form, because in SQL a comparison with NULL using = matches no
    // row.
    if (!category) return {"category_id IS NULL", {}};
    return {"category_id = ?", clippingParams({uuidValue(*category)})};
}

// `limit` is SQL text, so it can carry an offset too, as in "1 OFFSET 3". The model record is made
// after the select, so an error from clippingFromRow reaches the caller instead of being passed
// over as in a list.
std::optional<Clipping> firstClippingOf(Tx& tx, const ClippingItemsTable& table, const SqlCondition& where,
                                        std::string_view limit) {
    auto rows = selectConvertedRows(tx, table, where.sql, where.params, "seq ASC, rowid ASC",
                                    [](const ClippingItem& r) { return r; }, limit);
    if (rows.empty()) return std::nullopt;
    return clippingFromRow(rows.front());
}

// Uses the same order as firstClippingOf and renumber, so the clipping a plan draws first is also
// the top one of the list.
std::vector<Clipping> clippingsWhere(Tx& tx, const ClippingItemsTable& table, const SqlCondition& where,
                                     std::optional<std::size_t> limit = std::nullopt) {
    return selectConvertedRows(tx, table, where.sql, where.params, "seq ASC, rowid ASC",
                               [](const ClippingItem& r) { return clippingFromRow(r); },
                               limit ? std::to_string(*limit) : std::string());
}

// With includeDeleted the trashed clippings are listed together with the live ones, in one order,
// not in place of them.
SqlCondition clippingListCondition(const std::optional<Uuid>& category, bool includeDeleted) {
    SqlCondition where = clippingCategoryIs(category);
    if (!includeDeleted) where = where && SqlCondition{"deleted = 0", {}};
    return where;
}

// The start of the writes that change one field: the caller sets that field, and the columns left
// unset keep their stored values.
ClippingItemsCompanion clippingStamp() {
    ClippingItemsCompanion c;
    stampClippingWrite(c);
    return c;
}

}  // namespace

// ---- what plans draw on ----------------------------------------------------------------------

std::int64_t ClippingDao::countInCategory(Tx& tx, const Uuid& category) const {
    const SqlCondition where = clippingCategoryIs(category) && SqlCondition{"deleted = 0", {}};
    std::int64_t n = 0;
    tx.query("SELECT count(*) FROM clipping_items WHERE " + where.sql, where.params,
             [&](const ResultRow& r) { n = r.cellAt(0).integer; });
    return n;
}

Task<std::int64_t> ClippingDao::countInCategory(Uuid category) {
    auto body = [this, category](Tx& tx) { return countInCategory(tx, category); };
    co_return co_await attachedDatabase().run(std::move(body));
}

// `n` counts from 1 and wraps around: with 3 live clippings, n = 5 gives offset (5 - 1) % 3 = 1,
// the second one. Without n, or with n below 1, it is the first.
std::optional<Clipping> ClippingDao::nthInCategory(Tx& tx, const Uuid& category, std::optional<std::int64_t> n) const {
    const std::int64_t count = countInCategory(tx, category);
    // Besides answering for an empty category, this keeps the remainder below from dividing by
    // zero.
    if (count == 0) return std::nullopt;
    std::int64_t offset = 0;
    if (n && *n >= 1) offset = (*n - 1) % count;
    // This has to be the same condition as in countInCategory, or the offset could point past the
    // last matching row.
    const SqlCondition where = clippingCategoryIs(category) && SqlCondition{"deleted = 0", {}};
    return firstClippingOf(tx, clippingItems(), where, "1 OFFSET " + std::to_string(offset));
}

Task<std::optional<Clipping>> ClippingDao::nthInCategory(Uuid category, std::optional<std::int64_t> n) {
    // Both statements run while the connection is held, so no other task's write on it changes the
    // count before the row is read.
    auto body = [this, category, n](Tx& tx) { return nthInCategory(tx, category, n); };
    co_return co_await attachedDatabase().run(std::move(body));
}

// Counts one use of the category's first live clipping and moves it to the trash when it has
// reached its number. With number 3 and used 2, this call stores used 3 and deleted, and the next
// call draws the clipping after it. None when the category has no live clipping.
std::optional<Clipping> ClippingDao::consumeFirst(Tx& tx, const Uuid& category) const {
    return attachedDatabase().batch(tx, [&](Tx& t) -> std::optional<Clipping> {
        const SqlCondition where = clippingCategoryIs(category) && SqlCondition{"deleted = 0", {}};
        std::optional<Clipping> first = firstClippingOf(t, clippingItems(), where, "1");
        if (!first) return std::nullopt;
        // A used count already at its ceiling stays there rather than wrapping.
        const std::int64_t used = first->used < INT64_MAX ? first->used + 1 : first->used;
        ClippingItemsCompanion c;
        c.used = used;
        // A number of 0 or less is reached by the first use, so such a clipping goes to the trash
        // at once.
        c.deleted = used >= first->number;
        stampClippingWrite(c);
        clippingItems().update(t, c, "uuid = ?", clippingParams({uuidValue(*first->uuid)}));
        // The record is brought in line with what was just written, which saves reading the row
        // again. The time comes from the companion so that it equals the stored updated_at;
        // setTitleResult compares the two.
        first->used = used;
        first->deleted = used >= first->number;
        first->sync.syncStatus = SyncStatus::pending;
        first->sync.lastModifiedBy.clear();
        first->updatedAt = DateTime::fromEpochMillis(c.updatedAt.value());
        return first;
    });
}

Task<std::optional<Clipping>> ClippingDao::consumeFirst(Uuid category) {
    auto body = [this, category](Tx& tx) { return consumeFirst(tx, category); };
    co_return co_await attachedDatabase().transaction(std::move(body));
}

// ---- reads -----------------------------------------------------------------------------------

std::optional<Clipping> ClippingDao::getByUuid(Tx& tx, const Uuid& uuid) const {
    const auto row = clippingItems().selectOne(tx, "uuid = ?", clippingParams({uuidValue(uuid)}));
    if (!row) return std::nullopt;
    return clippingFromRow(*row);
}

Task<std::optional<Clipping>> ClippingDao::getByUuid(Uuid uuid) {
    auto body = [this, uuid](Tx& tx) { return getByUuid(tx, uuid); };
    co_return co_await attachedDatabase().run(std::move(body));
}

Stream<std::vector<Clipping>> ClippingDao::watchItems(std::optional<Uuid> category, bool includeDeleted,
                                                      std::optional<std::size_t> limit) {
    const ClippingItemsTable* table = &clippingItems();
    // The condition is built once and copied into the select with the limit, so each re-run asks
    // the same question. A change to any clipping re-runs it, also one in another category.
    const SqlCondition where = clippingListCondition(category, includeDeleted);
    return attachedDatabase().watch<std::vector<Clipping>>(
        {"clipping_items"}, [table, where, limit](Tx& tx) { return clippingsWhere(tx, *table, where, limit); });
}

std::vector<Clipping> ClippingDao::listByCategory(Tx& tx, const std::optional<Uuid>& category,
                                                  bool includeDeleted) const {
    return clippingsWhere(tx, clippingItems(), clippingListCondition(category, includeDeleted));
}

Task<std::vector<Clipping>> ClippingDao::listByCategory(std::optional<Uuid> category, bool includeDeleted) {
    auto body = [this, category, includeDeleted](Tx& tx) { return listByCategory(tx, category, includeDeleted); };
    co_return co_await attachedDatabase().run(std::move(body));
}

// Trashed clippings count here, so a new one is placed after them too and does not take the key of
// one that may be restored.
std::int64_t ClippingDao::maxSeq(Tx& tx, const std::optional<Uuid>& category) const {
    const SqlCondition where = clippingCategoryIs(category);
    std::int64_t out = 0;
    tx.query("SELECT max(seq) FROM clipping_items WHERE " + where.sql, where.params, [&](const ResultRow& r) {
        // For a category without rows max gives one row holding NULL; the type check leaves the
        // result at 0.
        if (r.cellAt(0).type == SqlType::integer) out = r.cellAt(0).integer;
    });
    return out;
}

Task<std::int64_t> ClippingDao::maxSeq(std::optional<Uuid> category) {
    auto body = [this, category](Tx& tx) { return maxSeq(tx, category); };
    co_return co_await attachedDatabase().run(std::move(body));
}

bool ClippingDao::existsSameContent(Tx& tx, const std::string& content, const std::optional<Uuid>& category) const {
    // The category's value, if there is one, is already first in the parameters, so the content
    // has to be added after it, in the order of the placeholders. A trashed clipping with the same
    // content does not count.
    SqlCondition where = clippingListCondition(category, false);
    where.sql += " AND content = ?";
    where.params.push_back(content);
    bool found = false;
    tx.query("SELECT 1 FROM clipping_items WHERE " + where.sql + " LIMIT 1", where.params,
             [&](const ResultRow&) { found = true; });
    return found;
}

Task<bool> ClippingDao::existsSameContent(std::string content, std::optional<Uuid> category) {
    auto body = [this, content = std::move(content), category](Tx& tx) { return existsSameContent(tx, content, category); };
    co_return co_await attachedDatabase().run(std::move(body));
}

// Gives all live contents at once, so a caller with many new texts can look them up in the set
// instead of running existsSameContent for each.
std::set<std::string> ClippingDao::contentsOfCategory(Tx& tx, const std::optional<Uuid>& category) const {
    const SqlCondition where = clippingListCondition(category, false);
    std::set<std::string> out;
    tx.query("SELECT content FROM clipping_items WHERE " + where.sql, where.params,
             [&](const ResultRow& r) { out.insert(std::string(r.cellAt(0).bytes)); });
    return out;
}

Task<std::set<std::string>> ClippingDao::contentsOfCategory(std::optional<Uuid> category) {
    auto body = [this, category](Tx& tx) { return contentsOfCategory(tx, category); };
    co_return co_await attachedDatabase().run(std::move(body));
}

// ---- writes ----------------------------------------------------------------------------------

namespace {

// The key after `prev`, renumbering the category (trashed clippings included, since the highest
// key counts them) when it would not grow; the renumbered highest key is then the base.
std::int64_t clippingKeyAfter(Tx& tx, const ClippingDao& dao, const std::optional<Uuid>& category, std::int64_t prev) {
    // No upper neighbour is given, because the new clipping goes to the end.
    OrderKey k = orderKeyBetween(prev, std::nullopt);
    if (!k.renumber) return k.key;
    dao.renumber(tx, category, true);
    // Renumbering has changed the keys, so `prev` no longer describes any row and the highest key
    // is read afresh. If there is still no room, it throws rather than renumbering again.
    k = orderKeyBetween(dao.maxSeq(tx, category), std::nullopt);
    if (k.renumber) throw StateError("No order key is left in this clipping category");
    return k.key;
}

}  // namespace

// Stores the seq the record carries, without looking at the other clippings; addClipping and
// insertAll choose the key first.
Uuid ClippingDao::insertClipping(Tx& tx, const Clipping& clipping) const {
    const ClippingItemsCompanion c = clippingInsertCompanion(clipping);
    clippingItems().insert(tx, c);
    return c.uuid.value();
}

Task<Uuid> ClippingDao::insertClipping(Clipping clipping) {
    auto body = [this, clipping](Tx& tx) { return insertClipping(tx, clipping); };
    co_return co_await attachedDatabase().run(std::move(body));
}

Uuid ClippingDao::addClipping(Tx& tx, const Clipping& clipping) const {
    return attachedDatabase().batch(tx, [&](Tx& t) {
        Clipping placed = clipping;
        // Whatever seq the caller's record had is replaced by the key after the category's
        // highest.
        placed.seq = clippingKeyAfter(t, *this, clipping.categoryId, maxSeq(t, clipping.categoryId));
        return insertClipping(t, placed);
    });
}

Task<Uuid> ClippingDao::addClipping(Clipping clipping) {
    auto body = [this, clipping](Tx& tx) { return addClipping(tx, clipping); };
    co_return co_await attachedDatabase().transaction(std::move(body));
}

std::vector<Uuid> ClippingDao::insertAll(Tx& tx, const std::vector<Clipping>& clippings) const {
    // Must come before the savepoint's body, which reads the first element.
    if (clippings.empty()) return {};
    return attachedDatabase().batch(tx, [&](Tx& t) {
        // The category of the first clipping supplies the keys for the whole list, so the
        // clippings have to share one category for their keys to continue its order.
        const std::optional<Uuid>& base = clippings.front().categoryId;
        std::vector<Uuid> out;
        out.reserve(clippings.size());
        // The highest key is read once and then carried along, each clipping following the one
        // before it. If clippingKeyAfter renumbers midway, the rows already inserted are
        // renumbered with the rest and the returned key follows them, so the list's order holds.
        std::int64_t key = maxSeq(t, base);
        for (const Clipping& c : clippings) {
            key = clippingKeyAfter(t, *this, base, key);
            Clipping placed = c;
            placed.seq = key;
            out.push_back(insertClipping(t, placed));
        }
        return out;
    });
}

Task<std::vector<Uuid>> ClippingDao::insertAll(std::vector<Clipping> clippings) {
    auto body = [this, clippings = std::move(clippings)](Tx& tx) { return insertAll(tx, clippings); };
    co_return co_await attachedDatabase().transaction(std::move(body));
}

// A uuid that no row has is not an error: the update matches nothing and the call returns as
// usual.
void ClippingDao::updateClipping(Tx& tx, const Clipping& clipping) const {
    if (!clipping.uuid) throw ArgumentError("Cannot update an unsaved clipping");
    const ClippingItemsCompanion c = clippingUpdateCompanion(clipping);
    clippingItems().update(tx, c, "uuid = ?", clippingParams({uuidValue(*clipping.uuid)}));
}

Task<void> ClippingDao::updateClipping(Clipping clipping) {
    // Refused before waiting for the connection, like any other record that was never stored.
    if (!clipping.uuid) throw ArgumentError("Cannot update an unsaved clipping");
    auto body = [this, clipping](Tx& tx) { updateClipping(tx, clipping); };
    co_await attachedDatabase().run(std::move(body));
}

// Sets the flag and the stamp alone. The clipping keeps its category and seq, which restore relies
// on to bring it back in its place.
void ClippingDao::softDelete(Tx& tx, const Uuid& uuid) const {
    ClippingItemsCompanion c = clippingStamp();
    c.deleted = true;
    clippingItems().update(tx, c, "uuid = ?", clippingParams({uuidValue(uuid)}));
}

Task<void> ClippingDao::softDelete(Uuid uuid) {
    auto body = [this, uuid](Tx& tx) { softDelete(tx, uuid); };
    co_await attachedDatabase().run(std::move(body));
}

// The used count is not reset. A clipping with number 3 that went to the trash at used 3 comes
// back with 3, so the next consumeFirst that draws it stores 4 and sends it to the trash again.
void ClippingDao::restore(Tx& tx, const Uuid& uuid) const {
    ClippingItemsCompanion c = clippingStamp();
    c.deleted = false;
    clippingItems().update(tx, c, "uuid = ?", clippingParams({uuidValue(uuid)}));
}

Task<void> ClippingDao::restore(Uuid uuid) {
    auto body = [this, uuid](Tx& tx) { restore(tx, uuid); };
    co_await attachedDatabase().run(std::move(body));
}

// Removes the row itself, whether or not it was in the trash; restore cannot bring it back.
void ClippingDao::deletePermanently(Tx& tx, const Uuid& uuid) const {
    clippingItems().deleteWhere(tx, "uuid = ?", clippingParams({uuidValue(uuid)}));
}

Task<void> ClippingDao::deletePermanently(Uuid uuid) {
    auto body = [this, uuid](Tx& tx) { deletePermanently(tx, uuid); };
    co_await attachedDatabase().run(std::move(body));
}

void ClippingDao::softDeleteAllInCategory(Tx& tx, const std::optional<Uuid>& category) const {
    // Rows already in the trash are left out, so their updated_at and sync state are not stamped
    // anew. No category empties the uncategorised list.
    const SqlCondition where = clippingListCondition(category, false);
    ClippingItemsCompanion c = clippingStamp();
    c.deleted = true;
    clippingItems().update(tx, c, where.sql, where.params);
}

Task<void> ClippingDao::softDeleteAllInCategory(std::optional<Uuid> category) {
    auto body = [this, category](Tx& tx) { softDeleteAllInCategory(tx, category); };
    co_await attachedDatabase().run(std::move(body));
}

// Does not check whether another clipping has the same key; among equal keys the lists fall back
// to rowid.
void ClippingDao::setSeq(Tx& tx, const Uuid& uuid, std::int64_t seq) const {
    ClippingItemsCompanion c = clippingStamp();
    c.seq = seq;
    clippingItems().update(tx, c, "uuid = ?", clippingParams({uuidValue(uuid)}));
}

Task<void> ClippingDao::setSeq(Uuid uuid, std::int64_t seq) {
    auto body = [this, uuid, seq](Tx& tx) { setSeq(tx, uuid, seq); };
    co_await attachedDatabase().run(std::move(body));
}

// Gives the category's clippings fresh, spread-out keys without changing their order. Every row it
// covers is stamped as a write, so all of them become pending. Without includeDeleted the trashed
// ones keep their old keys and may end up elsewhere among the live ones.
void ClippingDao::renumber(Tx& tx, const std::optional<Uuid>& category, bool includeDeleted) const {
    attachedDatabase().batch(tx, [&](Tx& t) {
        const SqlCondition where = clippingListCondition(category, includeDeleted);
        // The uuids are collected before the first update, because changing seq while a select
        // ordered by seq is still running could disturb the rows it has yet to return.
        std::vector<Uuid> order;
        t.query("SELECT uuid FROM clipping_items WHERE " + where.sql + " ORDER BY seq ASC, rowid ASC", where.params,
                [&](const ResultRow& r) {
                    // Not caught, unlike in the list reads: a clipping left out would keep an old
                    // key among new ones, so an unreadable uuid ends the renumbering and the
                    // savepoint undoes it.
                    order.push_back(UuidBlobConverter::fromSql(r.cellAt(0), {"clipping_items", "uuid"}));
                });
        if (order.empty()) return;
        // Keys and uuids are walked side by side, so there has to be a key for every uuid.
        const SeqSpread keys = spreadSeqs(static_cast<std::int64_t>(order.size()), 32, 0);
        auto key = keys.begin();
        for (const Uuid& u : order) {
            setSeq(t, u, *key);
            ++key;
        }
    });
}

Task<void> ClippingDao::renumber(std::optional<Uuid> category, bool includeDeleted) {
    auto body = [this, category, includeDeleted](Tx& tx) { renumber(tx, category, includeDeleted); };
    co_await attachedDatabase().transaction(std::move(body));
}

// ---- page titles -----------------------------------------------------------------------------

namespace {

constexpr std::string_view kClippingWaitsForTitle = "processed_status IN ('unprocessed', 'failed')";
// Newest first. The rowid makes the order complete when several clippings share a created_at,
// which the cursor needs to neither repeat nor miss one.
constexpr std::string_view kTitleOrder = "created_at DESC, rowid DESC";

// The rowids of the first `limit` waiting clippings in the pass's order. No index orders by
// created_at, so a limited select scans the table and keeps the first rows seen so far in a
// temporary tree; the table is stored oldest first, so nearly every row enters that tree and
// pushes one out. Kept to its keys, that costs a compare of two integers per row instead of a copy
// of the whole row; the rows themselves are then read by rowid, for the batch alone.
SqlCondition titleBatchKeys(const ClippingItemsTable& table, const SqlCondition& where, std::size_t limit) {
    // The condition is placed inside the subselect once, so its parameters carry over unchanged.
    // The rows found by IN have no promised order, so the outer query has to sort them again.
    return {"rowid IN (SELECT rowid FROM " + table.fromClause() + " WHERE " + where.sql + " ORDER BY " +
                std::string(kTitleOrder) + " LIMIT " + std::to_string(limit) + ")",
            where.params};
}

}  // namespace

// Returns the next batch for the title pass, starting from the newest without a cursor. After the
// cursor (1000, rowid 7) come rows such as (1000, rowid 6) and (999, rowid 50), but not (1000,
// rowid 8). Each entry carries its own cursor, so the pass can go on from any of them.
std::vector<ClippingDao::WaitingClipping> ClippingDao::waitingForTitles(Tx& tx, const std::optional<Uuid>& categoryId,
                                                                        bool retryFailed, bool onlyCategory,
                                                                        const std::optional<TitleCursor>& after,
                                                                        std::size_t limit) const {
    // Leaves out clippings in the trash, in conflict or last modified elsewhere, and those of a
    // category that is not to be processed. Uncategorised ones need their own test, as a null
    // category_id is not found by IN.
    SqlCondition where{"deleted = 0 AND last_modified_by = '' AND sync_status <> 'conflict' AND " +
                           std::string(retryFailed ? kClippingWaitsForTitle : "processed_status = 'unprocessed'") +
                           " AND (category_id IS NULL OR category_id IN"
                           " (SELECT uuid FROM clipping_categories WHERE should_process = 1))",
                       {}};
    // Without onlyCategory the categoryId is ignored; with it, no category means the uncategorised
    // clippings.
    if (onlyCategory) where = where && clippingCategoryIs(categoryId);
    // The cursor in place of a list of what was read: the query stays the same size however far
    // the pass has gone.
    if (after)
        where = where && SqlCondition{"(created_at < ? OR (created_at = ? AND rowid < ?))",
                                      clippingParams({after->createdAtMs, after->createdAtMs, after->rowid})};
    where = titleBatchKeys(clippingItems(), where, limit);
    auto read = clippingItems().reader();
    // The rowid gets a name of its own so that it can be found among the table's columns, whose
    // number is not fixed here.
    const std::string sql = "SELECT " + clippingItems().selectColumns() + ", rowid AS ksv_title_rowid FROM " +
                            clippingItems().fromClause() + " WHERE " + where.sql + " ORDER BY " +
                            std::string(kTitleOrder);
    std::vector<WaitingClipping> out;
    // Room for the full limit is set aside at once, so it has to be a real batch size and not a
    // huge value standing for no limit.
    out.reserve(limit);
    int rowidAt = -1;
    int createdAt = -1;
    tx.query(sql, where.params, [&](const ResultRow& r) {
        // The column positions are the same for all rows of the result, so they are looked up at
        // the first one and kept.
        if (rowidAt < 0) {
            rowidAt = r.indexOf("ksv_title_rowid");
            createdAt = r.indexOf("created_at");
        }
        // Made before the conversion, from two plain integers, so that a row whose conversion
        // fails has its cursor too.
        const TitleCursor cursor{r.cellAt(createdAt).integer, r.cellAt(rowidAt).integer};
        try {
            out.push_back({clippingFromRow(read(r)), cursor});
        } catch (const std::exception& e) {
            // Passed over, but the cursor still moves past it.
            logSkippedRow(clippingItems().actualName(), e);
            // One entry per row keeps the result as long as the batch that was read. The blank one
            // has no uuid, and setTitleResult refuses such a record, so callers have to leave it
            // out.
            out.push_back({Clipping{}, cursor});
        }
    });
    return out;
}

Task<std::vector<ClippingDao::WaitingClipping>> ClippingDao::waitingForTitles(std::optional<Uuid> categoryId,
                                                                              bool retryFailed, bool onlyCategory,
                                                                              std::optional<TitleCursor> after,
                                                                              std::size_t limit) {
    auto body = [this, categoryId, retryFailed, onlyCategory, after, limit](Tx& tx) {
        return waitingForTitles(tx, categoryId, retryFailed, onlyCategory, after, limit);
    };
    co_return co_await attachedDatabase().run(std::move(body));
}

// Stores the outcome of a title fetch if the clipping has not changed since it was read, and tells
// whether it did. The fetch takes place between the read and this write, so the clipping may have
// been edited, trashed or synced by then; the result is then dropped and the newer row stays.
bool ClippingDao::setTitleResult(Tx& tx, const Clipping& fetched, ClippingTitleStatus status,
                                 const ClippingTitleInfo& info) const {
    if (!fetched.uuid || !fetched.updatedAt) throw ArgumentError("Cannot store the page title of an unsaved clipping");
    ClippingItemsCompanion c = clippingStamp();
    c.processedStatus = std::string(enumName(status));
    c.info = info.toJsonText();
    // The column holds milliseconds while the record counts microseconds: 1500250 becomes 1500.
    // Without the division the comparison would match no row.
    const std::int64_t readAtMs = fetched.updatedAt->microsecondsSinceEpoch() / 1000;
    // The status test also keeps a title that was stored in the meantime. A failed clipping is
    // accepted here even if the pass was not asked to retry failures.
    const std::string where = "uuid = ? AND updated_at = ? AND content = ? AND deleted = 0 AND "
                              "last_modified_by = '' AND sync_status <> 'conflict' AND " +
                              std::string(kClippingWaitsForTitle);
    return clippingItems().update(tx, c, where, clippingParams({uuidValue(*fetched.uuid), readAtMs, fetched.content})) > 0;
}

Task<bool> ClippingDao::setTitleResult(Clipping fetched, ClippingTitleStatus status, ClippingTitleInfo info) {
    if (!fetched.uuid || !fetched.updatedAt) throw ArgumentError("Cannot store the page title of an unsaved clipping");
    auto body = [this, fetched = std::move(fetched), status, info = std::move(info)](Tx& tx) {
        return setTitleResult(tx, fetched, status, info);
    };
    co_return co_await attachedDatabase().run(std::move(body));
}

// Gives the same status, with blank title information, to several clippings. The count covers
// those actually stored; one that changed since it was read is passed over, while one without uuid
// or updatedAt throws.
std::size_t ClippingDao::setTitleResults(Tx& tx, std::span<const Clipping> fetched, ClippingTitleStatus status) const {
    std::size_t stored = 0;
    for (const Clipping& c : fetched)
        if (setTitleResult(tx, c, status, ClippingTitleInfo{})) ++stored;
    return stored;
}

Task<std::size_t> ClippingDao::setTitleResults(std::vector<Clipping> fetched, ClippingTitleStatus status) {
    // An empty list is answered without waiting for the connection or opening a transaction.
    if (fetched.empty()) co_return 0;
    auto body = [this, fetched = std::move(fetched), status](Tx& tx) { return setTitleResults(tx, fetched, status); };
    // One transaction means one commit for the whole list, and an error on one clipping undoes the
    // others.
    co_return co_await attachedDatabase().transaction(std::move(body));
}

// Gives the clipping the key for position `index` in the list as shown, so includeDeleted has to
// match what the caller displays. The list is not stripped of the clipping itself, so the index
// counts it when it is already there. An index equal to the size means the end; beyond it, or in
// an empty list, nothing is written and the result is none.
std::optional<std::int64_t> ClippingDao::placeClipping(Tx& tx, const Uuid& uuid, const std::optional<Uuid>& category,
                                                       bool includeDeleted, std::size_t index) const {
    std::vector<Clipping> shown = listByCategory(tx, category, includeDeleted);
    if (shown.empty() || index > shown.size()) return std::nullopt;
    OrderKey placed = orderKeyForIndex(shown, index);
    if (placed.renumber) {
        // There was no key left between the two neighbours. After the renumbering the records in
        // `shown` hold outdated keys, so the list has to be read again before the place is worked
        // out a second time.
        renumber(tx, category, includeDeleted);
        shown = listByCategory(tx, category, includeDeleted);
        if (index > shown.size()) return std::nullopt;
        placed = orderKeyForIndex(shown, index);
    }
    // Writes the key alone: a clipping from another category is not moved into this one.
    setSeq(tx, uuid, placed.key);
    return placed.key;
}

Task<std::optional<std::int64_t>> ClippingDao::placeClipping(Uuid uuid, std::optional<Uuid> category,
                                                             bool includeDeleted, std::size_t index) {
    auto body = [this, uuid, category, includeDeleted, index](Tx& tx) {
        return placeClipping(tx, uuid, category, includeDeleted, index);
    };
    // The renumbering and the new key share one transaction, so a failure in between leaves the
    // old order in place.
    co_return co_await attachedDatabase().transaction(std::move(body));
}


}  // namespace ksv
