// The plan package screens without their widgets: what a package's tile, its variable rows, plan
// cards, public tag chips and "More" rows show, the bind notice, the page's import (which
// replaces the edited content) and export (of the cleaned edited content), and what the public
// tag dialog's answer does to the form.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/full_export_import.hpp"
#include "app/widgets/entity_edit_frame_state.hpp"
#include "model/plan_pack.hpp"
#include "packs/plan_render_result.hpp"
#include "platform/task.hpp"

namespace ksv {

class PlanPackEditController;

inline constexpr std::string_view kPackMenuImport = "import";
inline constexpr std::string_view kPackMenuExport = "export";

// "New Plan Pack" for a package never stored, else "Edit Plan Pack".
std::string planPackPageTitle(bool stored);
std::string planPackMenuLabel(std::string_view value);
// "Uses a "one time on" or a description list; cannot be bound to a plan category"
std::string planPackBindNotice();

struct PlanPackTileView {
    std::string title;                    // the name as stored, "New Plan Pack" when empty
    std::optional<std::string> subtitle;  // the trimmed description, when not blank
    bool idempotent = false;              // the stored flag
    std::string idempotenceLabel;         // "Idempotent" / "Not idempotent"
    std::optional<std::string> route;     // "/plan-packs/<uuid>"; none without uuid
};
PlanPackTileView planPackTileView(const PlanPack& pack);

std::string variableTypeLabel(PlanPackVarType type);

struct PackRowView {
    std::string title;
    std::string subtitle;  // empty: no subtitle line
};
// Title: the trimmed var_name or "Variable Name"; details: the name, the type, "Default: x".
PackRowView packVariableRowView(const PlanPackVariable& variable);
// Title: the rendered plan's description, or the raw one when it did not render, or "Plan is
// empty"; details of a rendered plan: time taken, comment, tags, "Not idempotent: keys".
PackRowView packPlanCardView(const PlanTemplate& entry, const PlanRenderResult& rendered);
// "a / b" for a desc list, the text for a text, else "".
std::string planTemplateDescText(const PlanTemplate& entry);
// The trimmed name in a chip, "Tag Name" when blank.
std::string publicTagChipLabel(const PlanPackPublicTag& tag);

// The tags the plans use (each plan's used tags under its variables), trimmed, without blanks
// and names starting with "_", each once, sorted by character code.
std::vector<std::string> collectUsedTags(const PlanPackModel& model);

// The answer of the public tag dialog.
struct PublicTagEditResult {
    std::string name;
    std::string description;
    bool remove = false;
};
// What the answer does: nothing without one; Delete removes the tag at the index; otherwise a
// blank name does nothing, else the tag (trimmed name) replaces the one at the index or is added.
void applyPublicTagResult(PlanPackEditController& controller, std::optional<std::size_t> index,
                          const std::optional<PublicTagEditResult>& result);

// The rows of "More": format and package version, the author ("You" when empty), the idempotence
// row (title and text), then the stored package's sync rows.
struct PackIdempotenceRow {
    bool idempotent = true;
    std::string title;
    std::string text;
};
PackIdempotenceRow packIdempotenceRow(const PlanPackEditController& controller);
std::vector<RecordInfoRow> packMoreRows(const PlanPackEditController& controller);

// Everything the page shows of the form, made again after every change: the title with its
// change mark, the bind notice, the rows of each section and of "More".
struct PackPageView {
    std::string title;
    bool showBindNotice = false;
    std::vector<PackRowView> variables;
    std::vector<PackRowView> plans;
    std::vector<std::string> publicTags;
    std::vector<RecordInfoRow> more;
};
PackPageView packPageView(const PlanPackEditController& controller);

// A variable row or plan card dragged onto another row of its section takes that row's place,
// as the same steps of Alt+Up / Alt+Down would move it. What the drag carries names the section
// and the row, so a row dropped on the other section's rows moves nothing.
enum class PackRowSection { variables, plans };
std::string packRowDragData(PackRowSection section, std::size_t index);
struct PackRowMove {
    std::size_t from = 0;
    std::size_t to = 0;
    friend bool operator==(const PackRowMove&, const PackRowMove&) = default;
};
// The move a drop of `data` on row `onto` of `section` (of `count` rows) makes; none for a drag of
// another section, a row that is not there, a drop on the dragged row itself or data not of a row.
std::optional<PackRowMove> packRowDrop(PackRowSection section, std::string_view data, std::size_t onto,
                                       std::size_t count);
// Makes that move in the form; true when something moved.
bool dropPackRow(PlanPackEditController& controller, PackRowSection section, std::string_view data, std::size_t onto);

// Import of a pasted or loaded text over the edited content: "" for a blank text (the dialog
// stays, silent), "success" after the content was replaced, else the message the dialog shows:
// "Invalid YAML/JSON" for a text that is not a YAML or JSON mapping, the reader's own message
// for an unsupported format version, "Import failed: " and the reason for a document that holds
// no package. The controller is unchanged on failure; nothing is stored.
std::string importPlanPackText(PlanPackEditController& controller, std::string_view text);

// The cleaned edited content as compact JSON, copied or (when long) written to the downloads
// directory; the lines of the bar that reports it, or "Error: " and the reason.
Task<std::vector<std::string>> exportPlanPack(PlanPackModel cleaned, FullDataTarget target);

}  // namespace ksv
