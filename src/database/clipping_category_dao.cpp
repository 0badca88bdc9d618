/*
 * Reads, counts, orders and writes the clipping categories. In the overload pairs, the one taking
 * a Tx does the work inside whatever its caller has open, and the one returning a Task takes the
 * connection and calls it: through run for one statement, through transaction where several belong
 * together. Categories and counts are read by two separate queries and joined in memory by
 * mergeCategoryCounts, so the live list and the plain reads share the same helpers. The watching
 * streams hold a pointer to the database's table object and do not refer back to the data-access
 * object.
 */
#include "database/clipping_category_dao.hpp"

#include "database/app_database.hpp"
#include "database/clipping_rows.hpp"
#include "database/skipping_rows.hpp"
#include "database/sql_condition.hpp"

namespace ksv {

namespace {

std::vector<SqlValue> categoryParams(std::initializer_list<SqlValue> values) { return values; }

// Rows with equal seq fall back to rowid, so the order stays the same from one read to the next
// even when two categories share a key.
std::vector<ClippingCatg> liveClippingCategories(Tx& tx, const ClippingCategoriesTable& table) {
    return selectConvertedRows(tx, table, "deleted = 0", {}, "seq ASC, rowid ASC",
                               [](const ClippingCategory& r) { return clippingCatgFromRow(r); });
}

// SQL puts the rows with a null category_id into one group of their own, which becomes the entry
// with the empty key. Clippings in the trash are not counted.
ClippingCounts clippingCountsOf(Tx& tx) {
    ClippingCounts out;
    tx.query("SELECT category_id, count(*) FROM clipping_items WHERE deleted = 0 GROUP BY category_id", {},
             [&](const ResultRow& r) {
                 std::optional<Uuid> key;
                 // The conversion is caught inside the row callback, so one unreadable category_id
                 // costs its own group and the query goes on to the next.
                 try {
                     if (r.cellAt(0).type != SqlType::null)
                         key = UuidBlobConverter::fromSql(r.cellAt(0), {"clipping_items", "category_id"});
                 } catch (const std::exception& e) {
                     logSkippedRow("clipping_items", e);
                     return;
                 }
                 // The map makes a missing key with 0 before adding, so no entry has to be
                 // prepared first.
                 out[key] += r.cellAt(1).integer;
             });
    return out;
}

}  // namespace

// With the categories A and B and the counts none: 3, A: 2, the result is the uncategorised entry
// with 3, then A with 2, then B with 0. A count whose category is not in the list is left out.
std::vector<ClippingCatg> mergeCategoryCounts(const std::vector<ClippingCatg>& categories, const ClippingCounts& counts) {
    std::vector<ClippingCatg> out;
    out.reserve(categories.size() + 1);
    const auto countOf = [&](const std::optional<Uuid>& key) {
        const auto it = counts.find(key);
        return it == counts.end() ? std::int64_t{0} : it->second;
    };
    if (const std::int64_t uncategorised = countOf(std::nullopt); uncategorised > 0)
        out.push_back(ClippingCatg::create({.itemCount = uncategorised}));
    for (ClippingCatg c : categories) {
        // A category without uuid gets 0 directly: looked up by its empty key, it would show the
        // count of the uncategorised clippings.
        c.itemCount = c.uuid ? countOf(c.uuid) : 0;
        out.push_back(std::move(c));
    }
    return out;
}

Stream<std::vector<ClippingCatg>> ClippingCategoryDao::watchCategories() {
    const ClippingCategoriesTable* table = &clippingCategories();
    return attachedDatabase().watch<std::vector<ClippingCatg>>(
        {"clipping_categories"}, [table](Tx& tx) { return liveClippingCategories(tx, *table); });
}

Stream<ClippingCounts> ClippingCategoryDao::watchItemCounts() {
    return attachedDatabase().watch<ClippingCounts>({"clipping_items"}, [](Tx& tx) { return clippingCountsOf(tx); });
}

Stream<std::vector<ClippingCatg>> ClippingCategoryDao::watchCategoriesWithCounts() {
    const ClippingCategoriesTable* table = &clippingCategories();
    // Both queries run in one select while the connection is held, so no write from another task
    // on it falls between the categories and their counts.
    return attachedDatabase().watch<std::vector<ClippingCatg>>(
        {"clipping_categories", "clipping_items"},
        [table](Tx& tx) { return mergeCategoryCounts(liveClippingCategories(tx, *table), clippingCountsOf(tx)); });
}

std::vector<ClippingCatg> ClippingCategoryDao::getAll(Tx& tx) const { return liveClippingCategories(tx, clippingCategories()); }

Task<std::vector<ClippingCatg>> ClippingCategoryDao::getAll() {
    auto body = [this](Tx& tx) { return getAll(tx); };
    co_return co_await attachedDatabase().run(std::move(body));
}

ClippingCounts ClippingCategoryDao::itemCounts(Tx& tx) const { return clippingCountsOf(tx); }

// There is no filter on deleted, so a category in the trash is found as well.
std::optional<ClippingCatg> ClippingCategoryDao::getByUuid(Tx& tx, const Uuid& uuid) const {
    const auto row = clippingCategories().selectOne(tx, "uuid = ?", categoryParams({uuidValue(uuid)}));
    if (!row) return std::nullopt;
    return clippingCatgFromRow(*row);
}

Task<std::optional<ClippingCatg>> ClippingCategoryDao::getByUuid(Uuid uuid) {
    auto body = [this, uuid](Tx& tx) { return getByUuid(tx, uuid); };
    co_return co_await attachedDatabase().run(std::move(body));
}

Uuid ClippingCategoryDao::insertCategory(Tx& tx, const ClippingCatg& category) const {
    const ClippingCategoriesCompanion c = clippingCatgInsertCompanion(category);
    clippingCategories().insert(tx, c);
    // The uuid is taken from the companion, not from the argument, because a category that came
    // without one has its new uuid only there.
    return c.uuid.value();
}

Task<Uuid> ClippingCategoryDao::insertCategory(ClippingCatg category) {
    auto body = [this, category](Tx& tx) { return insertCategory(tx, category); };
    co_return co_await attachedDatabase().run(std::move(body));
}

// A uuid that no row has changes nothing and raises no error, since the result of the update is
// not looked at.
void ClippingCategoryDao::updateCategory(Tx& tx, const ClippingCatg& category) const {
    if (!category.uuid) throw ArgumentError("Cannot update an unsaved clipping category");
    const ClippingCategoriesCompanion c = clippingCatgUpdateCompanion(category);
    clippingCategories().update(tx, c, "uuid = ?", categoryParams({uuidValue(*category.uuid)}));
}

Task<void> ClippingCategoryDao::updateCategory(ClippingCatg category) {
    // Checked here too, before the connection is asked for, so that an unsaved category neither
    // waits for the lock nor opens the file.
    if (!category.uuid) throw ArgumentError("Cannot update an unsaved clipping category");
    auto body = [this, category](Tx& tx) { updateCategory(tx, category); };
    co_await attachedDatabase().run(std::move(body));
}

void ClippingCategoryDao::deleteCategory(Tx& tx, const Uuid& uuid) const {
    // The savepoint keeps the two updates together: if the second fails, the clippings keep their
    // category.
    attachedDatabase().batch(tx, [&](Tx& t) {
        const auto p = categoryParams({uuidValue(uuid)});
        ClippingItemsCompanion items;
        // Setting the field to none writes NULL, whereas a field left unset would stay as stored.
        // The trashed clippings are included, so one restored later shows up as uncategorised and
        // not under a trashed category.
        items.categoryId = std::nullopt;
        stampClippingWrite(items);
        clippingItems().update(t, items, "category_id = ?", p);
        ClippingCategoriesCompanion c;
        c.deleted = true;
        stampClippingWrite(c);
        clippingCategories().update(t, c, "uuid = ?", p);
    });
}

Task<void> ClippingCategoryDao::deleteCategory(Uuid uuid) {
    auto body = [this, uuid](Tx& tx) { deleteCategory(tx, uuid); };
    co_await attachedDatabase().transaction(std::move(body));
}

Uuid ClippingCategoryDao::saveCategory(Tx& tx, const ClippingCatg& category) const {
    // A stored category keeps the seq its record carries; a new key is worked out for a new one
    // alone.
    if (category.uuid) {
        updateCategory(tx, category);
        return *category.uuid;
    }
    return attachedDatabase().batch(tx, [&](Tx& t) {
        std::int64_t highest = 0;
        // With live keys 1 and 2 and a trashed category at 5, the new category gets 3. Without
        // live rows max gives NULL, highest stays 0 and the first key is 1.
        t.query("SELECT max(seq) FROM clipping_categories WHERE deleted = 0", {}, [&](const ResultRow& r) {
            if (r.cellAt(0).type == SqlType::integer) highest = r.cellAt(0).integer;
        });
        // Adding 1 to the largest value would overflow, so the save stops before anything is
        // written.
        if (highest == INT64_MAX) throw StateError("No order key is left for a new clipping category");
        ClippingCatg next = category;
        next.seq = highest + 1;
        return insertCategory(t, next);
    });
}

Task<Uuid> ClippingCategoryDao::saveCategory(ClippingCatg category) {
    auto body = [this, category](Tx& tx) { return saveCategory(tx, category); };
    co_return co_await attachedDatabase().transaction(std::move(body));
}

}  // namespace ksv
