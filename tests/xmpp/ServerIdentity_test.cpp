// support: platform/NetTestPeers
// The server's certificate must name the account's domain, wherever the
// connection goes: a server found through SRV, or a connect host typed in
// the settings, proves nothing by naming only itself (a forged SRV answer
// would otherwise lead the login to any server with a valid certificate).
// Real TLS on loopback with the test's own authority.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "net/FakeDataBearer.h"
#include "net/ZConnection.h"
#include "platform/net/TlsTrust.h"
#include "tests/platform/NetTestPeers.h"
#include "tests/xmpp/XmppTestPrint.h"
#include "xmpp/RecordingListener.h"
#include "xmpp/XmppClient.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

const char* const kOpening =
    "<?xml version='1.0'?><stream:stream id='1' xmlns='jabber:client' "
    "xmlns:stream='http://etherx.jabber.org/streams' version='1.0'><stream:features>"
    "</stream:features>";

struct Case {
    const char* what;
    const char* jid;
    const CertPair TestCertificates::*certificate;
    bool throughSrv;  // else the connect host is set by hand
    const char* expect;
};

TEST(ServerIdentity, CertificateMustNameTheDomain) {
    TlsTrust::SetExtraTrustFile(TestCertificates::Get().caFile);
    FakeDataBearer bearer;
    ConnectionRecheck.store(1);
    const Case cases[] = {
        {"connect host named, domain not", "alice@example.test", &TestCertificates::good, false,
         "onXmppOpenConnectionFailed"},
        {"forged SRV answer to a server that names only itself", "alice@example.test",
         &TestCertificates::good, true, "onXmppOpenConnectionFailed"},
        {"domain named, reached through SRV at another host name", "alice@wrong.invalid",
         &TestCertificates::wrongHost, true, "onXmppOpenConnection"},
        {"domain named, connect host set by hand", "alice@wrong.invalid",
         &TestCertificates::wrongHost, false, "onXmppOpenConnection"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoopbackListener server;
        const CertPair& pair = TestCertificates::Get().*c.certificate;
        PeerThread peer([&] {
            PeerConnection connection(server.Accept());
            std::string header;
            if (connection.StartTls(pair) && connection.ReadUntil(&header, ">")) {
                connection.Write(kOpening);
                std::string rest;
                connection.ReadUntil(&rest, "</stream:stream>");
            }
        });
        RecordingListener listener;
        XmppClient client(&listener);
        client.SetSrvResolver([](const String&, String* host, String* port) {
            *host = "localhost";
            *port = "5222";
            return 0;
        });
        String port = String(std::to_string(server.port()).c_str());
        client.Connect("Jabber", c.jid, "pw", "", "SSL socket", c.throughSrv ? "" : "localhost",
                       port, "", "", 1, 0, 0, "", "");
        ASSERT_TRUE(listener.WaitFor("onXmppOpenConnection", 15000));
        const bool refused = String(c.expect) == String("onXmppOpenConnectionFailed");
        EXPECT_EQ(listener.Has("onXmppOpenConnectionFailed"), refused);
        if (refused) {
            EXPECT_EQ(client.LastFailure(), XmppTransport::kCertificateOtherName);
        }
        EXPECT_EQ(listener.Has("onXmppSrvResolved"), c.throughSrv);
        client.Stop();
    }
    TlsTrust::SetExtraTrustFile("");
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
