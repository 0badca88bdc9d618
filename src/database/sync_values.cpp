/*
 * Turns loosely typed sync values into a status or a signed 64-bit number, clamping integers that
 * are too large rather than refusing them.
 */
#include "database/sync_values.hpp"

#include <limits>
#include <string>

#include "model/enum_info.hpp"
#include "platform/errors.hpp"
#include "platform/text_reading.hpp"

namespace ksv {

std::optional<SyncStatus> syncStatusFromName(std::string_view name) { return enumByName<SyncStatus>(name); }

std::optional<std::int64_t> bigIntFromJson(const nlohmann::ordered_json* value) {
    using Limits = std::numeric_limits<std::int64_t>;
    if (!value) return std::nullopt;
    // Must precede the signed branch: is_number_integer() is also true for unsigned values, and
    // get<std::int64_t>() would wrap 9223372036854775808 to a negative number.
    if (value->is_number_unsigned()) {
        const auto u = value->get<std::uint64_t>();
        return u > static_cast<std::uint64_t>(Limits::max()) ? Limits::max() : static_cast<std::int64_t>(u);
    }
    if (value->is_number_integer()) return value->get<std::int64_t>();
    if (!value->is_string()) return std::nullopt;
    const auto& text = value->get_ref<const std::string&>();
    if (auto n = parseInteger(text)) return n;
    // parseInteger refuses only malformed texts and those beyond 64 bits; the latter saturate.
    const std::size_t start = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
    // An empty text or a lone sign has size equal to `start`, so it counts as malformed and
    // throws.
    const bool digits = text.size() > start && text.find_first_not_of("0123456789", start) == std::string::npos;
    if (!digits) throw FormatError("Could not parse BigInt");
    // The sign alone picks the limit: "-9223372036854775809" gives the minimum.
    return text[0] == '-' ? Limits::min() : Limits::max();
}

SyncStatus storedUploadStatus(SyncStatus result) {
    return result == SyncStatus::ignore ? SyncStatus::conflict : result;
}

}  // namespace ksv
