// The identifier of every synced row and of the records built from them: 16 bytes, equal by
// content. Text form 8-4-4-4-12 lower-case hex, JSON form standard base64, route form URL-safe
// base64 without padding; new ids are time-ordered version-7 UUIDs.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace ksv {

class Uuid {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    constexpr Uuid() = default;  // the zero value
    explicit constexpr Uuid(const Bytes& b) : bytes_(b) {}

    // ArgumentError "UUID must be 16 bytes, got N" for any other length.
    static Uuid fromBytes(const std::uint8_t* data, std::size_t size);
    static Uuid fromBytes(const std::vector<std::uint8_t>& b) { return fromBytes(b.data(), b.size()); }
    static const Uuid& zero();
    static Uuid generate();
    // Dashes anywhere are ignored; ArgumentError "Invalid UUID string: <text>" unless 32 digits
    // remain; FormatError for a non-hex pair.
    static Uuid parse(std::string_view text);
    static Uuid fromBase64Url(std::string_view text);
    // A byte list, a base64 text, or Uuid::zero() for none, "null", "", numbers and maps.
    static Uuid fromJson(const nlohmann::json& value);
    static Uuid fromJson(const nlohmann::ordered_json& value);

    std::string toString() const;
    std::vector<std::uint8_t> toBytes() const { return {bytes_.begin(), bytes_.end()}; }
    const Bytes& bytes() const { return bytes_; }
    std::string toJson() const;
    std::string toBase64Url() const;
    bool isZero() const { return *this == Uuid(); }

    std::size_t hash() const;
    friend bool operator==(const Uuid&, const Uuid&) = default;
    friend auto operator<=>(const Uuid&, const Uuid&) = default;
    // Uuid columns come back from SQL as plain byte lists before conversion.
    friend bool operator==(const Uuid& u, const std::vector<std::uint8_t>& b) {
        return b.size() == 16 && std::equal(b.begin(), b.end(), u.bytes_.begin());
    }

private:
    Bytes bytes_{};
};

// none or a non-text gives none; a text reads as Uuid::fromJson ("" and "null" give zero).
std::optional<Uuid> uuidFromJsonOrNull(const nlohmann::json& value);
std::optional<Uuid> uuidFromJsonOrNull(const nlohmann::ordered_json& value);
nlohmann::ordered_json uuidToJson(const std::optional<Uuid>& u);

}  // namespace ksv

template <>
struct std::hash<ksv::Uuid> {
    std::size_t operator()(const ksv::Uuid& u) const noexcept { return u.hash(); }
};
