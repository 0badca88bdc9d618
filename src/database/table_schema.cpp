/*
 * Turns a table description into SQL text. createStatement writes each column through definition,
 * which asks defaultLiteral for its default, then appends the keys and the table constraints.
 * Names pass through quoted, but constraints are copied unchanged, so they must already be valid
 * SQL.
 */
#include "database/table_schema.hpp"

#include "database/database_errors.hpp"
#include "model/number_text.hpp"

namespace ksv {

namespace {
std::string quoted(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string quotedList(const std::vector<std::string_view>& names) {
    std::string out;
    for (const auto& n : names) {
        if (!out.empty()) out += ", ";
        out += quoted(n);
    }
    return out;
}
}  // namespace

// Empty when there is no default, so definition tests present() first. Text doubles its single
// quotes: it's becomes 'it''s'.
std::string ColumnInfo::defaultLiteral() const {
    switch (sqlDefault.type) {
        case SqlDefault::Type::none: return {};
        case SqlDefault::Type::integer: return std::to_string(sqlDefault.integer);
        case SqlDefault::Type::real: return doubleText(sqlDefault.real);
        case SqlDefault::Type::boolean: return sqlDefault.boolean ? "1" : "0";
        case SqlDefault::Type::text: {
            std::string out = "'";
            for (char c : sqlDefault.text) {
                if (c == '\'') out += '\'';
                out += c;
            }
            return out + "'";
        }
    }
    return {};
}

std::string ColumnInfo::definition() const {
    std::string out = quoted(name);
    out += ' ';
    out += sqlTypeOf(kind);
    out += nullable ? " NULL" : " NOT NULL";
    if (sqlDefault.present()) {
        out += " DEFAULT ";
        out += defaultLiteral();
    }
    // In a nullable column NULL still passes, since SQL rejects a row only when its CHECK is
    // false.
    if (kind == ColumnKind::boolean) {
        out += " CHECK (";
        out += quoted(name);
        out += " IN (0, 1))";
    }
    if (!constraint.empty()) {
        out += ' ';
        out += constraint;
    }
    return out;
}

// Matches exactly, case included. The pointer leads into columns, so it dangles once that vector
// is changed or destroyed.
const ColumnInfo* TableSchema::column(std::string_view columnName) const {
    for (const auto& c : columns)
        if (c.name == columnName) return &c;
    return nullptr;
}

bool TableSchema::hasAutoIncrement() const {
    for (const auto& c : columns)
        if (c.autoIncrement) return true;
    return false;
}

std::string TableSchema::createStatement() const {
    std::string out = "CREATE TABLE IF NOT EXISTS " + quoted(name) + " (";
    bool first = true;
    for (const auto& c : columns) {
        if (!first) out += ", ";
        first = false;
        out += c.definition();
    }
    // SQLite accepts one PRIMARY KEY per table, and AUTOINCREMENT must sit in the column's own
    // definition, so the table-level clause is left out then.
    if (!keys.primaryKey.empty() && !hasAutoIncrement()) out += ", PRIMARY KEY (" + quotedList(keys.primaryKey) + ")";
    for (const auto& u : keys.uniqueKeys) out += ", UNIQUE (" + quotedList(u) + ")";
    for (const auto& c : keys.constraints) {
        out += ", ";
        out += c;
    }
    return out + ");";
}

}  // namespace ksv
