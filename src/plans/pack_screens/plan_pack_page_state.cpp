/*
 * Turns packages and the edit form into the texts and rows the screens show, and turns page
 * actions back into calls on the form. The view functions only read: packPageView gathers the rows
 * and takes the render results from contentCheck, which the "More" rows ask for again at no cost
 * because nothing changed in between. Import, the tag dialog's answer and row drops go the other
 * way, checking their input first and leaving the form alone when it is unusable. Export needs no
 * form, only a cleaned model.
 */
#include "plans/pack_screens/plan_pack_page_state.hpp"

#include <algorithm>
#include <charconv>

#include "model/duration_compact.hpp"
#include "packs/pack_validation.hpp"
#include "packs/plan_pack_text.hpp"
#include "packs/yaml_json_reader.hpp"
#include "plans/pack_screens/plan_pack_edit_controller.hpp"
#include "platform/errors.hpp"
#include "platform/text_reading.hpp"
#include "platform/texts.hpp"

namespace ksv {

namespace {

// The separator depends on whether any text was written yet, not on the position, so an empty
// first part leaves no leading separator: {"", "a"} gives "a".
std::string joinedDetails(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (const std::string& p : parts) {
        if (!out.empty()) out += separator;
        out += p;
    }
    return out;
}

}  // namespace

std::string planPackPageTitle(bool stored) {
    return stored ? tr("Edit Plan Pack", "编辑计划包", "プランパックを編集", "Editar paquete de planes")
                  : tr("New Plan Pack", "新建计划包", "新しいプランパック", "Nuevo paquete de planes");
}

std::string planPackMenuLabel(std::string_view value) {
    if (value == kPackMenuImport) return tr("Import Plan Pack", "导入计划包", "プランパックをインポート", "Importar paquete de planes");
    if (value == kPackMenuExport) return tr("Export Plan Pack", "导出计划包", "プランパックをエクスポート", "Exportar paquete de planes");
    // An unknown value is shown as it is, so a new menu entry without a label here still has a
    // text.
    return std::string(value);
}

std::string planPackBindNotice() {
    return tr("Uses a \"one time on\" or a description list; cannot be bound to a plan category",
              "使用了“一次性 on”或描述列表，无法绑定到计划分类",
              "「一回限りの on」または説明リストを使っているため、プランカテゴリに割り当てられません",
              "Usa un \"on de una vez\" o una lista de descripciones; no se puede vincular a una categoría de planes");
}

PlanPackTileView planPackTileView(const PlanPack& pack) {
    PlanPackTileView v;
    v.title = pack.model.name.empty() ? planPackPageTitle(false) : pack.model.name;
    const std::string_view d = trimmed(pack.model.description);
    if (!d.empty()) v.subtitle = std::string(d);
    // The flag stored with the package, not a fresh check, so building a tile renders no plans.
    // The edit page works out its own answer in packIdempotenceRow.
    v.idempotent = pack.model.idempotent;
    v.idempotenceLabel = v.idempotent ? tr("Idempotent", "幂等", "冪等", "Idempotente")
                                      : tr("Not idempotent", "非幂等", "非冪等", "No idempotente");
    if (pack.uuid) v.route = "/plan-packs/" + pack.uuid->toBase64Url();
    return v;
}

std::string variableTypeLabel(PlanPackVarType type) {
    // There is no default case, so a compiler can warn when a new type has no label. A value
    // outside the enum ends at the empty text below.
    switch (type) {
        case PlanPackVarType::string: return tr("String", "字符串", "文字列", "Texto");
        case PlanPackVarType::integer: return tr("Integer", "整数", "整数", "Entero");
        case PlanPackVarType::boolean: return tr("Boolean", "布尔", "真偽値", "Booleano");
        case PlanPackVarType::duration: return tr("Duration", "时长", "時間の長さ", "Duración");
        case PlanPackVarType::time: return tr("Time", "时间", "時刻", "Hora");
        case PlanPackVarType::date: return tr("Date", "日期", "日付", "Fecha");
    }
    return {};
}

PackRowView packVariableRowView(const PlanPackVariable& variable) {
    PackRowView v;
    // The view points into the variable's own text and is copied into the row before the function
    // returns.
    const std::string_view name = trimmed(variable.varName);
    v.title = name.empty() ? tr("Variable Name", "变量名", "変数名", "Nombre de variable") : std::string(name);
    std::vector<std::string> details;
    if (const std::string_view shown = trimmed(variable.name); !shown.empty()) details.emplace_back(shown);
    details.push_back(variableTypeLabel(variable.type));
    // Held in a local because the trimmed view below points into it; trimming the returned
    // temporary directly would leave the view dangling. An integer variable named "Port" with
    // default 80 gets the subtitle "Port · Integer · Default: 80".
    const std::string def = variable.defaultText();
    if (const std::string_view d = trimmed(def); !d.empty())
        details.push_back(tr("Default: ", "默认值：", "既定値：", "Predeterminado: ") + std::string(d));
    v.subtitle = joinedDetails(details, " · ");
    return v;
}

std::string planTemplateDescText(const PlanTemplate& entry) {
    const auto it = entry.map.find("desc");
    if (it == entry.map.end()) return {};
    if (it->is_string()) return it->get<std::string>();
    if (!it->is_array()) return {};
    std::vector<std::string> parts;
    // Entries that are not text are passed over: ["a", 3, "b"] gives "a / b".
    for (const auto& e : *it)
        if (e.is_string()) parts.push_back(e.get<std::string>());
    return joinedDetails(parts, " / ");
}

PackRowView packPlanCardView(const PlanTemplate& entry, const PlanRenderResult& rendered) {
    PackRowView v;
    // The raw description may still hold unfilled template text, but it lets the user recognise a
    // plan that could not be rendered.
    const std::string desc = rendered.model ? rendered.model->resolvedDesc() : planTemplateDescText(entry);
    v.title = std::string(trimmed(desc));
    if (v.title.empty()) v.title = tr("Plan is empty", "计划为空", "プランが空です", "El plan está vacío");
    // The details below are read from the rendered plan, so a card without one has only its title.
    if (!rendered.model) return v;
    const PlanModel& d = *rendered.model;
    std::vector<std::string> details;
    // A missing style, a missing time and a time of zero or less are all left out.
    if (d.style && d.style->timeTaken && *d.style->timeTaken > Duration::zero())
        details.push_back(formatDurationCompact(*d.style->timeTaken));
    if (const std::string_view c = trimmed(d.comment); !c.empty()) details.emplace_back(c);
    for (const std::string& tag : d.tag) details.push_back(tag);
    const std::vector<std::string> keys = nonIdempotentKeys(d);
    if (!keys.empty())
        details.push_back(tr("Not idempotent", "非幂等", "非冪等", "No idempotente") + ": " + joinedDetails(keys, ", "));
    v.subtitle = joinedDetails(details, " · ");
    return v;
}

std::string publicTagChipLabel(const PlanPackPublicTag& tag) {
    const std::string_view name = trimmed(tag.name);
    return name.empty() ? tr("Tag Name", "标签名", "タグ名", "Nombre de etiqueta") : std::string(name);
}

std::vector<std::string> collectUsedTags(const PlanPackModel& model) {
    std::vector<std::string> out;
    for (const PlanTemplate& entry : model.plans)
        for (const std::string& tag : usedTags(entry, model.variables)) {
            // Trimmed before the tests and the comparison, so " a" and "a" become one entry and "
            // _x" is dropped like "_x". The test for empty must come first, since front() on an
            // empty view is undefined.
            const std::string_view t = trimmed(tag);
            if (t.empty() || t.front() == '_') continue;
            out.emplace_back(t);
        }
    // unique removes only equal neighbours, so the list has to be sorted first.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

void applyPublicTagResult(PlanPackEditController& controller, std::optional<std::size_t> index,
                          const std::optional<PublicTagEditResult>& result) {
    if (!result) return;
    if (result->remove) {
        // Deleting a tag that was never added has no index and changes nothing.
        if (index) controller.removePublicTagAt(*index);
        return;
    }
    const std::string_view name = trimmed(result->name);
    if (name.empty()) return;
    // Only the name is trimmed; the description is kept as entered.
    PlanPackPublicTag tag{std::string(name), result->description};
    // A new tag is first added blank and then filled at the returned index, so adding sets the
    // form's value twice.
    if (!index) index = controller.addPublicTag();
    controller.setPublicTagAt(*index, std::move(tag));
}

PackIdempotenceRow packIdempotenceRow(const PlanPackEditController& controller) {
    // Uses the form's current variables and plans, so the row follows unsaved edits.
    const PackContentCheck& check = controller.contentCheck();
    PackIdempotenceRow row;
    row.idempotent = check.allIdempotent;
    if (row.idempotent) {
        row.title = tr("Idempotent", "幂等", "冪等", "Idempotente");
        row.text = tr("No matter how many times it is inferred, the plan itself never changes.",
                      "无论推断多少次，计划本身都不会改变。", "何度推論しても、プラン自体は変わりません。",
                      "No importa cuántas veces se infiera, el plan en sí nunca cambia.");
        return row;
    }
    const std::string keys = joinedDetails(check.nonIdempotentKeys, ", ");
    row.title = tr("Not idempotent", "非幂等", "非冪等", "No idempotente");
    row.text = tr("Not idempotent, because " + keys + " is used.", "非幂等，因为使用了 " + keys + "。",
                  keys + " が使われているため、冪等ではありません。", "No es idempotente porque se usa " + keys + ".");
    return row;
}

std::vector<RecordInfoRow> packMoreRows(const PlanPackEditController& controller) {
    const PlanPackModel& m = controller.current();
    std::vector<RecordInfoRow> rows{
        {"text-x-generic-symbolic", tr("Format Version", "格式版本", "フォーマットのバージョン", "Versión del formato"),
         std::to_string(m.formatVersion)},
        {"emblem-documents-symbolic", tr("Package Version", "包版本", "パッケージのバージョン", "Versión del paquete"),
         m.packageVersion},
        {"avatar-default-symbolic", tr("Author", "作者", "作成者", "Autor"),
         m.author.empty() ? tr("You", "你", "あなた", "Tú") : m.author},
    };
    const PackIdempotenceRow idem = packIdempotenceRow(controller);
    rows.push_back({idem.idempotent ? "emblem-ok-symbolic" : "dialog-error-symbolic", idem.title, idem.text});
    // Taken from the stored package, since edits to the content do not touch its sync part.
    for (RecordInfoRow& r : syncInfoTiles(controller.storedPack().sync)) rows.push_back(std::move(r));
    return rows;
}

PackPageView packPageView(const PlanPackEditController& controller) {
    PackPageView v;
    const PlanPackModel& m = controller.current();
    // The reference stays good for the whole function: the later calls only read the form, so
    // packMoreRows gets the same cached check.
    const PackContentCheck& check = controller.contentCheck();
    v.title = planPackPageTitle(controller.storedPack().uuid.has_value()) + (controller.isDirty() ? " *" : "");
    v.showBindNotice = !check.canBind;
    v.variables.reserve(m.variables.size());
    for (const PlanPackVariable& variable : m.variables) v.variables.push_back(packVariableRowView(variable));
    v.plans.reserve(m.plans.size());
    // Plans and renders belong together by position, and the second bound keeps the index inside
    // both lists.
    for (std::size_t i = 0; i < m.plans.size() && i < check.renders.size(); ++i)
        v.plans.push_back(packPlanCardView(m.plans[i], check.renders[i]));
    for (const PlanPackPublicTag& tag : m.publicTags) v.publicTags.push_back(publicTagChipLabel(tag));
    v.more = packMoreRows(controller);
    return v;
}

std::string importPlanPackText(PlanPackEditController& controller, std::string_view text) {
    // Blank text is answered before parsing, so it is not reported as invalid.
    if (trimmed(text).empty()) return "";
    const std::string invalid = tr("Invalid YAML/JSON", "无效的 YAML/JSON", "無効な YAML/JSON", "YAML/JSON no válido");
    nlohmann::ordered_json root;
    // Reading the text and reading the package from it are tried separately, because a text that
    // is no mapping and a mapping that is no package give different messages. Only FormatError is
    // caught here; any other exception goes on to the caller.
    try {
        root = parseYamlOrJsonMap(text);
    } catch (const FormatError&) {
        return invalid;
    }
    PlanPackModel model;
    try {
        model = planPackFromDocument(root);
    } catch (const std::exception& e) {
        const std::string_view what = e.what();
        // The reader's own words: the document reads, but in a format this version does not know.
        if (what.rfind("Unsupported format_version", 0) == 0) return std::string(what);
        return tr("Import failed", "导入失败", "インポートに失敗しました", "Error al importar") + ": " + std::string(what);
    }
    // Reached only with a complete model, so a failed import cannot leave half of one behind. Just
    // the edited content is replaced: the stored package and its uuid stay, and saving afterwards
    // updates that same package.
    controller.setValue(std::move(model));
    return "success";
}

// The model is taken by value because a coroutine can outlive its caller's variables while
// suspended, and a reference could then dangle.
Task<std::vector<std::string>> exportPlanPack(PlanPackModel cleaned, FullDataTarget target) {
    std::vector<std::string> lines;
    try {
        std::string text = planPackToJsonText(cleaned);
        std::string name = planPackExportFileName(cleaned, DateTime::now());
        // The await stands inside the try, so a failure during delivery becomes an error line just
        // like one while the text is made.
        const ExportResult result = co_await deliverExportText(std::move(text), std::move(name), target);
        lines = exportResultLines(AppLocalizations::current().language(), result);
    } catch (const std::exception& e) {
        lines = {tr("Error: ", "错误：", "エラー：", "Error: ") + e.what()};
    }
    co_return lines;
}

namespace {
// These words are the drag format: packRowDragData writes them and packRowDrop compares against
// them, so both must keep using this function. Row 3 of the variables travels as "variable:3".
std::string_view packRowSectionName(PackRowSection section) {
    return section == PackRowSection::variables ? "variable" : "plan";
}
}  // namespace

std::string packRowDragData(PackRowSection section, std::size_t index) {
    return std::string(packRowSectionName(section)) + ":" + std::to_string(index);
}

std::optional<PackRowMove> packRowDrop(PackRowSection section, std::string_view data, std::size_t onto,
                                       std::size_t count) {
    const std::string_view prefix = packRowSectionName(section);
    // The length test comes first so that reading the character after the name stays in range. It
    // also rejects "plan:" without a number, while "plan:2" dropped on the variables fails at the
    // name.
    if (data.size() <= prefix.size() + 1 || data.substr(0, prefix.size()) != prefix || data[prefix.size()] != ':')
        return std::nullopt;
    const std::string_view digits = data.substr(prefix.size() + 1);
    std::size_t from = 0;
    // from_chars accepts no leading space or plus sign and reports a number too large for the type
    // as an error. Comparing the end pointer also rejects trailing characters, as in "plan:2x".
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), from);
    if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    // The list may have become shorter since the drag began, so the dragged index is tested
    // against the present count as well.
    if (from >= count || onto >= count || from == onto) return std::nullopt;
    return PackRowMove{from, onto};
}

bool dropPackRow(PlanPackEditController& controller, PackRowSection section, std::string_view data, std::size_t onto) {
    const bool variables = section == PackRowSection::variables;
    // Counted in the section dropped on; packRowDrop makes sure the dragged row belongs to the
    // same one.
    const std::size_t count = variables ? controller.current().variables.size() : controller.current().plans.size();
    const std::optional<PackRowMove> move = packRowDrop(section, data, onto, count);
    if (!move) return false;
    // packRowDrop already ensured two different indexes inside the list, which is what the form's
    // move requires, so returning true is accurate.
    if (variables) controller.moveVariable(move->from, move->to);
    else controller.movePlan(move->from, move->to);
    return true;
}

}  // namespace ksv
