/*
 * Supplies the shared column code behind the tables: it words and throws errors for cells of the
 * wrong type, checks values before a write, and quotes names. A reading error is thrown at the
 * first bad cell, while a write check gathers its failures in an InsertCheck, whose raise turns
 * them into one message.
 */
#include <string>

#include "database/column.hpp"
#include "database/table.hpp"

namespace ksv {

namespace {
std::string_view typeName(SqlType t) {
    switch (t) {
        case SqlType::null: return "NULL";
        case SqlType::integer: return "an integer";
        case SqlType::real: return "a real number";
        case SqlType::text: return "a text";
        case SqlType::blob: return "a blob";
    }
    return "a value";
}
}  // namespace

void throwColumnTypeError(ColumnContext at, SqlType found, std::string_view expected) {
    throw RowReadError("Cannot read a row of " + std::string(at.table) + ": column " + std::string(at.column) +
                       " holds " + std::string(typeName(found)) + " where " + std::string(expected) + " belongs");
}

TaskType TaskTypeNameConverter::fromSql(const SqlCell& c, ColumnContext at) {
    if (c.type != SqlType::text) throwColumnTypeError(at, c.type, "a text");
    // A text that names no enumerator ends in ArgumentError, whereas a cell of another type has
    // already raised the RowReadError of throwColumnTypeError.
    if (auto t = enumByName<TaskType>(c.bytes)) return *t;
    throw ArgumentError("Cannot read a row of " + std::string(at.table) + ": " + std::string(at.column) + " `" +
                        clippedText(c.bytes) + "` is not one of the supported values: " + enumNamesJoined<TaskType>());
}

// Throws even when failures is empty, so callers must look at failures first.
void InsertCheck::raise(const std::string& valueText) const {
    std::string message = "Sorry, " + valueText + " cannot be used for that because: \n";
    for (const auto& [fieldName, text] : failures) {
        message += "• ";
        message += fieldName;
        message += ": ";
        message += text;
        message += '\n';
    }
    throw InvalidDataError(message);
}

InsertCheck checkColumnValues(const TableSchema& schema, const SqlColumns& values, bool inserting) {
    InsertCheck result;
    for (const auto& c : schema.columns) {
        // Columns with a converter skip both tests below, so neither a null nor a missing value is
        // reported for them here.
        if (c.hasConverter) continue;
        if (const SqlValue* v = values.find(c.name)) {
            if (std::holds_alternative<SqlNull>(*v) && !c.nullable) result.failures.emplace_back(c.field, kNullNotAllowed);
        } else if (inserting && c.requiredOnInsert) {
            result.failures.emplace_back(c.field, kValueRequired);
        }
    }
    return result;
}

namespace detail {
std::string quoteName(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        // Doubling an inner quote keeps it part of the name: a"b becomes "a""b".
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}
}  // namespace detail

}  // namespace ksv
