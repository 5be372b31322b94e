#include "xmpp/SocketTransport.h"

#include <gtest/gtest.h>

#include "tests/xmpp/XmppTestPrint.h"

#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {
namespace ZEL_TEST_FILE {

namespace {

// A connection that hands out scripted chunks of server bytes and records
// what was written; with no chunk left a read fails (the server hung up).
class FakeConnection : public StreamConnection {
  public:
    std::deque<std::string> chunks;
    std::string written;
    int connectResult = 0;
    int tlsResult = 0;
    bool tls = false;
    bool zlib = false;
    bool closed = false;
    String peerName;
    CertificateRefusal refusal = CertificateRefusal::kNone;

    // The front chunk is read from an offset: erasing what was read moved
    // the rest of a chunk of megabytes at every read.
    int Read(uint8_t* buffer, int offset, int count) override {
        if (chunks.empty()) {
            return -1;
        }
        const std::string& c = chunks.front();
        int n = std::min<int>(count, static_cast<int>(c.size() - read_));
        std::memcpy(buffer + offset, c.data() + read_, n);
        read_ += static_cast<size_t>(n);
        if (read_ == c.size()) {
            chunks.pop_front();
            read_ = 0;
        }
        return n;
    }
    int Write(const uint8_t* data, int offset, int count) override {
        written.append(reinterpret_cast<const char*>(data) + offset, count);
        return count;
    }
    int Connect(const String&, const String&, int, const String& name) override {
        peerName = name;
        return connectResult;
    }
    void Close() override { closed = true; }
    void Abort() override {
        chunks.clear();
        read_ = 0;
    }
    int StartCompression() override {
        zlib = true;
        return 0;
    }
    int StartTLS() override {
        tls = tlsResult == 0;
        return tlsResult;
    }
    CertificateRefusal LastCertificateRefusal() override { return refusal; }

  private:
    size_t read_ = 0;  // bytes of the front chunk already read
};

// ejabberd's answer on its client port (trimmed), cut in awkward places.
const char* const kHeader =
    "<?xml version='1.0'?><stream:stream id='4123' xmlns='jabber:client' "
    "xmlns:stream='http://etherx.jabber.org/streams' version='1.0'>";
const char* const kFeatures =
    "<stream:features><mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'><mechanism>DIGEST-MD5"
    "</mechanism><mechanism>PLAIN</mechanism></mechanisms><starttls "
    "xmlns='urn:ietf:params:xml:ns:xmpp-tls'/><compression "
    "xmlns='http://jabber.org/features/compress'><method>zlib</method></compression>"
    "</stream:features>";

struct Fixture {
    Fixture() {
        auto c = std::make_unique<FakeConnection>();
        conn = c.get();
        transport = std::make_unique<SocketTransport>(std::move(c));
    }
    FakeConnection* conn;
    std::unique_ptr<SocketTransport> transport;
};

TEST(SocketTransport, OpensTheStreamAndReadsFeatures) {
    Fixture f;
    std::string all = std::string(kHeader) + kFeatures + "<message><body>\xC3\xA9</body></message>";
    for (size_t i = 0; i < all.size(); i += 7) {
        f.conn->chunks.push_back(all.substr(i, 7));
    }
    ASSERT_EQ(f.transport->Connect("localhost", "127.0.0.1", "5222", 0), 0);
    EXPECT_EQ(f.conn->written,
              "<stream:stream to='localhost' version='1.0' xmlns='jabber:client' "
              "xmlns:stream='http://etherx.jabber.org/streams'>");
    EXPECT_EQ(f.transport->StreamId(), String("4123"));
    EXPECT_TRUE(f.transport->HasMechanism("DIGEST-MD5"));
    EXPECT_TRUE(f.transport->HasMechanism("PLAIN"));
    EXPECT_FALSE(f.transport->HasMechanism("plain"));
    EXPECT_TRUE(f.transport->StartTlsOffered());
    EXPECT_TRUE(f.transport->ZlibOffered());
    EXPECT_FALSE(f.transport->IsEncrypted());
    XmlView stanza;
    ASSERT_EQ(f.transport->ReadStanza(stanza), 0);
    EXPECT_EQ(stanza.Child("body").Text(), String(u"\u00e9", 1));
    EXPECT_EQ(f.transport->ReadStanza(stanza), -1);  // the server hung up
}

TEST(SocketTransport, RestartForgetsEarlierFeatures) {
    Fixture f;
    f.conn->chunks = {std::string(kHeader) + kFeatures};
    ASSERT_EQ(f.transport->Connect("localhost", "h", "1", 0), 0);
    ASSERT_EQ(f.transport->StartTls(), 0);
    EXPECT_TRUE(f.transport->IsEncrypted());
    f.conn->chunks = {std::string(kHeader) +
                      "<stream:features><mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>"
                      "<mechanism>PLAIN</mechanism></mechanisms></stream:features>"};
    ASSERT_EQ(f.transport->OpenStream("localhost"), 0);
    EXPECT_FALSE(f.transport->HasMechanism("DIGEST-MD5"));
    EXPECT_TRUE(f.transport->HasMechanism("PLAIN"));
    EXPECT_FALSE(f.transport->StartTlsOffered());
    EXPECT_FALSE(f.transport->ZlibOffered());
}

TEST(SocketTransport, BadOpenings) {
    struct Case {
        const char* what;
        std::string bytes;
        int connectResult;
        int result;
    } cases[] = {
        // Its prefix is bound by no header.
        {"stream error instead of a header",
         "<stream:error><host-unknown xmlns='urn:ietf:params:xml:ns:xmpp-streams'/>"
         "</stream:error>",
         0, XmppTransport::kStreamBroken},
        // As prosody and ejabberd refuse a domain they do not serve.
        {"a domain not served",
         std::string(kHeader) +
             "<stream:error><host-unknown xmlns='urn:ietf:params:xml:ns:xmpp-streams'/><text "
             "xmlns='urn:ietf:params:xml:ns:xmpp-streams'>This server does not serve localhots"
             "</text></stream:error></stream:stream>",
         0, XmppTransport::kHostUnknown},
        {"a domain no longer served",
         std::string(kHeader) +
             "<stream:error><host-gone xmlns='urn:ietf:params:xml:ns:xmpp-streams'/>"
             "</stream:error>",
         0, XmppTransport::kHostUnknown},
        {"another stream error",
         std::string(kHeader) +
             "<stream:error><system-shutdown xmlns='urn:ietf:params:xml:ns:xmpp-streams'/>"
             "</stream:error>",
         0, -1},
        {"no features", std::string(kHeader) + "<message/>", 0, -1},
        {"hung up", std::string(kHeader), 0, -1},
        {"connect refused", "", -7, -7},
        {"features in other namespaces",
         std::string(kHeader) +
             "<stream:features><starttls xmlns='other'/><compression xmlns='x'><method>zlib"
             "</method></compression><compression xmlns='http://jabber.org/features/compress'>"
             "<method>lzw</method></compression></stream:features>",
         0, 0},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.conn->connectResult = c.connectResult;
        f.conn->chunks = {c.bytes};
        EXPECT_EQ(f.transport->Connect("localhost", "h", "1", 0), c.result) << c.what;
        EXPECT_FALSE(f.transport->StartTlsOffered()) << c.what;
        EXPECT_FALSE(f.transport->ZlibOffered()) << c.what;
        EXPECT_FALSE(f.transport->HasMechanism("PLAIN")) << c.what;
    }
}

TEST(SocketTransport, EndOfStreamAndDisconnect) {
    Fixture f;
    f.conn->chunks = {std::string(kHeader) + kFeatures + "<iq/></stream:stream>"};
    ASSERT_EQ(f.transport->Connect("localhost", "h", "1", 1), 0);
    EXPECT_TRUE(f.transport->IsEncrypted());
    XmlView stanza;
    EXPECT_EQ(f.transport->ReadStanza(stanza), 0);
    EXPECT_EQ(f.transport->ReadStanza(stanza), -1);
    f.transport->CloseStream();
    EXPECT_TRUE(f.conn->written.ends_with("<presence type='unavailable'/></stream:stream>"));
    f.transport->Disconnect();
    EXPECT_TRUE(f.conn->closed);
    size_t before = f.conn->written.size();
    EXPECT_EQ(f.transport->Send("<presence/>"), -1);
    EXPECT_EQ(f.conn->written.size(), before);
    EXPECT_EQ(f.transport->BytesOut(), static_cast<int>(before));
}

TEST(SocketTransport, AStreamTheServerBreaksEndsWithAStreamError) {
    struct Case {
        const char* condition;
        std::string stanza;
    } cases[] = {
        {"restricted-xml", "<message><!-- x --></message>"},
        {"not-well-formed", "<message><body>&#0;</body></message>"},
        {"not-well-formed", "<message><body>x</body></iq>"},
        {"not-well-formed", "<message><body>\xC0\xBC/body\xC0\xBE</body></message>"},
        {"not-well-formed", "<?xml version='1.0'?><message/>"},
        {"not-well-formed", "<message><body>x\x01y</body></message>"},
        {"not-well-formed", "<message><body>\xEF\xBF\xBF</body></message>"},
        // A stream header that no restart of ours asked for.
        {"not-well-formed", kHeader},
        // An element whose open tags' names alone pass the limit cannot be
        // passed over.
        {"policy-violation",
         [] {
             std::string s = "<message>";
             for (int k = 0; k <= XmlStreamReader::kDefaultMaxStanzaUnits; ++k) {
                 s += "<a>";
             }
             return s;
         }()},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.conn->chunks = {std::string(kHeader) + kFeatures + "<iq/>" + c.stanza + "<iq/>"};
        ASSERT_EQ(f.transport->Connect("localhost", "h", "1", 0), 0);
        XmlView stanza;
        EXPECT_EQ(f.transport->ReadStanza(stanza), 0);
        size_t before = f.conn->written.size();
        // Our own limit says so: the session counts it apart.
        EXPECT_EQ(f.transport->ReadStanza(stanza), std::string(c.condition) == "policy-violation"
                                                       ? XmppTransport::kStanzaTooLarge
                                                       : XmppTransport::kStreamBroken)
            << c.condition;
        EXPECT_EQ(f.conn->written.substr(before),
                  std::string("<stream:error><") + c.condition +
                      " xmlns='urn:ietf:params:xml:ns:xmpp-streams'/></stream:error>"
                      "</stream:stream>");
        EXPECT_EQ(f.transport->ReadStanza(stanza), -1);
        // Nothing may follow the end of our stream.
        std::string ended = f.conn->written;
        f.transport->CloseStream();
        EXPECT_EQ(f.conn->written, ended);
    }
}

// XMPP streams are UTF-8: a server whose stream names another encoding
// hears why the stream ends, and the opening fails as a broken stream.
TEST(SocketTransport, AnotherEncodingEndsTheStream) {
    for (const char* encoding : {"ISO-8859-1", "UTF-16", "utf-8", "UTF-8"}) {
        SCOPED_TRACE(encoding);
        const bool utf8 = std::string(encoding) == "UTF-8" || std::string(encoding) == "utf-8";
        Fixture f;
        std::string header = kHeader;
        header.insert(header.find("?>"), std::string(" encoding='") + encoding + "'");
        f.conn->chunks = {header + kFeatures};
        EXPECT_EQ(f.transport->Connect("localhost", "h", "1", 0),
                  utf8 ? 0 : XmppTransport::kStreamBroken);
        EXPECT_EQ(
            f.conn->written.ends_with("<stream:error><unsupported-encoding "
                                      "xmlns='urn:ietf:params:xml:ns:xmpp-streams'/></stream:error>"
                                      "</stream:stream>"),
            !utf8);
    }
}

// A stanza over the reader's limit is dropped, and what the server sends
// after it comes; the session hears of it once.
TEST(SocketTransport, AStanzaOverTheLimitIsPassedOver) {
    Fixture f;
    f.conn->chunks = {std::string(kHeader) + kFeatures + "<iq/><message><body>" +
                      std::string(XmlStreamReader::kDefaultMaxStanzaUnits, 'x') +
                      "</body></message><iq id='after'/>"};
    ASSERT_EQ(f.transport->Connect("localhost", "h", "1", 0), 0);
    const size_t before = f.conn->written.size();
    XmlView stanza;
    ASSERT_EQ(f.transport->ReadStanza(stanza), 0);
    EXPECT_EQ(f.transport->TakeStanzasSkipped(), 0);
    ASSERT_EQ(f.transport->ReadStanza(stanza), 0);
    EXPECT_EQ(stanza.Attribute("id"), String("after"));
    EXPECT_EQ(f.transport->TakeStanzasSkipped(), 1);
    EXPECT_EQ(f.transport->TakeStanzasSkipped(), 0);
    EXPECT_EQ(f.conn->written.size(), before);
}

// The certificate is checked against the account's domain, whatever host
// the connection goes to.
TEST(SocketTransport, CertificateNamesTheDomainNotTheHost) {
    Fixture f;
    f.conn->chunks = {std::string(kHeader) + kFeatures};
    ASSERT_EQ(f.transport->Connect("example.org", "xmpp.hoster.net", "5223", 1), 0);
    EXPECT_EQ(f.conn->peerName, String("example.org"));
}

// Bytes the server sent after <proceed/> or <compressed/> were sent before
// the layer changed: a login that took them as if they came through TLS or
// zlib would accept a forged stream (here a new header, features and a
// message) injected in plain text.
// A handshake that refused the certificate, at the connect (TLS from the
// first byte) or at STARTTLS, gives the code of its reason; any other failure
// the connection's own.
TEST(SocketTransport, RefusedCertificateGivesItsReason) {
    const struct {
        CertificateRefusal refusal;
        int code;
    } cases[] = {
        {CertificateRefusal::kNone, -1},
        {CertificateRefusal::kOtherName, XmppTransport::kCertificateOtherName},
        {CertificateRefusal::kExpired, XmppTransport::kCertificateExpired},
        {CertificateRefusal::kNotYetValid, XmppTransport::kCertificateNotYetValid},
        {CertificateRefusal::kUntrusted, XmppTransport::kCertificateUntrusted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        Fixture first;
        first.conn->connectResult = -1;
        first.conn->refusal = c.refusal;
        EXPECT_EQ(first.transport->Connect("localhost", "h", "1", 1), c.code);

        Fixture later;
        later.conn->chunks = {std::string(kHeader) + kFeatures};
        ASSERT_EQ(later.transport->Connect("localhost", "h", "1", 0), 0);
        later.conn->tlsResult = -1;
        later.conn->refusal = c.refusal;
        EXPECT_EQ(later.transport->StartTls(), c.code);
        EXPECT_FALSE(later.transport->IsEncrypted());
    }
}

TEST(SocketTransport, BytesBeforeTheLayerChangeFailIt) {
    const std::string forged = std::string(kHeader) +
                               "<stream:features><mechanisms "
                               "xmlns='urn:ietf:params:xml:ns:xmpp-sasl'><mechanism>PLAIN"
                               "</mechanism></mechanisms></stream:features><message "
                               "from='bank@localhost'><body>send money</body></message>";
    const std::string proceed = "<proceed xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>";
    const std::string compressed = "<compressed xmlns='http://jabber.org/protocol/compress'/>";
    struct Case {
        const char* what;
        bool tls;                        // else compression
        std::vector<std::string> after;  // chunks after the features
        bool starts;
    } cases[] = {
        {"proceed alone", true, {proceed}, true},
        {"proceed, then a forged stream in the same read", true, {proceed + forged}, false},
        {"proceed and a blank", true, {proceed + " "}, false},
        {"compressed alone", false, {compressed}, true},
        {"compressed, then a forged stream in the same read", false, {compressed + forged}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.conn->chunks = {std::string(kHeader) + kFeatures};
        f.conn->chunks.insert(f.conn->chunks.end(), c.after.begin(), c.after.end());
        ASSERT_EQ(f.transport->Connect("localhost", "h", "1", 0), 0);
        ASSERT_EQ(f.transport->Send(c.tls ? "<starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>"
                                          : "<compress xmlns='http://jabber.org/protocol/"
                                            "compress'><method>zlib</method></compress>"),
                  0);
        XmlView answer;
        ASSERT_EQ(f.transport->ReadStanza(answer), 0);
        EXPECT_EQ(answer.Name(), String(c.tls ? "proceed" : "compressed"));
        int started = c.tls ? f.transport->StartTls() : f.transport->StartZlib();
        EXPECT_EQ(started, c.starts ? 0 : -1);
        EXPECT_EQ(c.tls ? f.conn->tls : f.conn->zlib, c.starts);
        EXPECT_EQ(f.transport->IsEncrypted(), c.tls && c.starts);
    }
}

// The same forged stream, sent with the features before the client even
// asked for TLS.
TEST(SocketTransport, AnswerAheadOfTheRequestFailsTheLayerToo) {
    Fixture f;
    f.conn->chunks = {std::string(kHeader) + kFeatures +
                      "<proceed xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>" + kHeader + kFeatures};
    ASSERT_EQ(f.transport->Connect("localhost", "h", "1", 0), 0);
    ASSERT_EQ(f.transport->Send("<starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>"), 0);
    XmlView answer;
    ASSERT_EQ(f.transport->ReadStanza(answer), 0);
    EXPECT_EQ(f.transport->StartTls(), -1);
    EXPECT_FALSE(f.conn->tls);
}

// Once the login has moved on, stanzas come whole however the server cuts
// them: the tag-by-tag reading before a layer change does not lose bytes.
TEST(SocketTransport, StanzasAfterTheLoginMovedOnComeWhole) {
    Fixture f;
    f.conn->chunks = {std::string(kHeader) + kFeatures + "<success/><message><body>a</body>",
                      "</message><iq id='1'/>"};
    ASSERT_EQ(f.transport->Connect("localhost", "h", "1", 1), 0);
    ASSERT_EQ(f.transport->Send("<auth/>"), 0);
    XmlView stanza;
    ASSERT_EQ(f.transport->ReadStanza(stanza), 0);
    EXPECT_EQ(stanza.Name(), String("success"));
    ASSERT_EQ(f.transport->ReadStanza(stanza), 0);
    EXPECT_EQ(stanza.Child("body").Text(), String("a"));
    ASSERT_EQ(f.transport->ReadStanza(stanza), 0);
    EXPECT_EQ(stanza.Attribute("id"), String("1"));
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
