// The server look-up of a domain without a known server, through a DNS server
// on loopback that holds the SRV record of example.test.
#include <gtest/gtest.h>

#include "platform/net/DnsServer.h"
#include "tests/integration/PeerServer.h"
#include "tests/xmpp/XmppTestPrint.h"
#include "xmpp/RecordingListener.h"
#include "xmpp/ScriptedTransport.h"
#include "xmpp/XmppSession.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

class IdleSession : public XmppSession {
  public:
    using XmppSession::XmppSession;
    ~IdleSession() override { StopAndWait(); }
    void OnElement(XmlView) override {}
};

TEST(Srv, FoundServerIsReportedAndUsed) {
    PeerServer dns("dnsmasq");
    ASSERT_TRUE(dns.ok()) << dns.error();
    DnsServer::SetOverride("127.0.0.1", static_cast<uint16_t>(dns.port("dns_port")));
    struct Case {
        const char* jid;
        const char* event;    // nullptr: no look-up result
        const char* connect;  // what the transport was asked
    } cases[] = {
        {"alice@example.test", "onXmppSrvResolved xmpp.example.test 5222",
         "example.test xmpp.example.test 5222 0"},
        // No SRV record: the domain itself, on the default port.
        {"alice@nosrv.example.test", nullptr, "nosrv.example.test nosrv.example.test 5222 0"},
    };
    for (const auto& c : cases) {
        RecordingListener listener;
        IdleSession session(&listener);
        // The connect itself is scripted: nothing leaves loopback.
        auto t = std::make_shared<ScriptedTransport>();
        t->SetConnectResult(-1);
        session.SetTransportFactory(
            [t](const TransportSetup&) { return ScriptedTransport::Share(t); });
        session.Connect("Jabber", c.jid, "pw", "", "TCP", "", "", "", "", 1, 0, 0, "", "");
        ASSERT_TRUE(listener.WaitFor("onXmppError", 30000)) << c.jid;
        EXPECT_EQ(listener.Has("onXmppSrvResolved"), c.event != nullptr) << c.jid;
        if (c.event != nullptr) {
            EXPECT_TRUE(listener.Has(c.event)) << c.jid;
        }
        EXPECT_EQ(t->LastConnect(), String(c.connect)) << c.jid;
    }
    DnsServer::ClearOverride();
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
