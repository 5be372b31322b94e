// clang-format off
// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference screens/ScreenFixture xmpp/ContactPeer xmpp/LoggedInClient calls/CallPeerLine
// clang-format on
// The main form's calls against a second client on prosody and ejabberd: the main form
// logs in as alice with WAV-file audio devices and calls, and is called by,
// a call-peer process (tests/calls/call_peer.cpp) logged in as bob; each
// side captures a tone and the other must play it. A second call peer,
// carol, calls while a call is current.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/MainForm.h"
#include "calls/NotificationSounds.h"
#include "data/ContactValues.h"
#include "data/RosterItemInfo.h"
#include "data/ServerCache.h"
#include "data/Settings.h"
#include "gui/ChatPanel.h"
#include "gui/FormManager.h"
#include "gui/Label.h"
#include "gui/LangTable.h"
#include "platform/audio/AudioDevice.h"
#include "platform/net/TlsTrust.h"
#include "screens/CallForm.h"
#include "screens/IncomingCallForm.h"
#include "tests/app/CallLines_support.h"
#include "tests/app/MainFormContacts_support.h"
#include "tests/app/MainFormOverXmpp_support.h"
#include "tests/calls/CallPeerTools.h"
#include "tests/integration/PeerServer.h"
#include "tests/screens/ScreenFixture_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

constexpr int kWaitMs = 30000;
constexpr int kReady = 4;

std::string Lang(int id) {
    return GetLangString(id).toUtf8Bytes();
}

class CallsOverXmpp : public testing::TestWithParam<ServerKind> {
  protected:
    CallsOverXmpp()
        : server(GetParam().name),
          servers(screens.ui.gui.scratch.folder()),
          savedCodec_(settings.codec) {
        settings.codec = "PCMU";
        settings.showMessageTime = false;
    }
    ~CallsOverXmpp() override {
        form.reset();
        screens.ui.gui.forms->setNext(&screens.ui.previous);
        screens.ui.gui.pump();
        // The ring's vibration thread must not outlive the engine clock at
        // the program's exit.
        ShutdownSounds();
        SetAudioChoice(AudioChoice{});
        TlsTrust::SetExtraTrustFile("");
        settings.codec = savedCodec_;
    }

    // Alice logged in through the main form; bob as a call peer; both
    // capture the tone and play into files of their own.
    void start() {
        ASSERT_TRUE(server.ok()) << server.error();
        tone = MakeTone(server);
        alicePlays = server.dir() + "/main-alice.wav";
        bobPlays = server.dir() + "/main-bob.wav";
        SetAudioChoice(AudioChoice{"wav", alicePlays, tone});
        TlsTrust::SetExtraTrustFile(server.value("ca_file"));
        form = LoginAlice(screens.ui.gui, servers, server.port("c2s_port"), false, kWaitMs);
        ASSERT_EQ(form->connectionState(), kReady);
        form->show(&screens.ui.previous);
        screens.ui.gui.pump();
        aliceJid = form->client().FullJid().toUtf8Bytes();

        bob = CallPeer(server, "bob");
        ASSERT_FALSE(bob->FullJid().empty());
        // Both ends use the header form the main form picks for bob.
        const bool compact = bob->FullJid().find("/zelvorant") != std::string::npos;
        Command(*bob, {"header", compact ? "3" : "2"});
        Command(*bob, {"audio", bobPlays, tone});
        auto record = std::make_unique<RosterItemInfo>();
        record->jid = "bob@localhost";
        record->activeJid = String::fromUtf8Bytes(bob->FullJid());
        record->name = "Bob";
        record->kind = KindJabber;
        record->voice = true;
        record->show = 1;
        bobRecord = &form->contactRecords().enterRecord(std::move(record));
    }
    bool until(const std::function<bool()>& done) {
        return RunTicksUntil(screens.ui.gui, done, kWaitMs);
    }
    Screen* current() { return screens.ui.gui.forms->current(); }
    std::string lastLine(const RosterItemInfo* contact) {
        ChatPanel* view = form->chatViewOf(contact);
        if (view == nullptr || view->count() == 0) {
            return std::string();
        }
        return static_cast<Label*>(view->get(view->count() - 1))->getText().toUtf8Bytes();
    }
    bool lastLineStarts(const RosterItemInfo* contact, const std::string& start) {
        return lastLine(contact).rfind(start, 0) == 0;
    }
    // Bob calls alice until her alert shows; the session id, empty when
    // it never did.
    std::string bobCalls(size_t& b) {
        Command(*bob, {"call", aliceJid, "PCMU"});
        const std::string id = FieldOf(bob->WaitAfter(b, "event\tOutgoingCall"), 2);
        if (id.empty() || !until([&] { return form->incomingCallForm() != nullptr; })) {
            ADD_FAILURE() << Dump(*bob);
            return std::string();
        }
        return id;
    }
    // The end of an established call as the main form shows it, and the
    // tone in what bob played, and in what alice played unless her ringback
    // shared her file (every device plays into the one WAV file).
    // why: the language id of the reason's words.
    void expectEnded(CallForm* screen, int why, bool aliceHeard) {
        // A hang-up here ends the screen at once; the line waits for the
        // engine's release.
        ASSERT_TRUE(until([&] {
            return form->callState() == 0 && lastLineStarts(bobRecord, Lang(kEndedText) + " Bob ");
        })) << lastLine(bobRecord);
        EXPECT_EQ(screen->state(), CallForm::Ended);
        EXPECT_NE(lastLine(bobRecord).find(": " + Lang(why) + " ("), std::string::npos);
        EXPECT_EQ(form->shared().currentCall(), String());
        ExpectTone(bobPlays, 50, 0.05);
        if (aliceHeard) {
            ExpectTone(alicePlays, 50, 0.05);
        }
    }
    // The call runs long enough for the tone to cross both ways.
    void talk() {
        for (int waited = 0; waited < 4000; waited += 50) {
            screens.ui.gui.loop.waitForPosted(50);
            screens.ui.gui.pump();
        }
    }

    PeerServer server;
    ScreenFixture screens;
    ServerCache servers;
    std::unique_ptr<MainForm> form;
    std::unique_ptr<ContactPeer> bob;
    RosterItemInfo* bobRecord = nullptr;
    std::string aliceJid;
    std::string tone;
    std::string alicePlays;
    std::string bobPlays;

  private:
    String savedCodec_;
};

// Alice calls bob: the call screen rings, bob answers, bob hears alice's
// tone (her ringback goes into her own file, so what she heard is checked on
// the call bob places), and alice ends the call with the hang-up command.
TEST_P(CallsOverXmpp, MainFormCallsAPeer) {
    start();
    ASSERT_FALSE(HasFailure());
    size_t b = 0;
    form->placeVoiceCall(bobRecord);
    CallForm* screen = form->callForm();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(current(), screen);
    const std::string id = FieldOf(bob->WaitAfter(b, "event\tIncomingCall"), 2);
    ASSERT_FALSE(id.empty()) << Dump(*bob);
    ASSERT_TRUE(until([&] { return lastLineStarts(bobRecord, Lang(kCallingText) + " Bob "); }));
    EXPECT_EQ(form->shared().currentCall(), String::fromUtf8Bytes(id));
    EXPECT_EQ(screen->state(), CallForm::Calling);
    EXPECT_TRUE(screens.ui.shoot("main-form-call-ringing"));

    Command(*bob, {"accept", id, "PCMU"});
    ASSERT_TRUE(until([&] { return screen->state() == CallForm::Established; })) << Dump(*bob);
    EXPECT_EQ(form->callState(), 3);
    ASSERT_FALSE(bob->WaitAfter(b, "event\tIncomingEstablished", {id}).empty());
    talk();
    EXPECT_TRUE(screens.ui.shoot("main-form-call-established"));

    ASSERT_TRUE(form->handleCallCommand(MainForm::kHangUpVoiceCall));
    expectEnded(screen, kYouHungUpText, false);
    EXPECT_FALSE(bob->WaitAfter(b, "event\tReleasedCall", {id, "\t1\t"}).empty());
}

// Bob calls alice: the alert rings, Talk's command answers; carol's call
// while bob's is current reaches nothing, nor does its end; bob hangs up.
TEST_P(CallsOverXmpp, PeerCallsTheMainForm) {
    start();
    ASSERT_FALSE(HasFailure());
    size_t b = 0;
    const std::string id = bobCalls(b);
    ASSERT_FALSE(id.empty());
    IncomingCallForm* alert = form->incomingCallForm();
    EXPECT_EQ(current(), alert);
    EXPECT_EQ(alert->sessionId(), String::fromUtf8Bytes(id));
    EXPECT_TRUE(lastLineStarts(bobRecord, Lang(kIncomingText) + " Bob ")) << lastLine(bobRecord);
    EXPECT_TRUE(screens.ui.shoot("main-form-incoming-call"));

    ASSERT_TRUE(form->handleCallCommand(MainForm::kAcceptVoiceCall));
    CallForm* screen = form->callForm();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(current(), screen);
    ASSERT_TRUE(until([&] { return screen->state() == CallForm::Established; })) << Dump(*bob);
    ASSERT_FALSE(bob->WaitAfter(b, "event\tOutgoingEstablished", {id}).empty());

    {
        SCOPED_TRACE("carol calls while bob's call is current");
        auto carol = CallPeer(server, "carol");
        ASSERT_FALSE(carol->FullJid().empty());
        size_t c = 0;
        Command(*carol, {"call", aliceJid, "PCMU"});
        const std::string second = FieldOf(carol->WaitAfter(c, "event\tOutgoingCall"), 2);
        ASSERT_FALSE(second.empty()) << Dump(*carol);
        // Alice's engine answers carol's initiate; the call rings there
        // without an alert.
        ASSERT_FALSE(carol->WaitAfter(c, "ack\t").empty()) << Dump(*carol);
        Command(*carol, {"hangup", second});
        ASSERT_FALSE(carol->WaitAfter(c, "event\tReleasedCall", {second}).empty());
        talk();
        EXPECT_EQ(form->incomingCallForm(), alert);
        EXPECT_EQ(alert->sessionId(), String::fromUtf8Bytes(id));
        EXPECT_EQ(form->findContact("carol@localhost"), nullptr);
        EXPECT_EQ(current(), screen);
        EXPECT_EQ(screen->state(), CallForm::Established);
        EXPECT_EQ(form->shared().currentCall(), String::fromUtf8Bytes(id));
    }
    EXPECT_TRUE(screens.ui.shoot("main-form-call-answered"));

    Command(*bob, {"hangup", id});
    expectEnded(screen, kPeerHungUpText, true);
}

// Alice hangs up her call while it still rings at bob's: his call ends
// then, not at his own wait's end.
TEST_P(CallsOverXmpp, AHangUpWhileRingingReachesThePeer) {
    start();
    ASSERT_FALSE(HasFailure());
    size_t b = 0;
    form->placeVoiceCall(bobRecord);
    const std::string id = FieldOf(bob->WaitAfter(b, "event\tIncomingCall"), 2);
    ASSERT_FALSE(id.empty()) << Dump(*bob);
    ASSERT_TRUE(form->handleCallCommand(MainForm::kHangUpVoiceCall));
    EXPECT_FALSE(bob->WaitAfter(b, "event\tReleasedCall", {id}).empty()) << Dump(*bob);
    ASSERT_TRUE(until([&] { return form->callState() == 0; }));
}

// Bob calls and alice refuses: bob's call ends unanswered and the main form
// is current again.
TEST_P(CallsOverXmpp, RefusedCall) {
    start();
    ASSERT_FALSE(HasFailure());
    size_t b = 0;
    const std::string id = bobCalls(b);
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(form->handleCallCommand(MainForm::kRejectVoiceCall));
    EXPECT_EQ(current(), form.get());
    EXPECT_FALSE(bob->WaitAfter(b, "event\tReleasedCall", {id}).empty()) << Dump(*bob);
    EXPECT_FALSE(bob->Has("event\tOutgoingAccepted", {id}));
    ASSERT_TRUE(until([&] { return lastLineStarts(bobRecord, Lang(kEndedText) + " Bob "); }));
    EXPECT_EQ(form->shared().currentCall(), String());
}

// Bob refuses a ringing call; the redial command, given at once, calls him
// again from the same screen, and the ringing starts over.
TEST_P(CallsOverXmpp, RedialAfterARefusal) {
    start();
    ASSERT_FALSE(HasFailure());
    size_t b = 0;
    form->placeVoiceCall(bobRecord);
    CallForm* screen = form->callForm();
    const std::string first = FieldOf(bob->WaitAfter(b, "event\tIncomingCall"), 2);
    ASSERT_FALSE(first.empty()) << Dump(*bob);
    Command(*bob, {"hangup", first});
    ASSERT_TRUE(until([&] { return form->callState() == 0; }));
    EXPECT_EQ(screen->state(), CallForm::Ended);
    EXPECT_NE(lastLine(bobRecord).find(": " + Lang(kPeerHungUpText) + " ("), std::string::npos);
    // At once: the engine deletes the ended session on a later pass and
    // refuses a call to the same peer until then, so the screen waits for it.
    screen->setStatusText("old text");
    ASSERT_TRUE(form->handleCallCommand(MainForm::kRedialVoiceCall));
    EXPECT_EQ(screen->statusText(), String());
    EXPECT_EQ(screen->state(), CallForm::Calling);
    // The screen's wait asks the engine again on the form's timer; the
    // form's clock runs here as fast as the engine's, which is the real one.
    std::string second;
    for (int waited = 0; second.empty() && waited < kWaitMs; waited += 50) {
        screens.ui.gui.loop.waitForPosted(50);
        screens.ui.gui.advance(50);
        second = FieldOf(bob->WaitAfter(b, "event\tIncomingCall", {}, 0), 2);
    }
    ASSERT_FALSE(second.empty()) << Dump(*bob);
    EXPECT_NE(second, first);
    EXPECT_EQ(screen->state(), CallForm::Calling);
    ASSERT_TRUE(until([&] { return lastLineStarts(bobRecord, Lang(kCallingText) + " Bob "); }))
        << lastLine(bobRecord);
    EXPECT_EQ(form->callForm(), screen);
    EXPECT_EQ(screen->state(), CallForm::Calling);
    Command(*bob, {"hangup", second});
    ASSERT_TRUE(until([&] { return form->callState() == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Servers, CallsOverXmpp,
                         testing::Values(ServerKind{"prosody"}, ServerKind{"ejabberd"}),
                         [](const testing::TestParamInfo<ServerKind>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
