// The login matrix against real servers on loopback: each case connects,
// logs in, binds, fetches the roster (alice has contacts made beforehand)
// and reads until stopped, or gives its failure through the listener.
// support: app/LinkRelay
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>

#include "foundation/Encoding.h"
#include "net/Endpoints.h"
#include "platform/net/TlsTrust.h"
#include "tests/app/LinkRelay_support.h"
#include "tests/integration/PeerServer.h"
#include "tests/xmpp/ContactPeer_support.h"
#include "tests/xmpp/RosterContacts_support.h"
#include "tests/xmpp/ServerLogin_support.h"
#include "tests/xmpp/WatchedClock_support.h"
#include "tests/xmpp/XmppTestPrint.h"
#include "xmpp/LoginSequence.h"
#include "xmpp/RecordingListener.h"
#include "xmpp/XmppClient.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// The client, keeping every received stanza as well.
class RecordingSession : public XmppClient {
  public:
    using XmppClient::XmppClient;
    ~RecordingSession() override { StopAndWait(); }
    void OnElement(XmlView stanza) override {
        {
            std::lock_guard<std::mutex> hold(lock_);
            elements_.push_back(stanza.ToString());
        }
        XmppClient::OnElement(stanza);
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
    const char* type = "TCP";          // or "SSL socket", "HTTP binding"
    const char* boshScheme = nullptr;  // with "HTTP binding": "http" or "https"
    const char* portKey = "c2s_port";
    bool useTls = false;
    bool zlib = false;
    bool trustCa = true;
    const char* expect = "onXmppReady";  // or the error operation
    const char* alsoExpect = nullptr;    // another event, with its arguments
    const char* googleToken = "";
    const char* captchaToken = "";
    const char* captchaAnswer = "";
    // Logged in through a relay that records the wire: STARTTLS must have
    // been taken before anything of the login went out.
    bool tlsTaken = false;
    int failure = 0;  // the session's failure code, when given
};

// contacts: alice's, checked in her roster result when given.
void RunCase(const PeerServer& server, const Case& c,
             const std::vector<RosterContact>* contacts = nullptr) {
    SCOPED_TRACE(c.what);
    ServerLogin login{.account = c.account,
                      .user = c.user,
                      .password = c.password,
                      .type = c.type,
                      .boshScheme = c.boshScheme,
                      .portKey = c.portKey,
                      .useTls = c.useTls,
                      .zlib = c.zlib,
                      .trustCa = c.trustCa,
                      .googleToken = c.googleToken,
                      .captchaToken = c.captchaToken,
                      .captchaAnswer = c.captchaAnswer};
    std::unique_ptr<LinkRelay> relay;
    if (c.tlsTaken) {
        relay = std::make_unique<LinkRelay>(server.port(c.portKey));
        ASSERT_NE(relay->port(), 0);
        login.port = relay->port();
    }
    RecordingListener listener;
    RecordingSession session(&listener);
    ASSERT_TRUE(LogIn(session, listener, server, login, c.expect)) << EventDump(listener);
    if (relay) {
        const std::string sent = relay->sentToServer();
        EXPECT_NE(sent.find("<starttls"), std::string::npos) << sent;
        EXPECT_EQ(sent.find("<auth"), std::string::npos) << sent;
        EXPECT_EQ(sent.find(c.user), std::string::npos) << sent;
    }
    if (c.alsoExpect != nullptr) {
        EXPECT_TRUE(listener.Has(c.alsoExpect)) << EventDump(listener);
    }
    if (c.failure != 0) {
        EXPECT_EQ(session.LastFailure(), c.failure);
    }
    if (String(c.expect) == String("onXmppReady")) {
        EXPECT_TRUE(session.Received("jabber:iq:roster"));
        if (contacts != nullptr && String(c.user) == String("alice")) {
            std::vector<String> rosters;
            for (const String& e : listener.Events()) {
                if (e.startsWith("onXmppRoster ")) {
                    rosters.push_back(e.substring(13));
                }
            }
            ASSERT_EQ(rosters.size(), 1u) << EventDump(listener);
            EXPECT_EQ(RosterMismatch(rosters[0], *contacts), "") << rosters[0].toUtf8Bytes();
        }
        EXPECT_EQ(session.BareJid(), String(c.user) + "@localhost");
        EXPECT_EQ(session.IsConnected(), 1);
        // A stanza sent from another thread is answered through the read loop.
        ASSERT_EQ(
            session.SendStanza("<iq type='get' id='ping1'><ping xmlns='urn:xmpp:ping'/></iq>"), 1);
        for (int i = 0; i < 100 && !session.Received("ping1"); ++i) {
            listener.WaitFor("never", 50);
        }
        EXPECT_TRUE(session.Received("ping1"));
        session.Stop();
        EXPECT_EQ(listener.Count("onXmppError"), 0);
        // Every transport ends with one close, Stop having waited for it.
        EXPECT_EQ(listener.Count("onXmppClose"), 1) << EventDump(listener);
    } else {
        EXPECT_FALSE(listener.Has("onXmppReady"));
    }
    TlsTrust::SetExtraTrustFile("");
}

// What the client sends over HTTP binding reaches a contact on the server
// intact: a chat message's body, a presence's status and an iq's payload.
void CheckDelivery(const PeerServer& server, const char* scheme, const char* portKey) {
    SCOPED_TRACE(std::string("HTTP binding over ") + scheme);
    ServerLogin login{.type = "HTTP binding",
                      .boshScheme = scheme,
                      .portKey = portKey,
                      .useTls = std::string(scheme) == "https"};
    RecordingListener listener;
    XmppClient client(&listener);
    ASSERT_TRUE(LogIn(client, listener, server, login)) << EventDump(listener);
    ContactPeer bob("bob@localhost", "bobpw", server.port("c2s_port"), server.value("ca_file"));
    ASSERT_FALSE(bob.FullJid().empty());
    String to = String::fromUtf8Bytes(bob.FullJid());
    std::string alice = client.FullJid().toUtf8Bytes();
    size_t start = bob.LineCount();

    ASSERT_EQ(client.SendChatMessage(to, "Fish & <chips>"), 1);
    size_t mark = start;
    EXPECT_FALSE(bob.WaitAfter(mark, "message\t" + alice + "\tchat\tFish & <chips>\t").empty());

    ASSERT_EQ(client.SendPresence(2, "Out & about", 7, "NOAVATAR", to), 1);
    mark = start;
    EXPECT_FALSE(bob.WaitAfter(mark, "presence\t" + alice + "\t\tdnd\tOut & about\t7\t").empty());

    ASSERT_EQ(client.SendStanza("<iq type='get' id='carried1' to='" + XmlEscape(to) +
                                "'><query xmlns='urn:example:carried'><item>a &amp; b</item>"
                                "</query></iq>"),
              1);
    mark = start;
    std::string request = bob.WaitAfter(mark, "request\t" + alice + "\tget\tcarried1\t");
    EXPECT_NE(request.find("urn:example:carried"), std::string::npos) << request;
    EXPECT_NE(request.find("a &amp; b"), std::string::npos) << request;
    client.Stop();
    EXPECT_EQ(listener.Count("onXmppError"), 0) << EventDump(listener);
    TlsTrust::SetExtraTrustFile("");
}

// Over HTTP binding a contact's stanza reaches an idle client at once, not
// a wait period (the client asks for 15 s) later, also when the client
// answers something from its read loop first: that answer's request may be
// held by the server while more of what came is still unread. Bob pings
// (answered from the read loop) and sends a message larger than one read
// right behind it; a plain message and one after a stanza of another thread
// come as well.
void CheckPromptArrival(const PeerServer& server, const char* scheme, const char* portKey) {
    SCOPED_TRACE(std::string("HTTP binding over ") + scheme);
    ServerLogin login{.type = "HTTP binding",
                      .boshScheme = scheme,
                      .portKey = portKey,
                      .useTls = std::string(scheme) == "https"};
    RecordingListener listener;
    RecordingSession client(&listener);
    ASSERT_TRUE(LogIn(client, listener, server, login)) << EventDump(listener);
    ContactPeer bob("bob@localhost", "bobpw", server.port("c2s_port"), server.value("ca_file"));
    ASSERT_FALSE(bob.FullJid().empty());
    std::string alice = client.FullJid().toUtf8Bytes();
    auto message = [&](const std::string& id, size_t size) {
        return "<message to='" + alice + "' id='" + id + "' type='chat'><body>" + id +
               std::string(size, '.') + "</body></message>";
    };
    for (int i = 0; i < 6; ++i) {
        std::string id = "prompt" + std::to_string(i);
        // Idle long enough for the requests before to have settled.
        listener.WaitFor("never", 1000);
        switch (i % 3) {
            case 0:
                bob.Send("<iq type='get' to='" + alice + "' id='ping" + id +
                         "'><ping xmlns='urn:xmpp:ping'/></iq>");
                bob.Send(message(id, 3000));
                break;
            case 1:
                bob.Send(message(id, 0));
                break;
            default:
                ASSERT_EQ(client.SendStanza(
                              String::fromUtf8Bytes("<presence to='" + bob.FullJid() + "'/>")),
                          1);
                bob.Send(message(id, 0));
        }
        // Ample on loopback, well under the wait period.
        for (int k = 0; k < 100 && !client.Received(id.c_str()); ++k) {
            listener.WaitFor("never", 50);
        }
        EXPECT_TRUE(client.Received(id.c_str())) << id;
    }
    // A contact added from another thread: the roster push, then the
    // contact's presence.
    client.AddContact("bob@localhost", "Bob", "");
    for (int k = 0; k < 100 && !client.Received("name='Bob'"); ++k) {
        listener.WaitFor("never", 50);
    }
    EXPECT_TRUE(client.Received("name='Bob'"));
    bob.Send("<presence to='" + alice + "'><status>here</status></presence>");
    for (int k = 0; k < 100 && !client.Received("<status>here"); ++k) {
        listener.WaitFor("never", 50);
    }
    EXPECT_TRUE(client.Received("<status>here"));
    client.Stop();
    EXPECT_EQ(listener.Count("onXmppError"), 0) << EventDump(listener);
    TlsTrust::SetExtraTrustFile("");
}

// A default account (TLS not asked for) on a server that offers STARTTLS,
// through a relay that records the wire: the login and a chat message go
// inside TLS. The relay taking the offer out leaves an account that
// requires TLS without a login, nothing of it sent.
void CheckWire(const PeerServer& server) {
    const char* const body = "wire check: a body for Bob only";
    {
        LinkRelay relay(server.port("c2s_port"));
        ASSERT_NE(relay.port(), 0);
        RecordingListener listener;
        XmppClient client(&listener);
        ASSERT_TRUE(LogIn(client, listener, server, {.useTls = false, .port = relay.port()}))
            << EventDump(listener);
        ContactPeer bob("bob@localhost", "bobpw", server.port("c2s_port"), server.value("ca_file"));
        ASSERT_FALSE(bob.FullJid().empty());
        size_t mark = bob.LineCount();
        ASSERT_EQ(client.SendChatMessage(String::fromUtf8Bytes(bob.FullJid()), body), 1);
        EXPECT_FALSE(
            bob.WaitAfter(mark, "message\t" + client.FullJid().toUtf8Bytes() + "\tchat\t" + body)
                .empty());
        client.Stop();
        const std::string sent = relay.sentToServer();
        EXPECT_NE(sent.find("<starttls"), std::string::npos) << sent;
        EXPECT_EQ(sent.find("<auth"), std::string::npos) << sent;
        EXPECT_EQ(sent.find("alice"), std::string::npos) << sent;
        EXPECT_EQ(sent.find(body), std::string::npos) << sent;
        EXPECT_EQ(relay.sentToClient().find("jabber:iq:roster"), std::string::npos);
    }
    {
        LinkRelay relay(server.port("c2s_port"));
        ASSERT_NE(relay.port(), 0);
        relay.stripStartTls();
        RecordingListener listener;
        XmppClient client(&listener);
        ASSERT_TRUE(
            LogIn(client, listener, server, {.useTls = true, .port = relay.port()}, "onXmppError"))
            << EventDump(listener);
        EXPECT_FALSE(listener.Has("onXmppReady"));
        const std::string sent = relay.sentToServer();
        EXPECT_NE(sent.find("<stream:stream"), std::string::npos) << sent;
        EXPECT_EQ(sent.find("<auth"), std::string::npos) << sent;
        EXPECT_EQ(sent.find("<iq"), std::string::npos) << sent;
        const std::string received = relay.sentToClient();
        EXPECT_NE(received.find("<stream:features"), std::string::npos) << received;
        EXPECT_EQ(received.find("<starttls"), std::string::npos) << received;
    }
    TlsTrust::SetExtraTrustFile("");
}

// Logs a client in over HTTP binding to server's http address, through a
// relay that records the wire, and waits for expect; the client's failure
// code goes to *failure. What reached the server.
std::string RelayedHttpBinding(const PeerServer& server, bool useTls, const char* expect,
                               int* failure) {
    LinkRelay relay(server.port("bosh_port"));
    EXPECT_NE(relay.port(), 0);
    RecordingListener listener;
    XmppClient client(&listener);
    ServerLogin login{.type = "HTTP binding",
                      .boshScheme = "http",
                      .portKey = "bosh_port",
                      .useTls = useTls,
                      .port = relay.port()};
    EXPECT_TRUE(LogIn(client, listener, server, login, expect)) << EventDump(listener);
    *failure = client.LastFailure();
    client.Stop();
    return relay.sentToServer();
}

class Ejabberd : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { server = new PeerServer("ejabberd"); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(server->ok()) << server->error();
        contacts = GiveContacts(*server, "alice");
    }
    static PeerServer* server;
    std::vector<RosterContact> contacts;
};
PeerServer* Ejabberd::server = nullptr;

TEST_F(Ejabberd, LoginMatrix) {
    Endpoints::Set("ProductDomain", "localhost");
    Case cases[] = {
        {.what = "STARTTLS then DIGEST-MD5", .useTls = true},
        {.what = "direct TLS, DIGEST-MD5", .type = "SSL socket", .portKey = "tls_port"},
        {.what = "TLS not asked for: STARTTLS offered and taken, then DIGEST-MD5",
         .tlsTaken = true},
        {.what = "zlib wanted: STARTTLS taken instead", .zlib = true},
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
         .expect = "onXmppError",
         .failure = XmppTransport::kCertificateUntrusted},
        {.what = "refused certificate at STARTTLS",
         .useTls = true,
         .trustCa = false,
         .expect = "onXmppError",
         .failure = XmppTransport::kCertificateUntrusted},
    };
    for (const Case& c : cases) {
        RunCase(*server, c, &contacts);
    }
    Endpoints::Reload();
}

TEST_F(Ejabberd, HttpBinding) {
    Endpoints::Set("ProductDomain", "localhost");
    Case cases[] = {
        {.what = "HTTP binding over http, DIGEST-MD5",
         .type = "HTTP binding",
         .boshScheme = "http",
         .portKey = "bosh_port"},
        {.what = "HTTP binding over https",
         .type = "HTTP binding",
         .boshScheme = "https",
         .portKey = "bosh_tls_port"},
        {.what = "HTTP binding over https, TLS asked for",
         .type = "HTTP binding",
         .boshScheme = "https",
         .portKey = "bosh_tls_port",
         .useTls = true},
        {.what = "HTTP binding, bad password",
         .password = "wrong",
         .type = "HTTP binding",
         .boshScheme = "http",
         .portKey = "bosh_port",
         .expect = "onXmppAuthFailed"},
    };
    for (const Case& c : cases) {
        RunCase(*server, c, &contacts);
    }
    Endpoints::Reload();
}

// An account that asks for TLS never uses an http binding address: through a
// relay that records the wire, nothing reaches the server, and the failure
// says why. Not asked for, the login goes through such a relay.
TEST_F(Ejabberd, HttpBindingInTheClearRefusedWhenTlsAsked) {
    Endpoints::Set("ProductDomain", "localhost");
    int failure = 0;
    EXPECT_EQ(RelayedHttpBinding(*server, true, "onXmppError", &failure), "");
    EXPECT_EQ(failure, LoginSequence::kBindingNotEncrypted);
    const std::string sent = RelayedHttpBinding(*server, false, "onXmppReady", &failure);
    EXPECT_NE(sent.find("mechanism='DIGEST-MD5'"), std::string::npos) << sent;
    Endpoints::Reload();
}

TEST_F(Ejabberd, HttpBindingDeliversIntact) {
    CheckDelivery(*server, "http", "bosh_port");
    CheckDelivery(*server, "https", "bosh_tls_port");
    Endpoints::Reload();
}

TEST_F(Ejabberd, HttpBindingReceivesPromptly) {
    CheckPromptArrival(*server, "http", "bosh_port");
    Endpoints::Reload();
}

TEST_F(Ejabberd, StartTlsTakenWhenOffered) {
    CheckWire(*server);
}

class Prosody : public Ejabberd {
  protected:
    static void SetUpTestSuite() { server = new PeerServer("prosody"); }
};

TEST_F(Prosody, StartTlsTakenWhenOffered) {
    CheckWire(*server);
}

// With the STARTTLS offer taken out on the way, prosody offers PLAIN and a
// legacy login that asks for the password itself: neither goes out in the
// clear, and the login says why.
TEST_F(Prosody, PasswordOnlyInTheClearSaysWhy) {
    LinkRelay relay(server->port("c2s_port"));
    ASSERT_NE(relay.port(), 0);
    relay.stripStartTls();
    RecordingListener listener;
    XmppClient client(&listener);
    ASSERT_TRUE(
        LogIn(client, listener, *server, {.useTls = false, .port = relay.port()}, "onXmppError"))
        << EventDump(listener);
    EXPECT_EQ(client.LastFailure(), LoginSequence::kPasswordOnlyInClear);
    client.Stop();
    const std::string sent = relay.sentToServer();
    EXPECT_NE(sent.find("jabber:iq:auth"), std::string::npos) << sent;
    EXPECT_EQ(sent.find("alicepw"), std::string::npos) << sent;
    EXPECT_EQ(sent.find("mechanism='PLAIN'"), std::string::npos) << sent;
    TlsTrust::SetExtraTrustFile("");
}

TEST_F(Prosody, LoginMatrix) {
    Case cases[] = {
        {.what = "STARTTLS then PLAIN", .useTls = true},
        {.what = "direct TLS then PLAIN", .type = "SSL socket", .portKey = "tls_port"},
        {.what = "TLS not asked for: STARTTLS offered and taken, then PLAIN", .tlsTaken = true},
        {.what = "bad password over TLS",
         .password = "wrong",
         .useTls = true,
         .expect = "onXmppAuthFailed"},
    };
    for (const Case& c : cases) {
        RunCase(*server, c, &contacts);
    }
}

TEST_F(Prosody, HttpBinding) {
    Case cases[] = {
        {.what = "HTTP binding over https with PLAIN",
         .type = "HTTP binding",
         .boshScheme = "https",
         .portKey = "bosh_tls_port"},
        {.what = "HTTP binding over http: PLAIN refused in the clear",
         .type = "HTTP binding",
         .boshScheme = "http",
         .portKey = "bosh_port",
         .expect = "onXmppError",
         .failure = LoginSequence::kPasswordOnlyInClear},
    };
    for (const Case& c : cases) {
        RunCase(*server, c, &contacts);
    }
}

// Plain http cannot log in on this server (it offers PLAIN only).
TEST_F(Prosody, HttpBindingDeliversIntact) {
    CheckDelivery(*server, "https", "bosh_tls_port");
    Endpoints::Reload();
}

TEST_F(Prosody, HttpBindingReceivesPromptly) {
    CheckPromptArrival(*server, "https", "bosh_tls_port");
    Endpoints::Reload();
}

class Scripted : public ::testing::Test {
  protected:
    void SetUp() override {
        Endpoints::Reload();
        ASSERT_TRUE(zlib.ok()) << zlib.error();
        ASSERT_TRUE(google.ok()) << google.error();
        Endpoints::Set("ClientLoginEndpoint",
                       "https://localhost:" + String::fromUtf8Bytes(google.value("https_port")) +
                           "/accounts/ClientLogin");
    }
    void TearDown() override { Endpoints::Reload(); }
    PeerServer zlib{"scripted-zlib"};
    PeerServer google{"scripted-google"};
};

// A server that takes the connection and never speaks, and one that never
// answers the legacy login's first question: the login ends at its deadline
// on the session's clock, moved past it here, and says why.
TEST(LoginDeadline, SilentServersEndTheLogin) {
    for (const char* kind : {"scripted-silent", "scripted-unanswered"}) {
        SCOPED_TRACE(kind);
        PeerServer server(kind);
        ASSERT_TRUE(server.ok()) << server.error();
        WatchedClock clock;
        RecordingListener listener;
        XmppClient client(&listener);
        client.SetClock(clock);
        const String port = String::fromUtf8Bytes(server.value("c2s_port"));
        PrepareLogin(client, server.value("ca_file"), port, {});
        ASSERT_EQ(client.Connect("Jabber", "alice@localhost", "alicepw", "", "TCP", "localhost",
                                 port, "", "", 0, 0, 0, "", ""),
                  0);
        bool failed = false;
        for (int i = 0; i < 100 && !failed; ++i) {
            clock.advance(XmppSession::kLoginDeadlineMs);
            failed = listener.WaitFor("onXmppError", 100);
        }
        EXPECT_TRUE(failed) << "the end of the login at its deadline\n" << EventDump(listener);
        EXPECT_EQ(client.LastFailure(), XmppSession::kLoginTimedOut);
        EXPECT_FALSE(listener.Has("onXmppConnect"));
    }
    TlsTrust::SetExtraTrustFile("");
}

// Servers that offer no sign-in this program can go ahead with: the login
// sends nothing of the account and says why. A scripted server that offers
// only SCRAM, through a relay that records the wire; ejabberd with SCRAM
// alone and no legacy login, after STARTTLS; prosody with its own
// encryption defaults over plain HTTP binding, which offers no mechanism
// before encryption.
TEST(NoSignIn, SaysWhyAndSendsNothing) {
    {
        PeerServer server("scripted-scram");
        ASSERT_TRUE(server.ok()) << server.error();
        LinkRelay relay(server.port("c2s_port"));
        ASSERT_NE(relay.port(), 0);
        RecordingListener listener;
        XmppClient client(&listener);
        ASSERT_TRUE(
            LogIn(client, listener, server, {.useTls = false, .port = relay.port()}, "onXmppError"))
            << EventDump(listener);
        EXPECT_EQ(client.LastFailure(), LoginSequence::kNoMechanism);
        EXPECT_EQ(client.LastFailureDetail(), String("SCRAM-SHA-1"));
        client.Stop();
        const std::string sent = relay.sentToServer();
        EXPECT_NE(sent.find("<stream:stream"), std::string::npos) << sent;
        EXPECT_EQ(sent.find("alice"), std::string::npos) << sent;
        EXPECT_EQ(sent.find("<iq"), std::string::npos) << sent;
        EXPECT_EQ(sent.find("<auth"), std::string::npos) << sent;
    }
    {
        PeerServer server("ejabberd-scram");
        ASSERT_TRUE(server.ok()) << server.error();
        RecordingListener listener;
        XmppClient client(&listener);
        ASSERT_TRUE(LogIn(client, listener, server, {}, "onXmppError")) << EventDump(listener);
        EXPECT_EQ(client.LastFailure(), LoginSequence::kNoMechanism);
        const std::string offered = client.LastFailureDetail().toUtf8Bytes();
        EXPECT_NE(offered.find("SCRAM-SHA-1"), std::string::npos) << offered;
        EXPECT_EQ(offered.find("PLAIN\n"), std::string::npos) << offered;
        client.Stop();
    }
    {
        PeerServer server("prosody-strict");
        ASSERT_TRUE(server.ok()) << server.error();
        int failure = 0;
        const std::string sent = RelayedHttpBinding(server, false, "onXmppError", &failure);
        EXPECT_EQ(failure, LoginSequence::kEncryptionRequired);
        EXPECT_EQ(sent.find("<auth"), std::string::npos) << sent;
        EXPECT_EQ(sent.find("jabber:iq:auth"), std::string::npos) << sent;
        Endpoints::Reload();
    }
    TlsTrust::SetExtraTrustFile("");
}

// DIGEST-MD5 against a scripted server: a challenge that may not be answered
// gets an abort and no response; a server that does not prove it knows the
// password gets the one response, then an abort; neither is tried again.
TEST(DigestMd5, FailsShut) {
    const struct {
        const char* kind;
        int failure;
        int responses;  // with data, as the client wrote them
    } cases[] = {
        {"good", 0, 1},
        {"bignonce", LoginSequence::kChallengeRefused, 0},
        {"noalgorithm", LoginSequence::kChallengeRefused, 0},
        {"md5", LoginSequence::kChallengeRefused, 0},
        {"wrongrspauth", LoginSequence::kServerNotProven, 1},
        {"norspauth", LoginSequence::kServerNotProven, 1},
        {"twicerspauth", LoginSequence::kServerNotProven, 1},
        {"garbledrspauth", LoginSequence::kServerNotProven, 1},
    };
    auto count = [](const std::string& text, const std::string& part) {
        int n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
            ++n;
        }
        return n;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        PeerServer server(std::string("scripted-digest-") + c.kind);
        ASSERT_TRUE(server.ok()) << server.error();
        LinkRelay relay(server.port("c2s_port"));
        ASSERT_NE(relay.port(), 0);
        RecordingListener listener;
        XmppClient client(&listener);
        ASSERT_TRUE(LogIn(client, listener, server, {.useTls = false, .port = relay.port()},
                          c.failure == 0 ? "onXmppReady" : "onXmppError"))
            << EventDump(listener);
        if (c.failure != 0) {
            EXPECT_EQ(client.LastFailure(), c.failure);
        }
        client.Stop();
        const std::string sent = relay.sentToServer();
        const std::string sasl = "xmlns='urn:ietf:params:xml:ns:xmpp-sasl'";
        EXPECT_EQ(count(sent, "<auth " + sasl), 1) << sent.substr(0, 2000);
        EXPECT_EQ(count(sent, "<response " + sasl + ">"), c.responses) << sent.substr(0, 2000);
        EXPECT_EQ(count(sent, "<abort " + sasl + "/>"), c.failure == 0 ? 0 : 1)
            << sent.substr(0, 2000);
    }
    TlsTrust::SetExtraTrustFile("");
}

// A request that carries a chat message and fails (an HTTP 404, a terminate,
// an answer that is no body, a closed connection) ends the session at once,
// not when the manager returns the held poll (it holds it 15 s), and the
// message is told as not sent.
TEST(HttpBindingFailure, EndsTheSessionAtOnceAndTellsTheMessage) {
    PeerServer server("scripted-bosh");
    ASSERT_TRUE(server.ok()) << server.error();
    for (const char* failure : {"404", "terminate", "garbage", "close"}) {
        SCOPED_TRACE(failure);
        Endpoints::Set(
            "HttpBindEndpoint",
            String::fromUtf8Bytes("http://localhost:" + server.value("bosh_port") + "/" + failure));
        RecordingListener listener;
        XmppClient client(&listener);
        ASSERT_TRUE(LogIn(client, listener, server,
                          {.type = "HTTP binding", .portKey = "bosh_port", .useTls = false}))
            << EventDump(listener);
        listener.WaitFor("never", 1000);  // the poll is held meanwhile
        ASSERT_EQ(client.SendChatMessage("bob@localhost", "Lost & found"), 1);
        const auto sent = std::chrono::steady_clock::now();
        EXPECT_TRUE(listener.WaitFor("onXmppError", 5000))
            << "the end of the session, well before the poll comes back\n"
            << EventDump(listener);
        EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(5));
        EXPECT_TRUE(listener.Has("onXmppMessageNotSent bob@localhost Lost & found"))
            << EventDump(listener);
    }
    Endpoints::Reload();
}

TEST_F(Scripted, CompressionThenLegacyDigest) {
    Case cases[] = {
        {.what = "zlib before login, then the legacy digest", .zlib = true},
        {.what = "zlib, wrong password",
         .password = "wrong",
         .zlib = true,
         .expect = "onXmppAuthFailed"},
        // A server (or a proxy that stripped the offer) without STARTTLS: an
        // account that requires TLS never logs in in the clear; one that does
        // not logs in as before.
        {.what = "TLS required, no STARTTLS offered", .useTls = true, .expect = "onXmppError"},
        {.what = "TLS not asked for, no STARTTLS offered: logs in"},
    };
    for (const Case& c : cases) {
        RunCase(zlib, c);
    }
}

TEST_F(Scripted, GoogleTokenAndCaptcha) {
    Case cases[] = {
        {.what = "ClientLogin token, then X-GOOGLE-TOKEN",
         .account = "Google Talk",
         .type = "SSL socket",
         .portKey = "tls_port",
         .alsoExpect = "onXmppGoogleTokenSuccess TOKEN-OK"},
        {.what = "stored token",
         .account = "Google Talk",
         .password = "unused",
         .type = "SSL socket",
         .portKey = "tls_port",
         .googleToken = "TOKEN-OK"},
        {.what = "stored token refused",
         .account = "Google Talk",
         .type = "SSL socket",
         .portKey = "tls_port",
         .expect = "onXmppAuthFailed",
         .googleToken = "OLD"},
        {.what = "bad password",
         .account = "Google Talk",
         .password = "wrong",
         .type = "SSL socket",
         .portKey = "tls_port",
         .expect = "onXmppAuthFailed"},
        {.what = "CAPTCHA asked",
         .account = "Google Talk",
         .password = "captcha",
         .type = "SSL socket",
         .portKey = "tls_port",
         .expect = "onXmppGoogleCaptcha CT1"},
        {.what = "CAPTCHA answered",
         .account = "Google Talk",
         .password = "captcha",
         .type = "SSL socket",
         .portKey = "tls_port",
         .captchaToken = "CT1",
         .captchaAnswer = "right"},
        {.what = "CAPTCHA answered wrongly",
         .account = "Google Talk",
         .password = "captcha",
         .type = "SSL socket",
         .portKey = "tls_port",
         .expect = "onXmppAuthFailed",
         .captchaToken = "CT1",
         .captchaAnswer = "wrong"},
    };
    for (const Case& c : cases) {
        RunCase(google, c);
    }
}

TEST(Unreachable, ClosedPortGivesConnectFailure) {
    RecordingListener listener;
    RecordingSession session(&listener);
    // Port 9 on loopback: nothing listens there.
    session.Connect("Jabber", "alice@localhost", "alicepw", "", "TCP", "127.0.0.1", "9", "", "", 0,
                    0, 0, "", "");
    ASSERT_TRUE(listener.WaitFor("onXmppError", 30000));
    EXPECT_EQ(listener.Names(),
              (std::vector<String>{"onXmppOpenConnectionFailed", "onXmppClose", "onXmppError"}));
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
