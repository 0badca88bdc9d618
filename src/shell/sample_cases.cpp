/*
 * Turns a bundled JSON document into new rows of the user's database. The path runs from a
 * language code to an asset name, to text cached for the process, to a parsed document, to renewed
 * uuids, and then to the full-data importer. Renewal has to come between parsing and importing,
 * because the importer takes the document over. The reporting variant wraps that path and turns an
 * exception into a log entry and a message.
 */
#include "shell/sample_cases.hpp"

#include <fstream>
#include <map>
#include <sstream>
#include <unordered_map>

#include "app/app_messenger.hpp"
#include "database/all_data_document.hpp"
#include "database/all_data_import.hpp"
#include "database/app_database.hpp"
#include "model/json_read.hpp"
#include "model/uuid.hpp"
#include "platform/errors.hpp"
#include "platform/logger.hpp"
#include "platform/texts.hpp"

namespace ksv {

std::string sampleLanguageFor(std::string_view locale) { return locale.empty() ? std::string("en") : std::string(locale); }

std::string sampleCasesAsset(std::string_view languageCode) {
    // The code is compared as a whole, so "ja" and "es" both select the English document.
    return std::string("assets/kestrova_cases_") + (languageCode == "zh" ? "zh" : "en") + ".json";
}

std::string sampleAssetText(const std::string& asset, const std::filesystem::path& installRoot) {
    static std::map<std::filesystem::path, std::string> loaded;
    const std::filesystem::path file = installRoot / asset;
    // The key is the full path, so the same asset under another root is read separately. A failed
    // read throws before anything is stored, and the next call tries the disk again.
    if (auto it = loaded.find(file); it != loaded.end()) return it->second;
    std::error_code ec;
    auto size = std::filesystem::file_size(file, ec);
    if (ec) throw FormatError("The sample data " + asset + " cannot be read: " + ec.message());
    // The size is checked before the file is opened, so an oversized file is not loaded into
    // memory. Exactly 1,048,576 bytes still passes.
    if (size > kSampleAssetMaxBytes) throw FormatError("The sample data " + asset + " is too large");
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in && !in.eof()) throw FormatError("The sample data " + asset + " cannot be read");
    return loaded.emplace(file, text.str()).first->second;
}

namespace {

// The texts of 16-byte uuids as the document writes them (24 base64 characters).
bool looksLikeDocumentUuid(const nlohmann::ordered_json& v) { return v.is_string() && v.get_ref<const std::string&>().size() == 24; }

void replaceSampleReferences(nlohmann::ordered_json& value, const std::unordered_map<std::string, std::string>& renewed) {
    if (value.is_object() || value.is_array()) {
        // Iterating an object yields its values, so member names stay as they are.
        for (auto& member : value) replaceSampleReferences(member, renewed);
        return;
    }
    if (!looksLikeDocumentUuid(value)) return;
    // Length alone proves little: a 24-character title passes the check above but is not in the
    // map, so it keeps its text.
    if (auto it = renewed.find(value.get_ref<const std::string&>()); it != renewed.end()) value = it->second;
}

}  // namespace

// Two passes are needed because a row may refer to one that comes later. If a category has uuid A
// and a plan names A as its category, the first pass maps A to B and the second writes B in both
// places, the category's own "uuid" included.
void renewSampleUuids(nlohmann::ordered_json& document) {
    if (!document.is_object()) return;
    std::unordered_map<std::string, std::string> renewed;
    for (auto& [section, rows] : document.items()) {
        if (section == "userPreferences" || !rows.is_array()) continue;
        for (auto& row : rows) {
            if (!row.is_object()) continue;
            auto uuid = row.find("uuid");
            if (uuid == row.end() || !looksLikeDocumentUuid(*uuid)) continue;
            Uuid fresh = Uuid::generate();
            // emplace keeps the first entry, so rows that share an old uuid also share the new
            // one.
            renewed.emplace(uuid->get<std::string>(), fresh.toJson());
        }
    }
    for (auto& [section, rows] : document.items())
        if (section != "userPreferences") replaceSampleReferences(rows, renewed);
}

Task<void> importSampleCases(AppDatabase& database, std::string languageCode, std::filesystem::path installRoot) {
    const std::string asset = sampleCasesAsset(languageCode);
    nlohmann::ordered_json document = parseJsonBounded(sampleAssetText(asset, installRoot));
    jsonRequireObject(document, "The sample data");
    renewSampleUuids(document);
    co_await importAllData(database, std::move(document), nullptr);
}

// The strings are taken by value because a coroutine may resume after the caller's arguments are
// gone; the database is a reference and must outlive the task. After a failure the task still
// completes normally.
Task<void> importSampleCasesReporting(AppDatabase& database, std::string languageCode, std::filesystem::path installRoot) {
    try {
        co_await importSampleCases(database, std::move(languageCode), std::move(installRoot));
        co_return;
    } catch (const std::exception& e) {
        Logger::instance().error("The sample data could not be imported", e.what());
        appMessengerKey.showMessage(tr("The sample data could not be imported", "示例数据导入失败",
                                       "サンプルデータをインポートできませんでした",
                                       "No se pudieron importar los datos de ejemplo") +
                                    ": " + e.what());
    }
}

}  // namespace ksv
