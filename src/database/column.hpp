// Columns of the generated tables: their kinds, the converters between row fields and SQL values,
// the options a column is declared with (SQL default, client default, constraint), and the value
// slot of companions (absent, or present with a value that may be none in a nullable column).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "database/sql_value.hpp"
#include "model/enums.hpp"
#include "model/record.hpp"
#include "model/uuid.hpp"
#include "platform/errors.hpp"

namespace ksv {

enum class ColumnKind { blob, text, integer, wideInteger, boolean, real };

constexpr std::string_view sqlTypeOf(ColumnKind k) {
    switch (k) {
        case ColumnKind::blob: return "BLOB";
        case ColumnKind::text: return "TEXT";
        case ColumnKind::real: return "REAL";
        default: return "INTEGER";
    }
}

// A constant written into the schema after DEFAULT.
struct SqlDefault {
    enum class Type { none, integer, real, text, boolean } type = Type::none;
    std::int64_t integer = 0;
    double real = 0;
    std::string_view text;
    bool boolean = false;
    constexpr bool present() const { return type != Type::none; }
};

// How a column is declared beyond its kind: at most one of an SQL default and the client default
// (now, in epoch milliseconds), and a constraint text written after the type and default.
struct ColumnOptions {
    SqlDefault sqlDefault;
    bool clientNow = false;
    std::string_view constraint;
    bool autoIncrement = false;

    constexpr ColumnOptions withConstraint(std::string_view text) const {
        ColumnOptions o = *this;
        o.constraint = text;
        return o;
    }
};

constexpr ColumnOptions plain() { return {}; }
constexpr ColumnOptions withDefault(SqlDefault d) {
    ColumnOptions o;
    o.sqlDefault = d;
    return o;
}
constexpr ColumnOptions def(int v) {
    SqlDefault d;
    d.type = SqlDefault::Type::integer;
    d.integer = v;
    return withDefault(d);
}
constexpr ColumnOptions def(double v) {
    SqlDefault d;
    d.type = SqlDefault::Type::real;
    d.real = v;
    return withDefault(d);
}
constexpr ColumnOptions def(bool v) {
    SqlDefault d;
    d.type = SqlDefault::Type::boolean;
    d.boolean = v;
    return withDefault(d);
}
constexpr ColumnOptions def(const char* v) {
    SqlDefault d;
    d.type = SqlDefault::Type::text;
    d.text = v;
    return withDefault(d);
}
constexpr ColumnOptions clientNow() {
    ColumnOptions o;
    o.clientNow = true;
    return o;
}
// A REFERENCES clause or another column constraint, written as given.
constexpr ColumnOptions constraint(std::string_view text) { return plain().withConstraint(text); }
constexpr ColumnOptions unique() { return constraint("UNIQUE"); }
constexpr ColumnOptions autoIncrementKey() {
    ColumnOptions o = constraint("PRIMARY KEY AUTOINCREMENT");
    o.autoIncrement = true;
    return o;
}

// What the schema and the checks know of a column; the same for every table object of a table.
struct ColumnInfo {
    std::string_view name;   // SQL name
    std::string_view field;  // row field and companion slot name
    ColumnKind kind = ColumnKind::text;
    bool nullable = false;
    bool requiredOnInsert = false;
    SqlDefault sqlDefault;
    bool clientNow = false;
    std::string_view constraint;
    bool autoIncrement = false;
    bool hasConverter = false;

    // The literal after DEFAULT: 'text' with quotes doubled, 1 or 0, decimals, "0.0".
    std::string defaultLiteral() const;
    // "\"name\" TYPE NOT NULL DEFAULT x constraint", as the CREATE TABLE statement has it.
    std::string definition() const;
};

// The value a row's column map holds: the row's field as it is (a Uuid, a SyncStatus, numbers,
// texts, bools) or none.
using ColumnMapValue = std::variant<std::monostate, bool, std::int64_t, double, std::string, Uuid, SyncStatus>;
using ColumnMap = ColumnList<ColumnMapValue>;

// Where a read value came from, for the error texts.
struct ColumnContext {
    std::string_view table;
    std::string_view column;
};
[[noreturn]] void throwColumnTypeError(ColumnContext at, SqlType found, std::string_view expected);

// ---- column kinds without converter ----------------------------------------------------------

struct IntCol {
    using Value = std::int64_t;
    static constexpr ColumnKind kind = ColumnKind::integer;
    static constexpr bool nullable = false;
    static constexpr bool hasConverter = false;
    static SqlValue toSql(Value v) { return v; }
    static Value fromSql(const SqlCell& c, ColumnContext at) {
        if (c.type != SqlType::integer) throwColumnTypeError(at, c.type, "an integer");
        return c.integer;
    }
    static ColumnMapValue toMap(Value v) { return v; }
};

// The time columns (epoch milliseconds); stored like any integer.
struct WideIntCol : IntCol {
    static constexpr ColumnKind kind = ColumnKind::wideInteger;
};

struct BoolCol {
    using Value = bool;
    static constexpr ColumnKind kind = ColumnKind::boolean;
    static constexpr bool nullable = false;
    static constexpr bool hasConverter = false;
    static SqlValue toSql(Value v) { return std::int64_t{v ? 1 : 0}; }
    static Value fromSql(const SqlCell& c, ColumnContext at) {
        if (c.type != SqlType::integer) throwColumnTypeError(at, c.type, "0 or 1");
        return c.integer != 0;
    }
    static ColumnMapValue toMap(Value v) { return v; }
};

struct RealCol {
    using Value = double;
    static constexpr ColumnKind kind = ColumnKind::real;
    static constexpr bool nullable = false;
    static constexpr bool hasConverter = false;
    static SqlValue toSql(Value v) { return v; }
    static Value fromSql(const SqlCell& c, ColumnContext at) {
        // A whole number stored in a REAL column comes back as an integer.
        if (c.type == SqlType::integer) return static_cast<double>(c.integer);
        if (c.type != SqlType::real) throwColumnTypeError(at, c.type, "a number");
        return c.real;
    }
    static ColumnMapValue toMap(Value v) { return v; }
};

struct TextCol {
    using Value = std::string;
    static constexpr ColumnKind kind = ColumnKind::text;
    static constexpr bool nullable = false;
    static constexpr bool hasConverter = false;
    static SqlValue toSql(const Value& v) { return v; }
    static Value fromSql(const SqlCell& c, ColumnContext at) {
        if (c.type != SqlType::text) throwColumnTypeError(at, c.type, "a text");
        return std::string(c.bytes);
    }
    static ColumnMapValue toMap(const Value& v) { return v; }
};

// ---- converters ------------------------------------------------------------------------------

// A Uuid as its 16 bytes.
struct UuidBlobConverter {
    using Value = Uuid;
    static constexpr ColumnKind kind = ColumnKind::blob;
    static constexpr bool nullable = false;
    static constexpr bool hasConverter = true;
    static SqlValue toSql(const Value& v) { return Blob(v.bytes().begin(), v.bytes().end()); }
    static Value fromSql(const SqlCell& c, ColumnContext at) {
        if (c.type != SqlType::blob) throwColumnTypeError(at, c.type, "a 16-byte blob");
        return Uuid::fromBytes(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size());
    }
    static ColumnMapValue toMap(const Value& v) { return v; }
};

// A SyncStatus by name; a text that names no status reads as pending.
struct SyncStatusNameConverter {
    using Value = SyncStatus;
    static constexpr ColumnKind kind = ColumnKind::text;
    static constexpr bool nullable = false;
    static constexpr bool hasConverter = true;
    static SqlValue toSql(Value v) { return std::string(enumName(v)); }
    static Value fromSql(const SqlCell& c, ColumnContext at) {
        if (c.type != SqlType::text) throwColumnTypeError(at, c.type, "a text");
        return syncStatusFromColumn(c.bytes);
    }
    static ColumnMapValue toMap(Value v) { return v; }
};

// A TaskType by name ("task", "pTask"); any other text fails the read.
struct TaskTypeNameConverter {
    using Value = TaskType;
    static constexpr ColumnKind kind = ColumnKind::text;
    static constexpr bool nullable = false;
    static constexpr bool hasConverter = true;
    static SqlValue toSql(Value v) { return std::string(enumName(v)); }
    static Value fromSql(const SqlCell& c, ColumnContext at);
    static ColumnMapValue toMap(Value v) { return std::string(enumName(v)); }
};

// An optional text kept in a NOT NULL column: none is the empty text, and the empty text reads
// back as none.
struct EmptyTextConverter {
    using Value = std::optional<std::string>;
    static constexpr ColumnKind kind = ColumnKind::text;
    static constexpr bool nullable = false;
    static constexpr bool hasConverter = true;
    static SqlValue toSql(const Value& v) { return v ? *v : std::string(); }
    static Value fromSql(const SqlCell& c, ColumnContext at) {
        if (c.type != SqlType::text) throwColumnTypeError(at, c.type, "a text");
        if (c.bytes.empty()) return std::nullopt;
        return std::string(c.bytes);
    }
    static ColumnMapValue toMap(const Value& v) {
        if (!v) return std::monostate{};
        return *v;
    }
};

// The nullable form of a kind or converter: none is NULL.
template <typename C>
struct Nullable {
    using Inner = C;
    using Value = std::optional<typename C::Value>;
    static constexpr ColumnKind kind = C::kind;
    static constexpr bool nullable = true;
    static constexpr bool hasConverter = C::hasConverter;
    static SqlValue toSql(const Value& v) {
        if (!v) return SqlNull{};
        return C::toSql(*v);
    }
    static Value fromSql(const SqlCell& c, ColumnContext at) { return C::fromSql(c, at); }
    static ColumnMapValue toMap(const Value& v) {
        if (!v) return std::monostate{};
        return C::toMap(*v);
    }
};

using NullableUuid = Nullable<UuidBlobConverter>;
using NullableInt = Nullable<IntCol>;
using NullableWideInt = Nullable<WideIntCol>;
using NullableReal = Nullable<RealCol>;
using NullableText = Nullable<TextCol>;

// Reads one column of a result row; NULL is none in a nullable column and an error elsewhere.
template <typename Codec>
typename Codec::Value readColumn(const SqlCell& c, ColumnContext at) {
    if (c.type == SqlType::null) {
        if constexpr (Codec::nullable) {
            return std::nullopt;
        } else {
            throwColumnTypeError(at, c.type, "a value");
        }
    }
    return Codec::fromSql(c, at);
}

// ---- companion slots -------------------------------------------------------------------------

// A companion's slot: absent (not written), or present with a value. In a nullable column the
// value is an optional, so "present and none" writes NULL. Text form: "Value(x)" or
// "Value.absent()".
template <typename T>
class ColumnValue {
public:
    ColumnValue() = default;
    template <typename U>
        requires(!std::is_same_v<std::remove_cvref_t<U>, ColumnValue> && std::is_constructible_v<T, U &&>)
    ColumnValue(U&& v) : value_(std::in_place, std::forward<U>(v)) {}

    static ColumnValue absent() { return {}; }
    bool present() const { return value_.has_value(); }
    const T& value() const {
        if (!value_) throw StateError("The column value is absent");
        return *value_;
    }
    std::string toString() const { return value_ ? "Value(" + valueText(*value_) + ")" : "Value.absent()"; }
    std::size_t hash() const { return value_ ? combineHashes({1, valueHash(*value_)}) : kAbsentHash; }
    friend bool operator==(const ColumnValue& a, const ColumnValue& b) {
        if (a.present() != b.present()) return false;
        return !a.present() || valueEquals(*a.value_, *b.value_);
    }

private:
    std::optional<T> value_;
};

// A value the insert form of a companion requires: it has no default, so leaving it out of the
// designated initialiser does not compile.
template <typename T>
struct Req {
    template <typename U>
        requires std::is_constructible_v<T, U &&>
    Req(U&& v) : value(std::forward<U>(v)) {}
    T value;
};

}  // namespace ksv
