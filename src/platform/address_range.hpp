// Which kind of network an IP address belongs to, for connections that must reach only the public
// internet (pages fetched for outside links): a link in pasted text must not be able to make the
// program talk to the machine itself or to the local network behind the user's router.
//
// IPv4-mapped IPv6 addresses (::ffff:a.b.c.d) are judged by the IPv4 address they carry, since a
// socket connected to one talks to that IPv4 host.
#pragma once

#include <optional>
#include <string_view>

namespace ksv {

enum class AddressRange {
    publicAddress,
    loopback,        // 127.0.0.0/8, ::1
    privateNetwork,  // 10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16
    sharedNetwork,   // 100.64.0.0/10 (carrier-grade NAT)
    linkLocal,       // 169.254.0.0/16, fe80::/10
    multicast,       // 224.0.0.0/4, ff00::/8
    unspecified,     // 0.0.0.0/8 ("this network", which Linux connects to the machine itself), ::
    uniqueLocal,     // fc00::/7
};

// The range of an address written as text (dotted IPv4 or any IPv6 form); none for text that is
// no IP address.
std::optional<AddressRange> classifyAddress(std::string_view address);

// True only for a well-formed address of the public range.
bool isPublicAddress(std::string_view address);

}  // namespace ksv
