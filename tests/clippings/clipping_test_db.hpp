// A database file of the clipping tests with a few helpers to put categories and clippings in.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/app_database.hpp"
#include "database/clipping_category_dao.hpp"
#include "database/clipping_dao.hpp"
#include "platform/run.hpp"
#include "support/test_env.hpp"

namespace ksv::test {

// Each helper drives its DAO call to completion before returning, so a test can use the new uuid
// or read the rows back in its next statement.
struct ClippingTestDb {
    explicit ClippingTestDb(const std::string& name) : db(AppDatabase::forPath(freshDir(name) / "k.db")) {}

    Uuid category(const std::string& name, std::vector<std::string> rules = {}, bool dedup = true) {
        ClippingCatg c = ClippingCatg::create({.name = name, .dedup = dedup});
        c.rules = std::move(rules);
        return runUntilComplete(db->clippingCategoryDao().saveCategory(c));
    }
    Uuid clipping(const std::optional<Uuid>& categoryId, const std::string& content, std::int64_t number = 1,
                  std::int64_t used = 0) {
        Clipping c = Clipping::create(categoryId, content, true, number);
        // Set before the insert so the row starts partly used: number 2 with used 1 leaves one
        // unit, which the export prints as "2/2".
        c.used = used;
        return runUntilComplete(db->clippingDao().addClipping(c));
    }
    // An empty categoryId selects the uncategorised clippings, not those of every category. The
    // DAO's order is kept, since tests compare whole lists.
    std::vector<std::string> contents(const std::optional<Uuid>& categoryId, bool includeDeleted = false) {
        std::vector<std::string> out;
        for (const Clipping& c : runUntilComplete(db->clippingDao().listByCategory(categoryId, includeDeleted)))
            out.push_back(c.content);
        return out;
    }

    // Owns the database; tests lend it out as *t.db, so this struct must outlive those calls.
    std::unique_ptr<AppDatabase> db;
};

}  // namespace ksv::test
