/*
 * Sorts an IP address into a network range by comparing its leading bytes. GLib parses the text,
 * and the address family then picks the IPv4 or IPv6 rules, with mapped IPv6 addresses handed over
 * to the IPv4 ones.
 */
#include "platform/address_range.hpp"

#include <gio/gio.h>

#include <array>
#include <cstdint>
#include <string>

namespace ksv {

namespace {

AddressRange rangeOfIpv4(const std::uint8_t* b) {
    if (b[0] == 127) return AddressRange::loopback;
    // The mask keeps the upper four bits, so 172.16 to 172.31 match: 31 & 0xF0 is 16, while 32 &
    // 0xF0 is 32.
    if (b[0] == 10 || (b[0] == 172 && (b[1] & 0xF0) == 16) || (b[0] == 192 && b[1] == 168))
        return AddressRange::privateNetwork;
    // Two bits are compared, so the second byte may be 64 to 127.
    if (b[0] == 100 && (b[1] & 0xC0) == 64) return AddressRange::sharedNetwork;
    if (b[0] == 169 && b[1] == 254) return AddressRange::linkLocal;
    if ((b[0] & 0xF0) == 224) return AddressRange::multicast;
    if (b[0] == 0) return AddressRange::unspecified;
    return AddressRange::publicAddress;
}

AddressRange rangeOfIpv6(const std::uint8_t* b) {
    bool zeroPrefix = true;  // the first 80 bits
    for (int i = 0; i < 10; ++i) zeroPrefix = zeroPrefix && b[i] == 0;
    if (zeroPrefix && b[10] == 0xFF && b[11] == 0xFF) return rangeOfIpv4(b + 12);
    bool allZero = zeroPrefix;
    // Stops before the last byte, which alone tells :: from ::1.
    for (int i = 10; i < 15; ++i) allZero = allZero && b[i] == 0;
    if (allZero && b[15] == 0) return AddressRange::unspecified;
    if (allZero && b[15] == 1) return AddressRange::loopback;
    if (b[0] == 0xFF) return AddressRange::multicast;
    if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) return AddressRange::linkLocal;
    if ((b[0] & 0xFE) == 0xFC) return AddressRange::uniqueLocal;
    return AddressRange::publicAddress;
}

}  // namespace

std::optional<AddressRange> classifyAddress(std::string_view address) {
    // GLib also reads a zone suffix ("fe80::1%eth0"); the range is that of the address before it.
    const std::string text(address);
    // c_str() would end at an embedded NUL, and only the front part would be judged.
    if (text.find('\0') != std::string::npos) return std::nullopt;
    GInetAddress* parsed = g_inet_address_new_from_string(text.c_str());
    if (!parsed) return std::nullopt;
    // The bytes belong to the parsed object, so they are read before it is released.
    const auto* bytes = static_cast<const std::uint8_t*>(g_inet_address_to_bytes(parsed));
    const AddressRange range = g_inet_address_get_family(parsed) == G_SOCKET_FAMILY_IPV4 ? rangeOfIpv4(bytes)
                                                                                         : rangeOfIpv6(bytes);
    g_object_unref(parsed);
    return range;
}

bool isPublicAddress(std::string_view address) {
    // An empty optional equals no range, so unparsable text gives false.
    return classifyAddress(address) == AddressRange::publicAddress;
}

}  // namespace ksv
