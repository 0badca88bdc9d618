/*
 * Reads a package from a text or from an already parsed document, writes it as JSON or YAML, and
 * names the export file. parsePlanPackText only parses and hands the root to planPackFromDocument,
 * where the model is read, ids are checked and completed, and the format version is tested.
 * Keeping the two steps apart lets a caller tell a parse failure from a document that holds no
 * package.
 */
#include "packs/plan_pack_text.hpp"

#include <glib.h>

#include <cstdio>

#include "model/json_read.hpp"
#include "packs/yaml_json_reader.hpp"
#include "packs/yaml_writer.hpp"
#include "platform/errors.hpp"
#include "platform/text_reading.hpp"

namespace ksv {

namespace {

using Json = nlohmann::ordered_json;

bool isPackFileNameSeparator(gunichar c) {
    switch (c) {
        case '\\': case '/': case ':': case '*': case '?': case '"': case '<': case '>': case '|': return true;
        default: return g_unichar_isspace(c);
    }
}

}  // namespace

PlanPackModel parsePlanPackText(std::string_view text) { return planPackFromDocument(parseYamlOrJsonMap(text)); }

PlanPackModel planPackFromDocument(const nlohmann::ordered_json& root) {
    PlanPackModel model = PlanPackModel::fromJson(root);
    // Runs before withPlanIds, which skips unusable ids without an error. As the version is tested
    // last, a document with both a bad id and an unsupported version reports the id.
    for (std::size_t i = 0; i < model.plans.size(); ++i) {
        const auto id = model.plans[i].id();
        const std::string where = "plans[" + std::to_string(i + 1) + "]: ";
        if (id.kind == PlanTemplateId::Kind::notANumber)
            throw JsonTypeError(where + "\"id\" must be a number, got " + jsonTypeName(model.plans[i].map["id"]));
        if (id.kind == PlanTemplateId::Kind::outOfRange) throw FormatError(where + "\"id\" is out of range");
    }
    model = model.withPlanIds();
    model.checkFormatVersion();
    return model;
}

std::string planPackToJsonText(const PlanPackModel& model) {
    // Texts built in code may hold broken UTF-8; written with replacement characters rather
    // than failing the export.
    return model.toJson().dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string planPackToYamlText(const PlanPackModel& model) { return toYamlText(model.toJson()); }

std::string planPackExportFileName(const PlanPackModel& model, const DateTime& time) {
    const CivilDateTime t = time.civil();
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04lld%02d%02d%02d%02d%02d", static_cast<long long>(t.date.year),
                  t.date.month, t.date.day, t.hour, t.minute, t.second);
    return "ksv-" + sanitizeFileNamePart(model.name) + "-" + sanitizeFileNamePart(model.packageVersion) + "-" + stamp +
           "-pack.json";
}

std::string sanitizeFileNamePart(std::string_view text) {
    const std::string_view s = trimmed(text);
    std::string out;
    bool inRun = false;
    const char* p = s.data();
    const char* end = s.data() + s.size();
    while (p < end) {
        const gunichar c = g_utf8_get_char_validated(p, end - p);
        // Looks at the raw byte ahead of the decoder's result, since GLib may report a NUL as an
        // incomplete character and the next branch would then copy it.
        if (*p == '\0') {
            // a NUL would end the file name where the system reads it
            ++p;
            continue;
        }
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
            // a byte that is no UTF-8 is kept as it is
            out += *p++;
            inRun = false;
            continue;
        }
        const char* next = g_utf8_next_char(p);
        // Blanks are tested before control characters, so a tab or line break inside the text
        // becomes a dash instead of vanishing. A dropped control character leaves inRun alone: two
        // colons with one between them still give a single dash.
        if (isPackFileNameSeparator(c)) {
            if (!inRun) out += '-';
            inRun = true;
        } else if (g_unichar_iscntrl(c)) {
            // other control characters have no place in a file name
        } else {
            out.append(p, next);
            inRun = false;
        }
        p = next;
    }
    return out;
}

}  // namespace ksv
