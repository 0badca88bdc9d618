/*
 * Edits one package entry as text and as a form, keeping the two in step by comparing snapshots.
 * Switching to the form renders the text and records both the resulting plan and the entry it came
 * from; form edits are later found as differences from that plan and written over a copy of that
 * entry. Dirty checks, validation, clean-up commands and saving read the result through
 * yamlText(), so they work in either mode. Saving and removing change a copy of the package and
 * hand it back whole. The free functions shape entries and snippets for the text field.
 */
#include "plans/pack_screens/pack_plan_edit_controller.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "engine/plan_create.hpp"
#include "model/duration_compact.hpp"
#include "model/duration_json.hpp"
#include "model/plan_model.hpp"
#include "packs/pack_plan_editor_state.hpp"
#include "packs/pack_validation.hpp"
#include "packs/plan_template_render.hpp"
#include "packs/yaml_json_reader.hpp"
#include "packs/yaml_writer.hpp"
#include "plans/pack_screens/plan_pack_edit_controller.hpp"

namespace ksv {

namespace {

using OJson = nlohmann::ordered_json;

// The byte position of the character at `chars`, or the text's end.
std::size_t snippetByteOffset(std::string_view text, std::size_t chars) {
    // Each step takes one lead byte and then its UTF-8 continuation bytes (10xxxxxx), so the
    // result never falls inside a character: in "é!" one character gives byte 2.
    std::size_t pos = 0;
    while (pos < text.size() && chars > 0) {
        ++pos;
        while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) ++pos;
        --chars;
    }
    return pos;
}

std::size_t snippetCharCount(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Keys are searched as well as values, at every depth, because a template may stand in a map's key
// too.
bool holdsTemplateSyntax(const OJson& value) {
    if (value.is_string()) {
        const std::string& s = value.get_ref<const std::string&>();
        return s.find("{{") != std::string::npos || s.find("{%") != std::string::npos;
    }
    if (value.is_structured()) {
        for (const auto& [key, item] : value.items())
            if (holdsTemplateSyntax(OJson(key)) || holdsTemplateSyntax(item)) return true;
    }
    return false;
}

// A missing key and a null one give the same answer, so formWrittenMap sees no change between
// them.
OJson keyOrNull(const OJson& map, std::string_view key) {
    if (!map.is_object()) return nullptr;
    auto it = map.find(key);
    return it == map.end() ? OJson(nullptr) : *it;
}

// The plan the page's form starts from: the entry rendered with the default values, or an empty
// plan when it does not render.
Plan packFormPlan(const PlanTemplate& entry, const PlanPackEditController& pack) {
    PlanRenderResult r = renderPlanTemplate(entry, pack.current().variables);
    return createPlan(r.model.value_or(PlanModel{}), PlanCreation{.enableSync = false});
}

PlanTemplate packEntryAt(const PlanPackEditController& pack, std::size_t index) {
    const auto& plans = pack.current().plans;
    return index < plans.size() ? plans[index] : PlanTemplate{};
}

// "index" has no control of its own, but a switch to a single-line description clears it.
constexpr std::array<std::string_view, 6> kFormTopKeys = {"desc", "index", "trigger", "at", "except", "tag"};
// These two keys sit inside the entry's "style" map, so they are compared, written and checked for
// templates apart from the top-level ones.
constexpr std::array<std::string_view, 2> kFormStyleKeys = {"time_taken", "color"};

}  // namespace

OJson stripNullEntries(const OJson& value) {
    if (value.is_object()) {
        // A map whose entries were all null stays as an empty map: {"a": {"b": null}} becomes
        // {"a": {}}.
        OJson out = OJson::object();
        for (const auto& [key, item] : value.items())
            if (!item.is_null()) out[key] = stripNullEntries(item);
        return out;
    }
    if (value.is_array()) {
        OJson out = OJson::array();
        for (const OJson& item : value) out.push_back(stripNullEntries(item));
        return out;
    }
    return value;
}

// A key that value holds as null counts as present and stays null. For example, {"x": 1, "s":
// {"c": 2}} over the fallback {"s": {"c": 0, "d": 0}} gives {"s": {"c": 2, "d": 0}, "x": 1}.
OJson mergeMissingKeys(const OJson& value, const OJson& fallback) {
    if (!value.is_object() || !fallback.is_object()) return value;
    OJson out = OJson::object();
    for (const auto& [key, item] : fallback.items()) {
        auto it = value.find(key);
        out[key] = it == value.end() ? item : mergeMissingKeys(*it, item);
    }
    for (const auto& [key, item] : value.items())
        if (!out.contains(key)) out[key] = item;
    return out;
}

const OJson& planDefaultsMap() {
    static const OJson defaults = [] {
        OJson map = OJson::parse(PlanModel{}.toJson().dump());
        // Without this, filling the missing keys would write a default id into entries that have
        // none.
        map.erase("id");
        return map;
    }();
    return defaults;
}

PlanTemplate removeNullPlanKeys(const PlanTemplate& plan) { return PlanTemplate{stripNullEntries(plan.map)}; }

PlanTemplate fillMissingPlanKeys(const PlanTemplate& plan) {
    return PlanTemplate{mergeMissingKeys(plan.map, planDefaultsMap())};
}

// Positions are put in order and clamped as characters, and only then turned into byte offsets for
// cutting. With "abcd", start 3, end 1 and snippet "XY", the text becomes "aXYd" and the caret 3.
SnippetEdit insertSnippet(std::string_view text, bool caretPlaced, std::size_t start, std::size_t end,
                          std::string_view snippet) {
    const std::size_t length = snippetCharCount(text);
    if (!caretPlaced) start = end = length;
    if (start > end) std::swap(start, end);
    start = std::min(start, length);
    end = std::min(end, length);
    const std::size_t from = snippetByteOffset(text, start);
    const std::size_t to = snippetByteOffset(text, end);
    SnippetEdit out;
    out.text.reserve(text.size() + snippet.size());
    out.text.append(text.substr(0, from)).append(snippet).append(text.substr(to));
    out.caret = start + snippetCharCount(snippet);
    return out;
}

// Line breaks are copied one for one, so a final newline stays and gains no indented line after
// it: "a\n\nb\n" becomes "  a\n\n  b\n".
std::string indentLines(std::string_view text) {
    std::string out;
    std::size_t pos = 0;
    while (true) {
        const std::size_t nl = text.find('\n', pos);
        const std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        if (!line.empty()) out.append("  ").append(line);
        if (nl == std::string_view::npos) break;
        out.push_back('\n');
        pos = nl + 1;
    }
    return out;
}

std::string durationSnippetText(Duration d) {
    std::string compact = formatDurationCompact(d);
    // Each candidate is read back with the same reader and dropped unless it gives exactly d; the
    // order runs from the shortest form to plain seconds.
    if (durationFromJson(OJson(compact)) == d) return compact;
    if (std::optional<std::string> clock = durationToClockText(d); clock && durationFromJson(OJson(*clock)) == d)
        return *clock;
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(d).count());
}

std::string_view ifSnippetText() { return "{% if %}{% else %}{% endif %}"; }

std::string triggerSnippetText(const TriggerModel& trigger) {
    return indentLines(toYamlText(OJson::array({toJson(trigger)})));
}

// The base is built first, so formBase_ can copy its plan through current(). Members follow their
// declaration order, so template_ must stay declared before yamlText_ and formSourceMap_, which
// are made from it. The package controller is held by reference and must outlive this one.
PackPlanEditController::PackPlanEditController(PlanPackEditController& packController, std::size_t index)
    : PlanEditController(packFormPlan(packEntryAt(packController, index), packController)),
      pack_(packController),
      index_(index),
      template_(packEntryAt(packController, index)),
      yamlText_(toYamlText(template_.map)),
      formBase_(current()),
      formSourceMap_(template_.map) {}

// Only keys whose value differs from the render are written, so a form edit to "desc" leaves the
// rest of the entry as it was typed, templates included. An edit that is undone makes the plan
// equal formBase_ again and gives the source entry back untouched.
OJson PackPlanEditController::formWrittenMap() const {
    OJson map = formSourceMap_;
    if (current() == formBase_) return map;
    const OJson now = current().toJson();
    const OJson base = formBase_.toJson();
    for (std::string_view key : kFormTopKeys) {
        const OJson value = keyOrNull(now, key);
        if (value == keyOrNull(base, key) || isTemplatedKey(key)) continue;
        // A control that was cleared removes its key here, while a cleared style key below is
        // stored as null.
        if (value.is_null())
            map.erase(std::string(key));
        else
            map[std::string(key)] = value;
    }
    const OJson nowStyle = keyOrNull(now, "style");
    const OJson baseStyle = keyOrNull(base, "style");
    for (std::string_view key : kFormStyleKeys) {
        const OJson value = keyOrNull(nowStyle, key);
        if (value == keyOrNull(baseStyle, key) || isTemplatedKey(key)) continue;
        // Looked up anew for each key, because the pass before may have just added the "style"
        // map.
        auto style = map.find("style");
        if (style == map.end() || !style->is_object())
            map["style"] = nowStyle;  // the form's whole style, every other key at its default
        else
            (*style)[std::string(key)] = value;
    }
    return map;
}

// The answer comes from formSourceMap_, the entry last rendered successfully, and not from text
// typed since. A style that is itself a template string locks both of its keys.
bool PackPlanEditController::isTemplatedKey(std::string_view key) const {
    if (std::find(kFormStyleKeys.begin(), kFormStyleKeys.end(), key) != kFormStyleKeys.end()) {
        const OJson style = keyOrNull(formSourceMap_, "style");
        return style.is_object() ? holdsTemplateSyntax(keyOrNull(style, key)) : holdsTemplateSyntax(style);
    }
    return holdsTemplateSyntax(keyOrNull(formSourceMap_, key));
}

std::string PackPlanEditController::yamlText() const {
    if (yamlMode_) return yamlText_;
    OJson written = formWrittenMap();
    // Untouched form: the text as typed, its layout included.
    if (written == formSourceMap_) return yamlText_;
    return toYamlText(written);
}

bool PackPlanEditController::isDirty() const { return isPackPlanTextChanged(yamlText(), template_); }

// Uses a state of its own, so checking never changes errorText_, and reads the package's variables
// as they are at the call.
std::vector<std::string> PackPlanEditController::errors() const {
    PackPlanEditorState state{yamlText(), std::nullopt};
    return packPlanEditMessages(state, pack_.current().variables);
}

void PackPlanEditController::changed() { notifyListeners(); }

void PackPlanEditController::setYamlText(std::string text) {
    if (text == yamlText_) return;
    yamlText_ = std::move(text);
    changed();
}

// errorText_ is replaced on every call, so a text that parses clears the old message. A render
// that fails without throwing reports through the result's own error instead, which is why
// switchToForm looks in both places.
std::optional<PlanRenderResult> PackPlanEditController::renderCurrent() {
    PackPlanEditorState state{yamlText_, std::nullopt};
    std::optional<PlanTemplate> parsed = parsePlanTemplate(state);
    errorText_ = state.parseError;
    if (!parsed) return std::nullopt;
    try {
        PlanRenderResult result = renderPlanTemplate(*parsed, pack_.current().variables);
        // Replaced only after a good render, so a failed attempt leaves the form's earlier source
        // entry in place.
        if (result.ok()) formSourceMap_ = parsed->map;
        return result;
    } catch (const std::exception& e) {
        errorText_ = e.what();
        return std::nullopt;
    }
}

std::string PackPlanEditController::switchToForm() {
    if (!yamlMode_) return "";
    std::optional<PlanRenderResult> result = renderCurrent();
    if (result && result->model) {
        // The base and the mode are set before setValue, so that a listener it calls compares the
        // new plan with its own render; with the old base, formWrittenMap would take the render
        // for the user's edits.
        formBase_ = *result->model;
        yamlMode_ = false;
        if (!setValue(*result->model)) changed();
        return "";
    }
    if (result && result->error) return *result->error;
    return errorText_.value_or("render failed");
}

void PackPlanEditController::switchToYaml() {
    if (yamlMode_) return;
    // Must come before the mode changes: in text mode yamlText() returns the stored text, and the
    // form's edits would be lost.
    yamlText_ = yamlText();
    yamlMode_ = true;
    changed();
}

// The new text is built in a local first, so an exception while reading, transforming or writing
// leaves both the stored text and the mode as they were.
std::string PackPlanEditController::applyTemplateTransform(PlanTemplate (*transform)(const PlanTemplate&)) {
    std::string text;
    try {
        text = toYamlText(transform(PlanTemplate::fromJson(parseYamlOrJsonMap(yamlText()))).map);
    } catch (const std::exception& e) {
        return e.what();
    }
    yamlText_ = std::move(text);
    yamlMode_ = true;
    changed();
    return "";
}

// Requires only that the text reads as an entry; errors() is not consulted, so an entry that fails
// to render is stored too. With three plans and index 7, the entry is appended as the fourth.
bool PackPlanEditController::replacePlan() {
    PlanTemplate entry;
    try {
        entry = PlanTemplate::fromJson(parseYamlOrJsonMap(yamlText()));
    } catch (const std::exception&) {
        return false;
    }
    PlanPackModel next = pack_.current();
    if (index_ < next.plans.size())
        next.plans[index_] = std::move(entry);
    else
        next.plans.push_back(std::move(entry));
    pack_.setValue(std::move(next));
    return true;
}

// An entry that was never added has nothing to remove, and the package form is left alone.
// Otherwise later entries move down by one, so index_ then names the one that followed.
void PackPlanEditController::removePlan() {
    PlanPackModel next = pack_.current();
    if (index_ >= next.plans.size()) return;
    next.plans.erase(next.plans.begin() + static_cast<std::ptrdiff_t>(index_));
    pack_.setValue(std::move(next));
}

}  // namespace ksv
