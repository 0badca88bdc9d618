// The table layer. Every table is described once, as a list of columns (see table_macros.hpp);
// from that list come its row record, its companion, its CREATE TABLE statement, the row reader
// (by column name, optionally behind a prefix), both column maps, the insert check and the
// statements that insert, update, delete and select with bound values.
//
// A table object is a Table<Def> over a database and an optional alias; the columns of an
// aliased object are qualified with the alias ("excluded"."seq" in an upsert).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "database/column.hpp"
#include "database/database_errors.hpp"
#include "database/now_epoch_ms.hpp"
#include "database/statement.hpp"
#include "database/table_schema.hpp"
#include "database/tx.hpp"
#include "model/record.hpp"

namespace ksv {

class AppDatabase;

// One column of a table definition: what the schema knows, and where the value sits in the row
// record and in the companion.
template <typename Row, typename Companion, typename Codec>
struct ColumnDef {
    using CodecType = Codec;
    using Value = typename Codec::Value;
    ColumnInfo info;
    bool declaredRequired;
    Value Row::*row;
    ColumnValue<Value> Companion::*slot;
};

template <typename Codec, typename Row, typename Companion>
constexpr ColumnDef<Row, Companion, Codec> makeColumn(std::string_view field, std::string_view name, bool declaredRequired,
                                                      ColumnOptions o, typename Codec::Value Row::*row,
                                                      ColumnValue<typename Codec::Value> Companion::*slot) {
    ColumnInfo i;
    i.name = name;
    i.field = field;
    i.kind = Codec::kind;
    i.nullable = Codec::nullable;
    i.sqlDefault = o.sqlDefault;
    i.clientNow = o.clientNow;
    i.constraint = o.constraint;
    i.autoIncrement = o.autoIncrement;
    i.hasConverter = Codec::hasConverter;
    i.requiredOnInsert = !i.nullable && !i.sqlDefault.present() && !i.clientNow && !i.autoIncrement;
    return {i, declaredRequired, row, slot};
}

// "Sorry, <text> cannot be used for that because: \n• field: message\n..."
struct InsertCheck {
    std::vector<std::pair<std::string_view, std::string_view>> failures;  // field name, message
    bool ok() const { return failures.empty(); }
    [[noreturn]] void raise(const std::string& valueText) const;
};

inline constexpr std::string_view kValueRequired = "This value was required, but isn't present";
inline constexpr std::string_view kNullNotAllowed =
    "This column is not nullable and doesn't have a default value. Null fields thus can't be inserted.";

// The check before a write, over the values it would write (present values only): a present
// NULL in a NOT NULL column, and, on insert, a missing required column. Columns with a converter
// are left to SQLite's NOT NULL constraint.
InsertCheck checkColumnValues(const TableSchema& schema, const SqlColumns& values, bool inserting);

namespace detail {
std::string quoteName(std::string_view name);
template <typename Tuple, typename F>
constexpr void forEachColumn(const Tuple& t, F&& f) {
    std::apply([&](const auto&... c) { (f(c), ...); }, t);
}
template <typename Tuple>
constexpr bool requiredFlagsAgree(const Tuple& t) {
    bool ok = true;
    forEachColumn(t, [&](const auto& c) { ok = ok && c.declaredRequired == c.info.requiredOnInsert; });
    return ok;
}
}  // namespace detail

template <typename Def>
class Table {
public:
    using Row = typename Def::Row;
    using Companion = typename Def::Companion;
    static constexpr std::size_t kColumnCount = std::tuple_size_v<std::remove_cvref_t<decltype(Def::columns)>>;
    static_assert(detail::requiredFlagsAgree(Def::columns),
                  "a column marked REQ must be NOT NULL without any default, and every such column must be REQ");

    explicit Table(AppDatabase* db = nullptr, std::string alias = {}) : db_(db), alias_(std::move(alias)) {}

    static const TableSchema& schema() {
        static const TableSchema s = [] {
            TableSchema t;
            t.name = Def::name;
            detail::forEachColumn(Def::columns, [&](const auto& c) { t.columns.push_back(c.info); });
            t.keys = Def::keys();
            return t;
        }();
        return s;
    }

    AppDatabase* database() const { return db_; }
    std::string_view actualName() const { return Def::name; }
    std::string_view aliasedName() const { return alias_.empty() ? Def::name : std::string_view(alias_); }
    const std::vector<ColumnInfo>& columns() const { return schema().columns; }
    const ColumnInfo* column(std::string_view name) const { return schema().column(name); }
    const std::vector<std::string_view>& primaryKey() const { return schema().keys.primaryKey; }
    const std::vector<std::vector<std::string_view>>& uniqueKeys() const { return schema().keys.uniqueKeys; }
    const std::vector<std::string_view>& customConstraints() const { return schema().keys.constraints; }
    std::string createStatement() const { return schema().createStatement(); }

    // The same table on the same database under another name.
    Table createAlias(std::string alias) const { return Table(db_, std::move(alias)); }

    // "alias"."column" (or "table"."column" without alias).
    std::string qualified(std::string_view column) const {
        return detail::quoteName(aliasedName()) + "." + detail::quoteName(column);
    }
    // The FROM item: "table" or "table" AS "alias".
    std::string fromClause() const {
        std::string out = detail::quoteName(Def::name);
        if (!alias_.empty()) out += " AS " + detail::quoteName(alias_);
        return out;
    }
    // Every column, qualified and named: "t"."uuid" AS "uuid", or AS "prefix.uuid" with a prefix,
    // the form joins select a table's columns in so that mapRow finds them.
    std::string selectColumns(std::string_view prefix = {}) const {
        std::string out;
        for (const auto& c : columns()) {
            if (!out.empty()) out += ", ";
            out += qualified(c.name);
            out += " AS ";
            out += detail::quoteName(prefix.empty() ? std::string(c.name) : std::string(prefix) + "." + std::string(c.name));
        }
        return out;
    }

    // ---- rows ------------------------------------------------------------------------------

    // The row record of one result row; each column read by its name, behind "prefix." when a
    // prefix is given. Missing or NULL values of NOT NULL columns fail with RowReadError.
    Row mapRow(const ResultRow& r, std::string_view prefix = {}) const {
        Row row{};
        std::string key;
        detail::forEachColumn(Def::columns, [&](const auto& c) {
            using Codec = typename std::remove_cvref_t<decltype(c)>::CodecType;
            const SqlCell cell = r.cell(keyFor(key, prefix, c.info.name)).value_or(SqlCell{});
            row.*(c.row) = readColumn<Codec>(cell, {Def::name, c.info.name});
        });
        return row;
    }

    // A reader that resolves the column indexes once per statement and maps every row with them:
    // the form query loops use.
    class Reader {
    public:
        explicit Reader(std::string prefix = {}) : prefix_(std::move(prefix)) {}
        Row operator()(const ResultRow& r) {
            const std::uint64_t shape = r.statement().shapeId();
            if (shape == 0 || shape != shape_) {
                std::size_t i = 0;
                std::string key;
                detail::forEachColumn(Def::columns, [&](const auto& c) {
                    index_[i++] = r.indexOf(keyFor(key, prefix_, c.info.name));
                });
                shape_ = shape;
            }
            Row row{};
            std::size_t i = 0;
            detail::forEachColumn(Def::columns, [&](const auto& c) {
                using Codec = typename std::remove_cvref_t<decltype(c)>::CodecType;
                const int at = index_[i++];
                const SqlCell cell = at >= 0 ? r.cellAt(at) : SqlCell{};
                row.*(c.row) = readColumn<Codec>(cell, {Def::name, c.info.name});
            });
            return row;
        }

    private:
        std::string prefix_;
        std::uint64_t shape_ = 0;
        std::array<int, kColumnCount> index_{};
    };
    Reader reader(std::string_view prefix = {}) const { return Reader(std::string(prefix)); }

    // Every column's value as the row holds it, keyed by SQL name, none values included.
    static ColumnMap toColumnMap(const Row& row) {
        ColumnMap out;
        out.reserve(kColumnCount);
        detail::forEachColumn(Def::columns, [&](const auto& c) {
            using Codec = typename std::remove_cvref_t<decltype(c)>::CodecType;
            out.add(c.info.name, Codec::toMap(row.*(c.row)));
        });
        return out;
    }

    // The SQL values a row record writes: every field that is not none, through its converter.
    static SqlColumns columnValues(const Row& row) {
        SqlColumns out;
        out.reserve(kColumnCount + 1);
        detail::forEachColumn(Def::columns, [&](const auto& c) {
            using Codec = typename std::remove_cvref_t<decltype(c)>::CodecType;
            const auto& v = row.*(c.row);
            if constexpr (detail::IsOptional<std::remove_cvref_t<decltype(v)>>::value) {
                if (!v) return;
            }
            out.add(c.info.name, Codec::toSql(v));
        });
        return out;
    }

    // The SQL values a companion writes: its present slots (a present none as NULL, or as the
    // empty text under EmptyTextConverter), then "rowid" when present.
    static SqlColumns columnValues(const Companion& comp) {
        SqlColumns out;
        out.reserve(kColumnCount + 1);
        detail::forEachColumn(Def::columns, [&](const auto& c) {
            using Codec = typename std::remove_cvref_t<decltype(c)>::CodecType;
            const auto& slot = comp.*(c.slot);
            if (slot.present()) out.add(c.info.name, Codec::toSql(slot.value()));
        });
        if constexpr (Def::hasRowid) {
            if (comp.rowid.present()) out.add("rowid", comp.rowid.value());
        }
        return out;
    }

    static InsertCheck check(const SqlColumns& values, bool inserting) {
        return checkColumnValues(schema(), values, inserting);
    }

    // ---- statements ------------------------------------------------------------------------

    // Inserts a companion: checked first; absent columns with the client default get the time
    // of this insert, other absent columns their SQL default. The new row's rowid.
    std::int64_t insert(Tx& tx, const Companion& comp) const {
        return insertValues(tx, insertValuesOf(comp), [&] { return toString(comp); });
    }
    // Inserts a row record as it is; its none fields take their column defaults.
    std::int64_t insertRow(Tx& tx, const Row& row) const {
        return insertValues(tx, columnValues(row), [&] { return toString(row); });
    }

    // INSERT ... ON CONFLICT (target) DO UPDATE SET: the present slots of `set` as bound values,
    // and each column of `fromExcluded` taken from the row that was to be inserted
    // ("excluded"."col", through an alias of this table). The number of rows written.
    std::int64_t upsert(Tx& tx, const Companion& comp, std::span<const std::string_view> target, const Companion& set,
                        std::span<const std::string_view> fromExcluded = {}) const {
        SqlColumns values = insertValuesOf(comp);
        InsertCheck c = check(values, true);
        if (!c.ok()) c.raise(toString(comp));
        const SqlColumns setValues = columnValues(set);
        InsertCheck cs = check(setValues, false);
        if (!cs.ok()) cs.raise(toString(set));
        std::string sql = insertSql(values) + " ON CONFLICT (";
        for (std::size_t i = 0; i < target.size(); ++i) sql += (i ? ", " : "") + detail::quoteName(target[i]);
        sql += ") DO ";
        if (setValues.empty() && fromExcluded.empty()) {
            sql += "NOTHING";
        } else {
            sql += "UPDATE SET ";
            bool first = true;
            for (const auto& [name, v] : setValues) {
                sql += (first ? "" : ", ") + detail::quoteName(name) + " = ?";
                first = false;
            }
            const Table excluded = createAlias("excluded");
            for (auto name : fromExcluded) {
                sql += (first ? "" : ", ") + detail::quoteName(name) + " = " + excluded.qualified(name);
                first = false;
            }
        }
        Statement s = tx.prepare(sql);
        int i = 1;
        for (const auto& e : values) s.bind(i++, e.second);
        for (const auto& e : setValues) s.bind(i++, e.second);
        const std::int64_t changed = s.run();
        if (changed > 0) {
            tx.report({Def::name, UpdateKind::inserted});
            tx.report({Def::name, UpdateKind::updated});
        }
        return changed;
    }

    // UPDATE with the companion's present slots, for the rows meeting `where` (SQL text with ?
    // placeholders for `params`; empty: every row). The number of rows changed.
    std::int64_t update(Tx& tx, const Companion& comp, std::string_view where = {},
                        std::span<const SqlValue> params = {}) const {
        const SqlColumns values = columnValues(comp);
        InsertCheck c = check(values, false);
        if (!c.ok()) c.raise(toString(comp));
        if (values.empty()) return 0;
        std::string sql = "UPDATE " + detail::quoteName(Def::name) + " SET ";
        bool first = true;
        for (const auto& [name, v] : values) {
            sql += (first ? "" : ", ") + detail::quoteName(name) + " = ?";
            first = false;
        }
        if (!where.empty()) sql += " WHERE " + std::string(where);
        Statement s = tx.prepare(sql);
        int i = 1;
        for (const auto& e : values) s.bind(i++, e.second);
        for (const auto& p : params) s.bind(i++, p);
        const std::int64_t changed = s.run();
        if (changed > 0) tx.report({Def::name, UpdateKind::updated});
        return changed;
    }

    // DELETE of the rows meeting `where` (empty: every row, which SQLite's update hook does not
    // see; the report below covers it). The number of rows deleted.
    std::int64_t deleteWhere(Tx& tx, std::string_view where = {}, std::span<const SqlValue> params = {}) const {
        std::string sql = "DELETE FROM " + detail::quoteName(Def::name);
        if (!where.empty()) sql += " WHERE " + std::string(where);
        const std::int64_t changed = tx.execute(sql, params);
        if (changed > 0) tx.report({Def::name, UpdateKind::deleted});
        return changed;
    }

    // SELECT of every column by name, FROM this table (under its alias), with optional WHERE,
    // ORDER BY and LIMIT texts.
    std::vector<Row> select(Tx& tx, std::string_view where = {}, std::span<const SqlValue> params = {},
                            std::string_view orderBy = {}, std::optional<std::int64_t> limit = {}) const {
        std::string sql = "SELECT " + selectColumns() + " FROM " + fromClause();
        if (!where.empty()) sql += " WHERE " + std::string(where);
        if (!orderBy.empty()) sql += " ORDER BY " + std::string(orderBy);
        if (limit) sql += " LIMIT " + std::to_string(*limit);
        std::vector<Row> rows;
        Reader read;
        tx.query(sql, params, [&](const ResultRow& r) { rows.push_back(read(r)); });
        return rows;
    }
    std::optional<Row> selectOne(Tx& tx, std::string_view where, std::span<const SqlValue> params = {}) const {
        auto rows = select(tx, where, params, {}, 2);
        if (rows.size() > 1) throw StateError("Too many elements");
        if (rows.empty()) return std::nullopt;
        return std::move(rows.front());
    }

    friend bool operator==(const Table& a, const Table& b) { return a.aliasedName() == b.aliasedName(); }
    std::size_t hash() const {
        return combineHashes({std::hash<std::string_view>{}(aliasedName()), std::hash<std::string_view>{}(actualName())});
    }

private:
    static std::string_view keyFor(std::string& buf, std::string_view prefix, std::string_view name) {
        if (prefix.empty()) return name;
        buf.assign(prefix);
        buf += '.';
        buf += name;
        return buf;
    }

    // Present slots in column order, the client default for absent time columns, rowid last.
    static SqlColumns insertValuesOf(const Companion& comp) {
        SqlColumns out;
        out.reserve(kColumnCount + 1);
        detail::forEachColumn(Def::columns, [&](const auto& c) {
            using Codec = typename std::remove_cvref_t<decltype(c)>::CodecType;
            const auto& slot = comp.*(c.slot);
            if (slot.present())
                out.add(c.info.name, Codec::toSql(slot.value()));
            else if (c.info.clientNow)
                out.add(c.info.name, nowEpochMs());
        });
        if constexpr (Def::hasRowid) {
            if (comp.rowid.present()) out.add("rowid", comp.rowid.value());
        }
        return out;
    }

    static std::string insertSql(const SqlColumns& values) {
        std::string sql = "INSERT INTO " + detail::quoteName(Def::name);
        if (values.empty()) return sql + " DEFAULT VALUES";
        std::string names, marks;
        for (const auto& e : values) {
            if (!names.empty()) {
                names += ", ";
                marks += ", ";
            }
            names += detail::quoteName(e.first);
            marks += '?';
        }
        return sql + " (" + names + ") VALUES (" + marks + ")";
    }

    // What one set of written columns needs, built on its first insert: the statement text and
    // where its prepared statement sits, and whether the set holds every required column.
    struct InsertPlan {
        std::string sql;
        StatementSlot slot;
        bool holdsRequired = false;
    };

    template <typename TextFn>
    std::int64_t insertValues(Tx& tx, const SqlColumns& values, TextFn text) const {
        std::uint64_t mask = 0;
        std::size_t bit = 0;
        bool holdsNull = false;
        auto e = values.begin();
        for (const auto& col : columns()) {
            if (e != values.end() && e->first == col.name) {
                mask |= std::uint64_t{1} << bit;
                holdsNull = holdsNull || std::holds_alternative<SqlNull>(e->second);
                ++e;
            }
            ++bit;
        }
        if (e != values.end()) mask |= std::uint64_t{1} << bit;  // rowid
        thread_local std::unordered_map<std::uint64_t, InsertPlan> plans;
        auto [it, fresh] = plans.try_emplace(mask);
        InsertPlan& plan = it->second;
        if (fresh) {
            plan.sql = insertSql(values);
            const InsertCheck first = check(values, true);
            plan.holdsRequired = std::none_of(first.failures.begin(), first.failures.end(),
                                              [](const auto& f) { return f.second == kValueRequired; });
        }
        // Only a NULL can fail a set that holds its required columns; the full check words it.
        if (!plan.holdsRequired || holdsNull) {
            InsertCheck c = check(values, true);
            if (!c.ok()) c.raise(text());
        }
        Statement s = tx.prepare(plan.sql, plan.slot);
        int i = 1;
        for (const auto& v : values) s.bindBorrowed(i++, v.second);  // `values` outlives `s`
        s.run();
        tx.report({Def::name, UpdateKind::inserted});
        return tx.connection().lastInsertRowid();
    }

    AppDatabase* db_;
    std::string alias_;
};

}  // namespace ksv
