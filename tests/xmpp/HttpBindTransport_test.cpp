#include "xmpp/HttpBindTransport.h"

#include <gtest/gtest.h>

#include "tests/xmpp/XmppTestPrint.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/StringUtil.h"
#include "tests/xmpp/WatchedClock_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// The connection manager, played from a script shared by the transport's two
// clients: each post takes the next scripted answer (an empty body when none
// is left) and is recorded. Both clients' posts land in one list.
struct Manager {
    struct Answer {
        String body;
        int status = 200;
        int result = 0;
    };
    std::mutex lock;
    std::condition_variable changed;
    std::deque<Answer> answers;
    std::vector<String> posts;        // request bodies, in order
    std::vector<String> workerPosts;  // those of the worker's client

    void Push(const String& body, int status = 200, int result = 0) {
        std::lock_guard<std::mutex> hold(lock);
        answers.push_back({body, status, result});
    }
    bool WaitForWorkerPosts(size_t n) {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::seconds(5),
                                [&] { return workerPosts.size() >= n; });
    }
};

class FakeClient : public HttpBindClient {
  public:
    FakeClient(Manager* m, bool worker) : m_(m), worker_(worker) {}
    int Post(const String& url, const Headers& headers, const String& body, String* reply,
             int* status) override {
        std::lock_guard<std::mutex> hold(m_->lock);
        (worker_ ? m_->workerPosts : m_->posts).push_back(body);
        m_->changed.notify_all();
        Manager::Answer a{"<body xmlns='http://jabber.org/protocol/httpbind'/>"};
        if (!worker_ && !m_->answers.empty()) {
            a = m_->answers.front();
            m_->answers.pop_front();
        }
        *reply = a.body;
        *status = a.status;
        return a.result;
    }
    void Abort() override {}

  private:
    Manager* m_;
    bool worker_;
};

const char* const kCreated =
    "<body xmlns='http://jabber.org/protocol/httpbind' sid='S1' wait='15' "
    "xmlns:stream='http://etherx.jabber.org/streams'><stream:features><mechanisms "
    "xmlns='urn:ietf:params:xml:ns:xmpp-sasl'><mechanism>PLAIN</mechanism></mechanisms>"
    "<starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'/></stream:features></body>";

struct Fixture {
    explicit Fixture(const char* account = "Jabber",
                     const char* endpoint = "http://127.0.0.1:1/http-bind") {
        int made = 0;
        transport = std::make_unique<HttpBindTransport>(account, endpoint, [this, made]() mutable {
            return std::make_unique<FakeClient>(&m, made++ == 1);
        });
    }
    int64_t Rid(const String& body) { return ParseInteger(TextBetween(body, "rid='", "'")); }
    Manager m;
    std::unique_ptr<HttpBindTransport> transport;
};

// Why a request failed reaches whoever reads next: a refused certificate
// from the session's first request, a manager that did not answer from any.
TEST(HttpBindTransport, FailuresKeepTheReasonsTheUserIsTold) {
    {
        Fixture f;
        f.m.Push(String(), 0, XmppTransport::kCertificateExpired);
        EXPECT_EQ(f.transport->Connect("localhost", "127.0.0.1", "5222", 1),
                  XmppTransport::kCertificateExpired);
    }
    for (int result : {XmppTransport::kBindingNoAnswer, -1}) {
        Fixture f;
        f.m.Push(kCreated);
        ASSERT_EQ(f.transport->Connect("localhost", "127.0.0.1", "5222", 1), 0);
        f.m.Push(String(), 0, result);  // the poll of the next read
        XmlView answer;
        const int told = result == XmppTransport::kBindingNoAnswer ? result : -1;
        EXPECT_EQ(f.transport->ReadStanza(answer), told);
        EXPECT_EQ(f.transport->ReadStanza(answer), told) << "and at every read after";
    }
}

TEST(HttpBindTransport, CreatesTheSessionAndUsesAnnouncedMechanisms) {
    Fixture f;
    f.m.Push(kCreated);
    ASSERT_EQ(f.transport->Connect("localhost", "127.0.0.1", "5222", 1), 0);
    EXPECT_EQ(f.transport->StreamId(), String("S1"));
    EXPECT_TRUE(f.transport->HasMechanism("PLAIN"));
    EXPECT_FALSE(f.transport->HasMechanism("DIGEST-MD5"));
    EXPECT_FALSE(f.transport->StartTlsOffered());  // a BOSH manager's starttls means nothing
    EXPECT_FALSE(f.transport->IsEncrypted());
    EXPECT_EQ(f.transport->StartTls(), -1);
    EXPECT_EQ(f.transport->StartZlib(), -1);
    ASSERT_EQ(f.m.posts.size(), 1u);
    int64_t rid = f.Rid(f.m.posts[0]);
    EXPECT_GE(rid, 0);
    EXPECT_LT(rid, 1000000);

    // Its own sends go at once, and the answer is readable right after.
    f.m.Push(
        "<body xmlns='http://jabber.org/protocol/httpbind'><success "
        "xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/></body>");
    ASSERT_EQ(f.transport->Send("<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>"), 0);
    EXPECT_EQ(f.m.posts[1], String("<body rid='") + String::fromUtf8Bytes(std::to_string(rid + 1)) +
                                "' sid='S1' xmlns='http://jabber.org/protocol/httpbind' ><auth "
                                "xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/></body>");
    XmlView answer;
    ASSERT_EQ(f.transport->ReadStanza(answer), 0);
    EXPECT_EQ(answer.Name(), String("success"));

    // The restart after authentication, with the new features.
    f.m.Push("<body xmlns='http://jabber.org/protocol/httpbind'/>");  // nothing yet: poll again
    f.m.Push(
        "<body xmlns='http://jabber.org/protocol/httpbind'><stream:features><bind/>"
        "</stream:features></body>");
    ASSERT_EQ(f.transport->OpenStream("localhost"), 0);
    EXPECT_GE(f.m.posts[2].indexOf("xmpp:restart='true'"), 0);
    ASSERT_EQ(f.m.posts.size(), 4u);
    EXPECT_EQ(f.Rid(f.m.posts[3]), rid + 3);
    EXPECT_FALSE(f.transport->HasMechanism("PLAIN"));
}

// A manager that announces no mechanism (a server that wants encryption
// first) is offered none: the login sends it nothing.
TEST(HttpBindTransport, NoMechanismWhenNoneAnnounced) {
    for (const char* account : {"Jabber", "Google Talk"}) {
        SCOPED_TRACE(account);
        Fixture f(account, "https://127.0.0.1:1/http-bind");
        f.m.Push("<body sid='S2'><stream:features/></body>");
        ASSERT_EQ(f.transport->Connect("localhost", "h", "1", 0), 0);
        EXPECT_FALSE(f.transport->HasMechanism("X-GOOGLE-TOKEN"));
        EXPECT_FALSE(f.transport->HasMechanism("DIGEST-MD5"));
        EXPECT_EQ(f.transport->Features().MechanismList(), String());
        EXPECT_TRUE(f.transport->IsEncrypted());
    }
}

// Answers that end the session: a terminate, an HTTP error, a request that
// got no reply, an answer that is no body.
struct FailedAnswer {
    const char* what;
    const char* answer;
    int status;
    int result;
};
const FailedAnswer kFailedAnswers[] = {
    {"terminate",
     "<body type='terminate' condition='remote-stream-error'><stream:error><invalid-xml/>"
     "</stream:error></body>",
     200, 0},
    {"http error", "<html/>", 404, 0},
    {"given up", "", 0, -2},
    {"no body", "garbage", 200, 0},
};

TEST(HttpBindTransport, FailuresEndTheTransport) {
    for (const FailedAnswer& c : kFailedAnswers) {
        Fixture f;
        f.m.Push(kCreated);
        ASSERT_EQ(f.transport->Connect("localhost", "h", "1", 0), 0);
        f.m.Push(c.answer, c.status, c.result);
        EXPECT_EQ(f.transport->Send("<iq/>"), -1) << c.what;
        XmlView v;
        EXPECT_EQ(f.transport->ReadStanza(v), -1) << c.what;
        EXPECT_EQ(f.transport->Send("<iq/>"), -1) << c.what;
        EXPECT_EQ(f.m.posts.size(), 2u) << c.what;  // no busy polling afterwards
    }
    Fixture noSid;
    noSid.m.Push("<body><stream:features/></body>");
    EXPECT_EQ(noSid.transport->Connect("localhost", "h", "1", 0), -1);
}

// A manager that ends the session says why where it can be told: an
// address it does not serve (prosody answers improper-addressing to a
// session for a domain it does not serve), or the server's stream error it
// passes on. Any other end is a lost link.
TEST(HttpBindTransport, ASessionEndedForItsAddressSaysSo) {
    const char* const kStreams = "xmlns:stream='http://etherx.jabber.org/streams'";
    const struct {
        std::string terminate;  // the body's attributes and children
        int failure;
    } cases[] = {
        {"condition='improper-addressing'>", XmppTransport::kHostUnknown},
        {"condition='host-unknown'>", XmppTransport::kHostUnknown},
        {"condition='host-gone'>", XmppTransport::kHostUnknown},
        {std::string("condition='remote-stream-error' ") + kStreams +
             "><stream:error><host-unknown xmlns='urn:ietf:params:xml:ns:xmpp-streams'/>"
             "</stream:error>",
         XmppTransport::kHostUnknown},
        {std::string("condition='remote-stream-error' ") + kStreams +
             "><stream:error><conflict xmlns='urn:ietf:params:xml:ns:xmpp-streams'/>"
             "</stream:error>",
         XmppTransport::kSignedInElsewhere},
        {std::string("condition='remote-stream-error' ") + kStreams +
             "><stream:error><invalid-xml xmlns='urn:ietf:params:xml:ns:xmpp-streams'/>"
             "</stream:error>",
         -1},
        {"condition='remote-stream-error'>", -1},
        // What ejabberd answers for a domain it does not serve, as for any
        // fault of its own.
        {"condition='internal-server-error'>", -1},
        {"condition='item-not-found'>", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.terminate);
        const String body = String::fromUtf8Bytes(
            "<body type='terminate' xmlns='http://jabber.org/protocol/httpbind' " + c.terminate +
            "</body>");
        {
            Fixture created;
            created.m.Push(body);
            EXPECT_EQ(created.transport->Connect("localhost", "h", "1", 0), c.failure);
        }
        Fixture f;
        f.m.Push(kCreated);
        ASSERT_EQ(f.transport->Connect("localhost", "h", "1", 0), 0);
        f.m.Push(body);
        XmlView v;
        EXPECT_EQ(f.transport->ReadStanza(v), c.failure);
    }
}

TEST(HttpBindTransport, OtherThreadsQueueAndCloseTerminates) {
    Fixture f;
    f.m.Push(kCreated);
    ASSERT_EQ(f.transport->Connect("localhost", "h", "1", 0), 0);
    std::thread([&] { EXPECT_EQ(f.transport->Send("<presence/>"), 0); }).join();
    ASSERT_TRUE(f.m.WaitForWorkerPosts(1));
    EXPECT_GE(f.m.workerPosts[0].indexOf("><presence xmlns='jabber:client'/></body>"), 0);
    f.transport->CloseStream();
    f.transport->Disconnect();
    ASSERT_EQ(f.m.workerPosts.size(), 2u);
    EXPECT_GE(f.m.workerPosts[1].indexOf("type='terminate'><presence type='unavailable' "
                                         "xmlns='jabber:client'/></body>"),
              0);
    EXPECT_EQ(f.transport->Send("<presence/>"), -1);
}

// Markup XMPP forbids or XML that is not well-formed: the session ends with
// a terminate body that carries the stream error, and nothing follows it.
TEST(HttpBindTransport, AStreamTheServerBreaksEndsWithAStreamError) {
    struct Case {
        const char* condition;
        std::string stanza;
    } cases[] = {
        {"restricted-xml", "<message><!-- x --></message>"},
        {"not-well-formed", "<message><body>&foo;</body></message>"},
        {"not-well-formed", "<message><body>x</body><x a='1' a='2'/></message>"},
        {"not-well-formed", "<message><body>x</body></iq>"},
        {"not-well-formed", "<message><body>\xC0\xBC/body\xC0\xBE</body></message>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.condition);
        Fixture f;
        f.m.Push(kCreated);
        ASSERT_EQ(f.transport->Connect("localhost", "h", "1", 0), 0);
        // The answer's bytes as they come, one unit each.
        const std::string answer =
            "<body xmlns='http://jabber.org/protocol/httpbind'><iq/>" + c.stanza + "<iq/></body>";
        f.m.Push(String(answer.c_str()));
        XmlView stanza;
        EXPECT_EQ(f.transport->ReadStanza(stanza), 0);
        // Our own limit says so: the session counts it apart.
        EXPECT_EQ(f.transport->ReadStanza(stanza), std::string(c.condition) == "policy-violation"
                                                       ? XmppTransport::kStanzaTooLarge
                                                       : XmppTransport::kStreamBroken);
        ASSERT_EQ(f.m.posts.size(), 3u);
        int64_t rid = f.Rid(f.m.posts[1]) + 1;
        EXPECT_EQ(f.m.posts[2], "<body rid='" + String::fromUtf8Bytes(std::to_string(rid)) +
                                    "' sid='S1' xmlns='http://jabber.org/protocol/httpbind' "
                                    "type='terminate' xmlns:stream='http://etherx.jabber.org/"
                                    "streams'><stream:error><" +
                                    c.condition +
                                    " xmlns='urn:ietf:params:xml:ns:xmpp-streams'/>"
                                    "</stream:error></body>");
        EXPECT_EQ(f.transport->ReadStanza(stanza), -1);
        EXPECT_EQ(f.transport->Send("<presence/>"), -1);
        std::thread([&] { EXPECT_EQ(f.transport->Send("<presence/>"), -1); }).join();
        f.transport->CloseStream();
        f.transport->Disconnect();
        EXPECT_EQ(f.m.posts.size(), 3u);
        EXPECT_TRUE(f.m.workerPosts.empty());
    }
}

// A body that is not well-formed as a whole is held to the rules of a
// stream: the stanzas before its fault come, then the session ends with
// not-well-formed, and nothing after the broken body is read.
TEST(HttpBindTransport, ABodyBrokenAsAWholeEndsWithAStreamErrorAfterItsStanzas) {
    for (const std::string inside : {
             "<iq/><message><body>x</message></body>",
             "<iq/><x a='</body>",
             "<iq/><message>",
             "<iq/><iq",
         }) {
        SCOPED_TRACE(inside);
        Fixture f;
        f.m.Push(kCreated);
        ASSERT_EQ(f.transport->Connect("localhost", "h", "1", 0), 0);
        f.m.Push(String(("<body xmlns='http://jabber.org/protocol/httpbind'>" + inside).c_str()));
        // Were it read, it would complete the broken one.
        f.m.Push("<body xmlns='http://jabber.org/protocol/httpbind'>'/></message></body>");
        XmlView stanza;
        ASSERT_EQ(f.transport->ReadStanza(stanza), 0);
        EXPECT_EQ(stanza.ToString(), String("<iq/>"));
        EXPECT_EQ(f.transport->ReadStanza(stanza), XmppTransport::kStreamBroken);
        ASSERT_EQ(f.m.posts.size(), 3u);
        EXPECT_NE(f.m.posts[2].indexOf("type='terminate'"), -1) << f.m.posts[2].toUtf8Bytes();
        EXPECT_NE(f.m.posts[2].indexOf("<not-well-formed xmlns="), -1)
            << f.m.posts[2].toUtf8Bytes();
        EXPECT_EQ(f.transport->ReadStanza(stanza), -1);
        f.transport->CloseStream();
        f.transport->Disconnect();
        EXPECT_EQ(f.m.posts.size(), 3u);
    }
}

// A stanza over the reader's limit is dropped, and what the body holds after
// it comes; nothing ends the session.
TEST(HttpBindTransport, AStanzaOverTheLimitIsPassedOver) {
    Fixture f;
    f.m.Push(kCreated);
    ASSERT_EQ(f.transport->Connect("localhost", "h", "1", 0), 0);
    f.m.Push(
        String::fromUtf8Bytes("<body xmlns='http://jabber.org/protocol/httpbind'><iq/>"
                              "<message><body>" +
                              std::string(XmlStreamReader::kDefaultMaxStanzaUnits, 'x') +
                              "</body></message><iq id='after'/></body>"));
    XmlView stanza;
    ASSERT_EQ(f.transport->ReadStanza(stanza), 0);
    ASSERT_EQ(f.transport->ReadStanza(stanza), 0);
    EXPECT_EQ(stanza.Attribute("id"), String("after"));
    EXPECT_EQ(f.transport->TakeStanzasSkipped(), 1);
    EXPECT_EQ(f.m.posts.size(), 2u);
}

// A connection manager that keeps the connection thread's polls (and with
// keepWorker the worker's requests too) until the transport aborts them and
// answers every other request at once: a request out stays out for as long
// as the test likes.
class PollKeepingClient : public HttpBindClient {
  public:
    struct Shared {
        std::mutex lock;
        std::condition_variable changed;
        bool keepWorker = false;
        bool reportSent = false;         // the client tells when a request went out
        std::function<void()> pollSent;  // tells that the poll out went out
        int polls = 0;
        int workerPosts = 0;
        bool pollAborted = false;
        bool workerAborted = false;
        // When set, what the worker's requests get: (reply, status, result).
        std::function<int(String*, int*)> workerAnswer;

        bool WaitUntil(const std::function<bool()>& done) {
            std::unique_lock<std::mutex> hold(lock);
            return changed.wait_for(hold, std::chrono::seconds(5), done);
        }
    };
    PollKeepingClient(Shared* s, bool worker) : s_(s), worker_(worker) {}
    int Post(const String&, const Headers&, const String& body, String* reply,
             int* status) override {
        // The worker's requests go out at once (told outside our lock, which
        // Abort takes under the transport's); the test tells of the poll's.
        if (worker_ && sent_) {
            sent_();
        }
        std::unique_lock<std::mutex> hold(s_->lock);
        *status = 200;
        *reply = "<body xmlns='http://jabber.org/protocol/httpbind'/>";
        if (body.indexOf("sid=") < 0) {
            *reply = kCreated;
            return 0;
        }
        ++(worker_ ? s_->workerPosts : s_->polls);
        if (!worker_) {
            s_->pollSent = sent_;
        }
        s_->changed.notify_all();
        if (worker_ && !s_->keepWorker) {
            return s_->workerAnswer ? s_->workerAnswer(reply, status) : 0;
        }
        s_->changed.wait(hold, [&] { return aborted_; });
        return -2;
    }
    void Abort() override {
        std::lock_guard<std::mutex> hold(s_->lock);
        aborted_ = true;
        (worker_ ? s_->workerAborted : s_->pollAborted) = true;
        s_->changed.notify_all();
    }
    bool ReportsSent() const override { return s_->reportSent; }
    void SetOnSent(std::function<void()> sent) override { sent_ = std::move(sent); }

  private:
    Shared* s_;
    bool worker_;
    bool aborted_ = false;        // guarded by s_->lock
    std::function<void()> sent_;  // the posting thread's
};

// A request starts only once the one out before it has had kArrivalMarginMs
// on the transport's clock to reach the manager: not a millisecond earlier.
// Where the client tells when a request went out in full, the margin counts
// from then: a poll whose connection is slow to come up holds back the
// worker's request however long that takes.
TEST(HttpBindTransport, NextRequestWaitsTheArrivalMarginToTheEdge) {
    for (bool reportSent : {false, true}) {
        SCOPED_TRACE(reportSent ? "the client tells when the poll went out" : "from its start");
        WatchedClock clock;
        PollKeepingClient::Shared manager;
        manager.reportSent = reportSent;
        int made = 0;
        HttpBindTransport transport(
            "Jabber", "http://127.0.0.1:1/http-bind",
            [&]() { return std::make_unique<PollKeepingClient>(&manager, made++ == 1); }, clock);
        ASSERT_EQ(transport.Connect("localhost", "h", "1", 0), 0);
        std::thread reader([&] {
            XmlView stanza;
            transport.ReadStanza(stanza);
        });
        ASSERT_TRUE(manager.WaitUntil([&] { return manager.polls == 1; }));
        std::thread([&] { EXPECT_EQ(transport.Send("<presence/>"), 0); }).join();
        auto workerPosts = [&] {
            std::lock_guard<std::mutex> hold(manager.lock);
            return manager.workerPosts;
        };
        if (reportSent) {
            clock.advance(10 * HttpBindTransport::kArrivalMarginMs);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_EQ(workerPosts(), 0);  // the poll is not out yet
            std::function<void()> sent;
            {
                std::lock_guard<std::mutex> hold(manager.lock);
                sent = manager.pollSent;
            }
            ASSERT_TRUE(sent);
            sent();
        }
        clock.advance(HttpBindTransport::kArrivalMarginMs - 1);
        EXPECT_TRUE(clock.WaitForReads(2));  // the worker has looked at the time
        EXPECT_EQ(workerPosts(), 0);
        clock.advance(1);
        EXPECT_TRUE(manager.WaitUntil([&] { return manager.workerPosts == 1; }));
        transport.Disconnect();
        reader.join();
    }
}

// Another thread's message whose request fails (an HTTP error, a terminate,
// an answer that is no body, a connection that ends) ends the session at
// once: the held poll is given up, so the read fails now rather than when the
// manager returns it, the message is kept as unsent, and later sends are
// refused.
TEST(HttpBindTransport, AFailedRequestEndsTheSessionAtOnce) {
    const String message =
        "<message to='bob@localhost' type='chat'><body>Hi &amp; bye</body>"
        "</message>";
    for (const FailedAnswer& c : kFailedAnswers) {
        SCOPED_TRACE(c.what);
        WatchedClock clock;
        PollKeepingClient::Shared manager;
        manager.workerAnswer = [&c](String* reply, int* status) {
            *reply = c.answer;
            *status = c.status;
            return c.result;
        };
        int made = 0;
        HttpBindTransport transport(
            "Jabber", "http://127.0.0.1:1/http-bind",
            [&]() { return std::make_unique<PollKeepingClient>(&manager, made++ == 1); }, clock);
        ASSERT_EQ(transport.Connect("localhost", "h", "1", 0), 0);
        std::atomic<int> read{1};
        std::thread reader([&] {
            XmlView stanza;
            read = transport.ReadStanza(stanza);
        });
        ASSERT_TRUE(manager.WaitUntil([&] { return manager.polls == 1; }));
        std::thread([&] { EXPECT_EQ(transport.Send(message), 0); }).join();
        clock.advance(HttpBindTransport::kArrivalMarginMs);
        ASSERT_TRUE(manager.WaitUntil([&] { return manager.workerPosts == 1; }));
        EXPECT_TRUE(manager.WaitUntil([&] { return manager.pollAborted; }))
            << "the held poll given up";
        std::thread([&] { EXPECT_EQ(transport.Send("<presence/>"), -1); }).join();
        transport.Disconnect();
        reader.join();
        EXPECT_EQ(read.load(), -1);
        EXPECT_EQ(transport.TakeUnsent(), message);
        EXPECT_EQ(transport.TakeUnsent(), String());
    }
}

// Disconnect lets the worker's terminate body kTerminateWaitMs on the
// transport's clock to get through, then ends its request.
TEST(HttpBindTransport, TerminateBodyGetsItsWaitToTheEdge) {
    WatchedClock clock;
    PollKeepingClient::Shared manager;
    manager.keepWorker = true;
    int made = 0;
    HttpBindTransport transport(
        "Jabber", "http://127.0.0.1:1/http-bind",
        [&]() { return std::make_unique<PollKeepingClient>(&manager, made++ == 1); }, clock);
    ASSERT_EQ(transport.Connect("localhost", "h", "1", 0), 0);
    transport.CloseStream();
    ASSERT_TRUE(manager.WaitUntil([&] { return manager.workerPosts == 1; }));
    std::thread disconnecting([&] { transport.Disconnect(); });
    ASSERT_TRUE(manager.WaitUntil([&] { return manager.pollAborted; }));
    clock.advance(HttpBindTransport::kTerminateWaitMs - 1);
    EXPECT_TRUE(clock.WaitForReads(2));  // Disconnect has looked at the time
    {
        std::lock_guard<std::mutex> hold(manager.lock);
        EXPECT_FALSE(manager.workerAborted);
    }
    clock.advance(1);
    EXPECT_TRUE(manager.WaitUntil([&] { return manager.workerAborted; }));
    disconnecting.join();
}

// A connection manager that holds requests as real ones do: it takes them in
// the order of their ids (one that arrives early waits for its predecessor,
// and like ejabberd it looks at the waiting ones again only after answering
// with data), holds the newest, returns the held one when the next arrives
// and answers a held request as soon as it has something to say. The
// connection thread's empty polls take a while to arrive, as on a slow
// network; requests arrive in the order of their arrival times whatever the
// scheduling of the threads. It notes ids that arrived out of order and how
// many were out, and keeps a trace of what happened for a failing test.
struct HoldingManager {
    struct Request {
        int64_t rid = 0;
        String body;
        bool answered = false;
        String reply;
    };
    static constexpr int64_t kTravelMs = 100;

    std::mutex lock;
    std::condition_variable changed;
    int64_t prevRid = 0;
    std::shared_ptr<Request> held;
    std::map<int64_t, std::shared_ptr<Request>> early;  // arrived before their turn
    String out;                                         // what the server has to say
    int outRequests = 0;
    int maxOut = 0;
    bool outOfOrder = false;
    // The time of manager and transport, moved on by the fixture's ticker.
    FakeClock clock;
    std::multiset<int64_t> onTheWay;  // when requests under way arrive
    int polls = 0;                    // empty polls the connection thread started
    int pushOnPoll = 0;               // when that poll starts, the server says push
    String push;
    String pushWhenPosted;           // or when a request holding this is posted
    std::vector<std::string> trace;  // guarded by lock, as everything here

    void Note(const char* what, const std::shared_ptr<Request>& r) {
        trace.push_back(std::to_string(clock.nowMs()) + " " + what + " " + std::to_string(r->rid));
    }
    static int64_t Rid(const String& body) { return ParseInteger(TextBetween(body, "rid='", "'")); }
    void Answer(const std::shared_ptr<Request>& r, const String& payload) {
        Note(payload.isEmpty() ? "returned empty" : "answered", r);
        r->answered = true;
        r->reply = "<body xmlns='http://jabber.org/protocol/httpbind'>" + payload + "</body>";
        changed.notify_all();
    }
    // Answers the held request when there is something to say, then takes a
    // request that waited for it.
    void Flush() {
        while (held && !out.isEmpty()) {
            int64_t rid = held->rid;
            Answer(held, out);
            held = nullptr;
            out = String();
            auto next = early.find(rid + 1);
            if (next == early.end()) {
                return;
            }
            auto r = next->second;
            early.erase(next);
            Process(r);
        }
    }
    void Process(const std::shared_ptr<Request>& r) {
        prevRid = r->rid;
        if (held) {
            Answer(held, String());  // returned empty; waiting requests are not looked at
        }
        held = r;
        if (r->body.indexOf("urn:xmpp:ping") >= 0) {
            String iq = r->body.substring(r->body.indexOf("<iq"));
            out += "<iq type='result' id='" + TextBetween(iq, "id='", "'") + "'/>";
        }
        if (r->body.indexOf("type='terminate'") >= 0) {
            Answer(r, String());
            held = nullptr;
            return;
        }
        Flush();
    }
    void Arrive(const std::shared_ptr<Request>& r) {
        Note("arrived", r);
        if (r->body.indexOf("sid=") < 0) {  // session creation
            prevRid = r->rid;
            r->answered = true;
            r->reply = kCreated;
            return;
        }
        if (r->rid != prevRid + 1) {
            outOfOrder = true;
            early[r->rid] = r;
            return;
        }
        Process(r);
    }
    void Say(const String& payload) {
        std::lock_guard<std::mutex> hold(lock);
        out += payload;
        Flush();
    }
};

class HoldingClient : public HttpBindClient {
  public:
    HoldingClient(HoldingManager* m, bool worker) : m_(m), worker_(worker) {}
    int Post(const String& url, const Headers& headers, const String& body, String* reply,
             int* status) override {
        auto r = std::make_shared<HoldingManager::Request>();
        r->rid = HoldingManager::Rid(body);
        r->body = body;
        std::unique_lock<std::mutex> hold(m_->lock);
        m_->maxOut = std::max(m_->maxOut, ++m_->outRequests);
        // The request leaves now, and the transport is told so, as a real
        // client tells it: the transport's margin counts from here, however
        // long this thread took to get here after the request was begun
        // (a pause that the fast fake clock stretches many times over).
        int64_t arrival = m_->clock.nowMs();
        m_->Note(worker_ ? "worker posted" : "posted", r);
        if (!m_->pushWhenPosted.isEmpty() && body.indexOf(m_->pushWhenPosted) >= 0) {
            m_->out += m_->push;
            m_->Flush();
        }
        if (!worker_ && body.indexOf(" ></body>") >= 0) {
            m_->changed.notify_all();
            if (++m_->polls == m_->pushOnPoll) {
                m_->out += m_->push;
                m_->Flush();
            }
            arrival += HoldingManager::kTravelMs;
        }
        // Requests arrive in the order of their arrival times, however the
        // threads that post them are scheduled.
        auto mine = m_->onTheWay.insert(arrival);
        if (onSent_) {
            // Outside the manager's lock: the transport takes its own.
            hold.unlock();
            onSent_();
            hold.lock();
        }
        while (!aborted_ && (m_->clock.nowMs() < arrival || *m_->onTheWay.begin() < arrival)) {
            if (m_->clock.nowMs() < arrival) {
                m_->changed.wait_for(hold, std::chrono::microseconds(100));
            } else {
                m_->changed.wait(hold);
            }
        }
        m_->onTheWay.erase(mine);
        if (!aborted_) {
            m_->Arrive(r);
        }
        m_->changed.notify_all();
        m_->changed.wait(hold, [&] { return r->answered || aborted_; });
        --m_->outRequests;
        *reply = r->reply;
        *status = 200;
        return r->answered ? 0 : -2;
    }
    void Abort() override {
        std::lock_guard<std::mutex> hold(m_->lock);
        aborted_ = true;
        m_->changed.notify_all();
    }
    bool ReportsSent() const override { return true; }
    void SetOnSent(std::function<void()> sent) override { onSent_ = std::move(sent); }

  private:
    HoldingManager* m_;
    bool worker_;
    std::function<void()> onSent_;  // the posting thread's
    bool aborted_ = false;          // guarded by m_->lock
};

// The manager's network and the transport's waits run on one fake clock,
// which a ticker moves on a millisecond at a time, faster than real time.
struct HoldingFixture {
    HoldingFixture() {
        int made = 0;
        transport = std::make_unique<HttpBindTransport>(
            "Jabber", "http://127.0.0.1:1/http-bind",
            [this, made]() mutable { return std::make_unique<HoldingClient>(&m, made++ == 1); },
            m.clock);
        ticker = std::thread([this] {
            while (!stopTicking.load()) {
                m.clock.advance(1);
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        });
    }
    ~HoldingFixture() {
        if (sender.joinable()) {
            sender.join();
        }
        transport->Disconnect();
        stopTicking = true;
        ticker.join();
        if (::testing::Test::HasFailure()) {
            std::lock_guard<std::mutex> hold(m.lock);
            std::string trace;
            for (const std::string& line : m.trace) {
                trace += line + "\n";
            }
            ADD_FAILURE() << "the manager's trace (ms, what, rid):\n" << trace;
        }
    }
    // The real time a step may take. The fake time moves only while the
    // ticker gets the processor, which on a loaded machine is far less often
    // than every 50 us: a request's travel and the arrival margin then take
    // seconds of real time.
    static constexpr std::chrono::seconds kBound{30};
    // Runs step on this (the connection) thread; gives up after the bound,
    // aborting the transport, so that a request left held fails the test
    // instead of hanging.
    void Bounded(const std::function<void()>& step) {
        done = false;
        std::thread watchdog([this] {
            std::unique_lock<std::mutex> hold(doneLock);
            if (!doneChanged.wait_for(hold, kBound, [&] { return done; })) {
                transport->Abort();
            }
        });
        step();
        {
            std::lock_guard<std::mutex> hold(doneLock);
            done = true;
            doneChanged.notify_all();
        }
        watchdog.join();
    }
    // Reads one stanza on the connection thread.
    String ReadOne() {
        XmlView v;
        int err = -1;
        Bounded([&] { err = transport->ReadStanza(v); });
        return err == 0 ? v.ToString() : String("(nothing read)");
    }
    // No request reached the manager ahead of its predecessor, and no more
    // were out at once than managers allow.
    void ExpectRequestsKeptInOrder() {
        std::lock_guard<std::mutex> hold(m.lock);
        EXPECT_FALSE(m.outOfOrder);
        EXPECT_LE(m.maxOut, 2);
    }
    void SendFromOtherThreadWhenPollStarts(const char* stanza) {
        sender = std::thread([this, stanza] {
            {
                std::unique_lock<std::mutex> hold(m.lock);
                m.changed.wait(hold, [&] { return m.polls >= 1; });
            }
            EXPECT_EQ(transport->Send(stanza), 0);
        });
    }

    HoldingManager m;
    std::unique_ptr<HttpBindTransport> transport;
    std::thread sender;
    std::thread ticker;
    std::atomic<bool> stopTicking{false};
    std::mutex doneLock;
    std::condition_variable doneChanged;
    bool done = false;  // guarded by doneLock
};

TEST(HttpBindTransport, AnswerToAnotherThreadsStanzaIsRead) {
    // Another thread sends while the connection thread's poll is still on
    // its way: were the sent request to arrive first, the manager would keep
    // it waiting behind the held poll for good.
    HoldingFixture f;
    ASSERT_EQ(f.transport->Connect("localhost", "h", "1", 0), 0);
    f.SendFromOtherThreadWhenPollStarts(
        "<iq type='get' id='p1'><ping xmlns='urn:xmpp:ping'/></iq>");
    EXPECT_EQ(f.ReadOne(), String("<iq type='result' id='p1'/>"));
    f.ExpectRequestsKeptInOrder();
}

TEST(HttpBindTransport, AnswerOnTheWorkersRequestReleasesThePoll) {
    // The worker's message gets no answer and is held; the server speaks just
    // as the connection thread's next poll leaves, so it says it on the
    // worker's request, and the poll arrives with nothing left to carry.
    HoldingFixture f;
    ASSERT_EQ(f.transport->Connect("localhost", "h", "1", 0), 0);
    f.m.pushOnPoll = 2;
    f.m.push = "<message id='m2'/>";
    f.SendFromOtherThreadWhenPollStarts("<message to='bob@localhost' id='m1'/>");
    EXPECT_EQ(f.ReadOne(), String("<message id='m2'/>"));
    f.ExpectRequestsKeptInOrder();
}

TEST(HttpBindTransport, AnswerOnTheWorkersRequestReleasesTheConnectionThreadsSend) {
    // The worker's message is held while the connection thread reads
    // nothing; the connection thread then sends a stanza of its own, and the
    // server speaks as that request leaves, so it says it on the worker's
    // request and holds the send, which carries nothing back.
    HoldingFixture f;
    ASSERT_EQ(f.transport->Connect("localhost", "h", "1", 0), 0);
    f.m.pushWhenPosted = "id='o1'";
    f.m.push = "<message id='m2'/>";
    f.sender = std::thread([&] { EXPECT_EQ(f.transport->Send("<message id='m1'/>"), 0); });
    {
        std::unique_lock<std::mutex> hold(f.m.lock);
        ASSERT_TRUE(f.m.changed.wait_for(hold, HoldingFixture::kBound, [&] {
            return f.m.held && f.m.held->body.indexOf("id='m1'") >= 0;
        }));
    }
    int sent = -1;
    f.Bounded([&] { sent = f.transport->Send("<message id='o1'/>"); });
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(f.ReadOne(), String("<message id='m2'/>"));
    f.ExpectRequestsKeptInOrder();
}

TEST(HttpBindTransport, AHeldSendOfTheConnectionThreadIsReleased) {
    // One answer brings two stanzas; the connection thread answers the first
    // before it reads the second, and the manager holds that answer's
    // request with nothing to say.
    HoldingFixture f;
    ASSERT_EQ(f.transport->Connect("localhost", "h", "1", 0), 0);
    f.m.Say("<iq type='set' id='s1'/><message id='m2'/>");
    EXPECT_EQ(f.ReadOne(), String("<iq type='set' id='s1'/>"));
    int sent = -1;
    f.Bounded([&] { sent = f.transport->Send("<iq type='result' id='s1'/>"); });
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(f.ReadOne(), String("<message id='m2'/>"));
    f.ExpectRequestsKeptInOrder();
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
