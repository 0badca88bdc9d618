// The one-place description of a table. A table lists its columns once, each as
//
//     X(fieldName, "sql_name", Kind, REQ | OPT, options)
//
// (Kind: IntCol, WideIntCol, BoolCol, RealCol, TextCol, a converter such as UuidBlobConverter,
// or Nullable<...>; options: plain(), def(...), clientNow(), constraint("REFERENCES ..."), ...;
// REQ marks the columns an insert must give, and the compiler checks that it agrees with the
// options), and then
//
//     KSV_DEFINE_TABLE(IndependentTasksTable, "independent_tasks", IndependentTask,
//                      IndependentTasksCompanion, KSV_INDEPENDENT_TASKS_COLUMNS, WITH_ROWID)
//     inline TableKeys IndependentTasksTableDef::keys() { return {{"uuid"}, {}, {}}; }
//
// which defines the row record (a record of model/record.hpp: text form, hash, equality), the
// companion (one ColumnValue slot per column, then `rowid` for WITH_ROWID, and the insert form
// `Companion::insert({.uuid = ..., ...})` whose required values cannot be left out), and the table
// object type. Adding a column is one X line (and, for files of older versions, an upgrade step).
#pragma once

#include <string_view>
#include <tuple>

#include "database/column.hpp"
#include "database/table.hpp"
#include "model/record.hpp"

#define KSV_IS_REQ_REQ true
#define KSV_IS_REQ_OPT false

#define KSV_ROW_MEMBER(f, sql, Kind, req, opts) Kind::Value f{};
#define KSV_ROW_FIELD(f, sql, Kind, req, opts) , std::make_tuple(::ksv::field(#f, &Self::f))
#define KSV_SLOT_MEMBER(f, sql, Kind, req, opts) ::ksv::ColumnValue<Kind::Value> f;
#define KSV_SLOT_FIELD(f, sql, Kind, req, opts) , std::make_tuple(::ksv::field(#f, &Self::f))
#define KSV_REQUIRED_MEMBER(f, sql, Kind, req, opts) KSV_REQUIRED_MEMBER_##req(f, Kind)
#define KSV_REQUIRED_MEMBER_REQ(f, Kind) ::ksv::Req<Kind::Value> f;
#define KSV_REQUIRED_MEMBER_OPT(f, Kind)
#define KSV_REQUIRED_SET(f, sql, Kind, req, opts) KSV_REQUIRED_SET_##req(f)
#define KSV_REQUIRED_SET_REQ(f) c.f = std::move(r.f.value);
#define KSV_REQUIRED_SET_OPT(f)
#define KSV_COLUMN_DEF(f, sql, Kind, req, opts) \
    , std::make_tuple(::ksv::makeColumn<Kind>(#f, sql, KSV_IS_REQ_##req, opts, &Row::f, &Companion::f))

#define KSV_ROWID_MEMBER_WITH_ROWID ::ksv::ColumnValue<std::int64_t> rowid;
#define KSV_ROWID_MEMBER_NO_ROWID
#define KSV_ROWID_FIELD_WITH_ROWID , std::make_tuple(::ksv::field("rowid", &Self::rowid))
#define KSV_ROWID_FIELD_NO_ROWID
#define KSV_HAS_ROWID_WITH_ROWID true
#define KSV_HAS_ROWID_NO_ROWID false

#define KSV_DEFINE_TABLE(TableName, sqlName, RowName, CompanionName, COLUMNS, ROWID)                           \
    struct RowName {                                                                                          \
        using Self = RowName;                                                                                 \
        static constexpr std::string_view kRecordName = #RowName;                                             \
        COLUMNS(KSV_ROW_MEMBER)                                                                               \
        static constexpr auto fields = std::tuple_cat(std::tuple<>() COLUMNS(KSV_ROW_FIELD));                 \
        /* Every column's value as the row holds it, keyed by SQL name. */                                     \
        ::ksv::ColumnMap toColumnMap() const;                                                                 \
        /* The SQL values the row writes: its fields that are not none. */                                     \
        ::ksv::SqlColumns columnValues() const;                                                               \
        friend bool operator==(const RowName& a, const RowName& b) { return ::ksv::fieldsEqual(a, b); }       \
    };                                                                                                        \
    struct CompanionName {                                                                                    \
        using Self = CompanionName;                                                                           \
        static constexpr std::string_view kRecordName = #CompanionName;                                       \
        COLUMNS(KSV_SLOT_MEMBER)                                                                              \
        KSV_ROWID_MEMBER_##ROWID                                                                              \
        static constexpr auto fields =                                                                        \
            std::tuple_cat(std::tuple<>() COLUMNS(KSV_SLOT_FIELD) KSV_ROWID_FIELD_##ROWID);                   \
        /* The values an insert must give; designated initialisers in column order. */                        \
        struct Required {                                                                                     \
            COLUMNS(KSV_REQUIRED_MEMBER)                                                                      \
        };                                                                                                    \
        static CompanionName insert(Required r) {                                                             \
            CompanionName c;                                                                                  \
            COLUMNS(KSV_REQUIRED_SET)                                                                         \
            return c;                                                                                         \
        }                                                                                                     \
        /* The present slots as SQL values, rowid last. */                                                    \
        ::ksv::SqlColumns columnValues() const;                                                               \
        friend bool operator==(const CompanionName&, const CompanionName&) = default;                         \
    };                                                                                                        \
    struct TableName##Def {                                                                                   \
        static constexpr std::string_view name = sqlName;                                                     \
        using Row = RowName;                                                                                  \
        using Companion = CompanionName;                                                                      \
        static constexpr bool hasRowid = KSV_HAS_ROWID_##ROWID;                                               \
        static constexpr auto columns = std::tuple_cat(std::tuple<>() COLUMNS(KSV_COLUMN_DEF));               \
        static ::ksv::TableKeys keys();                                                                       \
    };                                                                                                        \
    using TableName = ::ksv::Table<TableName##Def>;                                                           \
    inline ::ksv::ColumnMap RowName::toColumnMap() const { return TableName::toColumnMap(*this); }           \
    inline ::ksv::SqlColumns RowName::columnValues() const { return TableName::columnValues(*this); }        \
    inline ::ksv::SqlColumns CompanionName::columnValues() const { return TableName::columnValues(*this); }

// The seven columns every synced table begins with.
#define KSV_SYNC_COLUMNS(X)                                                      \
    X(uuid, "uuid", UuidBlobConverter, REQ, plain())                             \
    X(updatedAt, "updated_at", WideIntCol, OPT, clientNow())                     \
    X(createdAt, "created_at", WideIntCol, OPT, clientNow())                     \
    X(version, "version", IntCol, OPT, def(0))                                   \
    X(syncStatus, "sync_status", SyncStatusNameConverter, OPT, def("pending"))   \
    X(lastModifiedBy, "last_modified_by", TextCol, OPT, def(""))                 \
    X(enableSync, "enable_sync", BoolCol, OPT, def(false))
