/*
 * Moves plans between JSON text and the database. On import the text is parsed into Plan values,
 * every plan is validated, and only then is the whole batch inserted; these steps report problems
 * by throwing. importPlansText is the outer layer that turns the outcome into the one string the
 * dialog receives. Export runs the other way, from a category's stored plans to a JSON array, and
 * its clipboard wrapper likewise turns exceptions into text.
 */
#include "plans/plan_import.hpp"

#include <exception>
#include <utility>

#include <nlohmann/json.hpp>

#include "database/app_database.hpp"
#include "database/plan_category_dao.hpp"
#include "database/plan_dao.hpp"
#include "engine/plan_create.hpp"
#include "model/json_read.hpp"
#include "model/plan_validation.hpp"
#include "platform/clipboard.hpp"
#include "platform/logger.hpp"
#include "platform/texts.hpp"

namespace ksv {

namespace {

// Pasted text: far more than a hundred plans would ever need, far less than memory.
constexpr JsonLimits kPlanImportLimits{4u << 20, 48, 400'000};

std::string planImportFailed(std::string_view detail) {
    return tr("Import failed", "导入失败", "インポートに失敗しました", "Error al importar") + ": " + std::string(detail);
}

// Puts the separator only between messages: "a" and "b" give "a; b", and a single message stays as
// it is.
std::string joinedPlanMessages(const std::vector<std::string>& messages) {
    std::string out;
    for (const std::string& m : messages) {
        if (!out.empty()) out += "; ";
        out += m;
    }
    return out;
}

// A definition whose description cannot be shown is still named, by its raw JSON.
std::string planDisplayText(const PlanModel& model) {
    try {
        return model.resolvedDesc();
    } catch (const std::exception&) {
        return model.desc.dump();
    }
}

}  // namespace

std::vector<Plan> parsePlansJson(std::string_view text, std::optional<Uuid> category) {
    nlohmann::ordered_json document;
    // The parser's own reason goes to the log only; the caller gets the general PlanDocumentError,
    // which importPlansText answers with its own text.
    try {
        document = parseJsonBounded(text, kPlanImportLimits);
    } catch (const FormatError& e) {
        Logger::instance().warning("Plan import: the text is not JSON", e.what());
        throw PlanDocumentError();
    }
    // Read once, so all plans of one document share the same creation time.
    const DateTime now = DateTime::now();
    std::vector<Plan> plans;
    if (document.is_object()) {
        plans.push_back(createPlan(PlanModel::fromJson(document), {.createdAt = now, .category = category}));
        return plans;
    }
    if (!document.is_array()) throw PlanDocumentError();
    // All elements are checked before any is converted, so a list such as [{...}, 3] fails as a
    // bad document, whatever reading its first object would have reported.
    for (const auto& element : document)
        if (!element.is_object()) throw PlanDocumentError();
    plans.reserve(document.size());
    // Three elements get seq 0, 1 and 2, which records the order of the pasted list. An empty list
    // gives an empty vector, not an error.
    for (std::size_t i = 0; i < document.size(); ++i)
        plans.push_back(createPlan(PlanModel::fromJson(document[i]),
                                   {.seq = static_cast<std::int64_t>(i), .createdAt = now, .category = category}));
    return plans;
}

// The text and category are taken by value, so the coroutine keeps its own copies while suspended;
// the database is a reference and must outlive the task.
Task<void> importPlansJson(AppDatabase& db, std::string text, std::optional<Uuid> category) {
    std::vector<Plan> plans = parsePlansJson(text, category);
    // This loop has to finish before the insert below: the throw for a bad third plan then comes
    // while the first two are still unsaved.
    for (const Plan& plan : plans) {
        const std::vector<std::string> messages = validate(plan.model);
        if (!messages.empty())
            throw InvalidImportedPlanError("Invalid plan \"" + planDisplayText(plan.model) + "\": " + joinedPlanMessages(messages));
    }
    // An empty JSON list ends here without a database call, and importPlansText still answers
    // "success" for it.
    if (plans.empty()) co_return;
    // One plan too goes after the highest key: with its own seq 0 it would tie with the first
    // plan of the list and have no defined place.
    co_await db.planDao().insertAll(std::move(plans));
}

Task<std::string> importPlansText(AppDatabase& db, std::string text, std::optional<Uuid> category) {
    if (text.empty()) co_return std::string();
    std::string failure;
    // InvalidImportedPlanError is a std::runtime_error, so its handler must stand before the
    // std::exception one, or its text would lose the "Exception: " part. In English, a plan "Run"
    // with messages a and b reads: Import failed: Exception: Invalid plan "Run": a; b.
    try {
        co_await importPlansJson(db, std::move(text), category);
        co_return std::string("success");
    } catch (const PlanDocumentError&) {
        failure = tr("Invalid JSON format", "JSON 格式错误", "JSON形式が無効です", "Formato JSON inválido");
    } catch (const InvalidImportedPlanError& e) {
        // A plain error with a message reads as "Exception: " and the message, as other
        // programs that share this document print it.
        failure = planImportFailed("Exception: " + std::string(e.what()));
    } catch (const std::exception& e) {
        failure = planImportFailed(e.what());
    }
    Logger::instance().warning("Plan import failed", failure);
    co_return failure;
}

TextImportDialogOptions planImportDialogOptions(AppDatabase& db, std::optional<Uuid> category) {
    TextImportDialogOptions options;
    options.title = tr("Import Plan", "导入计划", "プランをインポート", "Importar plan");
    options.hint = tr("Paste plan JSON here", "在此粘贴计划 JSON", "ここにプランの JSON を貼り付け", "Pega aquí el JSON del plan");
    options.buttonLabel = tr("Import", "导入", "インポート", "Importar");
    options.monospace = true;
    options.allowFile = false;
    options.extensions = {"json"};
    // The category is copied into the callback, so a later change of the page's category does not
    // affect a dialog already built.
    options.onImport = [&db, category](std::string text) { return importPlansText(db, std::move(text), category); };
    return options;
}

Task<std::string> exportCategoryPlansJson(AppDatabase& db, std::optional<Uuid> category) {
    const std::vector<Plan> plans = co_await db.planCategoryDao().getPlansOfCategory(category);
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Plan& plan : plans) list.push_back(plan.model.toJson());
    // A category without plans gives "[]". dump() throws on a string that is not valid UTF-8,
    // which the clipboard wrapper reports like a failed read.
    co_return list.dump();
}

Task<std::string> exportCategoryPlansToClipboard(AppDatabase& db, std::optional<Uuid> category, Clipboard& clipboard) {
    std::string failure;
    try {
        // The whole text is built before the clipboard is touched, so a failed read or dump never
        // reaches setText.
        const std::string text = co_await exportCategoryPlansJson(db, category);
        clipboard.setText(text);
        co_return tr("Copied to clipboard", "已复制到剪贴板", "クリップボードにコピーしました", "Copiado al portapapeles");
    } catch (const std::exception& e) {
        // The message is copied into a string that outlives the handler, since the exception may
        // be gone once the handler ends.
        failure = e.what();
    }
    Logger::instance().warning("Export of the category's plans failed", failure);
    co_return tr("Error: ", "错误：", "エラー：", "Error: ") + failure;
}

}  // namespace ksv
