/*
 * Builds pieces of WHERE text together with the values for their question marks, in the same
 * order, so that joined pieces still bind correctly. Table and column names go into the text as
 * given, while days, instants and uuids are bound as values.
 */
#include "database/sql_condition.hpp"

#include "model/task_date_time.hpp"

namespace ksv {

namespace {

SqlCondition combine(const SqlCondition& a, const SqlCondition& b, std::string_view op) {
    // An empty side places no restriction of its own, even under OR: the other side is returned
    // unchanged.
    if (a.sql.empty()) return b;
    if (b.sql.empty()) return a;
    // The parentheses keep an inner OR inside its side. For example, "a = ?" with 1 and "b = ? OR
    // c = ?" with 2, 3 give "(a = ?) AND (b = ? OR c = ?)" with 1, 2, 3.
    SqlCondition out{"(" + a.sql + ") " + std::string(op) + " (" + b.sql + ")", a.params};
    out.params.insert(out.params.end(), b.params.begin(), b.params.end());
    return out;
}

std::string column(std::string_view table, std::string_view name) {
    return "\"" + std::string(table) + "\".\"" + std::string(name) + "\"";
}

}  // namespace

SqlCondition SqlCondition::operator&&(const SqlCondition& other) const { return combine(*this, other, "AND"); }
SqlCondition SqlCondition::operator||(const SqlCondition& other) const { return combine(*this, other, "OR"); }

SqlCondition dayCondition(std::string_view table, const std::optional<CivilDate>& day,
                          const std::optional<std::string>& zone) {
    const std::string localDate = column(table, "local_date");
    const std::string startAt = column(table, "start_at_utc");
    const std::string timeType = column(table, "time_type");
    if (!day) return {localDate + " = '' AND " + startAt + " = 0", {}};
    // The zone moves only these bounds, so it affects absolute rows; floating rows match by the
    // day's text alone.
    const DayBoundsMs bounds = TaskDateTime::of(*day, std::nullopt, zone).dayBounds();
    // The outer OR has no parentheses around it, so join this with other conditions through the
    // operators above, not by appending text.
    return {"(" + localDate + " = ? AND (" + timeType + " <> 'absolute' OR " + startAt + " = 0)) OR (" + timeType +
                " = 'absolute' AND " + startAt + " <> 0 AND " + startAt + " >= ? AND " + startAt + " < ?)",
            {formatDate(*day), bounds.startMs, bounds.endMs}};
}

// SQLite never finds a blob equal to text, so this matches only uuids stored as raw bytes.
SqlValue uuidValue(const Uuid& u) { return Blob(u.bytes().begin(), u.bytes().end()); }

std::string placeholders(std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += i ? ", ?" : "?";
    return out;
}

void forEachUuidChunk(std::span<const Uuid> uuids, const std::function<void(std::span<const Uuid>)>& fn) {
    // 1200 uuids give pieces of 500, 500 and 200; an empty list never calls fn.
    for (std::size_t at = 0; at < uuids.size(); at += kUuidsPerStatement)
        fn(uuids.subspan(at, std::min(kUuidsPerStatement, uuids.size() - at)));
}

SqlCondition uuidIn(std::string_view columnSql, std::span<const Uuid> uuids) {
    // No uuids give "IN ()", which SQLite accepts and which matches no row.
    SqlCondition c{std::string(columnSql) + " IN (" + placeholders(uuids.size()) + ")", {}};
    c.params.reserve(uuids.size());
    for (const auto& u : uuids) c.params.push_back(uuidValue(u));
    return c;
}

SqlCondition uuidInWithDescendants(std::string_view table, std::span<const Uuid> uuids,
                                   std::string_view descendantsWhere) {
    // UNION drops rows already reached, so a cycle of parent links still ends.
    const SqlCondition roots = uuidIn("uuid", uuids);
    const std::string t(table);
    // The filter stands only in the recursive half, so the given rows themselves are kept even
    // when they do not meet it.
    const std::string onlyThrough = descendantsWhere.empty() ? "" : " WHERE " + std::string(descendantsWhere);
    return {"uuid IN (WITH RECURSIVE tree(id) AS (SELECT uuid FROM " + t + " WHERE " + roots.sql +
                " UNION SELECT sub.uuid FROM " + t + " AS sub JOIN tree ON sub.parent_id = tree.id" + onlyThrough +
                ") SELECT id FROM tree)",
            roots.params};
}

}  // namespace ksv
