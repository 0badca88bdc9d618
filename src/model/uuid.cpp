/*
 * Creates 16-byte ids and converts them to and from hex text, base64 and JSON. generate builds a
 * version 7 UUID: six bytes of millisecond time, then ten bytes holding the version, the variant
 * and 74 random bits. It keeps the last time and random part in globals under a mutex, so later
 * ids from this process sort after earlier ones. The base64 and JSON readers hand their bytes to
 * fromBytes, which enforces the size.
 */
#include "model/uuid.hpp"

#include <algorithm>
#include <chrono>
#include <mutex>

#include <nlohmann/json.hpp>

#include "platform/base64.hpp"
#include "platform/errors.hpp"
#include "platform/event_loop.hpp"
#include "platform/hash.hpp"
#include "platform/secure_bytes.hpp"

namespace ksv {

Uuid Uuid::fromBytes(const std::uint8_t* data, std::size_t size) {
    if (size != 16) throw ArgumentError("UUID must be 16 bytes, got " + std::to_string(size));
    Bytes b;
    std::copy(data, data + 16, b.begin());
    return Uuid(b);
}

const Uuid& Uuid::zero() {
    static const Uuid z;
    return z;
}

namespace {
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Guards lastMs and lastRandom together. The -1 in lastMs makes the first call draw fresh random
// bytes.
std::mutex generateMutex;
std::int64_t lastMs = -1;
std::array<std::uint8_t, 10> lastRandom{};  // the 74 bits after the timestamp, with version/variant slots

// Adds one to the 74 random bits (big-endian), skipping the version and variant bits; false on
// overflow.
bool incrementRandom(std::array<std::uint8_t, 10>& r) {
    // r[0] low nibble + r[1] = rand_a (12 bits); r[2] low 6 bits + r[3..9] = rand_b (62 bits).
    for (int i = 9; i >= 0; --i) {
        if (i == 2) {
            std::uint8_t low = r[2] & 0x3f;
            // When the six low bits are full (0x3f) they go to 0 and the carry moves on to r[1],
            // while the two variant bits stay. Bytes 9 to 3 carry in the same way from 0xff.
            if (low < 0x3f) { r[2] = (r[2] & 0xc0) | (low + 1); return true; }
            r[2] &= 0xc0;
            continue;
        }
        if (i == 0) {
            std::uint8_t low = r[0] & 0x0f;
            if (low < 0x0f) { r[0] = (r[0] & 0xf0) | (low + 1); return true; }
            r[0] &= 0xf0;
            return false;
        }
        if (r[i] < 0xff) { ++r[i]; return true; }
        r[i] = 0;
    }
    return false;
}
}  // namespace

Uuid Uuid::generate() {
    std::int64_t ms = toEpochMs(EventLoop::instance().now());
    std::array<std::uint8_t, 10> rnd;
    {
        std::lock_guard lock(generateMutex);
        if (ms <= lastMs) {
            // Same millisecond (or the clock went back): count up from the last value, so ids made
            // one after the other still sort in creation order.
            ms = lastMs;
            // The 74 bits are used up, so the id borrows the next millisecond. lastMs then runs
            // ahead of the clock, and later calls count up until the clock passes it.
            if (!incrementRandom(lastRandom)) {
                ++ms;
                secureRandomBytes(lastRandom.data(), lastRandom.size());
            }
        } else {
            secureRandomBytes(lastRandom.data(), lastRandom.size());
            // Leave headroom in rand_a so a burst within one millisecond does not overflow at once.
            lastRandom[0] &= 0x07;
        }
        // Fresh random bytes overwrite the version and variant slots, so both are set again: 7 in
        // the high nibble, binary 10 in the top two bits.
        lastRandom[0] = 0x70 | (lastRandom[0] & 0x0f);
        lastRandom[2] = 0x80 | (lastRandom[2] & 0x3f);
        lastMs = ms;
        rnd = lastRandom;
    }
    Bytes b;
    // Highest byte first, with shifts from 40 down to 0, so comparing ids byte by byte orders them
    // by time.
    for (int i = 0; i < 6; ++i) b[i] = static_cast<std::uint8_t>((static_cast<std::uint64_t>(ms) >> (8 * (5 - i))) & 0xff);
    std::copy(rnd.begin(), rnd.end(), b.begin() + 6);
    return Uuid(b);
}

// Dashes are dropped wherever they stand, so the plain 32-digit form reads too. A wrong length is
// an ArgumentError, a character that is no hex digit a FormatError.
Uuid Uuid::parse(std::string_view text) {
    std::string digits;
    digits.reserve(32);
    for (char c : text)
        if (c != '-') digits += c;
    if (digits.size() != 32) throw ArgumentError("Invalid UUID string: " + std::string(text));
    Bytes b;
    for (int i = 0; i < 16; ++i) {
        int hi = hexValue(digits[2 * i]), lo = hexValue(digits[2 * i + 1]);
        if (hi < 0 || lo < 0) throw FormatError("Invalid radix-16 number: " + digits.substr(2 * i, 2));
        b[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return Uuid(b);
}

Uuid Uuid::fromBase64Url(std::string_view text) {
    std::string padded(text);
    // Restores the padding that toBase64Url leaves off: 16 bytes make 22 characters, so two "="
    // are added; a length divisible by 4 gets none.
    padded.append((4 - padded.size() % 4) % 4, '=');
    return fromBytes(base64::decode(padded, base64::Alphabet::urlSafe));
}

namespace {
// Null, numbers, objects and the strings "" and "null" give the zero id, while binary data, a byte
// list or base64 text of another size than 16 bytes throws in fromBytes.
template <typename Json>
Uuid uuidFromAnyJson(const Json& value) {
    if (value.is_binary()) {
        const auto& bin = value.get_binary();
        return Uuid::fromBytes(bin.data(), bin.size());
    }
    if (value.is_array()) {
        std::vector<std::uint8_t> bytes;
        for (const auto& e : value) {
            if (!e.is_number_integer() || e.template get<std::int64_t>() < 0 || e.template get<std::int64_t>() > 255)
                throw FormatError("UUID byte list holds a value that is not a byte");
            bytes.push_back(static_cast<std::uint8_t>(e.template get<std::int64_t>()));
        }
        return Uuid::fromBytes(bytes);
    }
    if (value.is_string()) {
        const auto& s = value.template get_ref<const std::string&>();
        if (s.empty() || s == "null") return Uuid::zero();
        return Uuid::fromBytes(base64::decode(s, base64::Alphabet::standard));
    }
    return Uuid::zero();
}
}  // namespace

Uuid Uuid::fromJson(const nlohmann::json& value) { return uuidFromAnyJson(value); }
Uuid Uuid::fromJson(const nlohmann::ordered_json& value) { return uuidFromAnyJson(value); }

std::string Uuid::toString() const {
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += hex[bytes_[i] >> 4];
        out += hex[bytes_[i] & 15];
    }
    return out;
}

std::string Uuid::toJson() const { return base64::encode(bytes_.data(), 16, base64::Alphabet::standard, true); }

std::string Uuid::toBase64Url() const { return base64::encode(bytes_.data(), 16, base64::Alphabet::urlSafe, false); }

std::size_t Uuid::hash() const {
    HashCombiner c;
    for (auto b : bytes_) c.add(b);
    return c.finish();
}

// Stricter than fromJson: null or a byte list gives nullopt here. An empty string is still a
// string and yields the zero id.
std::optional<Uuid> uuidFromJsonOrNull(const nlohmann::json& value) {
    if (!value.is_string()) return std::nullopt;
    return Uuid::fromJson(value);
}

std::optional<Uuid> uuidFromJsonOrNull(const nlohmann::ordered_json& value) {
    if (!value.is_string()) return std::nullopt;
    return Uuid::fromJson(value);
}

nlohmann::ordered_json uuidToJson(const std::optional<Uuid>& u) {
    if (!u) return nullptr;
    return u->toJson();
}

}  // namespace ksv
