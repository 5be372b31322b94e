// The service stanzas against real servers on loopback, with a scripted
// slixmpp client as the second party: group chat, vCards, discovery,
// registration, search, ad-hoc commands and version.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Base64.h"
#include "foundation/Digest.h"
#include "net/Endpoints.h"
#include "net/Socks5Socket.h"
#include "tests/integration/PeerServer.h"
#include "tests/xmpp/ContactPeer_support.h"
#include "tests/xmpp/ServerLogin_support.h"
#include "tests/xmpp/XmppTestPrint.h"
#include "xmpp/RecordingListener.h"
#include "xmpp/XmppClient.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// Keeps the discovery results as text ("jid|name|node" per item,
// "category|type|name" per identity, then the feature vars), which the
// recording listener leaves out.
class ServiceListener : public RecordingListener {
  public:
    void onXmppDiscoItems(const String& from, const std::vector<DiscoItem>& items) override {
        Keep(items, {});
        RecordingListener::onXmppDiscoItems(from, items);
    }
    void onXmppDiscoInfo(const String& from, const std::vector<DiscoItem>& identities,
                         const std::map<String, String>& features) override {
        Keep(identities, features);
        RecordingListener::onXmppDiscoInfo(from, identities, features);
    }
    // Answers every in-band open, data and close at once, as the
    // application does, and keeps the bytes that arrive.
    void onXmppIbbOpen(const String& from, const String& id, XmlView open) override {
        acks->SendIqResult(from, id);
        RecordingListener::onXmppIbbOpen(from, id, open);
    }
    void onXmppIbbData(const String& from, const String& id, XmlView data, bool inIq) override {
        std::string text = data.Text().bytes();
        std::vector<uint8_t> out(text.size() * 3 / 4 + 2);
        int n = Base64Decode(text.c_str(), out.data(), static_cast<int>(text.size()));
        {
            std::lock_guard<std::mutex> hold(lock_);
            received_.append(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(n));
        }
        if (inIq) {
            acks->SendIqResult(from, id);
        }
        RecordingListener::onXmppIbbData(from, id, data, inIq);
    }
    void onXmppIbbClose(const String& from, const String& id, XmlView close) override {
        acks->SendIqResult(from, id);
        RecordingListener::onXmppIbbClose(from, id, close);
    }
    std::string Received() {
        std::lock_guard<std::mutex> hold(lock_);
        return received_;
    }
    XmppClient* acks = nullptr;  // set before connecting

    std::string Results() {
        std::lock_guard<std::mutex> hold(lock_);
        return results_;
    }

  private:
    void Keep(const std::vector<DiscoItem>& items, const std::map<String, String>& features) {
        std::lock_guard<std::mutex> hold(lock_);
        for (const DiscoItem& i : items) {
            results_ += (i.first + "|" + i.second + "|" + i.third + "\n").toUtf8Bytes();
        }
        for (const auto& f : features) {
            results_ += f.first.toUtf8Bytes() + "\n";
        }
    }
    std::mutex lock_;
    std::string results_;   // guarded by lock_
    std::string received_;  // guarded by lock_
};

// Our client logged in on a real server over STARTTLS (the test CA
// trusted), for the tests of the service stanzas.
class ServerClient {
  public:
    ServerClient(const PeerServer& server, const char* user, const char* password);
    ~ServerClient();

    // The index of the first event from `from` on whose line holds every
    // text, waiting up to 30 s; -1 when none came.
    int WaitLine(std::initializer_list<const char*> texts, int from = 0);
    int EventCount();
    // The event line at an index.
    String Line(int index);
    // Every event so far, one a line, for failure messages.
    std::string Dump() { return EventDump(listener); }

    ServiceListener listener;
    XmppClient client;
    bool ready = false;
};

ServerClient::ServerClient(const PeerServer& server, const char* user, const char* password)
    : client(&listener) {
    listener.acks = &client;
    ServerLogin login;
    login.user = user;
    login.password = password;
    ready = LogIn(client, listener, server, login);
}

ServerClient::~ServerClient() {
    client.Stop();
}

int ServerClient::WaitLine(std::initializer_list<const char*> texts, int from) {
    return WaitEventLine(listener, "", std::vector<std::string>(texts.begin(), texts.end()), from);
}

String ServerClient::Line(int index) {
    std::vector<String> lines = listener.Events();
    return index >= 0 && static_cast<size_t>(index) < lines.size() ? lines[index] : String();
}

int ServerClient::EventCount() {
    return static_cast<int>(listener.Events().size());
}

// A slixmpp client of the test accounts (tests/integration/xmpp_contact.py).
std::unique_ptr<ContactPeer> Contact(const PeerServer& server, const char* user,
                                     const char* password) {
    return std::make_unique<ContactPeer>(std::string(user) + "@localhost", password,
                                         server.port("c2s_port"), server.value("ca_file"));
}

// Alice (our client) and Bob (slixmpp) logged in on one server.
struct AliceAndBob {
    explicit AliceAndBob(const PeerServer& server)
        : alice(server, "alice", "alicepw"),
          bob("bob@localhost", "bobpw", server.port("c2s_port"), server.value("ca_file")),
          full(alice.client.FullJid().toUtf8Bytes()),
          bobJid(String::fromUtf8Bytes(bob.FullJid())),
          mark(alice.EventCount()) {}
    bool ready() const { return alice.ready && !bob.FullJid().empty(); }
    // Logs the two in on server and runs one of the scenarios below.
    static void Run(const PeerServer& server, void (AliceAndBob::*scenario)(const PeerServer&)) {
        AliceAndBob two(server);
        ASSERT_TRUE(two.ready()) << two.alice.Dump();
        (two.*scenario)(server);
    }
    void InBandTransfer(const PeerServer& server);
    void Socks5Transfer(const PeerServer& server);
    void Socks5FromPeer(const PeerServer& server);
    void Commands(const PeerServer& server);
    void ServiceAccountAndGateway(const PeerServer& server);

    ServerClient alice;
    XmppClient& a = alice.client;
    ContactPeer bob;
    std::string full;  // Alice's full JID
    String bobJid;
    size_t seen = 0;  // Bob's lines read so far
    int mark;         // Alice's events before the test's own
};

// What a contact printed, for failure messages.
std::string Said(ContactPeer& peer) {
    std::string all;
    for (const std::string& line : peer.Lines()) {
        all += line.substr(0, 600) + "\n";
    }
    return all;
}

class EjabberdServices : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { server = new PeerServer("ejabberd"); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(server->ok()) << server->error(); }
    static PeerServer* server;
};
PeerServer* EjabberdServices::server = nullptr;

class ProsodyServices : public EjabberdServices {
  protected:
    static void SetUpTestSuite() { server = new PeerServer("prosody"); }
};

const char* const kRoom = "r1@conference.localhost";

// Alice (our client) makes a room, protects it with a password through the
// configuration form, and runs it while Bob (slixmpp) joins, talks, changes
// his nick, is kicked and banned; Carol (our client again) needs the password.
// refusalReported: the server's refusal of a join repeats the room element,
// so the dispatcher hands it on (ejabberd); prosody's does not, and the
// refusal shows only as the missing self-presence.
void GroupChat(const PeerServer& server, bool refusalReported) {
    ServerClient alice(server, "alice", "alicepw");
    ASSERT_TRUE(alice.ready);
    XmppClient& a = alice.client;
    ASSERT_EQ(a.JoinRoomWithoutPassword(kRoom, "Alice"), 1);
    ASSERT_GE(alice.WaitLine({"onXmppRoomPresence", "r1@conference.localhost/Alice", "110"}), 0);

    ASSERT_EQ(a.RequestRoomConfig(kRoom, "en"), 1);
    ASSERT_GE(alice.WaitLine({"onXmppRoomConfiguration", "muc#roomconfig_roomsecret"}), 0);
    ASSERT_EQ(a.SubmitRoomConfig(
                  kRoom,
                  "<x xmlns='jabber:x:data' type='submit'><field var='FORM_TYPE'><value>"
                  "http://jabber.org/protocol/muc#roomconfig</value></field><field "
                  "var='muc#roomconfig_passwordprotectedroom'><value>1</value></field><field "
                  "var='muc#roomconfig_roomsecret'><value>s3cret</value></field></x>"),
              1);
    int mark = alice.EventCount();
    ASSERT_EQ(a.RequestRoomConfig(kRoom, "en"), 1);
    ASSERT_GE(alice.WaitLine({"onXmppRoomConfiguration", "s3cret"}, mark), 0);

    {
        ServerClient carol(server, "carol", "carolpw");
        ASSERT_TRUE(carol.ready);
        ASSERT_EQ(carol.client.JoinRoomWithoutPassword(kRoom, "Carol"), 1);
        if (refusalReported) {
            EXPECT_GE(carol.WaitLine({"onXmppMessageError", kRoom}), 0) << carol.Dump();
        }
        int before = carol.EventCount();
        ASSERT_EQ(carol.client.JoinRoomWithPassword(kRoom, "Carol", "s3cret"), 1);
        int joined = carol.WaitLine({"onXmppRoomPresence", "r1@conference.localhost/Carol", "110"});
        EXPECT_GE(joined, before) << carol.Dump();
        ASSERT_EQ(carol.client.LeaveRoom(kRoom, "Carol"), 1);
        EXPECT_GE(carol.WaitLine({"onXmppRoomPresence", "unavailable", "110"}), 0);
    }

    std::unique_ptr<ContactPeer> bobPeer = Contact(server, "bob", "bobpw");
    ContactPeer& bob = *bobPeer;
    ASSERT_FALSE(bob.FullJid().empty()) << Said(bob);
    size_t seen = 0;
    std::string join =
        "<presence to='r1@conference.localhost/Bob'><x "
        "xmlns='http://jabber.org/protocol/muc'><password>s3cret</password></x></presence>";
    bob.Send(join);
    mark = alice.WaitLine({"onXmppRoomPresence", "r1@conference.localhost/Bob"});
    ASSERT_GE(mark, 0) << Said(bob);
    ASSERT_EQ(a.SendGroupMessage(kRoom, "hi bob"), 1);
    ASSERT_FALSE(bob.WaitStanza(seen, {"<body>hi bob</body>"}).empty()) << Said(bob);
    bob.Send(
        "<message to='r1@conference.localhost' type='groupchat'><body>hi alice</body>"
        "</message>");
    ASSERT_GE(alice.WaitLine({"onXmppRoomMessage r1@conference.localhost/Bob hi alice"}), 0);
    ASSERT_EQ(a.SetRoomSubject(kRoom, "Plans & more"), 1);
    ASSERT_GE(alice.WaitLine({"onXmppRoomMessage", "Plans & more"}), 0);
    EXPECT_FALSE(bob.WaitStanza(seen, {"<subject>Plans &amp; more</subject>"}).empty());
    bob.Send("<presence to='r1@conference.localhost/Bobby'/>");
    mark = alice.WaitLine({"onXmppRoomPresence", "r1@conference.localhost/Bobby"});
    ASSERT_GE(mark, 0) << Said(bob);

    ASSERT_EQ(a.SetRole(String(kRoom) + "/Bobby", Role::None, ""), 1);
    mark = alice.WaitLine({"onXmppRoomPresence", "/Bobby", "307"}, mark);
    ASSERT_GE(mark, 0) << Said(bob);
    EXPECT_FALSE(bob.WaitStanza(seen, {"code=\"307\""}).empty()) << Said(bob);
    bob.Send(join);
    mark = alice.WaitLine({"onXmppRoomPresence", "r1@conference.localhost/Bob'"}, mark);
    if (mark < 0) {
        mark = alice.WaitLine({"onXmppRoomPresence", "r1@conference.localhost/Bob\""});
    }
    ASSERT_GE(mark, 0) << Said(bob);

    ASSERT_EQ(a.SetAffiliation(kRoom, "bob@localhost", Affiliation::Member, ""), 1);
    ASSERT_EQ(a.RequestAffiliationList(kRoom, Affiliation::Member), 1);
    EXPECT_GE(alice.WaitLine({"onXmppMucList", "bob@localhost", "member"}, mark), 0);
    ASSERT_EQ(
        a.SetAffiliation(String(kRoom) + "/Alice", "bob@localhost", Affiliation::Outcast, "bye"),
        1);
    EXPECT_GE(alice.WaitLine({"onXmppRoomPresence", "301"}, mark), 0);
    EXPECT_FALSE(bob.WaitStanza(seen, {"code=\"301\""}).empty()) << Said(bob);
    mark = alice.EventCount();
    ASSERT_EQ(a.RequestAffiliationList(kRoom, Affiliation::Outcast), 1);
    EXPECT_GE(alice.WaitLine({"onXmppMucList", "bob@localhost", "outcast"}, mark), 0);
    ASSERT_EQ(a.RequestAffiliationList(kRoom, Affiliation::Owner), 1);
    EXPECT_GE(alice.WaitLine({"onXmppMucList", "alice@localhost", "owner"}, mark), 0);
    ASSERT_EQ(a.SetAffiliationItem(kRoom, "carol@localhost", Affiliation::Admin), 1);
    ASSERT_EQ(a.RequestAffiliationList(kRoom, Affiliation::Admin), 1);
    EXPECT_GE(alice.WaitLine({"onXmppMucList", "carol@localhost", "admin"}, mark), 0);
    ASSERT_EQ(a.LeaveRoom(kRoom, "Alice"), 1);
    EXPECT_GE(alice.WaitLine({"onXmppRoomPresence", "unavailable", "110"}, mark), 0);
    EXPECT_EQ(alice.listener.Count("onXmppError"), 0);
}

TEST_F(EjabberdServices, GroupChat) {
    GroupChat(*server, true);
}

TEST_F(ProsodyServices, GroupChat) {
    GroupChat(*server, false);
}

const char* const kHash = "5c6b3ba8a45a6b0e8e1a7f1c8e0d1c6a0e2f4d31";

// A 1x1 PNG picture.
const char* const kPhoto =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+"
    "M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";

// Search: the form, then a search for the nick of Alice's vCard.
void Search(ServerClient& alice, bool ejabberd, int mark) {
    XmppClient& a = alice.client;
    ASSERT_EQ(a.RequestSearchForm("vjud.localhost"), 1);
    EXPECT_GE(alice.WaitLine({"onXmppSearchForm vjud.localhost"}, mark), 0);
    ASSERT_EQ(
        a.SubmitSearch("vjud.localhost", ejabberd ? "<x xmlns='jabber:x:data' type='submit'><field "
                                                    "var='nick'><value>ally</value></field></x>"
                                                  : "<nick>ally</nick><email>zz</email>"),
        1);
    EXPECT_GE(alice.WaitLine({"onXmppSearchResult vjud.localhost", "alice@localhost"}, mark), 0)
        << alice.Dump();
}

// vCards with a photo, discovery, registration, search, ad-hoc commands and
// version, with Bob (slixmpp) as the contact.
void Services(const PeerServer& server, bool ejabberd) {
    ServerClient alice(server, "alice", "alicepw");
    ASSERT_TRUE(alice.ready);
    XmppClient& a = alice.client;

    // Our own vCard with a photo and a nick the directory finds.
    ASSERT_EQ(a.PublishVCard(String("<vCard xmlns='vcard-temp'><FN>Alice Test</FN><NICKNAME>ally"
                                    "</NICKNAME><EMAIL><USERID>zz@localhost</USERID></EMAIL>"
                                    "<PHOTO><TYPE>image/png</TYPE><BINVAL>") +
                             kPhoto + "</BINVAL></PHOTO></vCard>"),
              1);
    ASSERT_EQ(a.RequestOwnVCard(), 1);
    ASSERT_GE(alice.WaitLine({"onXmppVCard", "Alice Test", kPhoto}), 0) << alice.Dump();
    EXPECT_FALSE(alice.listener.Has("onXmppVCardUpdateError"));

    // Bob (slixmpp) publishes his, answers our version request (slixmpp's
    // own answer) and sees our avatar hash in our presence.
    std::unique_ptr<ContactPeer> bobPeer = Contact(server, "bob", "bobpw");
    ContactPeer& bob = *bobPeer;
    ASSERT_FALSE(bob.FullJid().empty()) << Said(bob);
    size_t seen = 0;
    bob.Send("<iq type='set' id='bv1'><vCard xmlns='vcard-temp'><FN>Bob Peer</FN></vCard></iq>");
    ASSERT_FALSE(bob.WaitStanza(seen, {"id=\"bv1\"", "result"}).empty()) << Said(bob);
    String bobJid = String::fromUtf8Bytes(bob.FullJid());
    int mark = alice.EventCount();
    ASSERT_EQ(a.RequestVCard("bob@localhost"), 1);
    EXPECT_GE(alice.WaitLine({"onXmppVCard bob@localhost", "Bob Peer"}, mark), 0);
    ASSERT_EQ(a.RequestVersion(bobJid), 1);
    EXPECT_GE(alice.WaitLine({"onXmppClientVersion", "slixpeer 1.0"}, mark), 0);
    a.SetAvatarHash(kHash);
    ASSERT_EQ(a.SendDirectedPresence("bob@localhost"), 1);
    EXPECT_FALSE(bob.WaitStanza(seen, {std::string("<photo>") + kHash + "</photo>"}).empty())
        << Said(bob);

    // Discovery: the server's components, a room service's identity, and
    // the bytestream proxy found by the probe.
    mark = alice.EventCount();
    ASSERT_EQ(a.BrowseItems("localhost", ""), 1);
    ASSERT_GE(alice.WaitLine({"onXmppDiscoItems localhost"}, mark), 0);
    EXPECT_NE(alice.listener.Results().find("conference.localhost||"), std::string::npos)
        << alice.listener.Results();
    ASSERT_EQ(a.BrowseInfo("conference.localhost", ""), 1);
    ASSERT_GE(alice.WaitLine({"onXmppDiscoInfo conference.localhost"}, mark), 0);
    EXPECT_NE(alice.listener.Results().find("conference|text|"), std::string::npos);
    EXPECT_NE(alice.listener.Results().find("http://jabber.org/protocol/muc\n"), std::string::npos);
    ASSERT_EQ(a.DiscoverServerItems("localhost"), 1);
    EXPECT_GE(alice.WaitLine({"onXmppBytestreamProxy proxy.localhost"}, mark), 0);
    ASSERT_EQ(a.QueryStreamhost("proxy.localhost"), 1);
    EXPECT_GE(alice.WaitLine({"onXmppStreamHost proxy.localhost", "127.0.0.1",
                              server.value("proxy_port").c_str()},
                             mark),
              0)
        << alice.Dump();
    ASSERT_EQ(a.BrowseItems("nobody.localhost", ""), 1);
    EXPECT_GE(alice.WaitLine({"onXmppDiscoItemsError nobody.localhost"}, mark), 0);

    // In-band registration: the form, then a submit that keeps the password.
    ASSERT_EQ(a.RequestRegisterForm("localhost"), 1);
    EXPECT_GE(alice.WaitLine({"onXmppRegisterForm localhost", "<username"}, mark), 0);
    ASSERT_EQ(
        a.SubmitRegisterForm("localhost", "<username>alice</username><password>alicepw</password>"),
        1);
    EXPECT_GE(alice.WaitLine({"onXmppRegisterSubmit"}, mark), 0);
    EXPECT_FALSE(alice.listener.Has("onXmppRegisterSubmitError")) << alice.Dump();

    // Search: ejabberd takes a data form only, prosody the old fields (its
    // directory comes with the prosody-modules package).
    if (!ejabberd && !std::filesystem::exists("/usr/lib/prosody/modules/mod_vjud")) {
        std::fprintf(stderr, "prosody's directory module is not installed: search skipped\n");
    } else {
        Search(alice, ejabberd, mark);
    }

    // Ad-hoc commands: the list, then one a normal user may run.
    ASSERT_EQ(a.BrowseItems("localhost", "http://jabber.org/protocol/commands"), 1);
    EXPECT_GE(alice.WaitLine({"onXmppDiscoItems localhost"}, mark + 1), 0);
    const char* node = ejabberd ? "ping" : "uptime";
    ASSERT_EQ(a.ExecuteCommand("localhost", node, "", "", ""), 1);
    EXPECT_GE(alice.WaitLine({"onXmppExecuteCommandResult localhost", "completed"}, mark), 0)
        << alice.Dump();
    ASSERT_EQ(a.ExecuteCommand("localhost", "no-such-command", "", "", ""), 1);
    EXPECT_GE(alice.WaitLine({"onXmppExecuteCommandError localhost"}, mark), 0);

    ASSERT_EQ(a.RequestVersion("localhost"), 1);
    EXPECT_GE(alice.WaitLine({"onXmppClientVersion localhost"}, mark), 0);
    EXPECT_EQ(alice.listener.Count("onXmppError"), 0);
}

TEST_F(EjabberdServices, VCardDiscoveryAndForms) {
    Services(*server, true);
}

TEST_F(ProsodyServices, VCardDiscoveryAndForms) {
    Services(*server, false);
}

// n bytes of every value, in a fixed mixed order.
std::string TestBytes(size_t n, unsigned seed) {
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes[i] = static_cast<char>(seed >> 16);
    }
    return bytes;
}

std::string WriteFile(const PeerServer& server, const char* name, const std::string& bytes) {
    std::string path = server.dir() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

String ShaOf(const std::string& bytes) {
    return Sha1Hex(String(bytes.data(), 0, static_cast<int>(bytes.size())));
}

const char* const kSi =
    "<si xmlns='http://jabber.org/protocol/si' profile='http://jabber.org/protocol/si/"
    "profile/file-transfer' ";

// The offer of a file by SI whose one stream method is method.
std::string SiOffer(const std::string& id, const std::string& to, const std::string& sid,
                    const std::string& name, size_t size, const std::string& method) {
    return "<iq type='set' id='" + id + "' to='" + to + "'>" + kSi + "id='" + sid +
           "'><file xmlns='http://jabber.org/protocol/si/profile/file-transfer' name='" + name +
           "' size='" + std::to_string(size) +
           "'/><feature xmlns='http://jabber.org/protocol/feature-neg'><x xmlns='jabber:x:data' "
           "type='form'><field var='stream-method' type='list-single'><option><value>" +
           method + "</value></option></field></x></feature></si></iq>";
}

// The answer that accepts the SI offer stanza with the stream method.
std::string SiAccept(const std::string& offer, const std::string& to, const std::string& method) {
    return "<iq type='result' id='" + ContactPeer::Attribute(offer, "id") + "' to='" + to +
           "'><si xmlns='http://jabber.org/protocol/si'><feature "
           "xmlns='http://jabber.org/protocol/feature-neg'><x xmlns='jabber:x:data' "
           "type='submit'><field var='stream-method'><value>" +
           method + "</value></field></x></feature></si></iq>";
}

// Stream-initiation offers both ways, accepted and declined, and the file
// moved in-band both ways with Bob (slixmpp); what arrives must hash alike.
void AliceAndBob::InBandTransfer(const PeerServer& server) {
    const String ibb = "http://jabber.org/protocol/ibb";
    std::string ours = TestBytes(10000, 7);
    std::string theirs = TestBytes(7001, 11);
    std::string theirPath = WriteFile(server, "bob.bin", theirs);

    // Ours to Bob, in 2048-byte blocks as message stanzas.
    bob.Command({"ibb-receive"});
    ASSERT_EQ(a.OfferFile(bobJid, "ftask-o1", "s1", "alice.bin", static_cast<int>(ours.size()),
                          "test & file", {ibb}),
              1);
    std::string offer = bob.WaitStanza(seen, {"name=\"alice.bin\""});
    ASSERT_FALSE(offer.empty()) << Said(bob);
    EXPECT_NE(offer.find("test &amp; file"), std::string::npos) << offer;
    bob.Send(SiAccept(offer, full, ibb.toUtf8Bytes()));
    ASSERT_GE(alice.WaitLine({"onXmppFileTransferAccepted", "ftask-o1", ibb.narrow()}, mark), 0)
        << Said(bob);
    ASSERT_EQ(a.IbbOpen(bobJid, "ftask-i1", "s1", 2048), 1);
    ASSERT_GE(alice.WaitLine({"onXmppIbbOpened", "ftask-i1"}, mark), 0) << Said(bob);
    for (size_t at = 0, seq = 0; at < ours.size(); at += 2048, ++seq) {
        String block(ours.data(), static_cast<int>(at),
                     static_cast<int>(std::min<size_t>(2048, ours.size() - at)));
        ASSERT_EQ(a.IbbSendData(bobJid, String("ftask-d") + static_cast<int>(seq), "s1",
                                static_cast<int>(seq), Base64EncodeText(block)),
                  1);
    }
    ASSERT_EQ(a.IbbClose(bobJid, "ftask-c1", "s1"), 1);
    EXPECT_FALSE(bob.WaitFor("received\tibb\t" + ShaOf(ours).toUtf8Bytes()).empty()) << Said(bob);

    // A second offer Bob declines.
    ASSERT_EQ(a.OfferFile(bobJid, "ftask-o2", "s2", "second.bin", 1, "", {ibb}), 1);
    offer = bob.WaitStanza(seen, {"name=\"second.bin\""});
    ASSERT_FALSE(offer.empty()) << Said(bob);
    bob.Send("<iq type='error' id='" + ContactPeer::Attribute(offer, "id") + "' to='" + full +
             "'><error code='403'>Declined</error></iq>");
    EXPECT_GE(alice.WaitLine({"onXmppFileTransferError", "ftask-o2", "Declined"}, mark), 0)
        << Said(bob);

    // Bob's to us: accepted, moved in iq stanzas that we answer.
    bob.Send(SiOffer("bo1", full, "bsid", "bob.bin", theirs.size(), ibb.toUtf8Bytes()));
    ASSERT_GE(alice.WaitLine({"onXmppFileTransferOffer", "bo1", "bob.bin"}, mark), 0) << Said(bob);
    ASSERT_EQ(a.AcceptFileOffer(bobJid, "bo1", ibb), 1);
    ASSERT_FALSE(bob.WaitStanza(seen, {"id=\"bo1\"", "stream-method"}).empty()) << Said(bob);
    bob.Command({"ibb-send", full, "bsid", theirPath});
    ASSERT_GE(alice.WaitLine({"onXmppIbbClose", "bsid"}, mark), 0) << Said(bob);
    EXPECT_EQ(ShaOf(alice.listener.Received()), ShaOf(theirs));
    EXPECT_FALSE(bob.WaitFor("sent\tibb\tbsid").empty()) << Said(bob);
    bob.Send(SiOffer("bo2", full, "bsid2", "no.bin", 1, ibb.toUtf8Bytes()));
    ASSERT_GE(alice.WaitLine({"onXmppFileTransferOffer", "bo2", "no.bin"}, mark), 0);
    ASSERT_EQ(a.DeclineFileOffer(bobJid, "bo2"), 1);
    EXPECT_FALSE(bob.WaitStanza(seen, {"id=\"bo2\"", "error"}).empty()) << Said(bob);

    a.ForgetPendingOwner("s1");
    // Only the declined offer failed: no block was refused.
    EXPECT_EQ(alice.listener.Count("onXmppFileTransferError"), 1) << alice.Dump();
    EXPECT_EQ(alice.listener.Count("onXmppError"), 0);
}

TEST_F(EjabberdServices, InBandTransfer) {
    AliceAndBob::Run(*server, &AliceAndBob::InBandTransfer);
}

TEST_F(ProsodyServices, InBandTransfer) {
    AliceAndBob::Run(*server, &AliceAndBob::InBandTransfer);
}

// The value of an attribute in an event line (either quote).
std::string AttributeIn(const String& line, const char* name) {
    return ContactPeer::Attribute(line.toUtf8Bytes(), name);
}

const char* const kBytestreams = "http://jabber.org/protocol/bytestreams";

// Ours to Bob through the server's SOCKS5 proxy: offer with the bytestream
// method, the proxy's address, the streamhost offer Bob (slixmpp) connects
// to and confirms, our own connection, activation, and the bytes.
void AliceAndBob::Socks5Transfer(const PeerServer& server) {
    std::string ours = TestBytes(30000, 5);

    bob.Command({"socks5-receive"});
    ASSERT_EQ(a.OfferFile(bobJid, "ftask-s1", "ss1", "socks.bin", static_cast<int>(ours.size()), "",
                          {kBytestreams}),
              1);
    std::string offer = bob.WaitStanza(seen, {"name=\"socks.bin\""});
    ASSERT_FALSE(offer.empty()) << Said(bob);
    bob.Send(SiAccept(offer, full, kBytestreams));
    ASSERT_GE(alice.WaitLine({"onXmppFileTransferAccepted", "ftask-s1"}, mark), 0) << Said(bob);
    ASSERT_EQ(a.QueryStreamhost("proxy.localhost"), 1);
    int found = alice.WaitLine({"onXmppStreamHost proxy.localhost"}, mark);
    ASSERT_GE(found, 0) << alice.Dump();
    String line = alice.Line(found);
    String proxyJid = String::fromUtf8Bytes(AttributeIn(line, "jid"));
    String host = String::fromUtf8Bytes(AttributeIn(line, "host"));
    String port = String::fromUtf8Bytes(AttributeIn(line, "port"));
    ASSERT_EQ(a.OfferStreamhost(bobJid, "ftask-s2", "ss1", proxyJid, host, port, ""), 1);
    ASSERT_GE(alice.WaitLine({"onXmppStreamHostUsed", "ftask-s2"}, mark), 0)
        << alice.Dump() << Said(bob);

    Socks5Socket socket;
    ASSERT_EQ(socket.ConnectSOCKS5(host, port, "ss1", a.FullJid(), bobJid), 0);
    ASSERT_EQ(a.ActivateBytestream(proxyJid, "ftask-s3", "ss1", bobJid), 1);
    ASSERT_GE(alice.WaitLine({"onXmppStreamActivated", "ftask-s3"}, mark), 0) << alice.Dump();
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(ours.data());
    for (size_t at = 0; at < ours.size(); at += 2048) {
        int n = static_cast<int>(std::min<size_t>(2048, ours.size() - at));
        ASSERT_EQ(socket.Write(bytes, static_cast<int>(at), n), n);
    }
    socket.Close();
    std::string received = bob.WaitFor("received\tsocks5\t", {}, 30000);
    EXPECT_EQ(received,
              "received\tsocks5\t" + ShaOf(ours).toUtf8Bytes() + "\t" + std::to_string(ours.size()))
        << Said(bob);
    EXPECT_EQ(alice.listener.Count("onXmppFileTransferError"), 0);
}

TEST_F(EjabberdServices, Socks5Transfer) {
    AliceAndBob::Run(*server, &AliceAndBob::Socks5Transfer);
}

TEST_F(ProsodyServices, Socks5Transfer) {
    AliceAndBob::Run(*server, &AliceAndBob::Socks5Transfer);
}

// Everything a SOCKS5 stream carries to its end; a watchdog ends the read
// should the proxy never close it.
std::string ReadToEnd(Socks5Socket& socket) {
    std::string all;
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> hold(lock);
        if (!finished.wait_for(hold, std::chrono::seconds(60), [&] { return done; })) {
            socket.Abort();
        }
    });
    uint8_t buffer[4096];
    int n;
    while ((n = socket.Read(buffer, 0, sizeof buffer)) > 0) {
        all.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
    }
    {
        std::lock_guard<std::mutex> hold(lock);
        done = true;
    }
    finished.notify_all();
    watchdog.join();
    return all;
}

// Bob's file to us through the server's SOCKS5 proxy: Bob (slixmpp) offers
// it, we accept, he offers the proxy as streamhost, we connect to it and
// confirm, he connects, activates and sends.
void AliceAndBob::Socks5FromPeer(const PeerServer& server) {
    std::string theirs = TestBytes(50001, 13);
    std::string theirPath = WriteFile(server, "peer.bin", theirs);

    bob.Send(SiOffer("bs1", full, "bss1", "peer.bin", theirs.size(), kBytestreams));
    ASSERT_GE(alice.WaitLine({"onXmppFileTransferOffer", "bs1", "peer.bin"}, mark), 0) << Said(bob);
    ASSERT_EQ(a.AcceptFileOffer(bobJid, "bs1", kBytestreams), 1);
    ASSERT_FALSE(bob.WaitStanza(seen, {"id=\"bs1\"", kBytestreams}).empty()) << Said(bob);
    bob.Command({"socks5-send", full, "bss1", theirPath});
    int found = alice.WaitLine({"onXmppStreamHostOffer", "bss1"}, mark);
    ASSERT_GE(found, 0) << alice.Dump() << Said(bob);
    String line = alice.Line(found);
    std::vector<std::string> words;
    for (std::string rest = line.toUtf8Bytes(); words.size() < 3;) {
        size_t blank = rest.find(' ');
        words.push_back(rest.substr(0, blank));
        rest = blank == std::string::npos ? std::string() : rest.substr(blank + 1);
    }
    EXPECT_EQ(words[1], bob.FullJid());
    String offerId = String::fromUtf8Bytes(words[2]);
    String proxyJid = String::fromUtf8Bytes(AttributeIn(line, "jid"));
    String host = String::fromUtf8Bytes(AttributeIn(line, "host"));
    String port = String::fromUtf8Bytes(AttributeIn(line, "port"));
    EXPECT_EQ(port.toUtf8Bytes(), server.value("proxy_port"));

    Socks5Socket socket;
    ASSERT_EQ(socket.ConnectSOCKS5(host, port, "bss1", bobJid, a.FullJid()), 0);
    ASSERT_EQ(a.SendStreamhostUsed(bobJid, offerId, proxyJid), 1);
    std::string arrived = ReadToEnd(socket);
    socket.Close();
    EXPECT_FALSE(bob.WaitFor("sent\tsocks5\tbss1").empty()) << Said(bob);
    EXPECT_EQ(arrived.size(), theirs.size());
    EXPECT_EQ(ShaOf(arrived), ShaOf(theirs));
    EXPECT_EQ(alice.listener.Count("onXmppError"), 0);
}

TEST_F(EjabberdServices, Socks5FromPeer) {
    AliceAndBob::Run(*server, &AliceAndBob::Socks5FromPeer);
}

TEST_F(ProsodyServices, Socks5FromPeer) {
    AliceAndBob::Run(*server, &AliceAndBob::Socks5FromPeer);
}

const char* const kAddUser = "http://jabber.org/protocol/admin#add-user";

// A data form submit of the fields (var, value).
String Submit(std::initializer_list<std::pair<const char*, const char*>> fields) {
    String form = "<x xmlns='jabber:x:data' type='submit'>";
    for (const auto& f : fields) {
        form += String("<field var='") + f.first + "'><value>" + f.second + "</value></field>";
    }
    return form + "</x>";
}

// Multi-step ad-hoc commands: the server's own add-user (Alice is its
// admin), run to its end with the step's action and cancelled; and Bob's
// two-step command, moved on, back and completed. Each step's form and the
// session id must reach the listener, and the last answer its note.
void AliceAndBob::Commands(const PeerServer& server) {
    bool ejabberd = server.value("kind") == "ejabberd";
    auto step = [&](const String& to, const char* node, const char* action, const String& session,
                    const String& payload, const std::vector<std::string>& expect) {
        int before = alice.EventCount();
        EXPECT_EQ(a.ExecuteCommand(to, node, action, session, payload), 1);
        int found = WaitEventLine(alice.listener, "onXmppExecuteCommandResult", expect, before);
        EXPECT_GE(found, 0) << action << "\n" << alice.Dump() << Said(bob);
        return String::fromUtf8Bytes(AttributeIn(alice.Line(found), "sessionid"));
    };

    String session = step("localhost", kAddUser, "execute", "", "", {"executing", "accountjid"});
    ASSERT_FALSE(session.isEmpty()) << alice.Dump();
    // prosody offers "next" besides "complete" for its one form; ejabberd
    // only "complete".
    step("localhost", kAddUser, ejabberd ? "complete" : "next", session,
         Submit({{"FORM_TYPE", "http://jabber.org/protocol/admin"},
                 {"accountjid", "dave@localhost"},
                 {"password", "davepw"},
                 {"password-verify", "davepw"}}),
         {"completed"});
    {
        ServerClient dave(server, "dave", "davepw");
        EXPECT_TRUE(dave.ready) << "the account the command added cannot log in";
    }
    session = step("localhost", kAddUser, "", "", "", {"executing"});
    step("localhost", kAddUser, "cancel", session, "", {"canceled", session.toUtf8Bytes()});

    session = step(bobJid, "two-steps", "", "", "", {"executing", "var='first'", "next"});
    ASSERT_FALSE(session.isEmpty()) << alice.Dump();
    step(bobJid, "two-steps", "next", session, Submit({{"first", "one"}}),
         {"executing", "var='second'", session.toUtf8Bytes()});
    step(bobJid, "two-steps", "prev", session, "", {"executing", "var='first'"});
    step(bobJid, "two-steps", "next", session, Submit({{"first", "uno"}}), {"var='second'"});
    step(bobJid, "two-steps", "complete", session, Submit({{"second", "two"}}),
         {"completed", "first=uno second=two"});
    EXPECT_EQ(alice.listener.Count("onXmppError"), 0);
}

TEST_F(EjabberdServices, MultiStepCommands) {
    AliceAndBob::Run(*server, &AliceAndBob::Commands);
}

TEST_F(ProsodyServices, MultiStepCommands) {
    AliceAndBob::Run(*server, &AliceAndBob::Commands);
}

// Sends a message from peer to Alice and waits for it: what reached Alice
// before it has been handled.
void Marker(AliceAndBob& two, ContactPeer& peer, const char* text) {
    peer.Send("<message to='" + two.full + "' type='chat'><body>" + text + "</body></message>");
    EXPECT_GE(two.alice.WaitLine({"onXmppMessage", text}), 0) << Said(peer);
}

// The calling service played by Bob: our command and its reply, which only
// the configured account may send; a gateway played by a component of the
// server: registering, its subscription requests (only from its own host),
// the foreign roster changes and leaving it. The shared status: pushes from
// another client of the account or a contact change nothing.
void AliceAndBob::ServiceAccountAndGateway(const PeerServer& server) {
    const std::string ns = XmppClient::ServiceNamespace;
    std::string aliceJid = a.FullJid().toUtf8Bytes();
    ContactPeer carol("carol@localhost", "carolpw", server.port("c2s_port"),
                      server.value("ca_file"));
    ASSERT_FALSE(carol.FullJid().empty()) << Said(carol);

    a.SetServiceAccount("bob@localhost");
    ASSERT_EQ(a.SendMorvellinkSession(bobJid, "balance & <more>"), 1);
    std::string request = bob.WaitFor("request\t" + aliceJid + "\tset", {"balance &amp; &lt;more"});
    ASSERT_FALSE(request.empty()) << Said(bob);
    std::string id = request.substr(0, request.find('<'));
    id = id.substr(id.rfind('\t', id.size() - 2) + 1);
    id.pop_back();
    bob.Send("<iq type='result' id='" + id + "' to='" + full + "'><morvellink xmlns='" + ns +
             "'><body>Balance: 5 &amp; more</body></morvellink></iq>");
    EXPECT_GE(alice.WaitLine({"onXmppMorvellinkMessage Balance: 5 & more", bob.FullJid().c_str()}),
              0)
        << alice.Dump();
    carol.Send("<iq type='set' id='c1' to='" + full + "'><morvellink xmlns='" + ns +
               "'><body>spoofed</body></morvellink></iq>");
    Marker(*this, carol, "after the spoof");
    EXPECT_EQ(WaitEventLine(alice.listener, "", {"spoofed"}, 0, 0), -1);

    Endpoints::Set("MsnGatewayHost", String::fromUtf8Bytes(server.value("component_host")));
    std::string gatewayHost = server.value("component_host");
    String gateway = String::fromUtf8Bytes(gatewayHost);
    ContactPeer gw(ContactPeer::Component{}, gatewayHost, server.value("component_secret"),
                   server.port("component_port"));
    ASSERT_EQ(gw.FullJid(), gatewayHost) << Said(gw);
    size_t at = 0;
    ASSERT_EQ(a.RegisterTransport(gateway, "user & 1", "p<w"), 1);
    request = gw.WaitStanza(at, {aliceJid, "jabber:iq:register", "user &amp; 1", "p&lt;w"});
    ASSERT_FALSE(request.empty()) << Said(gw);
    std::string registerId = ContactPeer::Attribute(request, "id");
    gw.Send("<iq type='result' id='" + registerId + "' from='" + gatewayHost + "' to='" + aliceJid +
            "'/>");
    EXPECT_FALSE(gw.WaitFor("presence\t" + aliceJid + "\t\t").empty()) << Said(gw);

    gw.Send("<iq type='set' id='g1' from='" + gatewayHost + "' to='" + aliceJid +
            "'><query xmlns='jabber:iq:subscribe:morvellink-transport'><item jid='friend@" +
            gatewayHost + "'/></query></iq>");
    EXPECT_GE(alice.WaitLine({"onXmppSubscribe friend@gateway.localhost"}), 0) << alice.Dump();
    bob.Send("<iq type='set' id='b1' to='" + aliceJid +
             "'><query xmlns='jabber:iq:subscribe:morvellink-transport'><item jid='evil@" +
             gatewayHost + "'/></query></iq>");
    Marker(*this, bob, "after the false gateway");
    EXPECT_EQ(WaitEventLine(alice.listener, "onXmppSubscribe evil", {}, 0, 0), -1);

    // Our changes of the foreign contact list reach the gateway as written.
    ASSERT_EQ(a.TransportSubscribe(gateway, "pal@msn"), 1);
    ASSERT_EQ(a.TransportSubscribeBoth(gateway, "pal2@msn"), 1);
    ASSERT_EQ(a.TransportRosterSet(gateway, "pal@msn", "Pal 'P'", "Friends & co"), 1);
    ASSERT_EQ(a.TransportRosterRemove(gateway, "pal@msn"), 1);
    for (std::vector<std::string> parts : std::vector<std::vector<std::string>>{
             {"jabber:iq:subscribe:morvellink-transport", "pal@msn"},
             {"jabber:iq:subscribe:morvellink-transport", "pal2@msn"},
             {"jabber:iq:subscribed:morvellink-transport", "pal2@msn"},
             {"jabber:iq:roster:morvellink-transport", "Pal &apos;P&apos;", "Friends &amp; co"},
             {"jabber:iq:roster:morvellink-transport", "pal@msn", "remove"}}) {
        parts.push_back(aliceJid);
        EXPECT_FALSE(gw.WaitStanza(at, parts).empty()) << parts[0] << "\n" << Said(gw);
    }
    ASSERT_EQ(a.UnregisterTransport(gateway), 1);
    EXPECT_FALSE(gw.WaitFor("presence\talice@localhost\tunsubscribe").empty()) << Said(gw);
    EXPECT_FALSE(gw.WaitStanza(at, {aliceJid, "<remove"}).empty()) << Said(gw);
    EXPECT_GE(alice.WaitLine({"onXmppRoster", gatewayHost.c_str(), "remove"}), 0) << alice.Dump();
    Endpoints::Reload();

    // Shared-status pushes that are not the server's.
    ContactPeer otherAlice("alice@localhost/other", "alicepw", server.port("c2s_port"),
                           server.value("ca_file"));
    ASSERT_FALSE(otherAlice.FullJid().empty()) << Said(otherAlice);
    std::string push = "<iq type='set' id='ss1' to='" + aliceJid +
                       "'><query xmlns='google:shared-status' version='2'><status>pushed</status>"
                       "<show>dnd</show></query></iq>";
    otherAlice.Send(push);
    carol.Send(push);
    Marker(*this, otherAlice, "after the shared status");
    Marker(*this, carol, "after carol's shared status");
    EXPECT_FALSE(alice.listener.Has("onXmppSharedStatus")) << alice.Dump();
    EXPECT_NE(a.GetStatusText(), String("pushed"));
    EXPECT_EQ(alice.listener.Count("onXmppError"), 0);
}

TEST_F(ProsodyServices, ServiceAccountAndGateway) {
    AliceAndBob::Run(*server, &AliceAndBob::ServiceAccountAndGateway);
}

TEST_F(EjabberdServices, ServiceAccountAndGateway) {
    AliceAndBob::Run(*server, &AliceAndBob::ServiceAccountAndGateway);
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
