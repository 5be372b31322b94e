#include "xmpp/XmppSession.h"

#include <gtest/gtest.h>

#include "tests/xmpp/XmppTestPrint.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "net/Endpoints.h"
#include "tests/xmpp/WatchedClock_support.h"
#include "xmpp/RecordingListener.h"
#include "xmpp/ScriptedTransport.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

const char* const kFeatures =
    "<stream:features><mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'><mechanism>PLAIN"
    "</mechanism></mechanisms></stream:features>";
const char* const kAfterSasl = "<stream:features><bind/></stream:features>";
const char* const kSuccess = "<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>";
const char* const kBound =
    "<iq type='result' id='1'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'><jid>"
    "Alice@Localhost/r</jid></bind></iq>";

// A session whose stanza handler records the stanza names.
class TestSession : public XmppSession {
  public:
    using XmppSession::XmppSession;
    ~TestSession() override { StopAndWait(); }
    void OnElement(XmlView stanza) override {
        std::lock_guard<std::mutex> hold(lock);
        elements.push_back(stanza.Name());
    }
    std::vector<String> Elements() {
        std::lock_guard<std::mutex> hold(lock);
        return elements;
    }
    std::mutex lock;
    std::vector<String> elements;
};

// A scripted server that logs alice in over an encrypted stream.
std::shared_ptr<ScriptedTransport> LoggingInServer() {
    auto t = std::make_shared<ScriptedTransport>();
    t->SetEncrypted(true);
    t->SetBlockingReads(true);
    t->PushFeatures(kFeatures);
    t->PushAnswer(kSuccess);
    t->PushFeatures(kAfterSasl);
    t->PushAnswer(kBound);
    t->PushAnswer("<iq type='result' id='2'/>");
    return t;
}

// Connects session, alice over TCP, to the scripted server t.
void ConnectTo(XmppSession& session, const std::shared_ptr<ScriptedTransport>& t) {
    session.SetTransportFactory([t](const TransportSetup&) { return ScriptedTransport::Share(t); });
    session.Connect("Jabber", "alice@localhost", "alicepw", "", "TCP", "127.0.0.1", "5222", "", "",
                    1, 0, 0, "", "");
}

// Stops a session on another thread; once the stop has begun (the transport
// is aborted) moves the clock by advanceMs and runs then(). True when Stop
// returned.
bool StopWithClock(
    XmppSession& session, ScriptedTransport& t, WatchedClock& clock, int64_t advanceMs,
    const std::function<void()>& then = [] {}) {
    std::atomic<bool> returned{false};
    std::thread stopper([&] {
        session.Stop();
        returned = true;
    });
    for (int i = 0; i < 5000 && !t.IsAborted(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    clock.advance(advanceMs);
    then();
    stopper.join();
    return returned.load();
}

class Session : public ::testing::Test {
  protected:
    Session() : session(&listener) {
        session.SetTransportFactory([this](const TransportSetup&) {
            std::lock_guard<std::mutex> hold(lock);
            made.push_back(next ? next : std::make_shared<ScriptedTransport>());
            next = nullptr;
            return ScriptedTransport::Share(made.back());
        });
        session.SetSrvResolver([this](const String& domain, String* host, String* port) {
            srvAsked.push_back(domain);
            *host = srvHost;
            *port = srvPort;
            return srvResult;
        });
    }

    void Connect(const char* account, const char* jid, const char* type, const char* host,
                 const char* port, uint8_t skipRoster = 1, const char* defaultHost = "",
                 const char* defaultPort = "") {
        ASSERT_EQ(session.Connect(account, jid, "alicepw", "", type, host, port, "", "", skipRoster,
                                  0, 0, defaultHost, defaultPort),
                  0);
    }

    std::shared_ptr<ScriptedTransport> Made(size_t i) {
        std::lock_guard<std::mutex> hold(lock);
        return i < made.size() ? made[i] : nullptr;
    }

    RecordingListener listener;
    WatchedClock clock;  // for the tests that give it to the session
    std::mutex lock;
    std::shared_ptr<ScriptedTransport> next;
    std::vector<std::shared_ptr<ScriptedTransport>> made;
    std::vector<String> srvAsked;
    String srvHost;
    String srvPort;
    int srvResult = -1;
    // Last, so it goes first: its end waits for the connection threads,
    // which make their transports and resolve the server with the fields
    // above.
    TestSession session;
};

TEST_F(Session, LogsInFetchesRosterAndReadsUntilStopped) {
    next = LoggingInServer();
    next->PushAnswer("<iq type='result' id='3'><query xmlns='jabber:iq:roster'/></iq>");
    next->PushAnswer("<message from='bob@localhost'><body>hi</body></message>");
    auto t = next;
    Connect("Jabber", "alice@localhost", "TCP", "127.0.0.1", "5222", 0);
    ASSERT_TRUE(listener.WaitFor("onXmppReady", 5000));
    ASSERT_TRUE(t->WaitUntilBlocked(5000));
    EXPECT_EQ(session.FullJid(), String("Alice@Localhost/r"));
    EXPECT_EQ(session.BareJid(), String("alice@localhost"));
    EXPECT_EQ(session.IsConnected(), 1);
    EXPECT_EQ(session.Elements(), (std::vector<String>{"iq", "message"}));
    EXPECT_EQ(t->Sent().back(), String("<iq xmlns='jabber:client' id='3' type='get'><query "
                                       "xmlns='jabber:iq:roster'/></iq>"));

    EXPECT_EQ(session.SendStanza("<presence/>"), 1);
    session.Stop();
    EXPECT_EQ(session.IsConnected(), 0);
    EXPECT_TRUE(listener.WaitFor("onXmppClose", 5000));
    EXPECT_EQ(listener.Names(), (std::vector<String>{"onXmppOpenConnection", "onXmppConnect",
                                                     "onXmppReady", "onXmppClose"}));
    auto sent = t->Sent();
    EXPECT_EQ(sent[sent.size() - 2], String("<presence/>"));
    EXPECT_EQ(sent.back(), String("<presence type='unavailable'/></stream:stream>"));
    EXPECT_TRUE(t->IsDisconnected());
    EXPECT_EQ(session.SendStanza("<presence/>"), 0);  // not connected: nothing reported
    EXPECT_EQ(listener.Count("onXmppError"), 0);
}

// The roster request names the version the application holds only where
// the server versions the roster (RFC 6121 2.6.2: an empty one starts
// versioning), and only for the account whose roster it is.
TEST_F(Session, RosterRequestNamesTheVersionHeldWhereTheServerVersions) {
    const char* const versioning =
        "<stream:features><bind/><ver xmlns='urn:xmpp:features:rosterver'/></stream:features>";
    const struct Case {
        const char* afterSasl;
        const char* account;
        const char* version;
        const char* query;
    } cases[] = {
        {kAfterSasl, "alice@localhost", "5", "<query xmlns='jabber:iq:roster'/>"},
        {versioning, "", "", "<query xmlns='jabber:iq:roster' ver=''/>"},
        {versioning, "alice@localhost", "5", "<query xmlns='jabber:iq:roster' ver='5'/>"},
        {versioning, "bob@localhost", "5", "<query xmlns='jabber:iq:roster' ver=''/>"},
        {versioning, "alice@localhost", "a'<b",
         "<query xmlns='jabber:iq:roster' ver='a&apos;&lt;b'/>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.afterSasl) + " " + c.account + " " + c.version);
        listener.Clear();
        auto t = next = std::make_shared<ScriptedTransport>();
        t->SetEncrypted(true);
        t->SetBlockingReads(true);
        t->PushFeatures(kFeatures);
        t->PushAnswer(kSuccess);
        t->PushFeatures(c.afterSasl);
        t->PushAnswer(kBound);
        t->PushAnswer("<iq type='result' id='2'/>");
        t->PushAnswer("<iq type='result' id='3'/>");
        session.SetRosterVersion(c.account, c.version);
        Connect("Jabber", "alice@localhost", "TCP", "127.0.0.1", "5222", 0);
        ASSERT_TRUE(listener.WaitFor("onXmppReady", 5000));
        const std::vector<String> sent = t->Sent();
        ASSERT_FALSE(sent.empty());
        const String request = sent.back();
        EXPECT_GE(request.indexOf(c.query), 0) << request.toUtf8Bytes();
        session.Stop();
    }
}

TEST_F(Session, ServerDomainAndPort) {
    Endpoints::Set("GoogleTalkDefaultDomain", "gt.test");
    Endpoints::Set("GoogleTalkServerHost", "talk.gt.test");
    Endpoints::Set("ProductDomain", "product.test");
    Endpoints::Set("GizmoServerHost", "gizmo.test");
    struct Case {
        const char* account;
        const char* jid;
        const char* type;
        const char* host;
        const char* port;
        const char* defaultHost;
        const char* defaultPort;
        int srv;  // the resolver's result, host srv.test port 5269 on 0
        const char* connect;
    } cases[] = {
        {"Jabber", "a@example.org", "TCP", "", "", "", "", -1, "example.org example.org 5222 0"},
        {"Jabber", "a@example.org", "TCP", "", "", "", "", 0, "example.org srv.test 5269 0"},
        {"Jabber", "a@example.org", "SSL socket", "", "", "", "", 0, "example.org srv.test 5223 1"},
        {"Jabber", "a@example.org", "SSL socket", "h.test", "7000", "", "", 0,
         "example.org h.test 7000 1"},
        {"Jabber", "a@example.org", "TCP", "", "", "cached.test", "5333", 0,
         "example.org cached.test 5333 0"},
        {"Google Talk", "a@", "SSL socket", "", "", "", "", -1, "gt.test talk.gt.test 443 1"},
        {"Zelvorant", "a@elsewhere.test", "SSL socket", "", "", "", "", -1,
         "product.test product.test 443 1"},
        {"Gizmo Project", "a@x.test", "TCP", "", "", "", "", -1, "gizmo.test gizmo.test 5222 0"},
    };
    for (const auto& c : cases) {
        srvResult = c.srv;
        srvHost = c.srv == 0 ? "srv.test" : "";
        srvPort = c.srv == 0 ? "5269" : "";
        listener.Clear();
        next = std::make_shared<ScriptedTransport>();
        next->SetConnectResult(-1);
        auto t = next;
        Connect(c.account, c.jid, c.type, c.host, c.port, 1, c.defaultHost, c.defaultPort);
        ASSERT_TRUE(listener.WaitFor("onXmppError", 5000)) << c.jid;
        EXPECT_EQ(t->LastConnect(), String(c.connect)) << c.account << " " << c.jid;
        EXPECT_EQ(listener.Has("onXmppSrvResolved srv.test 5269"),
                  c.srv == 0 && String(c.host).isEmpty() && String(c.defaultHost).isEmpty())
            << c.jid;
    }
    Endpoints::Reload();
}

TEST_F(Session, JidWithoutDomainKeepsTheLastOne) {
    next = std::make_shared<ScriptedTransport>();
    next->SetConnectResult(-1);
    Connect("Jabber", "a@first.test", "TCP", "h", "1");
    ASSERT_TRUE(listener.WaitFor("onXmppError", 5000));
    listener.Clear();
    next = std::make_shared<ScriptedTransport>();
    next->SetConnectResult(-1);
    auto t = next;
    Connect("Jabber", "b", "TCP", "h", "1");
    ASSERT_TRUE(listener.WaitFor("onXmppError", 5000));
    EXPECT_EQ(t->LastConnect(), String("first.test h 1 0"));
}

TEST_F(Session, FailureCodesReachTheListener) {
    struct Case {
        const char* what;
        int connectResult;
        const char* answer;  // to the PLAIN auth
        std::vector<String> events;
    } cases[] = {
        {"unreachable", -1, nullptr, {"onXmppOpenConnectionFailed", "onXmppClose", "onXmppError"}},
        {"bad password",
         0,
         "<failure xmlns='urn:ietf:params:xml:ns:xmpp-sasl'><not-authorized/></failure>",
         {"onXmppOpenConnection", "onXmppClose", "onXmppAuthFailed"}},
        {"connection lost", 0, nullptr, {"onXmppOpenConnection", "onXmppClose", "onXmppError"}},
        {"certificate refused",
         XmppTransport::kCertificateExpired,
         nullptr,
         {"onXmppOpenConnectionFailed", "onXmppClose", "onXmppError"}},
    };
    for (const auto& c : cases) {
        listener.Clear();
        next = std::make_shared<ScriptedTransport>();
        next->SetConnectResult(c.connectResult);
        next->SetEncrypted(true);
        next->PushFeatures(kFeatures);
        if (c.answer != nullptr) {
            next->PushAnswer(c.answer);
        }
        Connect("Jabber", "alice@localhost", "TCP", "127.0.0.1", "5222");
        ASSERT_TRUE(listener.WaitFor(c.events.back(), 5000)) << c.what;
        EXPECT_EQ(listener.Names(), c.events) << c.what;
        if (c.connectResult != 0) {
            EXPECT_EQ(session.LastFailure(), c.connectResult) << c.what;
        }
    }
}

// A stream the server ends with an error is told by its condition, in
// place of whatever step it came: signed in elsewhere for conflict, a domain
// the server does not serve for host-unknown and host-gone; other stream
// errors end the session as a lost link does.
TEST_F(Session, StreamErrorsAreToldByTheirCondition) {
    auto error = [](const char* condition, const char* text = "") {
        return String("<stream:error><") + condition +
               " xmlns='urn:ietf:params:xml:ns:xmpp-streams'/>" + text + "</stream:error>";
    };
    const struct {
        String error;
        int failure;
    } errors[] = {
        {error("conflict"), XmppTransport::kSignedInElsewhere},
        {error(
             "conflict",
             "<text xmlns='urn:ietf:params:xml:ns:xmpp-streams'>Replaced by new connection</text>"),
         XmppTransport::kSignedInElsewhere},
        {error("host-unknown"), XmppTransport::kHostUnknown},
        {error("host-gone"), XmppTransport::kHostUnknown},
        {error("system-shutdown"), -1},
        // A condition outside the streams namespace is none of these.
        {"<stream:error><host-unknown/></stream:error>", -1},
    };
    // Where the server ends the stream: in place of its first features, of
    // the answer to the sign-in, of the features after it, or in the read
    // loop after a message.
    const std::function<std::shared_ptr<ScriptedTransport>(const String&)> places[] = {
        [](const String& e) {
            auto t = std::make_shared<ScriptedTransport>();
            t->PushFeatures(e);
            return t;
        },
        [](const String& e) {
            auto t = std::make_shared<ScriptedTransport>();
            t->SetEncrypted(true);
            t->PushFeatures(kFeatures);
            t->PushAnswer(e);
            return t;
        },
        [](const String& e) {
            auto t = std::make_shared<ScriptedTransport>();
            t->SetEncrypted(true);
            t->PushFeatures(kFeatures);
            t->PushAnswer(kSuccess);
            t->PushFeatures(e);
            return t;
        },
        [](const String& e) {
            auto t = LoggingInServer();
            t->SetBlockingReads(false);
            t->PushAnswer("<message from='bob@localhost'><body>hi</body></message>");
            t->PushAnswer(e);
            return t;
        },
    };
    for (size_t place = 0; place < std::size(places); ++place) {
        for (const auto& c : errors) {
            SCOPED_TRACE(c.error.toUtf8Bytes());
            SCOPED_TRACE(place);
            listener.Clear();
            next = places[place](c.error);
            Connect("Jabber", "alice@localhost", "TCP", "127.0.0.1", "5222");
            ASSERT_TRUE(listener.WaitFor("onXmppError", 5000));
            EXPECT_EQ(session.LastFailure(), c.failure);
            EXPECT_EQ(listener.Has("onXmppReady"), place == 3);
        }
    }
}

// A plain TCP stream takes STARTTLS whenever the server offers it, useTls
// or not; useTls refuses a stream without the offer before anything is
// sent. SSL from the first byte and HTTP binding never ask for it; useTls
// refuses an HTTP binding address that is not encrypted before connecting.
TEST_F(Session, StartTlsWhenOfferedOnPlainStreams) {
    const char* const offered =
        "<stream:features><starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'/><mechanisms "
        "xmlns='urn:ietf:params:xml:ns:xmpp-sasl'><mechanism>DIGEST-MD5</mechanism></mechanisms>"
        "</stream:features>";
    const char* const notOffered =
        "<stream:features><mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'><mechanism>"
        "DIGEST-MD5</mechanism></mechanisms></stream:features>";
    const char* const starttls = "<starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>";
    const char* const digest =
        "<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='DIGEST-MD5'/>";
    struct Case {
        const char* type;
        uint8_t useTls;
        const char* features;
        const char* firstSent;  // null: nothing sent
        bool tls;
        bool encryptedTransport = false;  // an https binding address
        bool connects = true;
    } cases[] = {
        {"TCP", 0, offered, starttls, true},
        {"TCP", 1, offered, starttls, true},
        {"TCP", 0, notOffered, digest, false},
        {"TCP", 1, notOffered, nullptr, false},
        {"SSL socket", 1, offered, digest, false},
        {"HTTP binding", 1, offered, digest, false, true},
        {"HTTP binding", 0, offered, digest, false},
        {"HTTP binding", 1, offered, nullptr, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " useTls " + std::to_string(c.useTls) + " " +
                     c.features);
        listener.Clear();
        auto t = next = std::make_shared<ScriptedTransport>();
        t->SetEncrypted(c.encryptedTransport);
        t->PushFeatures(c.features);
        t->PushAnswer("<proceed xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>");
        t->PushFeatures(notOffered);
        ASSERT_EQ(session.Connect("Jabber", "alice@localhost", "alicepw", "", c.type, "127.0.0.1",
                                  "5222", "", "", 1, 0, c.useTls, "", ""),
                  0);
        ASSERT_TRUE(listener.WaitFor("onXmppError", 5000));
        std::vector<String> sent = t->Sent();
        if (c.firstSent == nullptr) {
            EXPECT_TRUE(sent.empty());
        } else {
            ASSERT_FALSE(sent.empty());
            EXPECT_EQ(sent[0], String(c.firstSent));
        }
        EXPECT_EQ(t->TlsStarted(), c.tls);
        EXPECT_EQ(t->LastConnect().isEmpty(), !c.connects);
        session.Stop();
    }
}

// A login that does not reach the ready session within its deadline (on
// the session's clock, from the start of the connection) fails with its own
// code: a server that takes the connection and never speaks, one that does
// not answer the legacy login's first question, one that never sends the
// roster. HTTP binding has longer. At the edge it still waits; a session
// that got ready is left alone.
TEST_F(Session, LoginHasADeadline) {
    const char* const legacyOnly =
        "<stream:features><auth xmlns='http://jabber.org/features/iq-auth'/></stream:features>";
    struct Case {
        const char* what;
        const char* type;
        const char* features;  // null: the connect itself hangs
        bool fetchRoster;
        int64_t deadlineMs;
        std::vector<String> events;
    } cases[] = {
        {"silent server", "TCP", nullptr, false, 60000, {"onXmppClose", "onXmppError"}},
        {"legacy login unanswered",
         "TCP",
         legacyOnly,
         false,
         60000,
         {"onXmppOpenConnection", "onXmppClose", "onXmppError"}},
        {"silent over HTTP binding",
         "HTTP binding",
         nullptr,
         false,
         120000,
         {"onXmppClose", "onXmppError"}},
        {"roster never sent",
         "TCP",
         kFeatures,
         true,
         60000,
         {"onXmppOpenConnection", "onXmppConnect", "onXmppClose", "onXmppError"}},
    };
    session.SetClock(clock);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        listener.Clear();
        auto t = next = std::make_shared<ScriptedTransport>();
        t->SetBlockingReads(true);
        t->SetEncrypted(true);
        if (c.features == nullptr) {
            t->SetBlockingConnect(true);
        } else {
            t->PushFeatures(c.features);
        }
        if (c.fetchRoster) {
            t->PushAnswer(kSuccess);
            t->PushFeatures(kAfterSasl);
            t->PushAnswer(kBound);
            t->PushAnswer("<iq type='result' id='2'/>");
        }
        Connect("Jabber", "alice@localhost", c.type, "127.0.0.1", "5222", c.fetchRoster ? 0 : 1);
        ASSERT_TRUE(t->WaitUntilBlocked(5000));
        clock.advance(c.deadlineMs - 1);
        EXPECT_TRUE(clock.WaitForReads(2));
        EXPECT_FALSE(t->IsAborted());
        clock.advance(1);
        ASSERT_TRUE(listener.WaitFor("onXmppError", 5000));
        EXPECT_EQ(listener.Names(), c.events);
        EXPECT_EQ(session.LastFailure(), XmppSession::kLoginTimedOut);
        session.Stop();
    }

    listener.Clear();
    auto ready = next = LoggingInServer();
    Connect("Jabber", "alice@localhost", "TCP", "127.0.0.1", "5222");
    ASSERT_TRUE(listener.WaitFor("onXmppReady", 5000));
    clock.advance(XmppSession::kHttpBindingLoginDeadlineMs);
    EXPECT_FALSE(listener.WaitFor("onXmppError", 300)) << "a failure after the deadline";
    EXPECT_FALSE(ready->IsAborted());
}

// Chat messages that the transport took from other threads but never sent
// before the connection failed reach the listener, each with its addressee
// and body, after the close and before the error; other stanzas do not.
TEST_F(Session, MessagesNeverSentAreTold) {
    auto t = next = LoggingInServer();
    Connect("Jabber", "alice@localhost", "TCP", "127.0.0.1", "5222");
    ASSERT_TRUE(listener.WaitFor("onXmppReady", 5000));
    ASSERT_TRUE(t->WaitUntilBlocked(5000));
    listener.Clear();
    t->SetUnsent(
        "<message to='bob@localhost' type='chat'><body>one</body></message><presence/>"
        "<message to='carol@localhost'><body>two &amp; &lt;three&gt;</body></message>"
        "<message to='bob@localhost' type='chat'><composing/></message>");
    t->Abort();
    ASSERT_TRUE(listener.WaitFor("onXmppError", 5000));
    EXPECT_EQ(
        listener.Events(),
        (std::vector<String>{"onXmppClose", "onXmppMessageNotSent bob@localhost one",
                             "onXmppMessageNotSent carol@localhost two & <three>", "onXmppError"}));
}

TEST_F(Session, SendFailureReportedOnceOnTheSendersThread) {
    next = LoggingInServer();
    auto t = next;
    Connect("Jabber", "alice@localhost", "TCP", "127.0.0.1", "5222");
    ASSERT_TRUE(listener.WaitFor("onXmppReady", 5000));
    t->FailSendsFrom(1, -5);
    EXPECT_EQ(session.SendStanza("<presence/>"), 0);
    EXPECT_EQ(session.SendStanza("<presence/>"), 0);
    EXPECT_EQ(listener.Count("onXmppError"), 1);
    EXPECT_EQ(session.IsConnected(), 0);
    session.Stop();
}

// Stop at each stage: the thread ends, its transport is aborted and freed, no
// error is reported, and the next connection works.
TEST_F(Session, StopAtEveryStage) {
    enum Stage { kConnecting, kLoggingIn, kReading };
    for (Stage stage : {kConnecting, kLoggingIn, kReading}) {
        listener.Clear();
        auto t = std::make_shared<ScriptedTransport>();
        t->SetBlockingReads(true);
        t->SetEncrypted(true);
        t->PushFeatures(kFeatures);
        if (stage == kConnecting) {
            t->SetBlockingConnect(true);
        }
        if (stage == kReading) {
            t = LoggingInServer();
        }
        next = t;
        Connect("Jabber", "alice@localhost", "TCP", "127.0.0.1", "5222");
        ASSERT_TRUE(t->WaitUntilBlocked(5000)) << stage;
        session.Stop();
        EXPECT_TRUE(t->IsAborted()) << stage;
        EXPECT_TRUE(listener.WaitFor("onXmppClose", 5000)) << stage;
        EXPECT_EQ(listener.Count("onXmppError"), 0) << stage;
        EXPECT_EQ(listener.Count("onXmppOpenConnectionFailed"), 0) << stage;
        EXPECT_TRUE(t->IsDisconnected()) << stage;
    }
    listener.Clear();
    next = LoggingInServer();
    Connect("Jabber", "alice@localhost", "TCP", "127.0.0.1", "5222");
    EXPECT_TRUE(listener.WaitFor("onXmppReady", 5000));
}

TEST_F(Session, ThreadThatWillNotEndIsAbandoned) {
    session.SetClock(clock);
    auto stuck = LoggingInServer();
    stuck->SetAbortIgnored(true);
    next = stuck;
    Connect("Jabber", "alice@localhost", "TCP", "127.0.0.1", "5222");
    ASSERT_TRUE(listener.WaitFor("onXmppReady", 5000));
    ASSERT_TRUE(stuck->WaitUntilBlocked(5000));
    ASSERT_TRUE(StopWithClock(session, *stuck, clock, XmppSession::kStopWaitMs));  // gives up
    EXPECT_FALSE(stuck->IsDisconnected());

    listener.Clear();
    auto fresh = LoggingInServer();
    next = fresh;
    Connect("Jabber", "alice@localhost", "TCP", "127.0.0.1", "5222");
    ASSERT_TRUE(listener.WaitFor("onXmppReady", 5000));
    ASSERT_TRUE(fresh->WaitUntilBlocked(5000));

    stuck->ReleaseAbort();  // the old thread ends now, silently, on its own transport
    EXPECT_TRUE(stuck->WaitUntilDisconnected(5000));
    EXPECT_FALSE(fresh->IsDisconnected());
    EXPECT_EQ(listener.Count("onXmppClose"), 0);
    EXPECT_EQ(session.SendStanza("<presence/>"), 1);
    EXPECT_EQ(fresh->Sent().back(), String("<presence/>"));
}

TEST(SessionExit, DestroyedWhileBlockedInARead) {
    RecordingListener listener;
    auto t = LoggingInServer();
    {
        TestSession session(&listener);
        ConnectTo(session, t);
        ASSERT_TRUE(listener.WaitFor("onXmppReady", 5000));
        ASSERT_TRUE(t->WaitUntilBlocked(5000));
    }
    EXPECT_TRUE(t->IsAborted());
    EXPECT_EQ(listener.Count("onXmppError"), 0);
}

TEST(SessionExit, DestroyedWhileAnAbandonedThreadStillRuns) {
    WatchedClock clock;
    RecordingListener listener;
    auto t = LoggingInServer();
    t->SetAbortIgnored(true);
    std::thread releaser;
    {
        TestSession session(&listener);
        session.SetClock(clock);
        ConnectTo(session, t);
        ASSERT_TRUE(t->WaitUntilBlocked(5000));
        ASSERT_TRUE(StopWithClock(session, *t, clock, XmppSession::kStopWaitMs));
        // The destructor must wait for the thread to leave the session.
        releaser = std::thread([t] {
            t->WaitUntilBlocked(200);
            t->ReleaseAbort();
        });
    }
    releaser.join();
    EXPECT_TRUE(t->IsAborted());
}

// A listener whose error report holds the connection thread until the test
// lets it go, and notes when the call is over.
class HeldListener : public RecordingListener {
  public:
    void onXmppError() override {
        RecordingListener::onXmppError();
        std::unique_lock<std::mutex> hold(lock);
        changed.wait_for(hold, std::chrono::seconds(10), [&] { return released; });
        finished = true;
    }
    void Release() {
        std::lock_guard<std::mutex> hold(lock);
        released = true;
        changed.notify_all();
    }
    bool Finished() {
        std::lock_guard<std::mutex> hold(lock);
        return finished;
    }

  private:
    std::mutex lock;
    std::condition_variable changed;
    bool released = false;
    bool finished = false;
};

// The application may free what its listener uses once the session is gone:
// the last report of a connection that failed must be over by then.
TEST(SessionExit, DestructorWaitsForTheLastListenerCall) {
    HeldListener listener;
    auto t = std::make_shared<ScriptedTransport>();
    t->SetConnectResult(-1);
    std::thread releaser;
    {
        TestSession session(&listener);
        ConnectTo(session, t);
        ASSERT_TRUE(listener.WaitFor("onXmppError", 5000));
        releaser = std::thread([&] {
            listener.WaitFor("never", 200);  // the destructor is waiting by now
            listener.Release();
        });
    }
    EXPECT_TRUE(listener.Finished());
    releaser.join();
}

// A session whose handler of a <hold/> stanza waits until the test lets it
// go and then still has something to say and to send, as a handler caught
// by Stop in the middle of a stanza does.
class LateSession : public TestSession {
  public:
    using TestSession::TestSession;
    ~LateSession() override { StopAndWait(); }
    void OnElement(XmlView stanza) override {
        TestSession::OnElement(stanza);
        if (!(stanza.Name() == String("hold"))) {
            return;
        }
        {
            std::unique_lock<std::mutex> hold(gate);
            inside = true;
            opened.notify_all();
            opened.wait_for(hold, std::chrono::seconds(10), [&] { return released; });
        }
        listener()->onXmppMessage("late@localhost", "too late");
        SendStanza("<message to='late@localhost'><body>too late</body></message>");
    }
    bool WaitInside() {
        std::unique_lock<std::mutex> hold(gate);
        return opened.wait_for(hold, std::chrono::seconds(5), [&] { return inside; });
    }
    void Release() {
        std::lock_guard<std::mutex> hold(gate);
        released = true;
        opened.notify_all();
    }

  private:
    std::mutex gate;
    std::condition_variable opened;
    bool inside = false;
    bool released = false;
};

// Stop gives up on a thread after 500 ms on the session's clock: at 499 ms
// it still waits for the thread, which then ends and says it closed; at
// 500 ms it has given up, and the thread, once free, ends silently.
TEST(SessionStop, GivesUpAtTheEdgeOfItsWait) {
    struct Case {
        int64_t advanceMs;
        bool abandoned;
    } cases[] = {{499, false}, {500, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.advanceMs);
        WatchedClock clock;
        RecordingListener listener;
        auto t = LoggingInServer();
        t->SetAbortIgnored(true);
        TestSession session(&listener);
        session.SetClock(clock);
        ConnectTo(session, t);
        ASSERT_TRUE(listener.WaitFor("onXmppReady", 5000));
        ASSERT_TRUE(t->WaitUntilBlocked(5000));
        ASSERT_TRUE(StopWithClock(session, *t, clock, c.advanceMs, [&] {
            if (!c.abandoned) {
                // Stop has looked at the moved clock and still waits.
                EXPECT_TRUE(clock.WaitForReads(2));
                t->ReleaseAbort();
            }
        }));
        if (c.abandoned) {
            t->ReleaseAbort();
            EXPECT_TRUE(t->WaitUntilDisconnected(5000));
        }
        EXPECT_EQ(listener.Has("onXmppClose"), !c.abandoned);
    }
}

// A thread Stop gave up on, freed later in the middle of a stanza, tells the
// application nothing and sends nothing, least of all on the next
// connection.
TEST(SessionStop, AbandonedThreadIsSilentAndSendsNowhere) {
    WatchedClock clock;
    RecordingListener listener;
    auto stuck = LoggingInServer();
    stuck->SetAbortIgnored(true);
    auto fresh = LoggingInServer();
    std::vector<std::shared_ptr<ScriptedTransport>> servers{stuck, fresh};
    std::atomic<size_t> made{0};
    LateSession session(&listener);
    session.SetClock(clock);
    session.SetTransportFactory([&](const TransportSetup&) {
        return ScriptedTransport::Share(servers[std::min(made++, servers.size() - 1u)]);
    });
    session.Connect("Jabber", "alice@localhost", "alicepw", "", "TCP", "127.0.0.1", "5222", "", "",
                    1, 0, 0, "", "");
    ASSERT_TRUE(listener.WaitFor("onXmppReady", 5000));
    stuck->PushAnswer("<hold/>");
    ASSERT_TRUE(session.WaitInside());
    ASSERT_TRUE(StopWithClock(session, *stuck, clock, XmppSession::kStopWaitMs));

    listener.Clear();
    session.Connect("Jabber", "alice@localhost", "alicepw", "", "TCP", "127.0.0.1", "5222", "", "",
                    1, 0, 0, "", "");
    ASSERT_TRUE(listener.WaitFor("onXmppReady", 5000));
    ASSERT_TRUE(fresh->WaitUntilBlocked(5000));
    size_t freshSent = fresh->Sent().size();
    size_t stuckSent = stuck->Sent().size();

    session.Release();
    stuck->ReleaseAbort();
    EXPECT_TRUE(stuck->WaitUntilDisconnected(5000));
    EXPECT_FALSE(listener.Has("onXmppMessage"));
    EXPECT_EQ(fresh->Sent().size(), freshSent);
    EXPECT_EQ(stuck->Sent().size(), stuckSent);
    EXPECT_EQ(session.SendStanza("<presence/>"), 1);
    EXPECT_EQ(fresh->Sent().back(), String("<presence/>"));
}

TEST(NormalizeJid, BareAndLowerCase) {
    EXPECT_EQ(NormalizeJid("Alice@Example.ORG/Res/X"), String("alice@example.org"));
    EXPECT_EQ(NormalizeJid("example.org"), String("example.org"));
}

TEST(StanzaIds, CountFromOneAcrossThreads) {
    RecordingListener listener;
    TestSession session(&listener);
    std::vector<std::thread> threads;
    std::mutex lock;
    std::set<int> ids;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            for (int k = 0; k < 1000; ++k) {
                int id = session.NextStanzaId();
                std::lock_guard<std::mutex> hold(lock);
                ids.insert(id);
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_EQ(ids.size(), 4000u);
    EXPECT_EQ(*ids.begin(), 1);
    EXPECT_EQ(*ids.rbegin(), 4000);
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
