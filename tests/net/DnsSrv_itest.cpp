#include <gtest/gtest.h>

#include <string>

#include "net/DnsSrvResolver.h"
#include "net/ZConnection.h"
#include "platform/net/DnsServer.h"
#include "tests/integration/PeerServer.h"

namespace {
namespace ZEL_TEST_FILE {

// The resolver against dnsmasq serving the zone example.test on loopback.

TEST(ResolvSRVLive, AnswersOfARealServer) {
    PeerServer dns("dnsmasq");
    ASSERT_TRUE(dns.ok()) << dns.error();
    DnsServer::SetOverride("127.0.0.1", static_cast<uint16_t>(dns.port("dns_port")));
    // Half a second per attempt, not the product's 3 s: the server is on
    // loopback, and the name without the record waits out every attempt.
    ZConnection counter(0);
    counter.dnsAttemptWaitMs = 500;
    struct Case {
        const char* name;
        int result;
        const char* host;
        const char* port;
    };
    const Case cases[] = {
        {"_xmpp-client._tcp.example.test", 0, "xmpp.example.test", "5222"},
        {"_xmpp-client._tcp.tls.example.test", 0, "xmpp.tls.example.test", "443"},
        {"_xmpp-client._tcp.none.example.test", 3, "", ""},  // no such name
        {"_xmpp-client._tcp.example.invalid", 5, "", ""},    // refused: not its zone
        {"nosrv.example.test", -1, "", ""},  // a name without SRV record: three waits
    };
    for (const Case& c : cases) {
        Buffer host, port;
        EXPECT_EQ(ResolvSRV(&counter, Buffer(c.name), &host, &port), c.result) << c.name;
        EXPECT_STREQ(host.c_str(), c.host) << c.name;
        EXPECT_STREQ(port.c_str(), c.port) << c.name;
    }

    String host, port;
    ASSERT_EQ(ResolveXmppSrv("example.test", &host, &port), 0);
    EXPECT_EQ(host, String("xmpp.example.test"));
    EXPECT_EQ(port, String("5222"));
    EXPECT_EQ(ResolveXmppSrv("none.example.test", &host, &port), -1);
    EXPECT_TRUE(host.isEmpty());
    EXPECT_TRUE(port.isEmpty());
    DnsServer::ClearOverride();
}

}  // namespace ZEL_TEST_FILE
}  // namespace
