// Plans pasted in and copied out as JSON on the plans page. A plan travels as its definition
// (PlanModel's JSON object), several as a list of such objects; no identity, order key,
// category, parent, account or sync data travels with it. Imported plans get new identities,
// the page's category and keys after every stored plan, all in one transaction.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/widgets/text_import_dialog_state.hpp"
#include "model/plan.hpp"
#include "platform/errors.hpp"
#include "platform/task.hpp"

namespace ksv {

class AppDatabase;
class Clipboard;

// The pasted text is not a plan document: not JSON, or neither an object nor a list of objects.
class PlanDocumentError : public FormatError {
public:
    PlanDocumentError() : FormatError("Invalid JSON format") {}
};

// A plan of the document does not pass its check; the message names it.
class InvalidImportedPlanError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The new plans of a document (zero uuid, created now, in `category`; a list's element keeps its
// position as seq). PlanDocumentError for a text that is no plan document; the errors of
// PlanModel::fromJson for an object that does not read.
std::vector<Plan> parsePlansJson(std::string_view text, std::optional<Uuid> category);

// Parses, checks every plan, then stores them all or none. A plan that does not pass its check
// fails with InvalidImportedPlanError "Invalid plan \"<text>\": <messages>" naming the first such plan;
// PlanLimitExceededException when the plans would pass the plan limit.
Task<void> importPlansJson(AppDatabase& db, std::string text, std::optional<Uuid> category);

// The import dialog's answer for the pasted text: "success", "" for an empty text (nothing
// imported), "Invalid JSON format", or "Import failed: " and the failure.
Task<std::string> importPlansText(AppDatabase& db, std::string text, std::optional<Uuid> category);

// "Import Plan": a monospace paste field without a file button, answered by importPlansText.
// `db` must outlive the dialog.
TextImportDialogOptions planImportDialogOptions(AppDatabase& db, std::optional<Uuid> category);

// The compact JSON list of the category's live plans (none: the plans without a category), by
// seq, sub-plans included.
Task<std::string> exportCategoryPlansJson(AppDatabase& db, std::optional<Uuid> category);
// Puts it on the clipboard and returns the bar's text: "Copied to clipboard", or "Error: " and
// the failure (the clipboard then unchanged).
Task<std::string> exportCategoryPlansToClipboard(AppDatabase& db, std::optional<Uuid> category, Clipboard& clipboard);

}  // namespace ksv
