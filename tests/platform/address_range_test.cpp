// The ranges that decide which peers a page fetch may talk to: each range's edges, the IPv6 forms
// of the same hosts and the IPv4 addresses smuggled inside IPv6 notation.
#include <gtest/gtest.h>

#include "platform/address_range.hpp"

using namespace ksv;
using R = AddressRange;

namespace {

// A mask off by one bit (172.32 private, 100.128 shared), a range forgotten, or a mapped address
// judged as the IPv6 address it looks like instead of the IPv4 host it reaches.
TEST(AddressRangeTest, ClassifiesEachRangeAtItsEdges) {
    const struct {
        const char* address;
        std::optional<R> expected;
    } cases[] = {
        // IPv4
        {"127.0.0.1", R::loopback},
        {"127.255.255.254", R::loopback},
        {"126.255.255.255", R::publicAddress},
        {"10.0.0.1", R::privateNetwork},
        {"11.0.0.1", R::publicAddress},
        {"172.16.0.1", R::privateNetwork},
        {"172.31.255.255", R::privateNetwork},
        {"172.15.255.255", R::publicAddress},
        {"172.32.0.0", R::publicAddress},
        {"192.168.1.1", R::privateNetwork},
        {"192.169.0.1", R::publicAddress},
        {"100.64.0.1", R::sharedNetwork},
        {"100.127.255.255", R::sharedNetwork},
        {"100.63.255.255", R::publicAddress},
        {"100.128.0.0", R::publicAddress},
        {"169.254.169.254", R::linkLocal},
        {"169.253.0.1", R::publicAddress},
        {"224.0.0.1", R::multicast},
        {"239.255.255.255", R::multicast},
        {"223.255.255.255", R::publicAddress},
        {"0.0.0.0", R::unspecified},
        {"0.1.2.3", R::unspecified},
        {"93.184.216.34", R::publicAddress},
        {"8.8.8.8", R::publicAddress},
        // IPv6
        {"::1", R::loopback},
        {"::", R::unspecified},
        {"::2", R::publicAddress},
        {"fe80::1", R::linkLocal},
        {"febf:ffff::1", R::linkLocal},
        {"fec0::1", R::publicAddress},
        {"fc00::1", R::uniqueLocal},
        {"fdff:ffff::1", R::uniqueLocal},
        {"fe00::1", R::publicAddress},
        {"ff02::1", R::multicast},
        {"2001:4860:4860::8888", R::publicAddress},
        {"2606:2800:220:1:248:1893:25c8:1946", R::publicAddress},
        // IPv4-mapped
        {"::ffff:127.0.0.1", R::loopback},
        {"::ffff:7f00:1", R::loopback},
        {"::ffff:10.1.2.3", R::privateNetwork},
        {"::ffff:192.168.0.10", R::privateNetwork},
        {"::ffff:169.254.169.254", R::linkLocal},
        {"::ffff:0.0.0.0", R::unspecified},
        {"::ffff:8.8.8.8", R::publicAddress},
        // ::fffe is no mapping prefix: an ordinary (public) IPv6 address.
        {"::fffe:7f00:1", R::publicAddress},
        // No addresses at all
        {"", std::nullopt},
        {"localhost", std::nullopt},
        {"127.0.0.1.5", std::nullopt},
        {"256.1.1.1", std::nullopt},
        {"example.com", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(classifyAddress(c.address), c.expected) << c.address;
}

// Text that is no address counted as public would let an unreadable peer through.
TEST(AddressRangeTest, OnlyReadablePublicAddressesArePublic) {
    EXPECT_TRUE(isPublicAddress("8.8.8.8"));
    EXPECT_TRUE(isPublicAddress("2001:db8::1"));
    EXPECT_FALSE(isPublicAddress("127.0.0.1"));
    EXPECT_FALSE(isPublicAddress("not an address"));
    EXPECT_FALSE(isPublicAddress(std::string_view("8.8.8.8\0", 8)));
}

}  // namespace
