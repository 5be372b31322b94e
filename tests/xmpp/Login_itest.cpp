// The login matrix against real servers on loopback: each case connects,
// logs in, binds, fetches the roster and reads until stopped, or gives its
// failure through the listener.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>

#include "platform/net/TlsTrust.h"
#include "tests/integration/PeerServer.h"
#include "tests/xmpp/PlatformLinks_support.h"
#include "tests/xmpp/XmppTestPrint.h"
#include "xmpp/Endpoints.h"
#include "xmpp/RecordingListener.h"
#include "xmpp/XmppSession.h"

namespace {

class RecordingSession : public XmppSession {
  public:
    using XmppSession::XmppSession;
    ~RecordingSession() override { StopAndWait(); }
    void OnElement(XmlView stanza) override {
        std::lock_guard<std::mutex> hold(lock_);
        elements_.push_back(stanza.ToString());
    }
    bool Received(const char* text) {
        std::lock_guard<std::mutex> hold(lock_);
        for (const String& e : elements_) {
            if (e.indexOf(text) >= 0) {
                return true;
            }
        }
        return false;
    }

  private:
    std::mutex lock_;
    std::vector<String> elements_;
};

struct Case {
    const char* what;
    const char* account = "Jabber";
    const char* user = "alice";
    const char* password = "alicepw";
    const char* type = "TCP";       // or "SSL socket", "HTTP binding"
    const char* boshUrl = nullptr;  // with "HTTP binding": scheme, then the port's key
    const char* portKey = "c2s_port";
    bool useTls = false;
    bool zlib = false;
    bool trustCa = true;
    const char* expect = "onXmppReady";  // or the error operation
};

void RunCase(const PeerServer& server, const Case& c) {
    SCOPED_TRACE(c.what);
    TlsTrust::SetExtraTrustFile(c.trustCa ? server.value("ca_file") : "");
    RecordingListener listener;
    RecordingSession session(&listener);
    session.SetTransportFactory(TestTransportFactory());
    session.SetSrvResolver([](const String&, String* h, String* p) { return -1; });
    String port = String::fromUtf8Bytes(server.value(c.portKey));
    if (c.boshUrl != nullptr) {
        Endpoints::Set("HttpBindEndpoint",
                       String(c.boshUrl) + "://localhost:" + port + "/http-bind");
    }
    ASSERT_EQ(
        session.Connect(c.account, String(c.user) + "@localhost", c.password, "", c.type,
                        "localhost", port, "", "", 0, c.zlib ? 1 : 0, c.useTls ? 1 : 0, "", ""),
        0);
    ASSERT_TRUE(listener.WaitFor(c.expect, 30000));
    if (String(c.expect) == String("onXmppReady")) {
        EXPECT_TRUE(session.Received("jabber:iq:roster"));
        EXPECT_EQ(session.BareJid(), String(c.user) + "@localhost");
        EXPECT_EQ(session.IsConnected(), 1);
        // A stanza answered by the server arrives through the read loop.
        ASSERT_EQ(
            session.SendStanza("<iq type='get' id='ping1'><ping xmlns='urn:xmpp:ping'/></iq>"), 1);
        for (int i = 0; i < 100 && !session.Received("ping1"); ++i) {
            listener.WaitFor("never", 50);
        }
        EXPECT_TRUE(session.Received("ping1"));
        session.Stop();
        EXPECT_EQ(listener.Count("onXmppError"), 0);
    } else {
        EXPECT_FALSE(listener.Has("onXmppReady"));
    }
    TlsTrust::SetExtraTrustFile("");
}

class Ejabberd : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { server = new PeerServer("ejabberd"); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(server->ok()) << server->error(); }
    static PeerServer* server;
};
PeerServer* Ejabberd::server = nullptr;

TEST_F(Ejabberd, LoginMatrix) {
    Endpoints::Set("ProductDomain", "localhost");
    Case cases[] = {
        {.what = "STARTTLS then DIGEST-MD5", .useTls = true},
        {.what = "direct TLS, DIGEST-MD5", .type = "SSL socket", .portKey = "tls_port"},
        {.what = "plain TCP, DIGEST-MD5 needs no encryption"},
        {.what = "zlib wanted: not offered before login, goes on", .zlib = true},
        {.what = "bad password", .password = "wrong", .expect = "onXmppAuthFailed"},
        {.what = "in-band registration over TLS",
         .account = "Register new Zelvorant account",
         .user = "dave",
         .password = "davepw",
         .type = "SSL socket",
         .portKey = "tls_port"},
        {.what = "the registered account logs in",
         .user = "dave",
         .password = "davepw",
         .useTls = true},
        {.what = "refused certificate",
         .type = "SSL socket",
         .portKey = "tls_port",
         .trustCa = false,
         .expect = "onXmppError"},
        {.what = "HTTP binding over http, DIGEST-MD5",
         .type = "HTTP binding",
         .boshUrl = "http",
         .portKey = "bosh_port"},
        {.what = "HTTP binding over https",
         .type = "HTTP binding",
         .boshUrl = "https",
         .portKey = "bosh_tls_port"},
        {.what = "HTTP binding, bad password",
         .password = "wrong",
         .type = "HTTP binding",
         .boshUrl = "http",
         .portKey = "bosh_port",
         .expect = "onXmppAuthFailed"},
    };
    for (const Case& c : cases) {
        RunCase(*server, c);
    }
    Endpoints::Reload();
}

class Prosody : public Ejabberd {
  protected:
    static void SetUpTestSuite() { server = new PeerServer("prosody"); }
};

TEST_F(Prosody, LoginMatrix) {
    Case cases[] = {
        {.what = "STARTTLS then PLAIN", .useTls = true},
        {.what = "direct TLS then PLAIN", .type = "SSL socket", .portKey = "tls_port"},
        {.what = "plain TCP: PLAIN refused in the clear", .expect = "onXmppError"},
        {.what = "bad password over TLS",
         .password = "wrong",
         .useTls = true,
         .expect = "onXmppAuthFailed"},
        {.what = "HTTP binding over https with PLAIN",
         .type = "HTTP binding",
         .boshUrl = "https",
         .portKey = "bosh_tls_port"},
        {.what = "HTTP binding over http: PLAIN refused in the clear",
         .type = "HTTP binding",
         .boshUrl = "http",
         .portKey = "bosh_port",
         .expect = "onXmppError"},
    };
    for (const Case& c : cases) {
        RunCase(*server, c);
    }
}

TEST(Unreachable, ClosedPortGivesConnectFailure) {
    RecordingListener listener;
    RecordingSession session(&listener);
    session.SetTransportFactory(TestTransportFactory());
    // Port 9 on loopback: nothing listens there.
    session.Connect("Jabber", "alice@localhost", "alicepw", "", "TCP", "127.0.0.1", "9", "", "", 0,
                    0, 0, "", "");
    ASSERT_TRUE(listener.WaitFor("onXmppError", 30000));
    EXPECT_EQ(listener.Names(),
              (std::vector<String>{"onXmppOpenConnectionFailed", "onXmppClose", "onXmppError"}));
}

}  // namespace
