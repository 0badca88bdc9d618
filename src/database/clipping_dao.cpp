#include "database/clipping_dao.hpp"

#include "database/app_database.hpp"
#include "database/clipping_rows.hpp"
#include "database/skipping_rows.hpp"
#include "database/sql_condition.hpp"

namespace ksv {

namespace {

std::vector<SqlValue> clippingParams(std::initializer_list<SqlValue> values) { return values; }

// The condition selecting a category's rows (none: the uncategorised ones).
SqlCondition clippingCategoryIs(const std::optional<Uuid>& category) {
    if (!category) return {"category_id IS NULL", {}};
    return {"category_id = ?", clippingParams({uuidValue(*category)})};
}

std::optional<Clipping> firstClippingOf(Tx& tx, const ClippingItemsTable& table, const SqlCondition& where,
                                        std::string_view limit) {
    auto rows = selectConvertedRows(tx, table, where.sql, where.params, "seq ASC, rowid ASC",
                                    [](const ClippingItem& r) { return r; }, limit);
    if (rows.empty()) return std::nullopt;
    return clippingFromRow(rows.front());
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

std::optional<Clipping> ClippingDao::nthInCategory(Tx& tx, const Uuid& category, std::optional<std::int64_t> n) const {
    const std::int64_t count = countInCategory(tx, category);
    if (count == 0) return std::nullopt;
    std::int64_t offset = 0;
    if (n && *n >= 1) offset = (*n - 1) % count;
    const SqlCondition where = clippingCategoryIs(category) && SqlCondition{"deleted = 0", {}};
    return firstClippingOf(tx, clippingItems(), where, "1 OFFSET " + std::to_string(offset));
}

Task<std::optional<Clipping>> ClippingDao::nthInCategory(Uuid category, std::optional<std::int64_t> n) {
    auto body = [this, category, n](Tx& tx) { return nthInCategory(tx, category, n); };
    co_return co_await attachedDatabase().run(std::move(body));
}

std::optional<Clipping> ClippingDao::consumeFirst(Tx& tx, const Uuid& category) const {
    return attachedDatabase().batch(tx, [&](Tx& t) -> std::optional<Clipping> {
        const SqlCondition where = clippingCategoryIs(category) && SqlCondition{"deleted = 0", {}};
        std::optional<Clipping> first = firstClippingOf(t, clippingItems(), where, "1");
        if (!first) return std::nullopt;
        // A used count already at its ceiling stays there rather than wrapping.
        const std::int64_t used = first->used < INT64_MAX ? first->used + 1 : first->used;
        ClippingItemsCompanion c;
        c.used = used;
        c.deleted = used >= first->number;
        stampClippingWrite(c);
        clippingItems().update(t, c, "uuid = ?", clippingParams({uuidValue(*first->uuid)}));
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

}  // namespace ksv
