/*
 * Turns a trigger into editable texts and typed texts back into a trigger. The pattern text
 * selects the list of fields, and each field's first text is read from the matching key. On a
 * change, PatternEditorState stores the text first and then applies it to a copy of the trigger
 * the caller passes in, so it holds texts but no trigger. Reading and writing are keyed by the
 * same PatternField values, so a new field needs an entry in the field list, in patternFieldText
 * and in applyPatternField.
 */
#include "plans/trigger_pattern_editor_state.hpp"

#include "model/json_read.hpp"
#include "platform/text_reading.hpp"
#include "platform/texts.hpp"

namespace ksv {

namespace {

// Only a text of length zero clears the key; a single space is kept as a value, since nothing is
// trimmed here.
std::optional<std::string> optionalTyped(std::string_view text) {
    if (text.empty()) return std::nullopt;
    return std::string(text);
}

std::string textOr(const std::optional<std::string>& s) { return s.value_or(""); }

// A pasted "That" may be long, but never needs the depth or size of a backup file.
JsonLimits askThatLimits() {
    JsonLimits limits;
    limits.maxBytes = 64 * 1024;
    limits.maxDepth = 32;
    limits.maxElements = 10000;
    return limits;
}

std::optional<nlohmann::ordered_json> parseAskThat(std::string_view text) {
    // Malformed text and text over a limit arrive as exceptions and end as the same empty result
    // as valid JSON of another type, such as [1,2]. Callers therefore need only one test.
    try {
        nlohmann::ordered_json value = parseJsonBounded(text, askThatLimits());
        if (!value.is_object()) return std::nullopt;
        return value;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

std::vector<PatternFieldSpec> patternEditorFields(std::string_view pattern) {
    // Hints used by two fields of one pattern are built once. They are translated on each call, so
    // the specs carry the language in force when the editor is opened.
    const std::string optionalDays = tr("(optional, comma separated, e.g., 1d, 2Sat)", "（可选，逗号分隔，例如 1d, 2Sat）",
                                        "（任意、カンマ区切り、例: 1d, 2Sat）", "(opcional, separado por comas, p. ej., 1d, 2Sat)");
    const std::string optionalOffset = tr("(optional, e.g., 2d or Sat)", "（可选，例如 2d 或 Sat）", "（任意、例: 2d または Sat）",
                                          "(opcional, p. ej., 2d o Sat)");
    if (pattern == DateRP::kPattern)
        return {{PatternField::dateEvery, tr("Every", "每", "毎", "Cada"),
                 tr("dates (e.g., 1,3,5 or Mon,Wed)", "日期（例如 1,3,5 或 Mon,Wed）", "日付（例: 1,3,5 または Mon,Wed）",
                    "fechas (p. ej., 1,3,5 o Mon,Wed)")},
                {PatternField::dateOn, tr("On", "在", "日付", "En"),
                 tr("dates (optional)", "日期（可选）", "日付（任意）", "fechas (opcional)")}};
    if (pattern == AdvancedRP::kPattern)
        return {{PatternField::advancedFrom, tr("From", "从", "開始", "Desde"),
                 tr("start date (optional)", "开始日期（可选）", "開始日（任意）", "fecha de inicio (opcional)")},
                {PatternField::advancedEvery, tr("Every", "每", "毎", "Cada"),
                 tr("period (e.g., 1d, 1week)", "周期（例如 1d, 1week）", "周期（例: 1d, 1week）", "periodo (p. ej., 1d, 1week)")},
                {PatternField::advancedOn, tr("On", "在", "日付", "En"), optionalDays},
                {PatternField::advancedLast, tr("Last", "倒数", "最後", "Último"), optionalDays}};
    if (pattern == DependP::kPattern)
        return {{PatternField::dependIf, tr("If Value (tag)", "如果值（标签）", "条件値（タグ）", "Si valor (etiqueta)"),
                 tr("tag or 'tag1 and tag2'", "标签或 'tag1 and tag2'", "タグまたは 'tag1 and tag2'", "etiqueta o 'tag1 and tag2'")},
                {PatternField::dependAfter, tr("After", "之后", "後", "Después"), optionalOffset},
                {PatternField::dependBefore, tr("Before", "之前", "前", "Antes"), optionalOffset}};
    if (pattern == DynCheckP::kPattern)
        return {{PatternField::askAbout, tr("About", "关于", "対象", "Acerca de"),
                 tr("what to check", "要检查的内容", "確認する内容", "qué comprobar")},
                {PatternField::askThat, tr("That", "条件", "条件", "Que"),
                 tr("JSON object (e.g., {\"key\": \"value\"})", "JSON 对象（例如 {\"key\": \"value\"}）",
                    "JSON オブジェクト（例: {\"key\": \"value\"}）", "objeto JSON (p. ej., {\"key\": \"value\"})")},
                {PatternField::askLastValue, tr("Last Value", "上次的值", "前回の値", "Último valor"), ""}};
    // With no fields, PatternEditorState shows only empty texts and blocks nothing.
    return {};
}

std::optional<TextList> splitCommaList(std::string_view text) {
    TextList parts;
    // For example "1d, ,2Sat," gives the parts "1d" and "2Sat": the blank piece and the one after
    // the last comma are dropped.
    for (const std::string_view piece : splitAtAny(text, ",")) {
        const std::string_view part = trimmed(piece);
        if (!part.empty()) parts.emplace_back(part);
    }
    // A field that is emptied, or holds only commas and spaces, thus removes the list instead of
    // leaving an empty one.
    if (parts.empty()) return std::nullopt;
    return parts;
}

std::string joinCommaList(const std::optional<TextList>& list) {
    std::string out;
    if (!list) return out;
    for (std::size_t i = 0; i < list->size(); ++i) {
        // The comma goes before each part but the first, so "1d" and "2Sat" become "1d,2Sat",
        // which splitCommaList reads back as the same two parts.
        if (i) out += ',';
        out += (*list)[i];
    }
    return out;
}

std::string patternFieldText(const TriggerModel& trigger, PatternField field) {
    // The trigger's type is tested before the field, so a field of another pattern matches nothing
    // and falls through to the empty text at the end.
    if (const auto* d = std::get_if<DateRP>(&trigger)) {
        if (field == PatternField::dateEvery) return joinCommaList(d->every);
        if (field == PatternField::dateOn) return joinCommaList(d->on);
    } else if (const auto* a = std::get_if<AdvancedRP>(&trigger)) {
        if (field == PatternField::advancedFrom) return textOr(a->from);
        if (field == PatternField::advancedEvery) return a->every;
        if (field == PatternField::advancedOn) return joinCommaList(a->on);
        if (field == PatternField::advancedLast) return joinCommaList(a->last);
    } else if (const auto* p = std::get_if<DependP>(&trigger)) {
        if (field == PatternField::dependIf) return p->ifValue;
        if (field == PatternField::dependAfter) return textOr(p->after);
        if (field == PatternField::dependBefore) return textOr(p->before);
    } else if (const auto* c = std::get_if<DynCheckP>(&trigger)) {
        if (field == PatternField::askAbout) return c->ask.about;
        // Indent -1 keeps the object on one line, as the field needs. The replace handler puts
        // U+FFFD in place of invalid UTF-8, where the default handler would throw. An empty object
        // shows as "{}".
        if (field == PatternField::askThat) return c->ask.that.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        if (field == PatternField::askLastValue) return c->ask.lastValue;
    }
    return "";
}

std::optional<TriggerModel> applyPatternField(const TriggerModel& trigger, PatternField field, std::string_view text) {
    // Each group of fields first checks that the trigger is of its own kind, then changes one key
    // of a copy. The other keys survive and the caller's trigger stays untouched.
    switch (field) {
        case PatternField::dateEvery:
        case PatternField::dateOn: {
            const auto* d = std::get_if<DateRP>(&trigger);
            if (!d) return std::nullopt;
            DateRP out = *d;
            (field == PatternField::dateEvery ? out.every : out.on) = splitCommaList(text);
            return out;
        }
        case PatternField::advancedFrom:
        case PatternField::advancedEvery:
        case PatternField::advancedOn:
        case PatternField::advancedLast: {
            const auto* a = std::get_if<AdvancedRP>(&trigger);
            if (!a) return std::nullopt;
            AdvancedRP out = *a;
            // An empty "from" becomes no value, but "every" is a plain string and keeps the empty
            // text.
            if (field == PatternField::advancedFrom) out.from = optionalTyped(text);
            else if (field == PatternField::advancedEvery) out.every = std::string(text);
            else if (field == PatternField::advancedOn) out.on = splitCommaList(text);
            else out.last = splitCommaList(text);
            return out;
        }
        case PatternField::dependIf:
        case PatternField::dependAfter:
        case PatternField::dependBefore: {
            const auto* p = std::get_if<DependP>(&trigger);
            if (!p) return std::nullopt;
            DependP out = *p;
            if (field == PatternField::dependIf) out.ifValue = std::string(text);
            else if (field == PatternField::dependAfter) out.after = optionalTyped(text);
            else out.before = optionalTyped(text);
            return out;
        }
        case PatternField::askAbout:
        case PatternField::askThat:
        case PatternField::askLastValue: {
            const auto* c = std::get_if<DynCheckP>(&trigger);
            if (!c) return std::nullopt;
            DynCheckP out = *c;
            // The order matters for "That": an empty text must be caught before parsing, because
            // it means the empty object and the parser's refusal would otherwise reject it. A
            // refused text returns none, so the caller has nothing to write.
            if (field == PatternField::askAbout) out.ask.about = std::string(text);
            else if (field == PatternField::askLastValue) out.ask.lastValue = std::string(text);
            else if (text.empty()) out.ask.that = nlohmann::ordered_json::object();
            else if (auto value = parseAskThat(text)) out.ask.that = std::move(*value);
            else return std::nullopt;
            return out;
        }
    }
    return std::nullopt;
}

std::optional<std::string> askThatTextError(std::string_view text) {
    // Empty text passes here because applyPatternField accepts it as {}; the two must agree, or
    // Save would block on a text already taken.
    if (text.empty() || parseAskThat(text)) return std::nullopt;
    return tr("\"That\" must be a JSON object", "“条件”必须是 JSON 对象", "「条件」は JSON オブジェクトでなければなりません",
              "\"Que\" debe ser un objeto JSON");
}

PatternEditorState::PatternEditorState(const TriggerModel& trigger)
    : fields_(patternEditorFields(std::visit([](const auto& t) -> std::string_view { return t.pattern; }, trigger))) {
    // texts_ runs parallel to fields_: the text at index i belongs to the field at index i, and
    // neither vector changes length afterwards.
    texts_.reserve(fields_.size());
    for (const PatternFieldSpec& spec : fields_) texts_.push_back(patternFieldText(trigger, spec.field));
}

const std::string& PatternEditorState::text(PatternField field) const {
    // The function returns a reference, so the fallback needs storage that outlives the call.
    static const std::string empty;
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].field == field) return texts_[i];
    return empty;
}

std::optional<TriggerModel> PatternEditorState::edit(const TriggerModel& current, PatternField field, std::string text) {
    // The text is stored even when the trigger refuses it; blockingMessages can then still see the
    // bad "That". It is copied, not moved, because it is used again below.
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].field == field) texts_[i] = text;
    return applyPatternField(current, field, text);
}

std::vector<std::string> PatternEditorState::blockingMessages() const {
    std::vector<std::string> out;
    // Editors without a "That" field get the empty text here, which is no error, so no check of
    // the pattern is needed.
    if (auto error = askThatTextError(text(PatternField::askThat))) out.push_back(*error);
    return out;
}

}  // namespace ksv
