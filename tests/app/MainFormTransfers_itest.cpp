// clang-format off
// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference screens/ScreenFixture xmpp/ContactPeer
// clang-format on
// The main form's file transfers against each real server and its SOCKS5
// proxy, with slixmpp clients as the contact Bob and the stranger Carol:
// files received and sent over in-band and SOCKS5 streams and compared by
// SHA-1, offers declined both ways, a stranger's stanzas for Bob's
// stream refused, and SOCKS5 left out over HTTP binding and for room
// occupants.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <vector>

#include "app/MainForm.h"
#include "bench/AliceAccount.h"
#include "calls/NotificationSounds.h"
#include "data/FileTask.h"
#include "data/JoinedRoom.h"
#include "data/RoomBookmark.h"
#include "data/RosterItemInfo.h"
#include "data/ServerCache.h"
#include "data/Settings.h"
#include "foundation/Digest.h"
#include "gui/ChatPanel.h"
#include "gui/FormManager.h"
#include "gui/LangTable.h"
#include "net/Endpoints.h"
#include "platform/net/TlsTrust.h"
#include "screens/FileTaskLabel.h"
#include "tests/app/MainFormContacts_support.h"
#include "tests/integration/PeerServer.h"
#include "tests/screens/ScreenFixture_support.h"
#include "tests/xmpp/ContactPeer_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// How long an offer of ours waits for the peer's answer: 120 s.
constexpr int kOfferAnswerWaitMs = 120000;

// The connectionState() value that login() waits for before it reads the full JID or touches the
// roster.
constexpr int kReady = 4;
// The two namespaces serve both ways: as the stream-method option inside an offer, and as the
// value the tests look for in an answer to see which method was chosen.
const char* const kIbb = "http://jabber.org/protocol/ibb";
const char* const kSocks5 = "http://jabber.org/protocol/bytestreams";
const char* const kRoom = "files@conference.localhost";

// An offer of a file with the stream methods it allows.
std::string Offer(const std::string& sid, const std::string& name, size_t size,
                  const std::vector<std::string>& methods) {
    // One option element per method, in the order given, so the order of the vector is the order
    // in the form. The texts go into the markup unescaped, so a sid, name or method must hold no
    // quote, ampersand or angle bracket.
    std::string options;
    for (const std::string& method : methods) {
        options += "<option><value>" + method + "</value></option>";
    }
    return "<si xmlns='http://jabber.org/protocol/si' id='" + sid +
           "' profile='http://jabber.org/protocol/si/profile/file-transfer'>"
           "<file xmlns='http://jabber.org/protocol/si/profile/file-transfer' name='" +
           name + "' size='" + std::to_string(size) +
           "'/><feature xmlns='http://jabber.org/protocol/feature-neg'>"
           "<x xmlns='jabber:x:data' type='form'><field var='stream-method' "
           "type='list-single'>" +
           options + "</field></x></feature></si>";
}

// Reads in binary mode so that no byte is translated. A file that can't be opened gives an empty
// string, so a missing transfer shows up as a hash mismatch.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The length is passed along because the data may hold zero bytes: the fixture's own content
// starts with one. The result is the hex text that Bob's "received" line is searched for.
std::string Sha1(const std::string& bytes) {
    return Sha1Hex(String(bytes.data(), 0, static_cast<int>(bytes.size()))).toUtf8Bytes();
}

// The name picks the server to run against and also becomes the suffix of the test name, so it may
// hold just letters, digits and underscores, as GoogleTest demands.
struct ServerKind {
    const char* name;
};

// The constructor prepares the files, and each test then calls login() before anything else, since
// form, bob and alice are unset until it has run. From there the tests alternate between a step by
// the form or a peer and a wait with until(), which keeps the GUI ticking so that the form can
// react meanwhile.
class TransfersOverXmpp : public testing::TestWithParam<ServerKind> {
  protected:
    TransfersOverXmpp() : server(GetParam().name), servers(screens.ui.gui.scratch.folder()) {
        settings.enablePopup = false;
        folder = screens.ui.gui.scratch.folder().toUtf8Bytes() + "transfers/";
        // The folder starts out empty, because a file left in "in" would take a name and change
        // the one the next received file lands under.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder + "in");
        // Bytes run 0, 138, 25 and so on, repeating every 251. As 251 doesn't divide 2048,
        // neighbouring blocks of 2048 differ, so a lost or swapped block changes the hash. 9000 is
        // four such blocks and a rest of 808, which also covers a short last block.
        for (int i = 0; i < 9000; ++i) {
            bytes += static_cast<char>((i * 7919) % 251);
        }
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // on disk before a test sends it.
        std::ofstream(folder + "source.bin", std::ios::binary) << bytes;
    }
    ~TransfersOverXmpp() override {
        // The form goes first, while the server list, the form manager and the clock it was given
        // still exist; the rest of the cleanup then runs without it.
        form.reset();
        // The settings outlive the fixture. The bookmark of the room test would otherwise still be
        // there at the next test's login.
        settings.bookmarkedRooms.clear();
        ShutdownSounds();
        screens.ui.gui.forms->setNext(&screens.ui.previous);
        screens.ui.gui.pump();
        TlsTrust::SetExtraTrustFile("");
        // login() sets endpoints through static calls that reach beyond this fixture, hence the
        // reload once the test is over.
        Endpoints::Reload();
    }

    int port() { return server.port("c2s_port"); }
    // Logs in a slixmpp client whose address and password both derive from the user name, so the
    // account must exist on the server in that form. A failed login leaves the full JID empty;
    // that is reported, but the contact is still returned.
    std::unique_ptr<ContactPeer> peer(const char* user) {
        auto contact = std::make_unique<ContactPeer>(std::string(user) + "@localhost",
                                                     std::string(user) + "pw", port(),
                                                     server.value("ca_file"));
        EXPECT_FALSE(contact->FullJid().empty()) << user;
        return contact;
    }
    // Returns false when the condition hasn't come true within the limit, and the caller decides
    // whether that is fatal.
    bool until(const std::function<bool()>& done) {
        return RunTicksUntil(screens.ui.gui, done, 30000);
    }
    // Looks at what the peer has printed without regard to a starting point, so an earlier line
    // can match too. Where several alike are expected, name a sid or an id in parts.
    bool untilLine(ContactPeer& contact, const std::string& prefix,
                   const std::vector<std::string>& parts) {
        return until([&] { return contact.Has(prefix, parts); });
    }

    // Alice logged in through the main form with Bob in her roster and his
    // resource known; the proxy's streamhost learnt. Over HTTP binding when
    // httpBinding is set.
    void login(bool httpBinding = false) {
        // A failed ASSERT leaves just this function, not the test, so callers wrap login() in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(server.ok()) << server.error();
        UseAliceAccount(server);
        if (httpBinding) {
            // The encryption comes from the https endpoint here. Connection type and endpoint are
            // both in place before the form is created and connects.
            settings.connection_type = "HTTP binding";
            settings.useTLS = false;
            Endpoints::Set("HttpBindEndpoint", String("https://localhost:") +
                                                   server.port("bosh_tls_port") + "/http-bind");
        }
        Endpoints::Set("BytestreamProxyJid", "proxy.localhost");
        form =
            std::make_unique<MainForm>(screens.ui.gui.forms.get(), screens.ui.gui.clock, servers);
        // Must be set before connect(). The stub returns -1 at once and leaves both output strings
        // alone, so the result doesn't hang on the DNS of the machine.
        form->client().SetSrvResolver([](const String&, String*, String*) { return -1; });
        form->connect();
        ASSERT_TRUE(until([&] { return form->connectionState() == kReady; }));
        // The full JID is known once the form is ready. Peers need the resource in it, because a
        // server answers an iq sent to a bare JID itself instead of passing it on.
        alice = form->client().FullJid().toUtf8Bytes();
        bob = peer("bob");
        form->client().AddContact("bob@localhost", "Bob", "");
        ASSERT_TRUE(until([&] { return form->findContact("bob@localhost") != nullptr; }));
        // A presence sent straight to Alice's full JID reaches her without a subscription. It
        // follows the roster wait so that there is an entry whose activeJid can take Bob's
        // resource.
        bob->Send("<presence to='" + alice + "'/>");
        ASSERT_TRUE(until([&] {
            return form->findContact("bob@localhost")->activeJid ==
                   String::fromUtf8Bytes(bob->FullJid());
        }));
        // This wait covers HTTP binding too, so when that test sees SOCKS5 refused, an unknown
        // proxy can't be the reason.
        ASSERT_TRUE(until([&] { return !form->streamhost()[1].isEmpty(); }));
    }

    // Bob offers source.bin by one method; the task once it is listed.
    FileTask* offered(const std::string& sid, const std::string& name, const std::string& method) {
        // The iq id is "offer-" plus the sid, which is how tests find the answer: sid r1 is
        // answered under offer-r1. The size is that of source.bin whatever the name says.
        bob->Command(
            {"iq", "offer-" + sid, "set", alice, Offer(sid, name, bytes.size(), {method})});
        // Stays null when the offer isn't listed in time, so callers check the result before using
        // it.
        FileTask* task = nullptr;
        until([&] { return (task = form->findTransfer(String::fromUtf8Bytes(sid))) != nullptr; });
        return task;
    }

    // Bob answers the form's next offer from mark on, choosing method ns.
    void bobChooses(size_t mark, const std::string& ns) {
        ASSERT_TRUE(untilLine(*bob, "request", {"file-transfer"}));
        // mark is Bob's line count from before the offer was sent, which keeps an earlier offer's
        // request from being answered again. Field 3 of the line is the iq id the reply must
        // repeat.
        const std::string request = bob->WaitAfter(mark, "request", {"file-transfer"});
        bob->Send("<iq type='result' id='" + ContactPeer::Field(request, 3) + "' to='" + alice +
                  "'><si xmlns='http://jabber.org/protocol/si'><feature "
                  "xmlns='http://jabber.org/protocol/feature-neg'><x xmlns='jabber:x:data' "
                  "type='submit'><field var='stream-method'><value>" +
                  ns + "</value></field></x></feature></si></iq>");
    }

    // Tests for exactly this state, so a task that ends in another one uses up the whole wait
    // before this returns false.
    bool waitState(FileTask* task, int state) {
        return until([&] { return task->State() == state; });
    }

    // The order of these members matters: servers is built from the scratch folder inside screens,
    // so screens must be declared before it.
    PeerServer server;
    ScreenFixture screens;
    ServerCache servers;
    std::unique_ptr<MainForm> form;
    std::unique_ptr<ContactPeer> bob;
    std::string alice;
    std::string folder;
    std::string bytes;
};

TEST_P(TransfersOverXmpp, ReceivedByEachMethodAndDeclined) {
    ASSERT_NO_FATAL_FAILURE(login());
    struct Case {
        const char* sid;
        const char* method;
        const char* command;
    } cases[] = {{"r1", kIbb, "ibb-send"}, {"r2", kSocks5, "socks5-send"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        // The same name, with a step up the tree, is offered twice. The files must still land
        // inside "in", the first as got.bin and the second as got_2.bin.
        FileTask* task = offered(c.sid, "../got.bin", c.method);
        ASSERT_NE(task, nullptr);
        form->acceptFileTransfer(task, String::fromUtf8Bytes(folder + "in/"));
        // Bob starts to stream after he has seen the acceptance, which also names the method
        // taken.
        ASSERT_TRUE(untilLine(*bob, "iq", {std::string("offer-") + c.sid, "result", c.method}));
        bob->Command({c.command, alice, c.sid, folder + "source.bin"});
        ASSERT_TRUE(waitState(task, FileTask::StateDone))
            << task->State() << " " << bob->WaitFor("failed", {}, 10);
        // The name is read from the task after the transfer, as it can differ from the offered
        // one.
        const std::string landed = folder + "in/" + task->FileName().toUtf8Bytes();
        EXPECT_EQ(Sha1(ReadAll(landed)), Sha1(bytes)) << landed;
    }
    // Both landed under free names in the folder.
    EXPECT_TRUE(std::filesystem::exists(folder + "in/got.bin"));
    EXPECT_TRUE(std::filesystem::exists(folder + "in/got_2.bin"));

    FileTask* unwanted = offered("r3", "unwanted.bin", kIbb);
    ASSERT_NE(unwanted, nullptr);
    form->declineFileTransfer(unwanted);
    EXPECT_TRUE(untilLine(*bob, "iq", {"offer-r3", "error", "Declined"}));
}

TEST_P(TransfersOverXmpp, SentByEachMethodAndDeclinedByThePeer) {
    ASSERT_NO_FATAL_FAILURE(login());
    RosterItemInfo* contact = form->findContact("bob@localhost");
    struct Case {
        const char* method;
        const char* ns;
        const char* stream;
    } cases[] = {{"ibb", kIbb, "ibb"}, {"bytestreams", kSocks5, "socks5"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        // Bob is told to receive before the offer goes out, so he is ready when the form opens the
        // stream on his answer.
        bob->Command({std::string(c.stream) + "-receive"});
        // Taken before sendFile(), so that the request is sure to come after it.
        size_t mark = bob->LineCount();
        FileTask* task =
            form->sendFile(contact, String::fromUtf8Bytes(folder + "source.bin"), c.method, "");
        ASSERT_NE(task, nullptr);
        bobChooses(mark, c.ns);
        EXPECT_TRUE(
            untilLine(*bob, "received", {c.stream, Sha1(bytes), std::to_string(bytes.size())}))
            << bob->WaitFor("failed", {}, 10);
        EXPECT_TRUE(waitState(task, FileTask::StateDone)) << task->State();
    }

    size_t mark = bob->LineCount();
    FileTask* refused =
        form->sendFile(contact, String::fromUtf8Bytes(folder + "source.bin"), "ibb", "");
    // Two earlier offers have left file-transfer lines, so the sid is what tells this one apart.
    ASSERT_TRUE(until([&] {
        return bob->Has("request", {"file-transfer", refused->Sid().toUtf8Bytes()});
    }));
    const std::string request = bob->WaitAfter(mark, "request", {"file-transfer"});
    bob->Send("<iq type='error' id='" + ContactPeer::Field(request, 3) + "' to='" + alice +
              "'><error code='403' type='cancel'>Declined</error></iq>");
    EXPECT_TRUE(waitState(refused, FileTask::StateDeclined)) << refused->State();
}

// Bob gets the offer and never answers: it ends after its wait, and says so.
TEST_P(TransfersOverXmpp, AnOfferBobNeverAnswersEnds) {
    ASSERT_NO_FATAL_FAILURE(login());
    FileTask* task = form->sendFile(form->findContact("bob@localhost"),
                                    String::fromUtf8Bytes(folder + "source.bin"), "ibb", "");
    ASSERT_NE(task, nullptr);
    ASSERT_TRUE(until([&] {
        return bob->Has("request", {"file-transfer", task->Sid().toUtf8Bytes()});
    }));
    // The clock is advanced by hand, so no two minutes pass for real. Since the loop includes both
    // 0 and the limit, the total comes to more than 120000 ms whatever the tick length.
    for (int ms = 0; ms <= kOfferAnswerWaitMs; ms += MainForm::kTickMs) {
        screens.ui.gui.advance(MainForm::kTickMs);
    }
    EXPECT_EQ(task->State(), FileTask::StateTimedOut);
    EXPECT_EQ(form->getStatus(), GetLangString(616));
}

TEST_P(TransfersOverXmpp, ACancelEndsAnInBandSendMidway) {
    ASSERT_NO_FATAL_FAILURE(login());
    RosterItemInfo* contact = form->findContact("bob@localhost");
    const std::string path = folder + "long.bin";
    // 40960 bytes, so that at the first 2048 sent there are still 38912 to go when the cancel
    // comes.
    std::ofstream(path, std::ios::binary) << std::string(2048 * 20, 'z');
    bob->Command({"ibb-receive"});
    size_t mark = bob->LineCount();
    FileTask* task = form->sendFile(contact, String::fromUtf8Bytes(path), "ibb", "");
    ASSERT_NE(task, nullptr);
    bobChooses(mark, kIbb);
    ASSERT_TRUE(until([&] { return task->Transferred() >= 2048; }));

    // The user cancels on the transfer's entry in the chat.
    form->setActiveChat(contact);
    ChatPanel* view = form->currentChatView();
    ASSERT_NE(view, nullptr);
    // The command works on the selected entry, and the transfer just started is the last one in
    // the chat.
    view->select(view->count() - 1, false);
    form->handleFileCommand(MainForm::kCancelTransferCommand);
    EXPECT_EQ(task->State(), FileTask::StateCancelled);
    // The stream closes early: Bob has less than the file.
    ASSERT_TRUE(untilLine(*bob, "received", {"ibb"}));
    const std::string received = bob->WaitFor("received", {"ibb"});
    EXPECT_LT(std::stoi(ContactPeer::Field(received, 3)), 2048 * 20) << received;
    // Checked again after Bob has seen the stream end, since replies that arrive after the cancel
    // must not change the state.
    EXPECT_EQ(task->State(), FileTask::StateCancelled);
}

// The user cancels on the chat line of a file of Bob's, and Bob hears of it
// at once: his offer still waiting is refused as Reject refuses it, and the
// in-band stream he opened and sends on is closed.
TEST_P(TransfersOverXmpp, ACancelOfBobsFileReachesHim) {
    ASSERT_NO_FATAL_FAILURE(login());
    RosterItemInfo* contact = form->findContact("bob@localhost");
    // Searches for the label of this very task, because by the second call the chat has had two
    // files offered in it. The kind is tested before the cast, as other entries are not file
    // labels.
    const auto cancel = [&](FileTask* task) {
        form->setActiveChat(contact);
        ChatPanel* view = form->currentChatView();
        ASSERT_NE(view, nullptr);
        for (int i = 0; i < view->count(); ++i) {
            if (view->get(i)->isKindOf(WidgetType::FileTaskLabel) &&
                static_cast<FileTaskLabel*>(view->get(i))->task() == task) {
                view->select(i, false);
            }
        }
        form->handleFileCommand(MainForm::kCancelTransferCommand);
        EXPECT_EQ(task->State(), FileTask::StateCancelled);
    };

    FileTask* waiting = offered("w1", "waiting.bin", kIbb);
    ASSERT_NE(waiting, nullptr);
    cancel(waiting);
    EXPECT_TRUE(untilLine(*bob, "iq", {"offer-w1", "error", "Declined"}));

    FileTask* running = offered("w2", "running.bin", kIbb);
    ASSERT_NE(running, nullptr);
    form->acceptFileTransfer(running, String::fromUtf8Bytes(folder + "in/"));
    ASSERT_TRUE(untilLine(*bob, "iq", {"offer-w2", "result", kIbb}));
    // The stream is opened by hand instead of with ibb-send, so that it stays open. The one block
    // below has four base64 characters, which is 3 bytes of the 9000 offered, leaving the transfer
    // unfinished when it is cancelled.
    bob->Command({"iq", "open-w2", "set", alice,
                  "<open xmlns='http://jabber.org/protocol/ibb' sid='w2' block-size='2048'/>"});
    ASSERT_TRUE(untilLine(*bob, "iq", {"open-w2", "result"}));
    bob->Command({"iq", "data-w2", "set", alice,
                  "<data xmlns='http://jabber.org/protocol/ibb' sid='w2' seq='0'>YWJj</data>"});
    ASSERT_TRUE(untilLine(*bob, "iq", {"data-w2", "result"}));
    cancel(running);
    EXPECT_TRUE(untilLine(*bob, "request", {"close", "w2"})) << bob->WaitFor("request", {}, 1);
    // Bob's library knows no stream w2 of its own and answers the close with
    // item-not-found before it sends his ping; Alice reads the two in that
    // order, so once the ping is answered she has had the error: the
    // transfer still shows the user's cancel.
    bob->Command({"iq", "ping-w2", "get", alice, "<ping xmlns='urn:xmpp:ping'/>"});
    ASSERT_TRUE(untilLine(*bob, "iq", {"ping-w2", "result"}));
    EXPECT_EQ(running->State(), FileTask::StateCancelled);
    EXPECT_EQ(waiting->State(), FileTask::StateCancelled);
}

TEST_P(TransfersOverXmpp, AStrangersStanzasForBobsStreamAreRefused) {
    ASSERT_NO_FATAL_FAILURE(login());
    auto carol = peer("carol");
    FileTask* task = offered("h1", "kept.bin", kIbb);
    ASSERT_NE(task, nullptr);
    // Once accepted, the task is waiting for a stream with sid h1. Carol uses that same sid, so
    // the sender's address is what sets her stanzas apart from Bob's.
    form->acceptFileTransfer(task, String::fromUtf8Bytes(folder + "in/"));
    ASSERT_TRUE(untilLine(*bob, "iq", {"offer-h1", "result"}));

    struct Case {
        const char* what;
        const char* payload;
        const char* refusal;
    } cases[] = {
        {"open", "<open xmlns='http://jabber.org/protocol/ibb' sid='h1' block-size='2048'/>",
         "not-allowed"},
        {"data", "<data xmlns='http://jabber.org/protocol/ibb' sid='h1' seq='0'>WFhY</data>",
         "not-allowed"},
        {"close", "<close xmlns='http://jabber.org/protocol/ibb' sid='h1'/>", "not-allowed"},
        {"streamhosts",
         "<query xmlns='http://jabber.org/protocol/bytestreams' sid='h1'><streamhost "
         "jid='proxy.localhost' host='127.0.0.1' port='1'/></query>",
         "not-acceptable"},
    };
    for (const Case& c : cases) {
        // The case's name doubles as the iq id, which ties each refusal to its own stanza.
        carol->Command({"iq", c.what, "set", alice, c.payload});
        EXPECT_TRUE(untilLine(*carol, "iq", {c.what, "error", c.refusal})) << c.what;
    }
    // Still running shows that her close had no effect, and a count of 0 that her data wasn't
    // taken in.
    EXPECT_EQ(task->State(), FileTask::StateRunning);
    EXPECT_EQ(task->Transferred(), 0);

    // Bob's own stream still lands whole.
    bob->Command({"ibb-send", alice, "h1", folder + "source.bin"});
    ASSERT_TRUE(waitState(task, FileTask::StateDone)) << bob->WaitFor("failed", {}, 10);
    EXPECT_EQ(Sha1(ReadAll(folder + "in/kept.bin")), Sha1(bytes));
}

// Over HTTP binding and from a room occupant an offer's SOCKS5 method is
// not taken: an offer that allows SOCKS5 alone is refused, one that also
// allows in-band is listed for in-band.
struct MethodCase {
    const char* sid;
    std::vector<std::string> methods;
    bool listed;  // else refused with bad-request
};

TEST_P(TransfersOverXmpp, OverHttpBindingOnlyInBandIsTaken) {
    ASSERT_NO_FATAL_FAILURE(login(true));
    const MethodCase cases[] = {
        {"b1", {kSocks5}, false},
        {"b2", {kSocks5, kIbb}, true},
    };
    for (const MethodCase& c : cases) {
        SCOPED_TRACE(c.sid);
        // Sent by hand because offered() allows a single method. The sid is also the iq id here,
        // without the "offer-" prefix.
        bob->Command({"iq", c.sid, "set", alice, Offer(c.sid, "b.bin", bytes.size(), c.methods)});
        if (c.listed) {
            ASSERT_TRUE(until([&] { return form->findTransfer(c.sid) != nullptr; }));
            FileTask* task = form->findTransfer(c.sid);
            EXPECT_NE(task->HasMethod(FileTask::MethodIbb), 0);
            EXPECT_EQ(task->HasMethod(FileTask::MethodSocks5), 0);
        } else {
            EXPECT_TRUE(untilLine(*bob, "iq", {c.sid, "error", "bad-request"}));
            // Looked up after the refusal has reached Bob, when the form has dealt with the offer;
            // any earlier, a null could just mean it hadn't arrived.
            EXPECT_EQ(form->findTransfer(c.sid), nullptr);
        }
    }
}

TEST_P(TransfersOverXmpp, ARoomOccupantsOfferIsInBandOnly) {
    // Set before login(), because the bookmark is what makes the form join. The key is the room
    // and host joined by an at sign, matching the two fields below.
    RoomBookmark& room = settings.bookmarkedRooms[kRoom];
    room.room = "files";
    room.host = "conference.localhost";
    room.nick = "alice";
    room.connect = true;
    ASSERT_NO_FATAL_FAILURE(login());
    ASSERT_TRUE(until([&] { return form->joinedRoom(kRoom) != nullptr; }));
    auto carol = peer("carol");
    const std::string nick = std::string(kRoom) + "/carol";
    carol->Send("<presence to='" + nick +
                "'><x xmlns='http://jabber.org/protocol/muc'/></presence>");
    // The offer has to come from an occupant the form already knows. The room is looked up afresh
    // at each check instead of keeping a pointer across ticks.
    ASSERT_TRUE(until([&] {
        JoinedRoom* joined = form->joinedRoom(kRoom);
        return joined != nullptr &&
               joined->occupants.find(String::fromUtf8Bytes(nick)) != joined->occupants.end();
    }));

    const MethodCase cases[] = {
        {"m1", {kSocks5}, false},
        {"m2", {kSocks5, kIbb}, true},
    };
    // Addressed to Alice's nick in the room, so the stanza passes through the room and arrives
    // from Carol's occupant address, which PeerJid() must then show.
    const std::string toAlice = std::string(kRoom) + "/alice";
    for (const MethodCase& c : cases) {
        SCOPED_TRACE(c.sid);
        carol->Command(
            {"iq", c.sid, "set", toAlice, Offer(c.sid, "m.bin", bytes.size(), c.methods)});
        if (c.listed) {
            ASSERT_TRUE(until([&] { return form->findTransfer(c.sid) != nullptr; }));
            FileTask* task = form->findTransfer(c.sid);
            EXPECT_EQ(task->PeerJid(), String::fromUtf8Bytes(nick));
            EXPECT_NE(task->HasMethod(FileTask::MethodIbb), 0);
            EXPECT_EQ(task->HasMethod(FileTask::MethodSocks5), 0);
        } else {
            EXPECT_TRUE(untilLine(*carol, "iq", {c.sid, "error", "bad-request"}));
            EXPECT_EQ(form->findTransfer(c.sid), nullptr);
        }
    }
}

// Each of the eight tests runs once per server, sixteen runs in all, with names that end in
// /prosody or /ejabberd.
INSTANTIATE_TEST_SUITE_P(Servers, TransfersOverXmpp,
                         testing::Values(ServerKind{"prosody"}, ServerKind{"ejabberd"}),
                         [](const testing::TestParamInfo<ServerKind>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
