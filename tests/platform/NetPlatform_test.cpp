#include <gtest/gtest.h>

#include <string>

#include "platform/net/Bearer.h"
#include "platform/net/DnsServer.h"
#include "platform/net/Resolver.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

TEST(BearerTest, EstablishesWhileAnInterfaceIsUpAndReleasesEachHandleOnce) {
    std::string reason;
    ASSERT_GE(Bearer::InterfaceState(&reason), 1) << reason;  // loopback at least
    Bearer::NetworkId internet = {0x43, 0x6E, 0xF1, 0x44};
    int64_t first = Bearer::Establish(internet, &reason);
    int64_t second = Bearer::Establish(internet, &reason);
    ASSERT_GT(first, 0) << reason;
    EXPECT_NE(first, second);
    EXPECT_TRUE(Bearer::Release(first));
    EXPECT_FALSE(Bearer::Release(first));
    EXPECT_TRUE(Bearer::Release(second));
}

TEST(ResolverTest, DottedAddressesAndNames) {
    uint32_t address = 0;
    EXPECT_TRUE(Resolver::ParseIpv4("192.168.1.20", &address));
    EXPECT_EQ(0xC0A80114u, address);
    EXPECT_EQ("192.168.1.20", Resolver::FormatIpv4(address));
    for (const char* notDotted : {"", "localhost", "1.2.3", "256.1.1.1", "::1"}) {
        EXPECT_FALSE(Resolver::ParseIpv4(notDotted, &address)) << notDotted;
    }
    std::string reason;
    ASSERT_TRUE(Resolver::ResolveIpv4("localhost", &address, &reason)) << reason;
    EXPECT_EQ(0x7F000001u, address);
    EXPECT_FALSE(Resolver::ResolveIpv4("", &address, &reason));
    EXPECT_FALSE(reason.empty());
}

TEST(DnsServerTest, FirstIpv4NameserverOfResolvConf) {
    const struct {
        const char* text;
        const char* server;
    } cases[] = {
        {"nameserver 10.0.0.2\nnameserver 10.0.0.3\n", "10.0.0.2"},
        {"# nameserver 1.1.1.1\nsearch lan\nnameserver ::1\n\tnameserver  192.0.2.53  # home\n",
         "192.0.2.53"},
        {"nameserver fe80::1%eth0\n", ""},
        {"nameservers 10.0.0.1\nnameserver\n", ""},
        {"", ""},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(test.server, DnsServer::FirstNameserver(test.text)) << test.text;
    }
}

TEST(DnsServerTest, AnOverrideWinsUntilCleared) {
    DnsServer::SetOverride("127.0.0.1", 5353);
    std::string address;
    uint16_t port = 0;
    ASSERT_TRUE(DnsServer::Get(&address, &port));
    EXPECT_EQ("127.0.0.1", address);
    EXPECT_EQ(5353, port);
    DnsServer::ClearOverride();
    if (DnsServer::Get(&address, &port)) {
        EXPECT_EQ(53, port);
        EXPECT_NE("127.0.0.1:5353", address + ":" + std::to_string(port));
    }
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
