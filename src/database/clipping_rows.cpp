/*
 * Converts clippings and their categories between table rows and model records. Reading copies a
 * row field by field and decodes its text columns. Writing builds a companion: the insert ones
 * carry a uuid but no write stamp, while the update ones carry the stamp but no uuid, so the
 * caller has to select the row.
 */
#include "database/clipping_rows.hpp"

#include "database/now_epoch_ms.hpp"
#include "model/lenient_json.hpp"

namespace ksv {

namespace {

// Any other text, an unknown word included, counts as unprocessed, so it does not make the row
// unreadable.
ClippingTitleStatus titleStatusOfColumn(std::string_view text) {
    if (text == "processed") return ClippingTitleStatus::processed;
    if (text == "failed") return ClippingTitleStatus::failed;
    return ClippingTitleStatus::unprocessed;
}

}  // namespace

Clipping clippingFromRow(const ClippingItem& row) {
    Clipping c;
    c.uuid = row.uuid;
    c.categoryId = row.categoryId;
    c.content = row.content;
    c.number = row.number;
    c.used = row.used;
    c.seq = row.seq;
    c.deleted = row.deleted;
    c.processedStatus = titleStatusOfColumn(row.processedStatus);
    c.info = ClippingTitleInfo::fromColumn(row.info);
    c.sync = SyncModel{row.version, row.syncStatus, row.lastModifiedBy, row.enableSync};
    c.createdAt = DateTime::fromEpochMillis(row.createdAt);
    c.updatedAt = DateTime::fromEpochMillis(row.updatedAt);
    return c;
}

ClippingCatg clippingCatgFromRow(const ClippingCategory& row) {
    ClippingCatg c;
    c.uuid = row.uuid;
    c.name = row.name;
    c.rules = decodeStringList(row.rules).items;
    c.dedup = row.dedup;
    c.shouldProcess = row.shouldProcess;
    c.seq = row.seq;
    c.deleted = row.deleted;
    c.sync = SyncModel{row.version, row.syncStatus, row.lastModifiedBy, row.enableSync};
    // Not read from the row: a caller that needs the real count has to set it afterwards.
    c.itemCount = 0;
    c.createdAt = DateTime::fromEpochMillis(row.createdAt);
    c.updatedAt = DateTime::fromEpochMillis(row.updatedAt);
    return c;
}

std::string rulesColumnText(const std::vector<std::string>& rules) {
    // Explicitly an array, since a default-constructed json is null: no rules must give [] and not
    // null.
    nlohmann::ordered_json a = nlohmann::ordered_json::array();
    for (const std::string& r : rules) a.push_back(r);
    // One line without indentation, non-ASCII characters unescaped. Invalid UTF-8 becomes the
    // replacement character; the default handler would throw.
    return a.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

namespace {

// The columns an insert and an update of a clipping both write, besides its content.
void setClippingColumns(ClippingItemsCompanion& c, const Clipping& x) {
    c.categoryId = x.categoryId;
    c.number = x.number;
    c.used = x.used;
    c.seq = x.seq;
    c.deleted = x.deleted;
    // The name has to match the words titleStatusOfColumn compares with, or a processed clipping
    // reads back as unprocessed.
    c.processedStatus = std::string(enumName(x.processedStatus));
    c.info = x.info.toJsonText();
    c.enableSync = x.sync.enableSync;
}

// The columns an insert and an update of a category both write, besides its name and rules.
void setClippingCatgColumns(ClippingCategoriesCompanion& c, const ClippingCatg& x) {
    c.dedup = x.dedup;
    c.shouldProcess = x.shouldProcess;
    c.seq = x.seq;
    c.deleted = x.deleted;
}

// Works on both companion types through their common field names; the version stays untouched.
template <typename Companion>
void stampWrite(Companion& c) {
    c.updatedAt = nowEpochMs();
    c.syncStatus = SyncStatus::pending;
    c.lastModifiedBy = std::string();
}

}  // namespace

// A generated uuid exists only in the companion, as x is not changed; take it from there.
ClippingItemsCompanion clippingInsertCompanion(const Clipping& x) {
    ClippingItemsCompanion c = ClippingItemsCompanion::insert({
        .uuid = x.uuid.value_or(Uuid::generate()),
        .content = x.content,
    });
    setClippingColumns(c, x);
    return c;
}

// Takes the values from x as they are, so a stale copy also carries its old used count and seq.
ClippingItemsCompanion clippingUpdateCompanion(const Clipping& x) {
    ClippingItemsCompanion c;
    stampWrite(c);
    c.content = x.content;
    setClippingColumns(c, x);
    return c;
}

ClippingCategoriesCompanion clippingCatgInsertCompanion(const ClippingCatg& x) {
    ClippingCategoriesCompanion c = ClippingCategoriesCompanion::insert({
        .uuid = x.uuid.value_or(Uuid::generate()),
        .name = x.name,
        .rules = rulesColumnText(x.rules),
    });
    setClippingCatgColumns(c, x);
    // Set for inserts only: a category update leaves this field out, whereas setClippingColumns
    // sets it for both.
    c.enableSync = x.sync.enableSync;
    return c;
}

ClippingCategoriesCompanion clippingCatgUpdateCompanion(const ClippingCatg& x) {
    ClippingCategoriesCompanion c;
    c.name = x.name;
    c.rules = rulesColumnText(x.rules);
    setClippingCatgColumns(c, x);
    stampWrite(c);
    return c;
}

void stampClippingWrite(ClippingItemsCompanion& c) { stampWrite(c); }
void stampClippingWrite(ClippingCategoriesCompanion& c) { stampWrite(c); }

}  // namespace ksv
