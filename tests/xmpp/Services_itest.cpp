// The service stanzas against real servers on loopback, with a scripted
// slixmpp client as the second party: group chat, vCards, discovery,
// registration, search, ad-hoc commands and version.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Base64.h"
#include "foundation/Digest.h"
#include "net/Socks5Socket.h"
#include "platform/net/TlsTrust.h"
#include "tests/integration/PeerServer.h"
#include "tests/xmpp/XmppTestPrint.h"
#include "xmpp/RecordingListener.h"
#include "xmpp/XmppClient.h"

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
    std::string Dump();

    ServiceListener listener;
    XmppClient client;
    bool ready = false;
};

// The scripted second client of tests/integration/xmpp_peer.py, run on its
// own thread: Finish waits for it and gives its exit code (0: every step
// done) and its output.
class ScriptedPeer {
  public:
    ScriptedPeer(const PeerServer& server, const char* jid, const char* password,
                 std::vector<std::string> steps);
    ~ScriptedPeer();
    int Finish();
    const std::string& output() const { return output_; }

  private:
    std::thread thread_;
    int code_ = -1;
    std::string output_;
};

ServerClient::ServerClient(const PeerServer& server, const char* user, const char* password)
    : client(&listener) {
    listener.acks = &client;
    TlsTrust::SetExtraTrustFile(server.value("ca_file"));
    client.SetSrvResolver([](const String&, String*, String*) { return -1; });
    String port = String::fromUtf8Bytes(server.value("c2s_port"));
    ready = client.Connect("Jabber", String(user) + "@localhost", password, "", "TCP", "localhost",
                           port, "", "", 0, 0, 1, "", "") == 0 &&
            listener.WaitFor("onXmppReady", 30000);
}

ServerClient::~ServerClient() {
    client.Stop();
}

int ServerClient::WaitLine(std::initializer_list<const char*> texts, int from) {
    for (int round = 0; round < 600; ++round) {
        std::vector<String> lines = listener.Events();
        for (size_t i = static_cast<size_t>(from); i < lines.size(); ++i) {
            bool all = true;
            for (const char* t : texts) {
                all = all && lines[i].indexOf(t) >= 0;
            }
            if (all) {
                return static_cast<int>(i);
            }
        }
        listener.WaitFor("never", 50);
    }
    return -1;
}

std::string ServerClient::Dump() {
    std::string all;
    for (const String& line : listener.Events()) {
        all += line.toUtf8Bytes() + "\n";
    }
    return all;
}

String ServerClient::Line(int index) {
    std::vector<String> lines = listener.Events();
    return index >= 0 && static_cast<size_t>(index) < lines.size() ? lines[index] : String();
}

int ServerClient::EventCount() {
    return static_cast<int>(listener.Events().size());
}

ScriptedPeer::ScriptedPeer(const PeerServer& server, const char* jid, const char* password,
                           std::vector<std::string> steps) {
    std::vector<std::string> argv = {
        "/usr/bin/python3",
        std::string(ZEL_SOURCE_DIR) + "/tests/integration/xmpp_peer.py",
        server.value("c2s_port"),
        server.value("ca_file"),
        jid,
        password};
    argv.insert(argv.end(), steps.begin(), steps.end());
    thread_ = std::thread([this, argv] { code_ = RunProgram(argv, output_, 240); });
}

ScriptedPeer::~ScriptedPeer() {
    Finish();
}

int ScriptedPeer::Finish() {
    if (thread_.joinable()) {
        thread_.join();
    }
    return code_;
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

    std::string join =
        "send:<presence to='r1@conference.localhost/Bob'><x "
        "xmlns='http://jabber.org/protocol/muc'><password>s3cret</password></x></presence>";
    ScriptedPeer bob(server, "bob@localhost", "bobpw",
                     {join, "wait:<body>hi bob</body>",
                      "send:<message to='r1@conference.localhost' type='groupchat'><body>hi "
                      "alice</body></message>",
                      "wait:<subject>Plans &amp; more</subject>",
                      "send:<presence to='r1@conference.localhost/Bobby'/>", "wait:code=\"307\"",
                      join, "wait:code=\"301\""});
    mark = alice.WaitLine({"onXmppRoomPresence", "r1@conference.localhost/Bob"});
    ASSERT_GE(mark, 0) << bob.output();
    ASSERT_EQ(a.SendGroupMessage(kRoom, "hi bob"), 1);
    ASSERT_GE(alice.WaitLine({"onXmppRoomMessage r1@conference.localhost/Bob hi alice"}), 0);
    ASSERT_EQ(a.SetRoomSubject(kRoom, "Plans & more"), 1);
    ASSERT_GE(alice.WaitLine({"onXmppRoomMessage", "Plans & more"}), 0);
    mark = alice.WaitLine({"onXmppRoomPresence", "r1@conference.localhost/Bobby"});
    ASSERT_GE(mark, 0) << bob.output();

    ASSERT_EQ(a.SetRole(String(kRoom) + "/Bobby", Role::None, ""), 1);
    mark = alice.WaitLine({"onXmppRoomPresence", "/Bobby", "307"}, mark);
    ASSERT_GE(mark, 0) << bob.output();
    mark = alice.WaitLine({"onXmppRoomPresence", "r1@conference.localhost/Bob'"}, mark);
    if (mark < 0) {
        mark = alice.WaitLine({"onXmppRoomPresence", "r1@conference.localhost/Bob\""});
    }
    ASSERT_GE(mark, 0) << bob.output();

    ASSERT_EQ(a.SetAffiliation(kRoom, "bob@localhost", Affiliation::Member, ""), 1);
    ASSERT_EQ(a.RequestAffiliationList(kRoom, Affiliation::Member), 1);
    EXPECT_GE(alice.WaitLine({"onXmppMucList", "bob@localhost", "member"}, mark), 0);
    ASSERT_EQ(
        a.SetAffiliation(String(kRoom) + "/Alice", "bob@localhost", Affiliation::Outcast, "bye"),
        1);
    EXPECT_GE(alice.WaitLine({"onXmppRoomPresence", "301"}, mark), 0);
    EXPECT_EQ(bob.Finish(), 0) << bob.output();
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

    // Bob publishes his, tells us, answers our version request (slixmpp's
    // own answer) and sees our
    // avatar hash in our presence.
    std::string full = a.FullJid().toUtf8Bytes();
    ScriptedPeer bob(
        server, "bob@localhost", "bobpw",
        {"send:<iq type='set' id='bv1'><vCard xmlns='vcard-temp'><FN>Bob Peer</FN></vCard></iq>",
         "wait:id=\"bv1\"", "send:<message to='" + full + "'><body>vcard set</body></message>",
         std::string("wait:<photo>") + kHash + "</photo>"});
    int mark = alice.WaitLine({"onXmppMessage bob@localhost/", "vcard set"});
    ASSERT_GE(mark, 0) << bob.output();
    String bobJid = alice.Line(mark).substring(14);
    bobJid = bobJid.substring(0, bobJid.indexOf(" "));
    ASSERT_EQ(a.RequestVCard("bob@localhost"), 1);
    EXPECT_GE(alice.WaitLine({"onXmppVCard bob@localhost", "Bob Peer"}, mark), 0);
    ASSERT_EQ(a.RequestVersion(bobJid), 1);
    EXPECT_GE(alice.WaitLine({"onXmppClientVersion", "peer 1.0 linux"}, mark), 0);
    a.SetAvatarHash(kHash);
    ASSERT_EQ(a.SendDirectedPresence("bob@localhost"), 1);
    EXPECT_EQ(bob.Finish(), 0) << bob.output();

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

// Stream-initiation offers both ways, accepted and declined, and the file
// moved in-band both ways with Bob (slixmpp); what arrives must hash alike.
void InBandTransfer(const PeerServer& server) {
    ServerClient alice(server, "alice", "alicepw");
    ASSERT_TRUE(alice.ready);
    XmppClient& a = alice.client;
    const String ibb = "http://jabber.org/protocol/ibb";
    std::string ours = TestBytes(10000, 7);
    std::string theirs = TestBytes(7001, 11);
    std::string theirPath = WriteFile(server, "bob.bin", theirs);
    std::string full = a.FullJid().toUtf8Bytes();
    std::string si =
        "<si xmlns='http://jabber.org/protocol/si' profile='http://jabber.org/protocol/si/"
        "profile/file-transfer' ";
    std::string methods =
        "<feature xmlns='http://jabber.org/protocol/feature-neg'><x xmlns='jabber:x:data' "
        "type='form'><field var='stream-method' type='list-single'><option><value>"
        "http://jabber.org/protocol/ibb</value></option></field></x></feature></si></iq>";
    ScriptedPeer bob(
        server, "bob@localhost", "bobpw",
        {"send:<message to='" + full + "'><body>ready</body></message>", "wait:name=\"alice.bin\"",
         "send:<iq type='result' id='{1}' to='" + full +
             "'><si xmlns='http://jabber.org/protocol/si'><feature "
             "xmlns='http://jabber.org/protocol/feature-neg'><x xmlns='jabber:x:data' "
             "type='submit'><field var='stream-method'><value>http://jabber.org/protocol/ibb"
             "</value></field></x></feature></si></iq>",
         "ibb-receive", "wait:name=\"second.bin\"",
         "send:<iq type='error' id='{2}' to='" + full + "'><error code='403'>Declined</error></iq>",
         "send:<iq type='set' id='bo1' to='" + full + "'>" + si +
             "id='bsid'><file xmlns='http://jabber.org/protocol/si/profile/file-transfer' "
             "name='bob.bin' size='7001'/>" +
             methods,
         "wait:id=\"bo1\"", "ibb-send:" + full + "|bsid|" + theirPath,
         "send:<iq type='set' id='bo2' to='" + full + "'>" + si +
             "id='bsid2'><file xmlns='http://jabber.org/protocol/si/profile/file-transfer' "
             "name='no.bin' size='1'/>" +
             methods,
         "wait:id=\"bo2\""});
    int mark = alice.WaitLine({"onXmppMessage bob@localhost/", "ready"});
    ASSERT_GE(mark, 0) << bob.output();
    String bobJid = alice.Line(mark).substring(14);
    bobJid = bobJid.substring(0, bobJid.indexOf(" "));

    // Ours to Bob, in 2048-byte blocks as message stanzas.
    ASSERT_EQ(a.OfferFile(bobJid, "ftask-o1", "s1", "alice.bin", static_cast<int>(ours.size()),
                          "test & file", {ibb}),
              1);
    ASSERT_GE(alice.WaitLine({"onXmppFileTransferAccepted", "ftask-o1", ibb.narrow()}, mark), 0)
        << bob.output();
    ASSERT_EQ(a.IbbOpen(bobJid, "ftask-i1", "s1", 2048), 1);
    ASSERT_GE(alice.WaitLine({"onXmppIbbOpened", "ftask-i1"}, mark), 0) << bob.output();
    for (size_t at = 0, seq = 0; at < ours.size(); at += 2048, ++seq) {
        String block(ours.data(), static_cast<int>(at),
                     static_cast<int>(std::min<size_t>(2048, ours.size() - at)));
        ASSERT_EQ(a.IbbSendData(bobJid, String("ftask-d") + static_cast<int>(seq), "s1",
                                static_cast<int>(seq), Base64EncodeText(block)),
                  1);
    }
    ASSERT_EQ(a.IbbClose(bobJid, "ftask-c1", "s1"), 1);

    // A second offer Bob declines.
    ASSERT_EQ(a.OfferFile(bobJid, "ftask-o2", "s2", "second.bin", 1, "", {ibb}), 1);
    EXPECT_GE(alice.WaitLine({"onXmppFileTransferError", "ftask-o2", "Declined"}, mark), 0)
        << bob.output();

    // Bob's to us: accepted, moved in iq stanzas that we answer.
    ASSERT_GE(alice.WaitLine({"onXmppFileTransferOffer", "bo1", "bob.bin"}, mark), 0)
        << bob.output();
    ASSERT_EQ(a.AcceptFileOffer(bobJid, "bo1", ibb), 1);
    ASSERT_GE(alice.WaitLine({"onXmppIbbClose", "bsid"}, mark), 0) << bob.output();
    EXPECT_EQ(ShaOf(alice.listener.Received()), ShaOf(theirs));
    ASSERT_GE(alice.WaitLine({"onXmppFileTransferOffer", "bo2", "no.bin"}, mark), 0);
    ASSERT_EQ(a.DeclineFileOffer(bobJid, "bo2"), 1);

    EXPECT_EQ(bob.Finish(), 0) << bob.output();
    EXPECT_NE(bob.output().find("sha1=" + ShaOf(ours).toUtf8Bytes()), std::string::npos)
        << bob.output();
    a.ForgetPendingOwner("s1");
    // Only the declined offer failed: no block was refused.
    EXPECT_EQ(alice.listener.Count("onXmppFileTransferError"), 1) << alice.Dump();
    EXPECT_EQ(alice.listener.Count("onXmppError"), 0);
}

TEST_F(EjabberdServices, InBandTransfer) {
    InBandTransfer(*server);
}

TEST_F(ProsodyServices, InBandTransfer) {
    InBandTransfer(*server);
}

// The value of an attribute in an event line (either quote).
std::string AttributeIn(const String& line, const char* name) {
    std::string text = line.toUtf8Bytes();
    size_t at = text.find(std::string(" ") + name + "=");
    if (at == std::string::npos) {
        return std::string();
    }
    at += strlen(name) + 2;
    size_t end = text.find(text[at], at + 1);
    return text.substr(at + 1, end - at - 1);
}

// Ours to Bob through the server's SOCKS5 proxy: offer with the bytestream
// method, the proxy's address, the streamhost offer Bob (slixmpp) connects
// to and confirms, our own connection, activation, and the bytes.
void Socks5Transfer(const PeerServer& server) {
    ServerClient alice(server, "alice", "alicepw");
    ASSERT_TRUE(alice.ready);
    XmppClient& a = alice.client;
    const String bs = "http://jabber.org/protocol/bytestreams";
    std::string ours = TestBytes(30000, 5);
    std::string full = a.FullJid().toUtf8Bytes();
    ScriptedPeer bob(
        server, "bob@localhost", "bobpw",
        {"send:<message to='" + full + "'><body>ready</body></message>", "wait:name=\"socks.bin\"",
         "send:<iq type='result' id='{1}' to='" + full +
             "'><si xmlns='http://jabber.org/protocol/si'><feature "
             "xmlns='http://jabber.org/protocol/feature-neg'><x xmlns='jabber:x:data' "
             "type='submit'><field var='stream-method'><value>" +
             bs.toUtf8Bytes() + "</value></field></x></feature></si></iq>",
         "socks5-receive"});
    int mark = alice.WaitLine({"onXmppMessage bob@localhost/", "ready"});
    ASSERT_GE(mark, 0) << bob.output();
    String bobJid = alice.Line(mark).substring(14);
    bobJid = bobJid.substring(0, bobJid.indexOf(" "));

    ASSERT_EQ(a.OfferFile(bobJid, "ftask-s1", "ss1", "socks.bin", static_cast<int>(ours.size()), "",
                          {bs}),
              1);
    ASSERT_GE(alice.WaitLine({"onXmppFileTransferAccepted", "ftask-s1"}, mark), 0) << bob.output();
    ASSERT_EQ(a.QueryStreamhost("proxy.localhost"), 1);
    int found = alice.WaitLine({"onXmppStreamHost proxy.localhost"}, mark);
    ASSERT_GE(found, 0) << alice.Dump();
    String line = alice.Line(found);
    String proxyJid = String::fromUtf8Bytes(AttributeIn(line, "jid"));
    String host = String::fromUtf8Bytes(AttributeIn(line, "host"));
    String port = String::fromUtf8Bytes(AttributeIn(line, "port"));
    ASSERT_EQ(a.OfferStreamhost(bobJid, "ftask-s2", "ss1", proxyJid, host, port, ""), 1);
    ASSERT_GE(alice.WaitLine({"onXmppStreamHostUsed", "ftask-s2"}, mark), 0)
        << alice.Dump() << bob.output();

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
    EXPECT_EQ(bob.Finish(), 0) << bob.output();
    EXPECT_NE(bob.output().find("sha1=" + ShaOf(ours).toUtf8Bytes()), std::string::npos)
        << bob.output();
    EXPECT_EQ(alice.listener.Count("onXmppFileTransferError"), 0);
}

TEST_F(EjabberdServices, Socks5Transfer) {
    Socks5Transfer(*server);
}

TEST_F(ProsodyServices, Socks5Transfer) {
    Socks5Transfer(*server);
}

}  // namespace
