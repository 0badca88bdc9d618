#include "database/clipping_rows.hpp"

#include "database/now_epoch_ms.hpp"

namespace ksv {

namespace {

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
    c.rules = decodeStringList(row.rules);
    c.dedup = row.dedup;
    c.shouldProcess = row.shouldProcess;
    c.seq = row.seq;
    c.deleted = row.deleted;
    c.sync = SyncModel{row.version, row.syncStatus, row.lastModifiedBy, row.enableSync};
    c.itemCount = 0;
    c.createdAt = DateTime::fromEpochMillis(row.createdAt);
    c.updatedAt = DateTime::fromEpochMillis(row.updatedAt);
    return c;
}

std::string rulesColumnText(const std::vector<std::string>& rules) {
    nlohmann::ordered_json a = nlohmann::ordered_json::array();
    for (const std::string& r : rules) a.push_back(r);
    return a.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

ClippingItemsCompanion clippingInsertCompanion(const Clipping& x) {
    ClippingItemsCompanion c = ClippingItemsCompanion::insert({
        .uuid = x.uuid.value_or(Uuid::generate()),
        .content = x.content,
    });
    c.categoryId = x.categoryId;
    c.number = x.number;
    c.used = x.used;
    c.seq = x.seq;
    c.deleted = x.deleted;
    c.processedStatus = std::string(enumName(x.processedStatus));
    c.info = x.info.toJsonText();
    c.enableSync = x.sync.enableSync;
    return c;
}

ClippingCategoriesCompanion clippingCatgInsertCompanion(const ClippingCatg& x) {
    ClippingCategoriesCompanion c = ClippingCategoriesCompanion::insert({
        .uuid = x.uuid.value_or(Uuid::generate()),
        .name = x.name,
        .rules = rulesColumnText(x.rules),
    });
    c.dedup = x.dedup;
    c.shouldProcess = x.shouldProcess;
    c.seq = x.seq;
    c.deleted = x.deleted;
    c.enableSync = x.sync.enableSync;
    return c;
}

void stampClippingWrite(ClippingItemsCompanion& c) {
    c.updatedAt = nowEpochMs();
    c.syncStatus = SyncStatus::pending;
    c.lastModifiedBy = std::string();
}

void stampClippingWrite(ClippingCategoriesCompanion& c) {
    c.updatedAt = nowEpochMs();
    c.syncStatus = SyncStatus::pending;
    c.lastModifiedBy = std::string();
}

}  // namespace ksv
