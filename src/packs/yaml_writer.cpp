#include "packs/yaml_writer.hpp"

#include <glib.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "jinja/text_util.hpp"
#include "packs/yaml_json_reader.hpp"

namespace ksv {

namespace {

using Json = nlohmann::ordered_json;

bool isPlainSafeChar(char32_t c) { return c == '\t' ? false : jinja::text::isPrintable(c); }

bool needsQuotes(const std::string& s) {
    if (s.empty()) return true;
    if (!resolvePlainScalar(s).is_string()) return true;
    std::u32string u = jinja::text::decode(s);
    for (char32_t c : u)
        if (!isPlainSafeChar(c) || c == 0xFEFF) return true;
    if (jinja::text::isSpace(u.front()) || jinja::text::isSpace(u.back())) return true;
    static const std::u32string indicators = U"-?:,[]{}#&*!|>'\"%@`";
    if (indicators.find(u.front()) != std::u32string::npos) return true;
    // numbers, times and dates of older YAML readers, and their look-alikes
    char32_t first = u.front();
    if (jinja::text::isDigit(first)) return true;
    if ((first == '+' || first == '.') && u.size() > 1) return true;
    if (s.find(": ") != std::string::npos || s.find(" #") != std::string::npos || s.back() == ':') return true;
    return s == "=" || s == "<<";
}

bool printableExcept(const std::u32string& u, char32_t allowed) {
    for (char32_t c : u)
        if (c != allowed && !jinja::text::isPrintable(c)) return false;
    return true;
}

std::string singleQuoted(const std::string& s) { return "'" + jinja::text::replaceAll(s, "'", "''") + "'"; }

std::string doubleQuoted(const std::string& s) {
    std::string out = "\"";
    char buf[16];
    for (char32_t c : jinja::text::decode(s)) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case 0: out += "\\0"; break;
            default:
                if (jinja::text::isPrintable(c) && c != 0xFEFF) {
                    jinja::text::append(out, c);
                } else {
                    if (c < 0x100) std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned>(c));
                    else if (c < 0x10000) std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
                    else std::snprintf(buf, sizeof buf, "\\U%08X", static_cast<unsigned>(c));
                    out += buf;
                }
        }
    }
    return out + "\"";
}

std::string inlineText(const std::string& s) {
    if (!needsQuotes(s)) return s;
    if (printableExcept(jinja::text::decode(s), 0xFFFFFFFF) && s.find('\t') == std::string::npos) return singleQuoted(s);
    return doubleQuoted(s);
}

// A literal block fits when every line is printable text and at least one line has content;
// lines of spaces only are left to the quoted form, since block scalars fold them into the
// indentation.
bool fitsLiteralBlock(const std::string& s) {
    if (s.find('\n') == std::string::npos) return false;
    std::u32string u = jinja::text::decode(s);
    for (char32_t c : u)
        if (c != '\n' && c != '\t' && (!jinja::text::isPrintable(c) || c == 0xFEFF)) return false;
    bool content = false;
    for (const std::string& line : jinja::text::split(s, "\n")) {
        if (!line.empty() && line.find_first_not_of(' ') == std::string::npos) return false;
        if (!line.empty() && (line.back() == ' ' || line.back() == '\t')) return false;
        if (!line.empty()) content = true;
    }
    return content;
}

// Header ("|-", "|", "|+", with "2" when the first content line starts with white space) and
// the content lines, indented by `indent` spaces.
std::vector<std::string> literalBlock(const std::string& s, int indent, std::string& header) {
    // content sits two spaces deeper than the line that holds the header
    std::size_t trailing = 0;
    while (trailing < s.size() && s[s.size() - 1 - trailing] == '\n') ++trailing;
    std::string body = s.substr(0, s.size() - trailing);
    std::vector<std::string> lines = jinja::text::split(body, "\n");
    header = "|";
    for (const std::string& line : lines) {
        if (line.empty()) continue;
        if (line[0] == ' ' || line[0] == '\t') header += "2";
        break;
    }
    header += trailing == 0 ? "-" : trailing == 1 ? "" : "+";
    std::vector<std::string> out;
    std::string pad(static_cast<std::size_t>(indent), ' ');
    for (const std::string& line : lines) out.push_back(line.empty() ? std::string() : pad + line);
    for (std::size_t i = 1; i < trailing; ++i) out.emplace_back();
    return out;
}

std::string numberText(const Json& v) {
    if (v.is_number_unsigned()) return std::to_string(v.get<std::uint64_t>());
    if (v.is_number_integer()) return std::to_string(v.get<std::int64_t>());
    double d = v.get<double>();
    if (std::isnan(d)) return ".nan";
    if (std::isinf(d)) return d < 0 ? "-.inf" : ".inf";
    return jinja::text::floatRepr(d);
}

std::string keyText(const std::string& key) {
    if (key.find('\n') != std::string::npos) return doubleQuoted(key);
    return inlineText(key);
}

// A YAML reader takes a key in the plain "key: value" form only up to 1,024 characters; a
// longer one is written in the explicit form "? key" with ": value" on the next line. Counted
// in bytes, which never undercounts the characters.
constexpr std::size_t kYamlImplicitKeyLimit = 1024;

// Texts built in code may hold bytes that are not UTF-8, which a YAML reader refuses; they are
// written with replacement characters, exactly as the JSON writer does, so both forms of a
// document read back alike.
std::string yamlSafeText(const std::string& s) {
    // a NUL also fails the check; it is valid text and comes back from the round trip unchanged
    if (g_utf8_validate_len(s.data(), s.size(), nullptr)) return s;
    return Json::parse(Json(s).dump(-1, ' ', false, Json::error_handler_t::replace)).get<std::string>();
}

// The text after "key:" or "- " for a scalar or empty container, with block lines added to
// `more` (already indented for content at `indent`).
std::string scalarText(const Json& v, int indent, std::vector<std::string>& more) {
    if (v.is_null()) return "null";
    if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
    if (v.is_number()) return numberText(v);
    if (v.is_object()) return "{}";
    if (v.is_array()) return "[]";
    const std::string s = yamlSafeText(v.get_ref<const std::string&>());
    if (fitsLiteralBlock(s)) {
        std::string header;
        more = literalBlock(s, indent, header);
        return header;
    }
    return s.find('\n') != std::string::npos ? doubleQuoted(s) : inlineText(s);
}

void render(const Json& v, int indent, std::vector<std::string>& out) {
    std::string pad(static_cast<std::size_t>(indent), ' ');
    if (v.is_object()) {
        for (const auto& [k, item] : v.items()) {
            const std::string key = keyText(yamlSafeText(k));
            const bool explicitKey = key.size() > kYamlImplicitKeyLimit;
            const std::string keyPart = explicitKey ? pad + "? " + key : pad + key;
            if (explicitKey) out.push_back(keyPart);
            const std::string valuePart = explicitKey ? pad + ":" : keyPart + ":";
            if ((item.is_object() || item.is_array()) && !item.empty()) {
                out.push_back(valuePart);
                render(item, indent + 2, out);
            } else {
                std::vector<std::string> more;
                out.push_back(valuePart + " " + scalarText(item, indent + 2, more));
                out.insert(out.end(), more.begin(), more.end());
            }
        }
        return;
    }
    for (const auto& item : v) {
        if ((item.is_object() || item.is_array()) && !item.empty()) {
            std::vector<std::string> sub;
            render(item, indent + 2, sub);
            sub.front() = pad + "- " + sub.front().substr(static_cast<std::size_t>(indent) + 2);
            out.insert(out.end(), sub.begin(), sub.end());
        } else {
            std::vector<std::string> more;
            out.push_back(pad + "- " + scalarText(item, indent + 2, more));
            out.insert(out.end(), more.begin(), more.end());
        }
    }
}

}  // namespace

std::string toYamlText(const Json& value) {
    std::vector<std::string> lines;
    if ((value.is_object() || value.is_array()) && !value.empty()) {
        render(value, 0, lines);
    } else {
        std::vector<std::string> more;
        lines.push_back(scalarText(value, 2, more));
        lines.insert(lines.end(), more.begin(), more.end());
    }
    // every line ends with a line break: a literal block that ends the document needs it to
    // keep its final line breaks
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

}  // namespace ksv
