// The sample data the intro tour offers: two bundled all-data documents of our own (Chinese and
// English: plan categories, recurring plans with sub-plans, a parent task with sub-tasks and a
// progress account), written into the database through the full-data importer. Every row gets a
// fresh uuid on the way in (references follow), so importing the samples again, or on a second
// device that syncs with the first, adds them beside what is there instead of overwriting the
// user's edits of the first copy.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/task.hpp"

namespace ksv {

class AppDatabase;

// The samples' language for the stored locale: the locale itself, English while it follows the
// system.
std::string sampleLanguageFor(std::string_view locale);

// "assets/kestrova_cases_zh.json" for "zh", "assets/kestrova_cases_en.json" for every other code.
std::string sampleCasesAsset(std::string_view languageCode);

// Bundled texts larger than this are refused: the program's own samples are a few kilobytes.
inline constexpr std::size_t kSampleAssetMaxBytes = 1u << 20;

// The asset's text under `installRoot`, read once per process and kept. FormatError when it is
// missing, unreadable or larger than kSampleAssetMaxBytes.
std::string sampleAssetText(const std::string& asset, const std::filesystem::path& installRoot);

// Gives every row of the document's sections a new uuid and replaces each reference to an old
// one (parents, categories, accounts, order entries) with its new value.
void renewSampleUuids(nlohmann::ordered_json& document);

// Reads, checks (a JSON object), renews the uuids and imports the samples of the language in one
// transaction: a failure leaves the database as it was and is rethrown.
Task<void> importSampleCases(AppDatabase& database, std::string languageCode, std::filesystem::path installRoot);

// The intro's "Import Samples": the import above, its failure shown in the message bar (and
// logged) instead of lost, since the tour has left by then.
Task<void> importSampleCasesReporting(AppDatabase& database, std::string languageCode, std::filesystem::path installRoot);

}  // namespace ksv
