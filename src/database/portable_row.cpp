/*
 * Turns the column map of a stored row into JSON, either as an ordered object or directly as
 * indented text. Both routes send every value through one visitor that checks the column's kind
 * and yields a plain null, bool, integer, real or text, so object and text agree. The document
 * forms also share one filter that decides which members are left out. Texts are repaired to valid
 * UTF-8 in the visitor, before they are escaped or dumped.
 */
#include "database/portable_row.hpp"

#include <glib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

#include "model/json_read.hpp"

namespace ksv {

namespace {

constexpr std::array<std::string_view, 4> kPortableTimeKeys{"updated_at", "created_at", "start_at_utc",
                                                            "completed_at"};
constexpr std::array<std::string_view, 10> kPortableUuidKeys{
    "uuid",     "category", "category_id",     "plan_pack_id",    "progress_id",
    "parent_id", "plan_pk", "reverted_log_id", "related_task_id", "entity_uuid"};

// Accepts either key list, whose array sizes differ; the lists are short enough for a linear
// search.
bool isPortableKey(std::string_view key, const auto& keys) {
    for (auto k : keys)
        if (k == key) return true;
    return false;
}

[[noreturn]] void throwPortableKind(std::string_view key, std::string_view expected) {
    throw JsonTypeError("The column \"" + std::string(key) + "\" must hold " + std::string(expected));
}

// Hands `out` the portable form of one column value: nullptr, a bool, an integer, a real or a
// text (valid UTF-8). The value is taken apart, so its text moves on instead of being copied.
template <typename Out>
decltype(auto) visitPortableValue(std::string_view key, ColumnMapValue&& value, Out&& out) {
    const bool timeKey = isPortableKey(key, kPortableTimeKeys);
    const bool uuidKey = isPortableKey(key, kPortableUuidKeys);
    const bool statusKey = key == "sync_status";
    // Tested before the kind checks, so none is accepted in every column, time and uuid columns
    // included.
    if (std::holds_alternative<std::monostate>(value)) return out(nullptr);
    if (timeKey && !std::holds_alternative<std::int64_t>(value)) throwPortableKind(key, "an integer time");
    // The inequality catches both directions: a text under "plan_pk" fails with "a uuid", and a
    // Uuid under a key that is not listed fails with "a plain value". A new uuid column therefore
    // has to be added to kPortableUuidKeys. The status check below works the same way.
    if (uuidKey != std::holds_alternative<Uuid>(value)) throwPortableKind(key, uuidKey ? "a uuid" : "a plain value");
    if (statusKey != std::holds_alternative<SyncStatus>(value))
        throwPortableKind(key, statusKey ? "a sync status" : "a plain value");
    if (auto* u = std::get_if<Uuid>(&value)) return out(u->toJson());
    if (auto* st = std::get_if<SyncStatus>(&value)) return out(std::string(enumName(*st)));
    if (auto* t = std::get_if<std::string>(&value)) return out(validUtf8(std::move(*t)));
    if (auto* b = std::get_if<bool>(&value)) return out(*b);
    if (auto* i = std::get_if<std::int64_t>(&value)) return out(*i);
    return out(std::get<double>(value));
}

nlohmann::ordered_json portableValue(std::string_view key, ColumnMapValue&& value) {
    return visitPortableValue(key, std::move(value), [](auto&& v) { return nlohmann::ordered_json(std::forward<decltype(v)>(v)); });
}

// The members of one row of the all-data document, in column order: the portable values of the
// columns that are not none, without "notification_id", and without the sync members unless
// `withSync`.
template <typename F>
void forEachDocumentMember(ColumnMap& columns, bool withSync, F&& f) {
    // Values are moved out as they are visited, so the map must not be read again afterwards. The
    // key tests come first and leave skipped values untouched.
    for (auto& [key, value] : columns.mutableEntries()) {
        if (std::holds_alternative<std::monostate>(value) || key == "notification_id") continue;
        if (!withSync && isSyncBookkeepingKey(key)) continue;
        f(key, std::move(value));
    }
}

// nlohmann's own escaping for a dump that keeps non-ASCII as it is: the short escapes, other
// control characters as lower-case \u00xx, everything else byte for byte.
void appendJsonEscaped(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    // Start of the run of bytes not yet copied. For a"b the quote at index 1 first flushes a, then
    // sets this to 2, and the append after the loop adds b.
    std::size_t plain = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Without the cast, a byte from 0x80 up could be negative where char is signed and would
        // pass for a control character.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text.data() + plain, i - plain);
        plain = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 0xF];
        }
    }
    out.append(text.data() + plain, text.size() - plain);
    out += '"';
}

template <typename Row>
nlohmann::ordered_json portableOf(const Row& row) {
    return rowToJson(row.toColumnMap());
}

}  // namespace

std::string validUtf8(std::string text) {
    if (g_utf8_validate_len(text.data(), text.size(), nullptr)) return text;
    // GLib refuses a NUL as UTF-8 and its repair stops there, so each piece between NULs is
    // repaired on its own and the NULs are kept: a stored text loses none of its characters.
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    while (true) {
        // Without a further NUL, find returns npos and min turns it into the text's length, which
        // ends the loop below. A NUL at the very end leads to one more turn with an empty piece,
        // so it is kept too.
        const std::size_t end = std::min(text.find('\0', start), text.size());
        const char* piece = text.data() + start;
        const std::size_t length = end - start;
        if (g_utf8_validate_len(piece, length, nullptr)) {
            out.append(piece, length);
        } else {
            gchar* fixed = g_utf8_make_valid(piece, static_cast<gssize>(length));
            // The repaired copy is NUL-terminated and the piece holds no NUL, so this append takes
            // all of it. The copy belongs to this function and is released with g_free.
            out.append(fixed);
            g_free(fixed);
        }
        if (end == text.size()) break;
        out.push_back('\0');
        start = end + 1;
    }
    return out;
}

nlohmann::ordered_json rowToJson(const ColumnMap& columns) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    // Column names are unique, so members are appended without the map's linear lookup.
    auto& members = out.get_ref<nlohmann::ordered_json::object_t&>();
    members.reserve(columns.size());
    // The map is const while the visitor consumes its value, so each value is copied first. Nulls
    // and sync columns stay in, unlike in documentRowToJson.
    for (const auto& [key, value] : columns) members.emplace_back(std::string(key), portableValue(key, ColumnMapValue(value)));
    return out;
}

bool isSyncBookkeepingKey(std::string_view key) {
    // "enable_sync" is not among these keys, so it stays in a document row written without the
    // sync members.
    return key == "version" || key == "sync_status" || key == "last_modified_by";
}

nlohmann::ordered_json documentRowToJson(ColumnMap columns, bool withSync) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    auto& members = out.get_ref<nlohmann::ordered_json::object_t&>();
    // An upper bound, since the filter may leave columns out.
    members.reserve(columns.size());
    forEachDocumentMember(columns, withSync, [&members](std::string_view key, ColumnMapValue&& value) {
        members.emplace_back(std::string(key), portableValue(key, std::move(value)));
    });
    return out;
}

// Bytes are copied without a UTF-8 check, so the caller must pass valid text, for instance from
// validUtf8.
void appendJsonText(std::string& out, std::string_view text) { appendJsonEscaped(out, text); }

void appendDocumentRowText(std::string& out, ColumnMap columns, bool withSync, std::size_t depth) {
    const std::string_view pad = "                                                                ";
    // Depth 2 gives 4 spaces before the closing brace and 6 before each member. The minimum keeps
    // the appends from reading past the end of pad.
    const std::size_t outer = std::min(2 * depth, pad.size());
    const std::size_t inner = std::min(outer + 2, pad.size());
    bool first = true;
    forEachDocumentMember(columns, withSync, [&](std::string_view key, ColumnMapValue&& value) {
        // The opening brace waits for the first member and is not indented: the caller has already
        // placed the position where the object begins.
        out += first ? "{\n" : ",\n";
        first = false;
        out.append(pad.data(), inner);
        appendJsonEscaped(out, key);
        out += ": ";
        visitPortableValue(key, std::move(value), [&out](auto&& v) {
            using V = std::decay_t<decltype(v)>;
            // The branches test exact types, so a bool cannot end up as an integer. Uuids and sync
            // statuses arrive as texts and take the last branch.
            if constexpr (std::is_same_v<V, std::nullptr_t>) {
                out += "null";
            } else if constexpr (std::is_same_v<V, bool>) {
                out += v ? "true" : "false";
            } else if constexpr (std::is_same_v<V, std::int64_t>) {
                // The longest value, -9223372036854775808, takes 20 characters. to_chars writes no
                // terminator, so the end pointer marks the length.
                char digits[24];
                const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
                out.append(digits, end);
            } else if constexpr (std::is_same_v<V, double>) {
                // Reals are rare in rows; nlohmann's own form keeps them byte for byte (2.0, 1e+300).
                out += nlohmann::ordered_json(v).dump();
            } else {
                appendJsonEscaped(out, v);
            }
        });
    });
    // Still true when every column was filtered out or the map was empty; nlohmann's indented dump
    // also writes an empty object as {}.
    if (first) {
        out += "{}";
        return;
    }
    out += '\n';
    out.append(pad.data(), outer);
    out += '}';
}

nlohmann::ordered_json toPortableRow(const IndependentTask& row) {
    nlohmann::ordered_json out = portableOf(row);
    // Removes the member even when it is null; the remaining members keep their order.
    out.erase("notification_id");
    return out;
}
nlohmann::ordered_json toPortableRow(const PlanInfo& row) { return portableOf(row); }
nlohmann::ordered_json toPortableRow(const PlanCategory& row) { return portableOf(row); }
nlohmann::ordered_json toPortableRow(const PlanPackage& row) { return portableOf(row); }
nlohmann::ordered_json toPortableRow(const TaskProgressSituation& row) { return portableOf(row); }
nlohmann::ordered_json toPortableRow(const TaskProgressLog& row) { return portableOf(row); }
nlohmann::ordered_json toPortableRow(const GlobalOrder& row) { return portableOf(row); }
nlohmann::ordered_json toPortableRow(const EventsInDayData& row) { return portableOf(row); }
nlohmann::ordered_json toPortableRow(const ClippingCategory& row) { return portableOf(row); }
nlohmann::ordered_json toPortableRow(const ClippingItem& row) { return portableOf(row); }

}  // namespace ksv
