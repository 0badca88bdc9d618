/*
 * Runs every render through the same two steps: a scan that refuses certain statements, then one
 * of three environments that are built on first use and shared for the life of the process. A plan
 * template is rendered as one JSON dump rather than string by string, so values printed into it
 * must be escaped to keep the document valid. Its values come from the given texts, the defaults
 * or type samples, and are built before the strict render. If that render fails, the same dump
 * goes through the lenient path, so the caller gets a text along with the error.
 */
#include "packs/template_rendering.hpp"

#include <glib.h>

#include <cstdint>
#include <limits>
#include <algorithm>
#include <memory>
#include <set>

#include "jinja/errors.hpp"
#include "jinja/text_util.hpp"
#include "packs/yaml_json_reader.hpp"
#include "platform/errors.hpp"
#include "platform/logger.hpp"

namespace ksv {

namespace {

struct RegexDeleter {
    void operator()(GRegex* r) const { g_regex_unref(r); }
};
struct MatchDeleter {
    void operator()(GMatchInfo* m) const { g_match_info_free(m); }
};
using RegexPtr = std::unique_ptr<GRegex, RegexDeleter>;
using MatchPtr = std::unique_ptr<GMatchInfo, MatchDeleter>;

// The caller owns the returned reference. A pattern that does not compile raises StateError, with
// the GLib message copied before the error is freed.
GRegex* compile(const char* pattern, int flags) {
    GError* error = nullptr;
    GRegex* regex = g_regex_new(pattern, static_cast<GRegexCompileFlags>(flags | G_REGEX_OPTIMIZE),
                                static_cast<GRegexMatchFlags>(0), &error);
    if (!regex) {
        std::string message = error ? error->message : "unknown error";
        if (error) g_error_free(error);
        throw StateError("bad built-in pattern: " + message);
    }
    return regex;
}

// Compiled once, on the first call. The word boundary at the end keeps longer words out: "{%-
// include 'x' %}" matches as "{%- include", while "{% imported %}" does not match.
const GRegex* guardPattern() {
    // matched on bytes: a text that is not valid UTF-8 must not slip past the guard
    static RegexPtr regex(compile(R"(\{%[-+]?\s*(?:include|import|from|extends|macro|call|do)\b)", G_REGEX_MULTILINE | G_REGEX_RAW));
    return regex.get();
}

// GLib hands back a newly allocated string, or null for a group that does not exist, which becomes
// an empty string here.
std::string fetch(GMatchInfo* info, int group) {
    gchar* s = g_match_info_fetch(info, group);
    std::string out = s ? s : "";
    g_free(s);
    return out;
}

void logPrint(std::string_view line) { Logger::instance().info("template print: " + std::string(line)); }

jinja::Environment makeEnvironment(jinja::UndefinedPolicy policy, bool jsonEscape) {
    jinja::Environment env(policy);
    env.setPrintSink(&logPrint);
    if (jsonEscape) env.setAutoescape(true, &jinja::jsonStringEscape);
    return env;
}

// Kept apart from the plain strict environment because escaping is set on the environment, not per
// render.
const jinja::Environment& strictJsonEnvironment() {
    static const jinja::Environment env = makeEnvironment(jinja::UndefinedPolicy::strict, true);
    return env;
}

}  // namespace

void checkTemplateStatements(std::string_view text) {
    // The match info keeps pointing into the subject string, so this copy is declared before it
    // and outlives it. The explicit length below lets the scan go on past an embedded NUL.
    std::string s(text);
    GMatchInfo* raw = nullptr;
    bool found = g_regex_match_full(guardPattern(), s.c_str(), static_cast<gssize>(s.size()), 0,
                                    static_cast<GRegexMatchFlags>(0), &raw, nullptr);
    // GLib sets the match info even when nothing matched, so it is taken over before the throw and
    // freed on both paths.
    MatchPtr info(raw);
    if (found) throw UnsupportedTemplateStatementException(fetch(raw, 0));
}

const jinja::Environment& strictTemplateEnvironment() {
    static const jinja::Environment env = makeEnvironment(jinja::UndefinedPolicy::strict, false);
    return env;
}

const jinja::Environment& lenientTemplateEnvironment() {
    static const jinja::Environment env = makeEnvironment(jinja::UndefinedPolicy::placeholder, false);
    return env;
}

std::string renderStrictTemplate(std::string_view text, const nlohmann::ordered_json& values) {
    checkTemplateStatements(text);
    return strictTemplateEnvironment().render(text, values);
}

std::string renderStrictJsonTemplate(std::string_view text, const nlohmann::ordered_json& values) {
    checkTemplateStatements(text);
    return strictJsonEnvironment().render(text, values);
}

std::string renderSimpleTemplate(std::string_view text, const nlohmann::ordered_json& values) {
    checkTemplateStatements(text);
    // Comes after the guard, so a refused statement raises even when there are no values. A JSON
    // null counts as empty too.
    if (values.empty()) return std::string(text);
    // A placeholder of an unknown name is hidden from the engine behind a marker, so it comes
    // back exactly as written, filter and all. Both the marking and the restoring are one pass
    // over the text, however many placeholders it holds.
    static constexpr std::string_view kMarkerStart = "__VAR_";
    static constexpr std::string_view kMarkerEnd = "__";
    const std::string s(text);
    std::string marked;
    marked.reserve(s.size());
    // The transparent comparator lets the restoring pass look up a string_view without building a
    // string for each candidate length.
    std::set<std::string, std::less<>> unknown;
    std::size_t longestUnknown = 0;
    // Everything in s before this index is already in marked. Unmarked placeholders do not move
    // it, so they are copied along with the text around them.
    std::size_t copied = 0;
    // The placeholders are what the pattern \{\{([^{}]+)\}\} finds, scanned by hand so the
    // whole text is read once.
    for (std::size_t at = s.find("{{"); at != std::string::npos;) {
        std::size_t close = at + 2;
        while (close < s.size() && s[close] != '{' && s[close] != '}') ++close;
        // An empty or badly closed pair moves the search on by one character only, because the
        // real opening may overlap it: in "{{{a}}" the try at 0 fails and the one at 1 finds
        // "{{a}}".
        if (close == at + 2 || s.compare(close, 2, "}}") != 0) {
            at = s.find("{{", at + 1);
            continue;
        }
        const std::string_view inner(s.data() + at + 2, close - at - 2);
        // The whole text between the braces is the name, so a filter belongs to it: "{{a|upper}}"
        // is looked up as "a|upper".
        std::string name = jinja::text::strip(inner, true, true);
        if (!values.is_object() || !values.contains(name)) {
            // only the tight form {{name}} is marked; the engine itself prints "{{ name }}"
            // of an unknown name as {{name}}
            if (name == inner) {
                // With user unknown, "Hi {{user}}!" becomes "Hi __VAR_user__!", and copied then
                // points at the "!".
                marked.append(s, copied, at - copied);
                marked.append(kMarkerStart).append(name).append(kMarkerEnd);
                copied = close + 2;
            }
            // The size has to be read before the name is moved into the set on the next line.
            longestUnknown = std::max(longestUnknown, name.size());
            unknown.insert(std::move(name));
        }
        at = s.find("{{", close + 2);
    }
    if (unknown.empty()) return lenientTemplateEnvironment().render(s, values);
    // Adds what follows the last marked placeholder; without it the end of the text would be lost.
    marked.append(s, copied, std::string::npos);
    const std::string rendered = lenientTemplateEnvironment().render(marked, values);

    std::string out;
    out.reserve(rendered.size());
    std::size_t from = 0;
    for (std::size_t at = rendered.find(kMarkerStart); at != std::string::npos; at = rendered.find(kMarkerStart, from)) {
        const std::size_t nameStart = at + kMarkerStart.size();
        std::size_t nameLength = 0;
        // the longest unknown name that the marker end closes, so "a__b" wins over "a"
        for (std::size_t n = std::min(longestUnknown, rendered.size() - nameStart); n > 0; --n) {
            if (rendered.compare(nameStart + n, kMarkerEnd.size(), kMarkerEnd) == 0 &&
                unknown.count(std::string_view(rendered).substr(nameStart, n))) {
                nameLength = n;
                break;
            }
        }
        // A marker start that no unknown name follows is ordinary text. It is copied as it stands
        // and the search resumes right behind it, so a marker directly after it is still found.
        if (nameLength == 0) {
            out.append(rendered, from, nameStart - from);
            from = nameStart;
            continue;
        }
        out.append(rendered, from, at - from);
        out.append("{{").append(rendered, nameStart, nameLength).append("}}");
        from = nameStart + nameLength + kMarkerEnd.size();
    }
    out.append(rendered, from, std::string::npos);
    return out;
}

// A refused statement counts as a failure as well, so such a text comes back unrendered.
std::string substituteVariablesOrKeep(std::string_view text, const nlohmann::ordered_json& values) noexcept {
    try {
        return renderSimpleTemplate(text, values);
    } catch (...) {
        return std::string(text);
    }
}

TemplateVariable templateVariable(const PlanPackVariable& variable) {
    return {variable.varName, variable.type, variable.defaultValue};
}

std::vector<TemplateVariable> templateVariables(const std::vector<PlanPackVariable>& variables) {
    std::vector<TemplateVariable> out;
    out.reserve(variables.size());
    for (const auto& v : variables) out.push_back(templateVariable(v));
    return out;
}

namespace {

// Decimal digits with an optional sign, or a 0x hexadecimal form; none when out of range.
std::optional<std::int64_t> readVariableInteger(const std::string& text) {
    std::size_t i = 0;
    bool negative = false;
    // Consumes the sign and records whether it was a minus. It may also precede the hexadecimal
    // form: "-0x10" reads as -16.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int base = 10;
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Reached with nothing left for an empty text, a lone sign or a bare "0x", none of which is a
    // number.
    if (i >= text.size()) return std::nullopt;
    // 128 bits wide, so the multiplication cannot wrap before the range check in the same round.
    unsigned __int128 v = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        int d = c >= '0' && c <= '9' ? c - '0'
                : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
                : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
        if (d < 0) return std::nullopt;
        v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
        // Lets 2^63 through, one more than the largest positive value, because
        // "-9223372036854775808" needs that magnitude. The check after the loop refuses it when
        // there is no minus.
        if (v > static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max()) + 1) return std::nullopt;
    }
    if (!negative && v > static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return negative ? static_cast<std::int64_t>(-static_cast<__int128>(v)) : static_cast<std::int64_t>(v);
}

}  // namespace

nlohmann::ordered_json typedVariableValue(PlanPackVarType type, const std::string& text) {
    if (type == PlanPackVarType::integer) {
        // Blanks around the number are ignored, so " 42 " gives 42. A text that does not read as
        // an integer, such as "4.2", is returned with its blanks intact.
        if (auto n = readVariableInteger(jinja::text::strip(text, true, true))) return *n;
        return text;
    }
    if (type == PlanPackVarType::boolean) {
        // Only the lower-case words count; "True" stays a string.
        std::string t = jinja::text::strip(text, true, true);
        if (t == "true") return true;
        if (t == "false") return false;
    }
    return text;
}

nlohmann::ordered_json buildTemplateValues(const std::vector<TemplateVariable>& variables,
                                           const std::map<std::string, std::string>& values) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const TemplateVariable& v : variables) {
        if (jinja::text::isBlank(v.varName)) continue;
        auto given = values.find(v.varName);
        // An empty given text is treated as not given. The default goes in as the JSON value it
        // is, and dereferencing it relies on a non-empty default text meaning that a default
        // exists.
        if (given != values.end() && !given->second.empty()) out[v.varName] = typedVariableValue(v.type, given->second);
        else if (!defaultValueText(v.defaultValue).empty()) out[v.varName] = *v.defaultValue;
        else out[v.varName] = planPackVarTypeSample(v.type);
    }
    return out;
}

nlohmann::ordered_json buildTemplateValues(const std::vector<PlanPackVariable>& variables,
                                           const std::map<std::string, std::string>& values) {
    return buildTemplateValues(templateVariables(variables), values);
}

PlanTemplateText renderPlanTemplateText(const nlohmann::ordered_json& templateMap,
                                        const std::vector<TemplateVariable>& variables,
                                        const std::map<std::string, std::string>& values) {
    // a text that is not valid UTF-8 is written with replacement characters rather than failing
    std::string json = templateMap.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    PlanTemplateText result;
    // Declared outside the try so the handler can use it. If building the values fails it is still
    // empty, and the fallback then leaves the dump unchanged.
    nlohmann::ordered_json valueMap = nlohmann::ordered_json::object();
    try {
        // inside the guard: a failure anywhere in building the values is the render's result
        valueMap = buildTemplateValues(variables, values);
        // A value holding bytes that are not UTF-8 (a default read from a stored row) would
        // reach the plan only mangled; the render fails and says which variable it is.
        for (const auto& [name, value] : valueMap.items()) {
            // The dump is made only for its strict UTF-8 check, which throws type_error; its text
            // is discarded.
            try {
                (void)value.dump();
            } catch (const nlohmann::ordered_json::type_error&) {
                throw FormatError("the value of " + name + " is not valid UTF-8");
            }
        }
        result.output = renderStrictJsonTemplate(json, valueMap);
    } catch (const std::exception& e) {
        result.output = substituteVariablesOrKeep(json, valueMap);
        result.error = std::string("render failed: ") + e.what();
        // Tells an undefined name apart from other failures, such as a refused statement or a bad
        // value, for which the flag stays false.
        result.isTemplateError = dynamic_cast<const jinja::UndefinedError*>(&e) != nullptr;
    }
    return result;
}

// Recurses through lists and maps and stops at the first hit. Numbers, booleans and null never
// count.
bool isTemplateValue(const nlohmann::ordered_json& value) {
    if (value.is_string()) {
        const auto& s = value.get_ref<const std::string&>();
        return s.find("{{") != std::string::npos || s.find("{%") != std::string::npos;
    }
    if (value.is_array() || value.is_object()) {
        for (const auto& item : value)
            if (isTemplateValue(item)) return true;
    }
    return false;
}

// An entry is dropped whole even if only a nested text is a template: {"a": {"b": "{{x}}"}, "c":
// 1} leaves {"c": 1}.
nlohmann::ordered_json withoutTemplateValues(const nlohmann::ordered_json& map) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const auto& [k, v] : map.items())
        if (!isTemplateValue(v)) out[k] = v;
    return out;
}

// A document that crosses a size, depth or node bound also gives none, the same as malformed text.
std::optional<nlohmann::ordered_json> tryJsonDecode(std::string_view text) {
    try {
        return readJsonValue(text);
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace ksv
