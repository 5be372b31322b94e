// links: xmpp calls
// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference xmpp/ContactPeer
// xmpp/ServerLogin
//
// The call forms following real calls: this process logs in to prosody as
// alice, runs the call engine with silent audio devices and shows the forms
// on the headless window; a call-peer process (tests/calls/call_peer.cpp)
// logged in as bob calls and is called. The engine's events reach the forms
// through wiring that does what the main form will do: each event posted to
// the GUI thread, the call form's state set from it, and the forms' commands
// turned into the engine's accept and hang-up.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "calls/EngineMediaFactory.h"
#include "calls/QuietListener.h"
#include "calls/SessionReader.h"
#include "calls/VornixManager.h"
#include "data/RosterItemInfo.h"
#include "foundation/Encoding.h"
#include "gui/FormManager.h"
#include "gui/KeyCode.h"
#include "gui/LangTable.h"
#include "platform/audio/AudioDevice.h"
#include "platform/net/TlsTrust.h"
#include "screens/CallForm.h"
#include "screens/IncomingCallForm.h"
#include "tests/calls/SessionRelay_support.h"
#include "tests/integration/PeerServer.h"
#include "tests/screens/ScreenFixture_support.h"
#include "tests/xmpp/ContactPeer_support.h"
#include "tests/xmpp/ServerLogin_support.h"
#include "xmpp/XmppClient.h"

namespace {
namespace ZEL_TEST_FILE {

#ifndef ZEL_CALL_PEER
#define ZEL_CALL_PEER "call_peer"
#endif

namespace {

constexpr int WaitMs = 15000;
constexpr int Back = 51285;
constexpr int HangUp = 51284;
constexpr int Redial = 51287;
constexpr int Dtmf = 51202;
constexpr int Speaker = 51205;
constexpr int Accept = 51179;
constexpr int Reject = 51180;
constexpr int EndedText = 604;
constexpr int NotConnectedText = 606;

// One engine event as the GUI thread got it.
struct CallEvent {
    std::string name;
    std::string id;
    int reason = -1;
};

// The engine's side of the main form: events posted to the GUI thread,
// where they are kept and set the state of the call form shown (if any);
// session stanzas sent through the client.
class EngineWiring : public QuietListener {
  public:
    EngineWiring(EventLoop& loop, XmppClient& client) : loop_(loop), client_(client) {}

    void onVornixIncomingCall(const String& id, const String&) override {
        post("IncomingCall", id, -1);
    }
    void onVornixOutgoingCall(const String& id, const String&) override {
        post("OutgoingCall", id, CallForm::Calling);
    }
    void onVornixIncomingAccepted(const String& id, const String&) override {
        post("IncomingAccepted", id, CallForm::Accepted);
    }
    void onVornixOutgoingAccepted(const String& id, const String&) override {
        post("OutgoingAccepted", id, CallForm::Accepted);
    }
    void onVornixIncomingEstablished(const String& id, const String&) override {
        post("IncomingEstablished", id, CallForm::Established);
    }
    void onVornixOutgoingEstablished(const String& id, const String&) override {
        post("OutgoingEstablished", id, CallForm::Established);
    }
    void onVornixReleasedCall(const String& id, const String&, int reason, int) override {
        post("ReleasedCall", id, CallForm::Ended, reason);
    }
    void sendJingleIqResult(const String& iqId, const String& to) override {
        client_.SendStanza("<iq xmlns='jabber:client' type='result' id='" + XmlEscape(iqId) +
                           "' to='" + XmlEscape(to) + "'/>");
    }
    void sendJingleIq(const String& to, const String& payload) override {
        client_.SendStanza("<iq xmlns='jabber:client' id='" + String() + client_.NextStanzaId() +
                           "' type='set' to='" + XmlEscape(to) + "'>" + payload + "</iq>");
    }
    String jingleOwnJid() override { return client_.FullJid(); }

    // The id of the first event of that name; empty when none came yet.
    std::string idOf(const std::string& name) const {
        for (const CallEvent& e : events) {
            if (e.name == name) {
                return e.id;
            }
        }
        return {};
    }
    const CallEvent* find(const std::string& name, const std::string& id) const {
        for (const CallEvent& e : events) {
            if (e.name == name && e.id == id) {
                return &e;
            }
        }
        return nullptr;
    }

    // GUI thread.
    std::vector<CallEvent> events;
    CallForm* form = nullptr;
    std::vector<int> states;  // each state the form moved to

  private:
    void post(const char* name, const String& id, int state, int reason = -1) {
        CallEvent event{name, id.toUtf8Bytes(), reason};
        loop_.post([this, event, state] {
            events.push_back(event);
            if (form != nullptr && state >= 0 && form->state() != state) {
                form->setState(state);
                states.push_back(form->state());
            }
        });
    }

    EventLoop& loop_;
    XmppClient& client_;
};

class CallsOverXmpp : public testing::Test {
  protected:
    CallsOverXmpp() : server("prosody") {
        manager.SetSessionReader(OnSession);
        xmpp.manager = &manager;
    }
    ~CallsOverXmpp() override {
        engine.form = nullptr;
        screens.ui.gui.forms->setNext(&screens.ui.previous);
        screens.ui.gui.pump();
        xmpp.manager = nullptr;
        client.Stop();
        screens.ui.gui.pump();
        TlsTrust::SetExtraTrustFile("");
    }

    // alice logged in here, bob in the call peer.
    void logIn() {
        ASSERT_TRUE(server.ok()) << server.error();
        ASSERT_TRUE(LogIn(client, xmpp, server));
        aliceJid = client.FullJid().toUtf8Bytes();
        bob = std::make_unique<ContactPeer>(
            ContactPeer::Program{},
            std::vector<std::string>{ZEL_CALL_PEER, "bob@localhost", "bobpw",
                                     std::to_string(server.port("c2s_port")),
                                     server.value("ca_file")});
        bobJid = bob->FullJid();
        ASSERT_FALSE(bobJid.empty());
    }
    // Runs the GUI loop until done() holds; bounded.
    bool until(const std::function<bool()>& done) { return screens.ui.gui.pumpUntil(done, WaitMs); }
    // Gives bob the command until his engine takes it (bounded): a call to a
    // peer whose last call ended is refused until the manager deleted it.
    void bobCommand(const std::vector<std::string>& command) {
        for (int attempt = 0; attempt < 50; ++attempt) {
            size_t seen = bob->LineCount();
            bob->Command(command);
            if (bob->WaitAfter(seen, "answer\t").rfind("answer\tyes", 0) == 0) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ADD_FAILURE() << "refused: " << command[0];
    }
    // Places a call to bob from here (bounded, as bobCommand); its id.
    std::string callBob() {
        engine.events.clear();
        for (int attempt = 0; attempt < 50; ++attempt) {
            if (manager.GuiCall(String::fromUtf8Bytes(bobJid), "PCMU") == 1) {
                until([this] { return !engine.idOf("OutgoingCall").empty(); });
                return engine.idOf("OutgoingCall");
            }
            for (int waited = 0; waited < 200; waited += 50) {
                screens.ui.gui.loop.waitForPosted(50);
                screens.ui.gui.pump();
            }
        }
        return {};
    }
    CallForm* openCallForm() {
        callForm = std::make_unique<CallForm>(screens.ui.gui.forms.get(), &manager,
                                              String("bob@localhost"), &screens.owner, Back, HangUp,
                                              Redial, Dtmf, Speaker);
        callForm->show(&screens.ui.previous);
        screens.ui.gui.pump();
        engine.form = callForm.get();
        engine.states.clear();
        return callForm.get();
    }
    IncomingCallForm* openIncoming(const std::string& id) {
        RosterItemInfo bobRecord;
        bobRecord.jid = "bob@localhost";
        bobRecord.name = "Bob";
        incoming = std::make_unique<IncomingCallForm>(screens.ui.gui.forms.get(), &screens.owner,
                                                      String::fromUtf8Bytes(id), &bobRecord, Accept,
                                                      Reject);
        incoming->show(&screens.ui.previous);
        screens.ui.gui.pump();
        return incoming.get();
    }

    PeerServer server;
    ScreenFixture screens;
    // Silent devices and the engine's media path while the engine lives.
    struct Media {
        Media() {
            SetAudioChoice(AudioChoice{"null", "", ""});
            SetMediaFactory(&factory);
        }
        ~Media() {
            SetMediaFactory(nullptr);
            SetAudioChoice(AudioChoice{});
        }
        EngineMediaFactory factory;
    } media;
    SessionRelay xmpp;
    XmppClient client{&xmpp};
    EngineWiring engine{screens.ui.gui.loop, client};
    VornixManager manager{&engine};  // last: its thread calls the wiring
    std::unique_ptr<ContactPeer> bob;
    std::string aliceJid;
    std::string bobJid;
    std::unique_ptr<CallForm> callForm;
    std::unique_ptr<IncomingCallForm> incoming;
};

// A call placed from here, in turn answered and ended by the End key, and
// refused by bob while it rings: the form's states and its last line.
TEST_F(CallsOverXmpp, CallFormFollowsPlacedCalls) {
    logIn();
    ASSERT_FALSE(HasFailure());
    size_t b = 0;
    {
        SCOPED_TRACE("answered by bob, ended here by the End key");
        openCallForm();
        const std::string id = callBob();
        ASSERT_FALSE(id.empty());
        ASSERT_FALSE(bob->WaitAfter(b, "event\tIncomingCall", {id}).empty());
        EXPECT_EQ(callForm->state(), CallForm::Calling);
        bobCommand({"accept", id, "PCMU"});
        ASSERT_TRUE(until([this] { return callForm->state() == CallForm::Established; }));
        EXPECT_FALSE(bob->WaitAfter(b, "event\tIncomingEstablished", {id}).empty());
        EXPECT_EQ(engine.states,
                  (std::vector<int>{CallForm::Calling, CallForm::Accepted, CallForm::Established}));
        // The keypad's keys reach the owner, who would hand them on; the
        // engine has no DTMF path to the peer yet.
        screens.ui.key(KeyCode::Right);
        ASSERT_TRUE(callForm->onDtmfTab());
        screens.ui.type(u"5#");
        EXPECT_EQ(screens.owner.take(), (std::vector<int>{Dtmf, Dtmf}));
        EXPECT_EQ(callForm->typedKeys(), String(" 5#"));
        screens.ui.key(KeyCode::End);
        ASSERT_EQ(screens.owner.take(), (std::vector<int>{HangUp}));
        manager.GuiTerminate(String::fromUtf8Bytes(id));
        ASSERT_TRUE(until([this] { return callForm->state() == CallForm::Ended; }));
        EXPECT_EQ(engine.states, (std::vector<int>{CallForm::Calling, CallForm::Accepted,
                                                   CallForm::Established, CallForm::Ended}));
        EXPECT_EQ(callForm->stateLine(), GetLangString(EndedText));
        ASSERT_NE(engine.find("ReleasedCall", id), nullptr);
        EXPECT_EQ(engine.find("ReleasedCall", id)->reason, 0);
        // Bob's side ended by the peer: reason 1.
        EXPECT_FALSE(bob->WaitAfter(b, "event\tReleasedCall", {id, "\t1\t"}).empty());
    }
    {
        SCOPED_TRACE("refused by bob while it rings: never connected");
        openCallForm();
        const std::string id = callBob();
        ASSERT_FALSE(id.empty());
        ASSERT_FALSE(bob->WaitAfter(b, "event\tIncomingCall", {id}).empty());
        bobCommand({"hangup", id});
        ASSERT_TRUE(until([this] { return callForm->state() == CallForm::Ended; }));
        EXPECT_EQ(engine.states, (std::vector<int>{CallForm::Calling, CallForm::Ended}));
        EXPECT_EQ(callForm->stateLine(), GetLangString(NotConnectedText));
        ASSERT_NE(engine.find("ReleasedCall", id), nullptr);
        EXPECT_EQ(engine.find("ReleasedCall", id)->reason, 1);
        EXPECT_EQ(engine.find("OutgoingAccepted", id), nullptr);
    }
}

// Calls from bob: the incoming-call form from his real initiate; a digit
// sends nothing, Talk accepts and the call form follows the call to its
// end, End rejects and bob's call ends unanswered.
TEST_F(CallsOverXmpp, IncomingCallFormAcceptsAndRejects) {
    logIn();
    ASSERT_FALSE(HasFailure());
    size_t b = 0;
    {
        SCOPED_TRACE("Talk accepts; bob ends the established call");
        bobCommand({"call", aliceJid, "PCMU"});
        ASSERT_TRUE(until([this] { return !engine.idOf("IncomingCall").empty(); }));
        const std::string id = engine.idOf("IncomingCall");
        openIncoming(id);
        EXPECT_EQ(incoming->caller(), String("bob@localhost"));
        EXPECT_EQ(incoming->sessionId(), String::fromUtf8Bytes(id));
        screens.ui.type(u"5");
        EXPECT_TRUE(screens.owner.take().empty());
        screens.ui.key(KeyCode::Talk);
        ASSERT_EQ(screens.owner.take(), (std::vector<int>{Accept}));
        // The owner accepts the session and shows the call form.
        openCallForm();
        manager.GuiAccept(String::fromUtf8Bytes(id), "PCMU");
        ASSERT_TRUE(until([this] { return callForm->state() == CallForm::Established; }));
        EXPECT_EQ(engine.states, (std::vector<int>{CallForm::Accepted, CallForm::Established}));
        EXPECT_FALSE(bob->WaitAfter(b, "event\tOutgoingEstablished", {id}).empty());
        bobCommand({"hangup", id});
        ASSERT_TRUE(until([this] { return callForm->state() == CallForm::Ended; }));
        EXPECT_EQ(callForm->stateLine(), GetLangString(EndedText));
        ASSERT_NE(engine.find("ReleasedCall", id), nullptr);
        EXPECT_EQ(engine.find("ReleasedCall", id)->reason, 1);
    }
    {
        SCOPED_TRACE("End rejects");
        engine.form = nullptr;
        engine.events.clear();
        bobCommand({"call", aliceJid, "PCMU"});
        ASSERT_TRUE(until([this] { return !engine.idOf("IncomingCall").empty(); }));
        const std::string id = engine.idOf("IncomingCall");
        openIncoming(id);
        screens.ui.key(KeyCode::End);
        ASSERT_EQ(screens.owner.take(), (std::vector<int>{Reject}));
        manager.GuiTerminate(String::fromUtf8Bytes(id));
        EXPECT_FALSE(bob->WaitAfter(b, "event\tReleasedCall", {id, "\t1\t"}).empty());
        EXPECT_FALSE(bob->Has("event\tOutgoingAccepted", {id}));
        EXPECT_TRUE(until([this, &id] { return engine.find("ReleasedCall", id) != nullptr; }));
        EXPECT_EQ(engine.find("IncomingAccepted", id), nullptr);
    }
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
