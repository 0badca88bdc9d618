// The stored plan packages: a package's name, description, versions, author, idempotent flag, and
// its variables, plan templates and public tags as JSON texts.
#pragma once

#include "database/table_macros.hpp"

namespace ksv {

#define KSV_PLAN_PACKAGES_COLUMNS(X) \
    KSV_SYNC_COLUMNS(X) \
    X(name,           "name",             TextCol, REQ, plain()) \
    X(description,    "description",      TextCol, REQ, plain()) \
    X(formatVersion,  "format_version",   IntCol,  OPT, def(1)) \
    X(packageVersion, "package_version",  TextCol, OPT, def("0.0.0")) \
    X(author,         "author",           TextCol, OPT, def("")) \
    X(idempotent,     "idempotent",       BoolCol, OPT, def(true)) \
    X(variablesJson,  "variables_json",   TextCol, OPT, def("[]")) \
    X(plansJson,      "plans_json",       TextCol, OPT, def("[]")) \
    X(publicTagsJson, "public_tags_json", TextCol, OPT, def("[]")) \
    X(seq,            "seq",              IntCol,  REQ, plain()) \
    X(deleted,        "deleted",          BoolCol, OPT, def(false))

KSV_DEFINE_TABLE(PlanPackagesTable, "plan_packages", PlanPackage, PlanPackagesCompanion, KSV_PLAN_PACKAGES_COLUMNS, WITH_ROWID)
inline TableKeys PlanPackagesTableDef::keys() { return {{"uuid"}, {}, {}}; }

}  // namespace ksv
