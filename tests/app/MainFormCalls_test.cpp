// support: xmpp/LoggedInClient gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference
// screens/ScreenFixture
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "calls/EngineValues.h"
#include "calls/FakeEngineClock.h"
#include "calls/NotificationSounds.h"
#include "data/ContactValues.h"
#include "data/RosterItemInfo.h"
#include "data/ServerCache.h"
#include "data/Settings.h"
#include "gui/ChatPanel.h"
#include "gui/FormManager.h"
#include "gui/FormSoftKeys.h"
#include "gui/InputDialog.h"
#include "gui/KeyCode.h"
#include "gui/Label.h"
#include "gui/LangTable.h"
#include "net/Endpoints.h"
#include "net/ZConnection.h"
#include "screens/CallForm.h"
#include "screens/IncomingCallForm.h"
#include "screens/VideoCallForm.h"
#include "tests/app/MainFormContacts_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// The engine's side is played by calling the stubs as the engine's thread
// would: they keep the current call and post the bodies the form runs.
class Calls : public testing::Test, public MainFormSession {
  protected:
    Calls() : savedCodec_(settings.codec), savedMode_(settings.speexMode) {
        settings.codec = "speex";
        settings.speexMode = 2;
        Endpoints::Set("ServiceDomain", "call.test");
        Endpoints::Set("ProductDomain", "zel.test");
    }
    ~Calls() override {
        // The ring's vibration thread must not outlive the engine clock at
        // the program's exit.
        ShutdownSounds();
        settings.codec = savedCodec_;
        settings.speexMode = savedMode_;
    }

    // A record with no resources, called at its own JID; or, not callable,
    // with one resource that lacks both flags, so that the engine is never
    // asked and its events come from the test alone.
    RosterItemInfo* record(const char* key, const char* fullJid, const char* name, bool voice,
                           bool video = false, int kind = KindJabber, bool callable = true) {
        auto contact = std::make_unique<RosterItemInfo>();
        if (!callable) {
            contact->resources = std::make_unique<ContactResources>();
            ContactResource only;
            only.jid = fullJid;
            contact->resources->put(only);
        }
        contact->jid = key;
        contact->activeJid = fullJid;
        contact->name = name;
        contact->voice = voice;
        contact->video = video;
        contact->kind = kind;
        contact->show = 1;
        return &form->contactRecords().enterRecord(std::move(contact));
    }
    void incoming(const char* id, const char* peer) {
        form->stubs().onVornixIncomingCall(id, peer);
        run();
    }
    void released(const char* id, const char* peer, int reason = 1, int seconds = 0) {
        form->stubs().onVornixReleasedCall(id, peer, reason, seconds);
        run();
    }
    static std::vector<std::string> lines(ChatPanel* view) {
        std::vector<std::string> all;
        for (int i = 0; view != nullptr && i < view->count(); ++i) {
            all.push_back(static_cast<Label*>(view->get(i))->getText().toUtf8Bytes());
        }
        return all;
    }
    std::string lastLine(const RosterItemInfo* contact) {
        const std::vector<std::string> all = lines(form->chatViewOf(contact));
        return all.empty() ? std::string() : all.back();
    }
    Screen* current() { return screens.ui.gui.forms->current(); }
    // The calling service set up: phone numbers, rooms and the networks it
    // reaches can be called.
    static void withCallingService() { Endpoints::Set("ServiceBotJid", "service@call.test"); }

  private:
    String savedCodec_;
    int savedMode_;
};

const char kTime[] = "[0-2][0-9]:[0-5][0-9]:[0-5][0-9]";

std::string Lang(int id) {
    return GetLangString(id).toUtf8Bytes();
}

bool Matches(const std::string& text, const std::string& pattern) {
    return std::regex_match(text, std::regex(pattern));
}

// The Speex quality and the header form follow the peer, both for a call
// placed and for a call answered.
TEST_F(Calls, QualityAndHeaderFollowThePeer) {
    make();
    withCallingService();
    const struct {
        const char* codec;
        int mode;
        const char* jid;
        int quality;
        int header;
    } cases[] = {
        {"speex", 2, "bob@jabber.test/home", 2, 2},
        {"speex", 5, "bob@gmail.com/Talk.v104", 4, 2},
        {"PCMU", 2, "bob@jabber.test/home", 4, 2},
        {"speex", 5, "15550@call.test", 5, 3},
        {"speex", 1, "ann@sub.zel.test/x", 1, 3},
        {"speex", 1, "ann@CALL.TEST/x", 1, 3},
        {"speex", 0, "ann@jabber.test/zelvorant.7", 0, 3},
        {"speex", 1, "ann@zel.test.evil/x", 1, 2},
    };
    // Answers first: the calls placed below make the engine report calls of
    // its own, which would hold the incoming ones off.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.jid);
        settings.codec = c.codec;
        settings.speexMode = c.mode;
        VornixManager::SetSpeexQuality(9);
        rtpHeaderMode = 0;
        incoming("in1", c.jid);
        ASSERT_TRUE(form->handleCallCommand(51179));
        EXPECT_EQ(VornixManager::GetSpeexQuality(), c.quality) << "answered";
        EXPECT_EQ(rtpHeaderMode.load(), c.header) << "answered";
        released("in1", c.jid);
    }
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.jid);
        settings.codec = c.codec;
        settings.speexMode = c.mode;
        const std::string key = "peer" + std::to_string(++n) + "@x";
        VornixManager::SetSpeexQuality(9);
        rtpHeaderMode = 0;
        form->placeVoiceCall(record(key.c_str(), c.jid, "Peer", true));
        EXPECT_EQ(VornixManager::GetSpeexQuality(), c.quality) << "placed";
        EXPECT_EQ(rtpHeaderMode.load(), c.header) << "placed";
    }
}

// Talk calls only what can take the call, and says in the chat why it
// places none: a contact without voice, and, while no calling service is set
// up, a room or a phone number (which only that service can call); with the
// service set up, the room and the number are called.
TEST_F(Calls, TalkOnWhatTakesNoCallSaysWhy) {
    const struct {
        const char* what;
        const char* jid;
        bool voice;
        int kind;
        bool service;
        int refusal;  // 0: a call is placed
    } cases[] = {
        {"a contact without voice", "ada@localhost", false, KindJabber, false, 516},
        {"a room, no calling service", "callroom@conference.localhost", true, KindConference, false,
         811},
        {"a phone number, no calling service", "15550@call.test", true, KindPhone, false, 811},
        {"a room, the calling service set up", "callroom@conference.localhost", true,
         KindConference, true, 0},
        {"a phone number, the calling service set up", "15550@call.test", true, KindPhone, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        make();
        Endpoints::Set("ServiceBotJid", c.service ? "service@call.test" : "");
        RosterItemInfo* contact = record(c.jid, c.jid, c.jid, c.voice, false, c.kind);
        form->activateTab(String(), contact);
        showForm();
        form->keyPressed(KeyCode::Talk);
        run();
        if (c.refusal != 0) {
            EXPECT_EQ(form->callForm(), nullptr);
            EXPECT_EQ(current(), form.get());
            EXPECT_EQ(form->currentChatContact(), contact);
            EXPECT_EQ(lastLine(contact), GetLangString(c.refusal).toUtf8Bytes());
        } else {
            ASSERT_NE(form->callForm(), nullptr);
            EXPECT_EQ(current(), form->callForm());
            form->handleCallCommand(MainForm::kHangUpVoiceCall);
            run();
        }
    }
}

// The line of a call's end says why in the user's words, whatever the
// engine's reason: none of its names reaches the chat.
TEST_F(Calls, EndLineSaysWhyInTheUsersWords) {
    make();
    RosterItemInfo* bob =
        record("bob@localhost", "bob@localhost/r1", "Bob", true, false, KindJabber, false);
    const struct {
        int reason;
        int text;
    } cases[] = {{0, 817}, {1, 818}, {2, 819}, {3, 820},  {4, 821},  {5, 822},  {6, 823},
                 {7, 824}, {8, 825}, {9, 825}, {10, 825}, {11, 825}, {12, 826}, {-1, 826}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        released("e1", "bob@localhost/r1", c.reason, 65);
        const std::string line = lastLine(bob);
        EXPECT_TRUE(
            Matches(line, Lang(816) + " Bob " + kTime + ": " + Lang(c.text) + " \\(01:05\\)"))
            << line;
        EXPECT_EQ(line.find("EndedBy"), std::string::npos) << line;
    }
}

TEST_F(Calls, ContactWithoutVoiceGetsALineAndNoScreen) {
    make();
    RosterItemInfo* bob = record("bob@localhost", "bob@localhost", "Bob", false);
    form->placeVoiceCall(bob);
    EXPECT_EQ(form->callForm(), nullptr);
    EXPECT_EQ(form->callState(), 0);
    EXPECT_EQ(lastLine(bob), GetLangString(516).toUtf8Bytes());
    EXPECT_EQ(form->currentChatContact(), bob);
}

// Resources are walked from the best down; without any, the contact's own
// flag decides.
TEST_F(Calls, ResourceChoice) {
    make();
    RosterItemInfo* bob =
        record("bob@localhost", "bob@localhost/r1", "Bob", true, true, KindJabber, false);
    ContactResource low = *bob->resources->find("bob@localhost/r1");
    low.priority = 1;
    ContactResource high;
    high.jid = "bob@localhost/r2";
    high.priority = 5;

    low.voice = true;
    high.voice = true;
    bob->resources->put(low);
    bob->resources->put(high);
    EXPECT_EQ(form->pickVoiceResource(bob), high.jid);
    high.voice = false;
    bob->resources->put(high);
    EXPECT_EQ(form->pickVoiceResource(bob), low.jid);
    EXPECT_EQ(form->pickVideoResource(bob), String());
    high.video = true;
    bob->resources->put(high);
    EXPECT_EQ(form->pickVideoResource(bob), high.jid);

    RosterItemInfo* ann = record("ann@localhost", "ann@localhost/home", "Ann", true);
    EXPECT_EQ(form->pickVoiceResource(ann), String("ann@localhost/home"));
    EXPECT_EQ(form->pickVideoResource(ann), String());
    EXPECT_EQ(form->pickVoiceResource(nullptr), String());
}

// A call placed runs through the engine: the peer receives the initiate.
TEST_F(Calls, PlacedCallReachesThePeer) {
    make();
    RosterItemInfo* bob = record("bob@localhost", "bob@localhost/r1", "Bob", true);
    form->placeVoiceCall(bob);
    ASSERT_NE(form->callForm(), nullptr);
    EXPECT_EQ(current(), form->callForm());
    EXPECT_EQ(form->callForm()->state(), CallForm::Calling);
    EXPECT_EQ(form->callContact(), bob);
    std::string wire;
    for (int i = 0; i < 100 && wire.find("type='initiate'") == std::string::npos; ++i) {
        screens.ui.gui.loop.waitForPosted(50);
        wire += sent();
    }
    EXPECT_NE(wire.find("to='bob@localhost/r1'"), std::string::npos) << wire;
    EXPECT_NE(wire.find("type='initiate'"), std::string::npos) << wire;
    ASSERT_TRUE(RunTicksUntil(screens.ui.gui, [&] { return lastLine(bob).find(Lang(812)) == 0; }));
    EXPECT_TRUE(Matches(lastLine(bob), Lang(812) + " Bob " + kTime));
    EXPECT_FALSE(form->shared().currentCall().isEmpty());
}

// A second call to the same contact before the engine took the first one is
// refused by the engine; the screen waits for it instead of ending, and the
// contact is called once.
TEST_F(Calls, CallRefusedWhileTheLastIsQueuedWaitsForIt) {
    make();
    RosterItemInfo* bob = record("bob@localhost", "bob@localhost/r1", "Bob", true);
    form->placeVoiceCall(bob);
    ASSERT_NE(form->callForm(), nullptr);
    EXPECT_EQ(form->callForm()->state(), CallForm::Calling);
    form->placeVoiceCall(bob);
    CallForm* screen = form->callForm();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->state(), CallForm::Calling);
    EXPECT_EQ(form->callState(), CallForm::Calling);
    // The form's clock runs as fast as the engine's, the real one, while
    // the engine places the first call and a while after.
    std::string wire;
    const auto countInitiates = [&] {
        size_t initiates = 0;
        for (size_t at = wire.find("type='initiate'"); at != std::string::npos;
             at = wire.find("type='initiate'", at + 1)) {
            ++initiates;
        }
        return initiates;
    };
    for (int waited = 0;
         waited < 10000 && (countInitiates() == 0 || lastLine(bob).find("Calling") != 0);
         waited += 50) {
        screens.ui.gui.loop.waitForPosted(50);
        screens.ui.gui.advance(50);
        wire += sent();
    }
    for (int waited = 0; waited < 1000; waited += 50) {
        screens.ui.gui.loop.waitForPosted(50);
        screens.ui.gui.advance(50);
        wire += sent();
    }
    EXPECT_EQ(screen->state(), CallForm::Calling);
    EXPECT_EQ(screen->statusText(), String());
    const size_t initiates = countInitiates();
    EXPECT_EQ(initiates, 1u) << wire;
}

// The engine's manager stands still until the test moves its clock; the
// clock is the first base, so that it outlives the form and its engine.
class HeldEngineCalls : private FakeEngineClockInPlace, public Calls {
  protected:
    FakeEngineClock& engineClock() { return clock; }
};

// A hang-up before the engine's manager took the call request drops the
// request: the passes after it place nothing, so the screen stays ended and
// the contact is never called; the next call is taken again.
TEST_F(HeldEngineCalls, HangUpBeforeTheManagerTookTheRequest) {
    make();
    RosterItemInfo* bob = record("bob@localhost", "bob@localhost/r1", "Bob", true);
    form->placeVoiceCall(bob);
    ASSERT_NE(form->callForm(), nullptr);
    ASSERT_EQ(form->callForm()->state(), CallForm::Calling);
    form->onCommand(MainForm::kHangUpVoiceCall);
    EXPECT_EQ(form->callForm()->state(), CallForm::Ended);
    ASSERT_TRUE(engineClock().Run(600));
    run();
    EXPECT_EQ(form->callForm()->state(), CallForm::Ended);
    EXPECT_TRUE(form->shared().currentCall().isEmpty());
    EXPECT_EQ(sent().find("type='initiate'"), std::string::npos);
    form->placeVoiceCall(bob);
    EXPECT_EQ(form->callForm()->state(), CallForm::Calling);
}

// The call's states reach the call screen and the chat says how it ended.
TEST_F(Calls, OutgoingCallStatesAndLines) {
    make();
    RosterItemInfo* bob =
        record("bob@localhost", "bob@localhost/r1", "Bob", true, false, KindJabber, false);
    form->placeVoiceCall(bob);
    CallForm* screen = form->callForm();
    ASSERT_NE(screen, nullptr);
    form->stubs().onVornixOutgoingCall("s1", "bob@localhost/r1");
    run();
    EXPECT_EQ(form->shared().currentCall(), String("s1"));
    EXPECT_TRUE(Matches(lastLine(bob), Lang(812) + " Bob " + kTime));
    form->stubs().onVornixOutgoingAccepted("s1", "bob@localhost/r1");
    run();
    EXPECT_EQ(screen->state(), CallForm::Accepted);
    VornixManager::SetVolume(30);
    form->stubs().onVornixOutgoingEstablished("s1", "bob@localhost/r1");
    run();
    EXPECT_EQ(screen->state(), CallForm::Established);
    EXPECT_EQ(form->callState(), 3);
    EXPECT_EQ(volume.load(), 80);
    EXPECT_EQ(loudspeaker.load(), 0);
    released("s1", "bob@localhost/r1", 1, 42);
    EXPECT_EQ(form->callState(), 0);
    EXPECT_EQ(screen->state(), CallForm::Ended);
    EXPECT_EQ(form->callForm(), screen);
    EXPECT_TRUE(
        Matches(lastLine(bob), Lang(816) + " Bob " + kTime + ": " + Lang(818) + " \\(00:42\\)"));
    EXPECT_EQ(form->shared().currentCall(), String());
}

// A phone call's screen waits for the calling service to say the phone
// answered; the engine's establishment is not enough.
TEST_F(Calls, PhoneCallScreenStaysAcceptedOnEstablishment) {
    make();
    withCallingService();
    RosterItemInfo* phone =
        record("15550@call.test", "15550@call.test", "15550", true, false, KindPhone);
    form->placeVoiceCall(phone);
    EXPECT_TRUE(form->phoneCallPending());
    // The engine reports the call it placed; the rest comes from the test.
    ASSERT_TRUE(RunTicksUntil(screens.ui.gui, [&] {
        run();
        return !form->shared().currentCall().isEmpty();
    }));
    const String id = form->shared().currentCall();
    form->stubs().onVornixOutgoingAccepted(id, "15550@call.test");
    form->stubs().onVornixOutgoingEstablished(id, "15550@call.test");
    run();
    EXPECT_EQ(form->callState(), 3);
    EXPECT_EQ(form->callForm()->state(), CallForm::Accepted);
    EXPECT_TRUE(form->handleCallCommand(51285));
    EXPECT_FALSE(form->phoneCallPending());
    // The next call to an ordinary contact clears it too.
    form->placeVoiceCall(phone);
    EXPECT_TRUE(form->phoneCallPending());
    RosterItemInfo* bob = record("bob@localhost", "bob@localhost/r1", "Bob", true);
    form->placeVoiceCall(bob);
    EXPECT_FALSE(form->phoneCallPending());
}

// While a call is current a second incoming one reaches nothing, and its
// release leaves the first alone.
TEST_F(Calls, SecondIncomingCallIsIgnored) {
    make();
    showForm();
    RosterItemInfo* bob = online("bob@localhost", "Bob");
    incoming("s1", "bob@localhost/r1");
    IncomingCallForm* alert = form->incomingCallForm();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(current(), alert);
    EXPECT_EQ(alert->sessionId(), String("s1"));
    EXPECT_TRUE(Matches(lastLine(bob), Lang(814) + " Bob " + kTime));
    const size_t bobLines = lines(form->chatViewOf(bob)).size();

    incoming("s2", "carol@localhost/c");
    EXPECT_EQ(form->incomingCallForm(), alert);
    EXPECT_EQ(alert->sessionId(), String("s1"));
    EXPECT_EQ(form->findContact("carol@localhost"), nullptr);
    released("s2", "carol@localhost/c");
    EXPECT_EQ(form->shared().currentCall(), String("s1"));
    EXPECT_EQ(current(), alert);
    EXPECT_EQ(lines(form->chatViewOf(bob)).size(), bobLines);

    released("s1", "bob@localhost/r1", 1, 0);
    EXPECT_EQ(form->shared().currentCall(), String());
    EXPECT_EQ(current(), form.get());
    EXPECT_EQ(form->incomingCallForm(), alert);  // kept until replaced
    EXPECT_TRUE(
        Matches(lastLine(bob), Lang(816) + " Bob " + kTime + ": " + Lang(818) + " \\(00:00\\)"));
}

TEST_F(Calls, UnknownCallerGetsARecord) {
    make();
    incoming("s1", "Dora@Far.example/desk");
    RosterItemInfo* dora = form->findContact("dora@far.example");
    ASSERT_NE(dora, nullptr);
    EXPECT_EQ(dora->activeJid, String("Dora@Far.example/desk"));
    EXPECT_EQ(dora->show, 1);
    EXPECT_EQ(dora->kind, KindJabber);
    EXPECT_TRUE(Matches(lastLine(dora), Lang(814) + " " + dora->name.toUtf8Bytes() + " " + kTime));
    EXPECT_EQ(form->incomingCallForm()->caller(), String("dora@far.example"));
}

// Answering opens the call screen, approves an open subscription request,
// and still works when the caller's record went while the alert showed.
TEST_F(Calls, AcceptVoiceCall) {
    make();
    showForm();
    RosterItemInfo* bob = online("bob@localhost", "Bob");
    bob->subscriptionRequest = true;
    incoming("s1", "bob@localhost/r1");
    sent();
    ASSERT_TRUE(form->handleCallCommand(51179));
    EXPECT_FALSE(bob->subscriptionRequest);
    const std::string wire = sent();
    EXPECT_NE(wire.find("type='subscribed'"), std::string::npos) << wire;
    ASSERT_NE(form->callForm(), nullptr);
    EXPECT_EQ(current(), form->callForm());
    EXPECT_EQ(form->currentChatContact(), bob);
    EXPECT_NE(form->incomingCallForm(), nullptr);
    released("s1", "bob@localhost/r1");

    incoming("s2", "carol@localhost/c");
    form->removeContactRecord("carol@localhost");
    ASSERT_TRUE(form->handleCallCommand(51179));
    ASSERT_NE(form->callForm(), nullptr);
    EXPECT_EQ(current(), form->callForm());
}

// Hang up on the screen of an answered call ends it with the key; the
// engine's release that follows changes no more.
TEST_F(Calls, HangUpEndsTheCallScreenAtOnce) {
    make();
    showForm();
    RosterItemInfo* bob = online("bob@localhost", "Bob");
    incoming("s1", "bob@localhost/r1");
    ASSERT_TRUE(form->handleCallCommand(MainForm::kAcceptVoiceCall));
    CallForm* screen = form->callForm();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(current(), screen);
    screens.ui.key(KeyCode::SoftRight);
    EXPECT_EQ(screen->state(), CallForm::Ended);
    EXPECT_EQ(form->callState(), CallForm::Ended);
    EXPECT_EQ(screen->getFormSoftKeys().getSoftKey(FormSoftKeys::Right).text, GetLangString(1));
    released("s1", "bob@localhost/r1");
    EXPECT_EQ(screen->state(), CallForm::Ended);
    EXPECT_EQ(lastLine(bob).find(Lang(816) + " Bob"), 0u) << lastLine(bob);
}

// Redial shows the call placed again at once, as a new call does; a contact
// left with no resource that takes voice calls is told so, at each press.
// The engine's manager stands still: every request is dropped by the hang-up.
TEST_F(HeldEngineCalls, RedialCallsAgainAtOnceOrSaysWhy) {
    make();
    showForm();
    for (bool callable : {true, false}) {
        RosterItemInfo* peer = record(callable ? "ann@localhost" : "bob@localhost",
                                      callable ? "ann@localhost/r" : "bob@localhost/r1",
                                      callable ? "Ann" : "Bob", true, false, KindJabber, callable);
        form->placeVoiceCall(peer);
        CallForm* screen = form->callForm();
        ASSERT_NE(screen, nullptr);
        ASSERT_EQ(current(), screen);
        screens.ui.key(KeyCode::SoftRight);  // Hang up
        ASSERT_EQ(screen->state(), CallForm::Ended) << callable;
        for (int press = 1; press <= 2; ++press) {
            const std::uint64_t shown = screen->messagesShown();
            screens.ui.key(KeyCode::SoftLeft);  // Redial
            if (callable) {
                EXPECT_EQ(screen->state(), CallForm::Calling);
                screens.ui.key(KeyCode::SoftRight);
                EXPECT_EQ(screen->state(), CallForm::Ended);
            } else {
                EXPECT_EQ(screen->state(), CallForm::Ended) << press;
                EXPECT_EQ(screen->statusText(), GetLangString(516)) << press;
                EXPECT_EQ(screen->messagesShown(), shown + 1) << press;
            }
        }
        screens.ui.key(KeyCode::SoftRight);  // Back
        run();
    }
}

// Redial while the engine still holds the request of the call before: the
// screen waits for the engine, and at the end of the wait ends again and
// says why, at each press.
TEST_F(HeldEngineCalls, RedialRefusedByTheEngineWaitsThenSaysWhy) {
    make();
    showForm();
    RosterItemInfo* bob = record("bob@localhost", "bob@localhost/r1", "Bob", true);
    form->placeVoiceCall(bob);
    CallForm* screen = form->callForm();
    ASSERT_NE(screen, nullptr);
    released("s1", "bob@localhost/r1");
    ASSERT_EQ(screen->state(), CallForm::Ended);
    for (int press = 1; press <= 2; ++press) {
        const std::uint64_t shown = screen->messagesShown();
        screens.ui.key(KeyCode::SoftLeft);  // Redial
        EXPECT_EQ(screen->state(), CallForm::Calling) << press;
        screens.ui.gui.advance(MainForm::kCallWaitMs - MainForm::kCallRetryMs);
        EXPECT_EQ(screen->state(), CallForm::Calling) << press;
        screens.ui.gui.advance(MainForm::kCallRetryMs);
        EXPECT_EQ(screen->state(), CallForm::Ended) << press;
        EXPECT_EQ(screen->statusText(), GetLangString(672)) << press;
        EXPECT_EQ(screen->messagesShown(), shown + 1) << press;
    }
}

// A hang-up while the screen waits for the engine ends the wait and drops
// the request before: the engine, free again, is asked for nothing and
// calls nobody.
TEST_F(HeldEngineCalls, HangUpInTheWaitCallsNobody) {
    make();
    showForm();
    RosterItemInfo* bob = record("bob@localhost", "bob@localhost/r1", "Bob", true);
    form->placeVoiceCall(bob);
    form->placeVoiceCall(bob);
    CallForm* screen = form->callForm();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->state(), CallForm::Calling);
    screens.ui.key(KeyCode::SoftRight);  // Hang up
    EXPECT_EQ(screen->state(), CallForm::Ended);
    screens.ui.gui.advance(MainForm::kCallWaitMs);
    ASSERT_TRUE(engineClock().Run(600));
    run();
    EXPECT_EQ(screen->state(), CallForm::Ended);
    EXPECT_EQ(screen->statusText(), String());
    EXPECT_EQ(sent().find("type='initiate'"), std::string::npos);
    EXPECT_TRUE(form->shared().currentCall().isEmpty());
}

// A video call from a peer: its own alert, the header rule without a
// change of Speex quality, and its screen once answered.
TEST_F(Calls, IncomingVideoCall) {
    make();
    showForm();
    RosterItemInfo* bob = online("bob@localhost", "Bob");
    form->stubs().onVornixIncomingVideoCall("v1", "bob@localhost/zelvorant.2");
    run();
    IncomingCallForm* alert = form->incomingVideoCallForm();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(form->incomingCallForm(), nullptr);
    EXPECT_EQ(current(), alert);
    EXPECT_TRUE(form->shared().videoCall.load());
    EXPECT_TRUE(Matches(lastLine(bob), Lang(815) + " Bob " + kTime));

    VornixManager::SetSpeexQuality(1);
    rtpHeaderMode = 0;
    ASSERT_TRUE(form->handleCallCommand(51309));
    EXPECT_EQ(rtpHeaderMode.load(), 3);
    EXPECT_EQ(VornixManager::GetSpeexQuality(), 1);
    ASSERT_NE(form->videoCallForm(), nullptr);
    EXPECT_EQ(current(), form->videoCallForm());
    EXPECT_EQ(form->callForm(), nullptr);
    form->stubs().onVornixIncomingEstablished("v1", "bob@localhost/zelvorant.2");
    run();
    EXPECT_EQ(loudspeaker.load(), 1);  // a video call is heard on the loudspeaker
    released("v1", "bob@localhost/zelvorant.2");
    EXPECT_FALSE(form->shared().videoCall.load());
    EXPECT_EQ(form->callState(), 0);
    EXPECT_EQ(form->videoCallForm(), current());  // stays until the user leaves it
}

// A video call's screen tells the call's end, by the user's Hang up or by
// the peer's release, and its right soft key then leaves it: a Hang up that
// stands on a call that is over does nothing.
TEST_F(Calls, VideoCallScreenTellsTheEndAndThenLeaves) {
    make();
    showForm();
    RosterItemInfo* ann =
        record("ann@localhost", "ann@localhost/r", "Ann", true, true, KindJabber, false);
    auto rightKey = [](Form* screen) {
        return screen->getFormSoftKeys().getSoftKey(FormSoftKeys::Right).text.trim();
    };
    for (const bool byUser : {true, false}) {
        SCOPED_TRACE(byUser ? "hang up" : "released");
        form->placeVideoCall(ann);
        form->stubs().onVornixOutgoingVideoCall("v1", "ann@localhost/r");
        run();
        VideoCallForm* screen = form->videoCallForm();
        ASSERT_NE(screen, nullptr);
        ASSERT_EQ(current(), screen);
        EXPECT_EQ(screen->stateText(), GetLangString(605));
        EXPECT_EQ(rightKey(screen), GetLangString(474));
        if (byUser) {
            screens.ui.key(KeyCode::SoftRight);
            run();
            EXPECT_EQ(screen->stateText(), GetLangString(604));
        }
        released("v1", "ann@localhost/r");
        EXPECT_EQ(current(), screen);
        EXPECT_EQ(screen->stateText(), GetLangString(604));
        EXPECT_EQ(rightKey(screen), GetLangString(1));
        screens.ui.key(KeyCode::SoftRight);
        run();
        EXPECT_EQ(current(), form.get());
    }
}

// A video call's screen tells the state the call is in: "Calling..." only
// while an outgoing call is placed, never for a call the user answered, the
// call's duration once it is established, its end when it ends.
TEST_F(Calls, VideoCallScreenTellsTheStateOfTheCall) {
    make();
    showForm();
    RosterItemInfo* ann =
        record("ann@localhost", "ann@localhost/r", "Ann", true, true, KindJabber, false);
    for (const bool answered : {false, true}) {
        SCOPED_TRACE(answered ? "answered" : "placed");
        VideoCallForm* screen = nullptr;
        if (answered) {
            form->stubs().onVornixIncomingVideoCall("v1", "ann@localhost/r");
            run();
            ASSERT_TRUE(form->handleCallCommand(51309));
            screen = form->videoCallForm();
            ASSERT_NE(screen, nullptr);
            EXPECT_NE(screen->stateText(), GetLangString(605));
            form->stubs().onVornixIncomingAccepted("v1", "ann@localhost/r");
            run();
            EXPECT_NE(screen->stateText(), GetLangString(605));
            form->stubs().onVornixIncomingEstablished("v1", "ann@localhost/r");
        } else {
            form->placeVideoCall(ann);
            form->stubs().onVornixOutgoingVideoCall("v1", "ann@localhost/r");
            run();
            screen = form->videoCallForm();
            ASSERT_NE(screen, nullptr);
            EXPECT_EQ(screen->stateText(), GetLangString(605));
            form->stubs().onVornixOutgoingAccepted("v1", "ann@localhost/r");
            run();
            form->stubs().onVornixOutgoingEstablished("v1", "ann@localhost/r");
        }
        run();
        EXPECT_EQ(screen->stateText(), String("00:00"));
        screens.ui.gui.advance(65000);
        EXPECT_EQ(screen->stateText(), String("01:05"));
        released("v1", "ann@localhost/r");
        EXPECT_EQ(screen->stateText(), GetLangString(604));
        screens.ui.gui.advance(5000);
        EXPECT_EQ(screen->stateText(), GetLangString(604));
        screens.ui.key(KeyCode::SoftRight);
        run();
    }
}

TEST_F(Calls, RefuseAndHangUp) {
    make();
    showForm();
    online("bob@localhost", "Bob");
    for (int refuse : {51180, 51310}) {
        incoming("s1", "bob@localhost/r1");
        ASSERT_NE(current(), form.get());
        ASSERT_TRUE(form->handleCallCommand(refuse));
        EXPECT_EQ(current(), form.get());
        released("s1", "bob@localhost/r1");
    }
    // Without a current call they only stop the ring.
    EXPECT_TRUE(form->handleCallCommand(51180));
    EXPECT_TRUE(form->handleCallCommand(51284));

    form->placeVideoCall(
        record("ann@localhost", "ann@localhost/r", "Ann", true, true, KindJabber, false));
    form->stubs().onVornixOutgoingVideoCall("v1", "ann@localhost/r");
    run();
    EXPECT_TRUE(form->shared().videoCall.load());
    EXPECT_EQ(form->callState(), 1);
    ASSERT_TRUE(form->handleCallCommand(51314));
    EXPECT_EQ(form->callState(), 0);
}

// The engine fake reports what a phone's radio and camera would.
TEST_F(Calls, GsmInterruptAndVideoErrors) {
    make();
    RosterItemInfo* ann =
        record("ann@localhost", "ann@localhost/r", "Ann", true, true, KindJabber, false);
    form->placeVoiceCall(ann);
    form->stubs().onVornixOutgoingCall("s1", "ann@localhost/r");
    run();
    form->stubs().onVornixInterrupt("s1", "ann@localhost/r");
    run();
    EXPECT_EQ(lastLine(ann), Lang(827));
    EXPECT_EQ(form->callState(), 1);  // the engine's release decides
    released("s1", "ann@localhost/r", 0, 3);

    form->placeVideoCall(ann);
    VideoCallForm* screen = form->videoCallForm();
    ASSERT_NE(screen, nullptr);
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {8, "Cannot find compatible video codecs"},
        {9, "The system is not allowing access to required video decoder"},
        {10, "Error ocurred while reading from camera"},
        {11, "The system is not allowing access to the camera"},
        {12, "Unknown error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        screen->setStatusText("before");
        form->stubs().onVornixVideoError("v1", c.code, 77);
        run();
        EXPECT_EQ(screen->statusText(), String("before\n") + c.text + " (77)");
    }
}

TEST_F(Calls, LoudspeakerSwitchSetsTheVolume) {
    make();
    VornixManager::SetLoudspeaker(0);
    for (int expected : {1, 0}) {
        VornixManager::SetVolume(20);
        ASSERT_TRUE(form->handleCallCommand(51205));
        EXPECT_EQ(VornixManager::IsLoudspeaker(), expected);
        EXPECT_EQ(volume.load(), 80);
    }
}

// The number questions say what to type, on one line. Typed numbers keep
// their digits only; nothing is made for no digits.
TEST_F(Calls, TypedNumbers) {
    make();
    withCallingService();
    showForm();
    auto ask = [&](int askId, const char* text) {
        ASSERT_TRUE(form->handleCallCommand(askId));
        auto* dialog = dynamic_cast<InputDialog*>(current());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->getField().caption(), GetLangString(15));
        EXPECT_EQ(dialog->getField().note(), GetLangString(28));
        EXPECT_EQ(dialog->getField().lines(), 1);
        dialog->setText(text);
    };
    auto type = [&](int askId, int go, const char* text) {
        ask(askId, text);
        ASSERT_TRUE(form->handleCallCommand(go));
    };
    ask(51188, "abc");
    screens.ui.gui.advance(InputDialog::FocusDelayMs);
    EXPECT_TRUE(screens.ui.matchesReference("number-question"));
    type(51188, 51196, "");
    EXPECT_TRUE(form->temporaryContacts().empty());
    EXPECT_EQ(form->callForm(), nullptr);

    type(51188, 51196, "+1 (555) 01'23");
    ASSERT_EQ(form->temporaryContacts().size(), 1u);
    const RosterItemInfo* phone = form->temporaryContacts()[0];
    EXPECT_EQ(phone->jid, String("15550123@call.test"));
    EXPECT_EQ(phone->activeJid, phone->jid);
    EXPECT_EQ(phone->name, String("15550123"));
    EXPECT_EQ(phone->kind, KindPhone);
    EXPECT_TRUE(phone->voice);
    ASSERT_NE(form->callForm(), nullptr);
    EXPECT_EQ(form->callContact(), phone);
    EXPECT_TRUE(form->phoneCallPending());
    EXPECT_EQ(form->findContact("15550123@call.test"), nullptr);

    type(51189, 51201, "15550123");
    ASSERT_EQ(form->temporaryContacts().size(), 2u);
    EXPECT_EQ(form->currentChatContact(), form->temporaryContacts()[1]);
    EXPECT_EQ(current(), form.get());
}

// Call, Done and the callback's Call on a number without a digit keep the
// dialog and say in its note line, each press again, what it wants.
TEST_F(Calls, TypedNumberWithoutDigitsIsRefusedInWords) {
    make();
    showForm();
    const struct {
        int ask;
        int go;
        const char* text;
    } cases[] = {
        {51188, 51196, ""},    {51188, 51196, "abc"}, {51189, 51201, ""},
        {51189, 51201, "-()"}, {51191, 51200, ""},    {51191, 51200, "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.go) + " '" + c.text + "'");
        form->onCommand(c.ask);
        auto* dialog = dynamic_cast<InputDialog*>(current());
        ASSERT_NE(dialog, nullptr);
        dialog->setText(c.text);
        for (int press = 1; press <= 2; ++press) {
            const std::uint64_t shown = dialog->messagesShown();
            form->onCommand(c.go);
            EXPECT_EQ(current(), dialog);
            EXPECT_EQ(dialog->getField().note(), GetLangString(15));
            EXPECT_EQ(dialog->messagesShown(), shown + 1);
        }
        EXPECT_TRUE(form->temporaryContacts().empty());
        EXPECT_EQ(form->callForm(), nullptr);
        dialog->goBack();
    }
}

ServerRecord Server(const char* host, const char* port, int latency = 50) {
    ServerRecord record;
    record.host = host;
    record.port = port;
    record.probeTime = 1000;
    record.replyPercent = 90;
    record.latencyMs = latency;
    return record;
}

std::vector<std::string> Hosts(const std::vector<ServerRecord>& list) {
    std::vector<std::string> hosts;
    for (const ServerRecord& record : list) {
        hosts.push_back(record.host.toUtf8Bytes());
    }
    return hosts;
}

// A call that could not start moves the first relay server to the end of
// its list, and of the TURN list when that starts with it too.
TEST_F(Calls, FailedStartRotatesTheRelays) {
    make();
    // The process's own data connection (an earlier test may have made it)
    // is set aside for this one and put back after.
    ZConnection connection(0);
    struct Swap {
        ZConnection* before = TheZConnection;
        explicit Swap(ZConnection* during) { TheZConnection = during; }
        ~Swap() { TheZConnection = before; }
    } swap(&connection);
    const struct {
        std::vector<ServerRecord> stun;
        std::vector<ServerRecord> turn;
        std::vector<std::string> stunAfter;
        std::vector<std::string> turnAfter;
        const char* stunHost;
        const char* turnHost;
    } cases[] = {
        {{Server("one", "1", 40), Server("two", "2"), Server("three", "3")},
         {Server("one", "1", 40), Server("four", "4")},
         {"two", "three", "one"},
         {"four", "one"},
         "two",
         "four"},
        {{Server("one", "1", 40), Server("two", "2"), Server("three", "3")},
         {Server("four", "4"), Server("one", "1")},
         {"two", "three", "one"},
         {"four", "one"},
         "two",
         "turn-before"},
        // Same host, other port: another server.
        {{Server("one", "1"), Server("two", "2")},
         {Server("one", "9"), Server("four", "4")},
         {"two", "one"},
         {"one", "four"},
         "two",
         "turn-before"},
        {{},
         {Server("one", "1"), Server("four", "4")},
         {},
         {"one", "four"},
         "stun-before",
         "turn-before"},
    };
    for (const auto& c : cases) {
        servers.saveRelayCache(true, c.stun);
        servers.saveRelayCache(false, c.turn);
        connection.stunHost.AssignChars("stun-before");
        connection.turnHost.AssignChars("turn-before");
        released("x", "nobody@localhost", 7, 0);
        const std::vector<ServerRecord> stun = servers.relayList(true);
        EXPECT_EQ(Hosts(stun), c.stunAfter);
        EXPECT_EQ(Hosts(servers.relayList(false)), c.turnAfter);
        EXPECT_STREQ(connection.stunHost.c_str(), c.stunHost);
        EXPECT_STREQ(connection.turnHost.c_str(), c.turnHost);
        if (!stun.empty()) {
            EXPECT_EQ(stun.back().probeTime, 0);
            EXPECT_EQ(stun.back().replyPercent, 0);
            EXPECT_EQ(stun.back().latencyMs, c.stun.front().latencyMs);
        }
    }
    // Any other end reason leaves the lists as they are.
    servers.saveRelayCache(true, {Server("one", "1"), Server("two", "2")});
    released("x", "nobody@localhost", 3, 0);
    EXPECT_EQ(Hosts(servers.relayList(true)), (std::vector<std::string>{"one", "two"}));
}

// Session elements go from the connection thread straight to the engine,
// which answers and offers the call: the alert shows.
TEST_F(Calls, SessionElementsReachTheEngine) {
    make();
    showForm();
    RosterItemInfo* bob = online("bob@localhost", "Bob");
    sent();
    deliver(
        "<iq type='set' id='j1' from='bob@localhost/r1' to='alice@localhost/r'>"
        "<session xmlns='http://www.google.com/session' type='initiate' id='77' "
        "initiator='bob@localhost/r1'><description "
        "xmlns='http://www.google.com/session/phone'><payload-type id='0' name='PCMU'/>"
        "</description></session></iq>");
    EXPECT_NE(sent().find("type='result' id='j1'"), std::string::npos);
    ASSERT_TRUE(RunTicksUntil(screens.ui.gui, [&] { return form->incomingCallForm() != nullptr; }));
    EXPECT_EQ(current(), form->incomingCallForm());
    EXPECT_TRUE(Matches(lastLine(bob), Lang(814) + " Bob " + kTime));
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
