#include "app/EventStubs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "app/EventBodies.h"
#include "foundation/FakeClock.h"
#include "tests/foundation/BoundedWait.h"
#include "xmpp/LoginSequence.h"
#include "xmpp/XmppTransport.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

class FakeServices : public StubServices {
  public:
    void recheckDataConnection() override { ++rechecks; }
    int lastFailure() override { return failure; }
    String lastFailureDetail() override { return detail; }
    bool avatarsEnabled(const String&) override { return avatars; }
    String storeAvatar(const String& base64) override {
        stored = base64;
        return "0123456789abcdef0123456789abcdef01234567";
    }
    void stopSound() override { ++soundStops; }
    void setLoudspeaker(bool on) override { loudspeaker = on ? 1 : 0; }
    void setVolume(int percent) override { volume = percent; }
    void sendJingleIqResult(const String& iqId, const String& to) override {
        sent = "result " + iqId.toUtf8Bytes() + " " + to.toUtf8Bytes();
    }
    void sendJingleIqError(const String& iqId, const String& to, const String& condition) override {
        sent = condition.toUtf8Bytes() + " " + iqId.toUtf8Bytes() + " " + to.toUtf8Bytes();
    }
    void sendJingleIq(const String& to, const String& payload) override {
        sent = "iq " + to.toUtf8Bytes() + " " + payload.toUtf8Bytes();
    }
    String ownJid() override { return "me@x/r"; }
    void jingleSession(const String& text, const String& iqId, const String& from,
                       const String&) override {
        session = text.toUtf8Bytes() + " " + iqId.toUtf8Bytes() + " " + from.toUtf8Bytes();
    }
    void answerDiscoInfo(const String&, const String&, const String&) override {}
    void answerVersion(const String&, const String&) override {}
    void answerLastActivity(const String&, const String&) override {}

    int rechecks = 0;
    bool avatars = true;
    String stored;
    int soundStops = 0;
    int loudspeaker = -1;
    int volume = -1;
    std::string sent;
    std::string session;
    int failure = 0;
    String detail;
};

// An element the stubs see as a view into a buffer they must not keep.
struct Stanza {
    explicit Stanza(const char* text) : buffer(text) {
        view.Init(buffer.c_str(), 0, buffer.length());
    }
    String buffer;
    XmlView view;
};

struct Stubs : ::testing::Test {
    FakeClock clock{1'000'000};
    CallQueue queue;
    ConnectionShared shared;
    FakeServices services;
    EventStubs stubs{queue, shared, services, clock};

    // The calls queued so far, in posting order.
    std::vector<RpcCall> taken() {
        std::vector<RpcCall> out;
        struct Taker : EventBodies {
            std::vector<RpcCall>* out;
            void take(RpcCall& call) { out->push_back(std::move(call)); }
#define ZEL_TAKE(name)                  \
    void name(RpcCall& call) override { \
        take(call);                     \
    }
            ZEL_EVENT_BODIES(ZEL_TAKE)
#undef ZEL_TAKE
        } taker;
        taker.out = &out;
        queue.moveIncoming();
        while (queue.runOne(taker)) {
        }
        return out;
    }
};

// Takes the arguments off a record by the kinds a body expects ("T" text,
// "X" element, "I" integer, "L" item list, "M" map) and writes them out.
std::string Arguments(RpcCall& call, const std::string& kinds) {
    std::string out;
    for (char kind : kinds) {
        if (!out.empty()) {
            out += " | ";
        }
        switch (kind) {
            case 'T':
                out += call.popString().toUtf8Bytes();
                break;
            case 'X':
                out += call.popXml().ToString().toUtf8Bytes();
                break;
            case 'I':
                out += std::to_string(call.popInt());
                break;
            case 'L':
                out += "items " + std::to_string(call.popItemList().size());
                break;
            case 'M':
                out += "map " + std::to_string(call.popMap().size());
                break;
        }
    }
    return out;
}

struct Row {
    const char* operation;
    std::function<void(EventStubs&, const XmlView&)> fire;
    const char* name;  // empty: handled on the reporting thread, nothing posted
    RpcCall::Body body;
    const char* kinds;
    const char* arguments;
};

#define POSTS(body) "MainForm::" #body, &EventBodies::body

// Every listener operation in interface order, as a fake client fires it,
// and what reaches the queue: the body's name, the body and the arguments in
// their order.
const Row kRows[] = {
    {"0 onXmppError", [](EventStubs& s, const XmlView&) { s.onXmppError(); }, POSTS(rpcOnXmppError),
     "", ""},
    {"1 onXmppOpenConnection", [](EventStubs& s, const XmlView&) { s.onXmppOpenConnection(); },
     POSTS(rpcOnXmppOpenConnection), "", ""},
    {"2 onXmppConnect", [](EventStubs& s, const XmlView&) { s.onXmppConnect(); },
     POSTS(rpcOnXmppConnect), "", ""},
    {"3 onXmppReady", [](EventStubs& s, const XmlView&) { s.onXmppReady(); }, POSTS(rpcOnXmppReady),
     "", ""},
    {"4 onXmppAuthFailed", [](EventStubs& s, const XmlView&) { s.onXmppAuthFailed(); },
     POSTS(rpcOnXmppAuthFailed), "", ""},
    {"5 onXmppRoster", [](EventStubs& s, const XmlView& x) { s.onXmppRoster(x); },
     POSTS(rpcOnXmppRoster), "X", "<x a='1'/>"},
    {"6 onXmppPresence", [](EventStubs& s, const XmlView& x) { s.onXmppPresence(x); },
     POSTS(rpcOnXmppPresence), "X", "<x a='1'/>"},
    {"7 onXmppSubscribe", [](EventStubs& s, const XmlView&) { s.onXmppSubscribe("a@x"); },
     POSTS(rpcOnXmppSubscribe), "T", "a@x"},
    {"8 onXmppMessage", [](EventStubs& s, const XmlView&) { s.onXmppMessage("a@x", "hi"); },
     POSTS(rpcOnXmppMessage), "TT", "a@x | hi"},
    {"9 onXmppComposeMessageStart",
     [](EventStubs& s, const XmlView&) { s.onXmppComposeMessageStart("a@x"); },
     POSTS(rpcOnXmppComposeMessageStart), "T", "a@x"},
    {"10 onXmppComposeMessageStop",
     [](EventStubs& s, const XmlView&) { s.onXmppComposeMessageStop("a@x"); },
     POSTS(rpcOnXmppComposeMessageStop), "T", "a@x"},
    {"11 onXmppClose", [](EventStubs& s, const XmlView&) { s.onXmppClose(); },
     POSTS(rpcOnXmppClose), "", ""},
    {"12 onXmppRoomMessage",
     [](EventStubs& s, const XmlView&) {
         s.onXmppRoomMessage("r@c/n", "hi", "20261214T10:00:00", "topic");
     },
     POSTS(onXmppGroupMessage), "TTTT", "r@c/n | hi | 20261214T10:00:00 | topic"},
    {"13 onXmppMessageError",
     [](EventStubs& s, const XmlView&) { s.onXmppMessageError("Room@x/nick", "404", "gone"); },
     POSTS(rpcOnXmppPresenceError), "TTT", "Room@x/nick | 404 | gone"},
    {"14 onXmppRoomPresence", [](EventStubs& s, const XmlView& x) { s.onXmppRoomPresence(x); },
     POSTS(onXmppGroupChatPresence), "X", "<x a='1'/>"},
    {"15 onXmppMucList", [](EventStubs& s, const XmlView& x) { s.onXmppMucList("c", x); },
     POSTS(rpcOnXmppMucList), "TX", "c | <x a='1'/>"},
    {"16 onXmppRoomConfiguration",
     [](EventStubs& s, const XmlView& x) { s.onXmppRoomConfiguration("r@c", x); },
     POSTS(rpcOnXmppRoomConfiguration), "TX", "r@c | <x a='1'/>"},
    {"17 onXmppVCard", [](EventStubs& s, const XmlView& x) { s.onXmppVCard("a@x", x); },
     POSTS(rpcOnXmppVCard), "TXT", "a@x | <x a='1'/> | "},
    {"18 onXmppVCardError", [](EventStubs& s, const XmlView& x) { s.onXmppVCardError("a@x", x); },
     POSTS(rpcOnXmppVCardError), "TX", "a@x | <x a='1'/>"},
    {"19 onXmppVCardUpdateError",
     [](EventStubs& s, const XmlView& x) { s.onXmppVCardUpdateError("a@x", x); },
     POSTS(rpcOnXmppVCardUpdateError), "TX", "a@x | <x a='1'/>"},
    {"20 onXmppFileTransferOffer",
     [](EventStubs& s, const XmlView& x) { s.onXmppFileTransferOffer("a@x", "i1", x); },
     POSTS(rpcOnXmppFileTransferOffer), "TTX", "a@x | i1 | <x a='1'/>"},
    {"21 onXmppIbbOpen", [](EventStubs& s, const XmlView& x) { s.onXmppIbbOpen("a@x", "i1", x); },
     "", nullptr, "", ""},
    {"22 onXmppIbbData",
     [](EventStubs& s, const XmlView& x) { s.onXmppIbbData("a@x", "i1", x, true); }, "", nullptr,
     "", ""},
    {"23 onXmppIbbClose", [](EventStubs& s, const XmlView& x) { s.onXmppIbbClose("a@x", "i1", x); },
     "", nullptr, "", ""},
    {"24 onXmppFileTransferAccepted",
     [](EventStubs& s, const XmlView& x) { s.onXmppFileTransferAccepted("a@x", "i1", x); }, "",
     nullptr, "", ""},
    {"25 onXmppIbbOpened", [](EventStubs& s, const XmlView&) { s.onXmppIbbOpened("a@x", "i1"); },
     "", nullptr, "", ""},
    {"26 onXmppFileTransferError",
     [](EventStubs& s, const XmlView& x) { s.onXmppFileTransferError("a@x", "i1", x); }, "",
     nullptr, "", ""},
    {"27 onXmppStreamHost",
     [](EventStubs& s, const XmlView& x) { s.onXmppStreamHost("a@x", "i1", x); }, "", nullptr, "",
     ""},
    {"28 onXmppBytestreamProxy",
     [](EventStubs& s, const XmlView&) { s.onXmppBytestreamProxy("p@x"); }, "", nullptr, "", ""},
    {"29 onXmppStreamHostUsed",
     [](EventStubs& s, const XmlView&) { s.onXmppStreamHostUsed("p@x", "i1"); }, "", nullptr, "",
     ""},
    {"30 onXmppStreamActivated",
     [](EventStubs& s, const XmlView&) { s.onXmppStreamActivated("p@x", "i1"); }, "", nullptr, "",
     ""},
    {"31 onXmppStreamHostOffer",
     [](EventStubs& s, const XmlView& x) { s.onXmppStreamHostOffer("a@x", "i1", x); }, "", nullptr,
     "", ""},
    {"32 onXmppJingleSession", [](EventStubs& s, const XmlView& x) { s.onXmppJingleSession(x); },
     "", nullptr, "", ""},
    {"33 onXmppGoogleTokenSuccess",
     [](EventStubs& s, const XmlView&) { s.onXmppGoogleTokenSuccess("tok"); },
     POSTS(rpcOnXmppGoogleTokenSuccess), "T", "tok"},
    {"34 onXmppMorvellinkMessage",
     [](EventStubs& s, const XmlView&) { s.onXmppMorvellinkMessage("reply", "bot@x"); },
     POSTS(rpcOnXmppMorvellinkMessage), "TT", "reply | bot@x"},
    {"35 onXmppTransportError",
     [](EventStubs& s, const XmlView& x) { s.onXmppTransportError("gw", x); },
     "MainForm::rpcOnXmppTransportError", &EventBodies::rpcOnXmppVCardUpdateError, "TX",
     "gw | <x a='1'/>"},
    {"36 onXmppErrorMessage",
     [](EventStubs& s, const XmlView&) { s.onXmppErrorMessage("a@x", "503", "no"); },
     POSTS(rpcOnXmppErrorMessage), "TTT", "a@x | 503 | no"},
    {"37 onXmppDiscoItems",
     [](EventStubs& s, const XmlView&) {
         s.onXmppDiscoItems("x", {{"a", "b", "c"}, {"d", "e", "f"}});
     },
     POSTS(rpcOnXmppDiscoItems), "TL", "x | items 2"},
    {"38 onXmppDiscoItemsError",
     [](EventStubs& s, const XmlView& x) { s.onXmppDiscoItemsError("x", x); },
     POSTS(rpcOnXmppDiscoItemsError), "TX", "x | <x a='1'/>"},
    {"39 onXmppDiscoInfo",
     [](EventStubs& s, const XmlView&) {
         s.onXmppDiscoInfo("x", {}, {{"f", "1"}});
     },
     POSTS(rpcOnXmppDiscoInfo), "TLM", "x | items 0 | map 1"},
    {"40 onXmppDiscoInfoError",
     [](EventStubs& s, const XmlView& x) { s.onXmppDiscoInfoError("x", x); },
     POSTS(rpcOnXmppDiscoItemsError), "TX", "x | <x a='1'/>"},
    {"41 onXmppRegisterForm",
     [](EventStubs& s, const XmlView& x) { s.onXmppRegisterForm("gw", x); },
     POSTS(rpcOnXmppRegisterForm), "TX", "gw | <x a='1'/>"},
    {"42 onXmppRegisterFormError",
     [](EventStubs& s, const XmlView& x) { s.onXmppRegisterFormError("gw", x); },
     POSTS(rpcOnXmppRegisterFormError), "TX", "gw | <x a='1'/>"},
    {"43 onXmppRegisterSubmitError",
     [](EventStubs& s, const XmlView& x) { s.onXmppRegisterSubmitError("gw", x); },
     POSTS(rpcOnXmppRegisterSubmitError), "TX", "gw | <x a='1'/>"},
    {"44 onXmppExecuteCommandResult",
     [](EventStubs& s, const XmlView& x) { s.onXmppExecuteCommandResult("gw", x); },
     POSTS(rpcOnXmppExecuteCommandResult), "TX", "gw | <x a='1'/>"},
    {"45 onXmppExecuteCommandError",
     [](EventStubs& s, const XmlView& x) { s.onXmppExecuteCommandError("gw", x); },
     POSTS(rpcOnXmppExecuteCommandError), "TX", "gw | <x a='1'/>"},
    {"46 onXmppSearchForm", [](EventStubs& s, const XmlView& x) { s.onXmppSearchForm("gw", x); },
     POSTS(rpcOnXmppSearchForm), "TX", "gw | <x a='1'/>"},
    {"47 onXmppSearchFormError",
     [](EventStubs& s, const XmlView& x) { s.onXmppSearchFormError("gw", x); },
     POSTS(rpcOnXmppSearchFormError), "TX", "gw | <x a='1'/>"},
    {"48 onXmppSearchResult",
     [](EventStubs& s, const XmlView& x) { s.onXmppSearchResult("gw", x); },
     POSTS(rpcOnXmppSearchResult), "TX", "gw | <x a='1'/>"},
    {"49 onXmppSearchResultError",
     [](EventStubs& s, const XmlView& x) { s.onXmppSearchResultError("gw", x); },
     POSTS(rpcOnXmppSearchResultError), "TX", "gw | <x a='1'/>"},
    {"50 onXmppDiscoInfoQuery",
     [](EventStubs& s, const XmlView&) { s.onXmppDiscoInfoQuery("a@x", "i1", "n"); }, "", nullptr,
     "", ""},
    {"51 onXmppFileTransferPeerInfo",
     [](EventStubs& s, const XmlView& x) { s.onXmppFileTransferPeerInfo("a@x", "i1", x); }, "",
     nullptr, "", ""},
    {"52 onXmppSharedStatus", [](EventStubs& s, const XmlView&) { s.onXmppSharedStatus(); },
     POSTS(rpcOnXmppSharedStatus), "", ""},
    {"53 onXmppVersionRequest",
     [](EventStubs& s, const XmlView&) { s.onXmppVersionRequest("a@x", "i1"); }, "", nullptr, "",
     ""},
    {"54 onXmppErrorUserCancel", [](EventStubs& s, const XmlView&) { s.onXmppErrorUserCancel(); },
     POSTS(rpcOnXmppErrorUserCancel), "", ""},
    {"55 onXmppGoogleCaptcha", [](EventStubs& s, const XmlView&) { s.onXmppGoogleCaptcha("ct"); },
     POSTS(rpcOnXmppGoogleCaptcha), "T", "ct"},
    {"56 onXmppSrvResolved",
     [](EventStubs& s, const XmlView&) { s.onXmppSrvResolved("h.x", "5222"); },
     POSTS(rpcOnXmppSrvResolved), "TT", "h.x | 5222"},
    {"57 onXmppOpenConnectionFailed",
     [](EventStubs& s, const XmlView&) { s.onXmppOpenConnectionFailed(); },
     POSTS(rpcOnXmppOpenConnectionFailed), "", ""},
    {"58 onXmppClientVersion",
     [](EventStubs& s, const XmlView&) { s.onXmppClientVersion("a@x", "n", "1.0", "Linux"); },
     POSTS(rpcOnXmppClientVersion), "TTTT", "a@x | n | 1.0 | Linux"},
    {"59 onXmppClientVersionError",
     [](EventStubs& s, const XmlView& x) { s.onXmppClientVersionError("a@x", x); },
     POSTS(rpcOnXmppClientVersionError), "TX", "a@x | <x a='1'/>"},
    {"60 onXmppRegisterSubmitOk",
     [](EventStubs& s, const XmlView&) { s.onXmppRegisterSubmitOk("gw"); },
     POSTS(rpcOnXmppRegisterSubmitOk), "T", "gw"},
    {"61 onXmppLastRequest",
     [](EventStubs& s, const XmlView&) { s.onXmppLastRequest("a@x", "i1"); }, "", nullptr, "", ""},
    {"62 onXmppMessageNotSent",
     [](EventStubs& s, const XmlView&) { s.onXmppMessageNotSent("Bob@x/r", "hi"); },
     POSTS(rpcOnXmppMessageNotSent), "TT", "bob@x | hi"},
    {"63 onXmppStanzaDropped",
     [](EventStubs& s, const XmlView&) { s.onXmppStanzaDropped(2, "bob@x/r"); },
     POSTS(rpcOnXmppStanzaDropped), "IT", "2 | bob@x/r"},
    // The call engine's operations, in the order of the interface; each call
    // is released again so the next one finds no current call.
    {"onVornixIncomingVideoCall",
     [](EventStubs& s, const XmlView&) { s.onVornixIncomingVideoCall("s1", "p@x/r"); },
     POSTS(rpcOnVornixIncomingVideoCall), "TT", "s1 | p@x/r"},
    {"onVornixOutgoingVideoCall",
     [](EventStubs& s, const XmlView&) { s.onVornixOutgoingVideoCall("s2", "p@x/r"); },
     POSTS(rpcOnVornixOutgoingVideoCall), "TT", "s2 | p@x/r"},
    {"onVornixVideoError", [](EventStubs& s, const XmlView&) { s.onVornixVideoError("s2", 3, -4); },
     POSTS(rpcOnVornixVideoError), "TII", "s2 | 3 | -4"},
    {"onVornixAudioInputError",
     [](EventStubs& s, const XmlView&) { s.onVornixAudioInputError("no microphone"); },
     POSTS(rpcOnVornixAudioInputError), "T", "no microphone"},
    {"onVornixAudioOutputError",
     [](EventStubs& s, const XmlView&) { s.onVornixAudioOutputError("no speaker"); },
     "MainForm::rpcOnVornixAudioOutputError", &EventBodies::rpcOnVornixAudioInputError, "T",
     "no speaker"},
    {"onVornixReleasedCall",
     [](EventStubs& s, const XmlView&) { s.onVornixReleasedCall("s2", "p@x/r", 1, 0); },
     POSTS(rpcOnVorinxReleasedCall), "TTII", "s2 | p@x/r | 1 | 0"},
    {"onVornixIncomingCall",
     [](EventStubs& s, const XmlView&) { s.onVornixIncomingCall("s3", "p@x/r"); },
     POSTS(rpcOnVornixIncomingCall), "TT", "s3 | p@x/r"},
    {"onVornixOutgoingCall",
     [](EventStubs& s, const XmlView&) { s.onVornixOutgoingCall("s4", "p@x/r"); },
     POSTS(rpcOnVornixOutgoingCall), "TT", "s4 | p@x/r"},
    {"onVornixIncomingAccepted",
     [](EventStubs& s, const XmlView&) { s.onVornixIncomingAccepted("s4", "p@x/r"); },
     POSTS(rpcOnVornixIncomingAccepted), "TT", "s4 | p@x/r"},
    {"onVornixOutgoingAccepted",
     [](EventStubs& s, const XmlView&) { s.onVornixOutgoingAccepted("s4", "p@x/r"); },
     "MainForm::rpcOnVornixOutgoingAccepted", &EventBodies::rpcOnVornixIncomingAccepted, "TT",
     "s4 | p@x/r"},
    {"onVornixIncomingEstablished",
     [](EventStubs& s, const XmlView&) { s.onVornixIncomingEstablished("s4", "p@x/r"); },
     POSTS(rpcOnVornixIncomingEstablished), "TT", "s4 | p@x/r"},
    {"onVornixOutgoingEstablished",
     [](EventStubs& s, const XmlView&) { s.onVornixOutgoingEstablished("s4", "p@x/r"); },
     "MainForm::rpcOnVornixOutgoingEstablished", &EventBodies::rpcOnVornixIncomingEstablished, "TT",
     "s4 | p@x/r"},
    {"onVornixInterrupt", [](EventStubs& s, const XmlView&) { s.onVornixInterrupt("s4", "p@x/r"); },
     POSTS(rpcOnVornixInterrupt), "TT", "s4 | p@x/r"},
    {"sendJingleIqResult",
     [](EventStubs& s, const XmlView&) { s.sendJingleIqResult("q1", "p@x/r"); }, "", nullptr, "",
     ""},
    {"sendJingleIqError",
     [](EventStubs& s, const XmlView&) { s.sendJingleIqError("q1", "p@x/r", "bad-request"); }, "",
     nullptr, "", ""},
    {"sendJingleIq", [](EventStubs& s, const XmlView&) { s.sendJingleIq("p@x/r", "<jingle/>"); },
     "", nullptr, "", ""},
    {"jingleOwnJid",
     [](EventStubs& s, const XmlView&) { EXPECT_EQ(s.jingleOwnJid(), String("me@x/r")); }, "",
     nullptr, "", ""},
};

TEST_F(Stubs, EveryOperationPostsItsBodyWithItsArgumentsInOrder) {
    // The stubs run on the fake client's thread, as on a connection thread.
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.operation);
        std::thread client([&] {
            Stanza stanza("<x a='1'/>");
            row.fire(stubs, stanza.view);
            stanza.buffer = "<overwritten/>";  // the stub must have copied it
        });
        client.join();
        std::vector<RpcCall> calls = taken();
        if (*row.name == '\0') {
            EXPECT_TRUE(calls.empty());
            continue;
        }
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].name(), String(row.name));
        EXPECT_TRUE(calls[0].body() == row.body);
        EXPECT_EQ(Arguments(calls[0], row.kinds), row.arguments);
        EXPECT_EQ(calls[0].argumentCount(), 0);
    }
    EXPECT_EQ(services.sent, "iq p@x/r <jingle/>");
}

// The dispatcher hands on an iq set whose first child is in the session
// namespace, under any prefix: that child reaches the engine, with the
// declaration of its prefix when the iq made it.
TEST_F(Stubs, TheSessionElementIsTheIqsFirstChild) {
    const struct {
        const char* iqDeclares;
        const char* session;
        const char* reaches;  // null: the session as written
    } kCases[] = {
        {"", "<session xmlns='http://www.google.com/session' type='redirect' id='s'/>", nullptr},
        {"", "<ses:session xmlns:ses='http://www.google.com/session' type='redirect' id='s'/>",
         nullptr},
        {"", "<gs:session xmlns:gs='http://www.google.com/session' type='redirect' id='s'/>",
         nullptr},
        {" xmlns:gs='http://www.google.com/session'", "<gs:session type='redirect' id='s'/>",
         "<gs:session xmlns:gs='http://www.google.com/session' type='redirect' id='s'/>"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.session);
        services.session.clear();
        Stanza iq((std::string("<iq type='set' id='q' from='p@x/r'") + c.iqDeclares + ">" +
                   c.session + "</iq>")
                      .c_str());
        stubs.onXmppJingleSession(iq.view);
        EXPECT_EQ(services.session,
                  std::string(c.reaches != nullptr ? c.reaches : c.session) + " q p@x/r");
    }
}

TEST_F(Stubs, CallBookkeepingOnTheEngineThread) {
    stubs.onVornixIncomingCall("s1", "a@x/r");
    stubs.onVornixIncomingCall("s2", "b@x/r");        // another call is current: dropped
    stubs.onVornixReleasedCall("s2", "b@x/r", 1, 0);  // not the current call: dropped
    EXPECT_EQ(shared.currentCall(), String("s1"));
    stubs.onVornixOutgoingEstablished("s1", "a@x/r");
    EXPECT_EQ(services.loudspeaker, 0);
    EXPECT_EQ(services.volume, 80);
    stubs.onVornixReleasedCall("s1", "a@x/r", 0, 12);
    EXPECT_TRUE(shared.currentCall().isEmpty());
    stubs.onVornixReleasedCall("s9", "c@x/r", 0, 0);  // none current: posted
    std::vector<std::string> names;
    for (RpcCall& call : taken()) {
        names.push_back(call.name().toUtf8Bytes() + " " + Arguments(call, "T"));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"MainForm::rpcOnVornixIncomingCall s1",
                                               "MainForm::rpcOnVornixOutgoingEstablished s1",
                                               "MainForm::rpcOnVorinxReleasedCall s1",
                                               "MainForm::rpcOnVorinxReleasedCall s9"}));

    stubs.onVornixIncomingVideoCall("v1", "a@x/r");
    stubs.onVornixIncomingEstablished("v1", "a@x/r");
    EXPECT_EQ(services.loudspeaker, 1);
    stubs.onVornixReleasedCall("v1", "a@x/r", 0, 1);
    EXPECT_FALSE(shared.videoCall);
}

TEST_F(Stubs, VCardCarriesTheStoredAvatarsHash) {
    struct Case {
        bool avatars;
        const char* vCard;
        const char* hash;
    } cases[] = {
        {true, "<vCard xmlns='vcard-temp'><PHOTO><BINVAL>aGk=</BINVAL></PHOTO></vCard>",
         "0123456789abcdef0123456789abcdef01234567"},
        {true,
         "<v:vCard xmlns:v='vcard-temp'><v:PHOTO><v:BINVAL>aGk=</v:BINVAL></v:PHOTO></v:vCard>",
         "0123456789abcdef0123456789abcdef01234567"},
        {true, "<vCard xmlns='vcard-temp'><FN>x</FN></vCard>", ""},
        {true,
         "<vCard xmlns='vcard-temp'><PHOTO xmlns='urn:evil'><BINVAL>aGk=</BINVAL></PHOTO></vCard>",
         ""},
        {false, "<vCard xmlns='vcard-temp'><PHOTO><BINVAL>aGk=</BINVAL></PHOTO></vCard>", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vCard);
        services.avatars = c.avatars;
        clock.advance(5);
        Stanza stanza(c.vCard);
        stubs.onXmppVCard("a@x", stanza.view);
        std::vector<RpcCall> calls = taken();
        ASSERT_EQ(calls.size(), 1u);
        calls[0].popString();
        calls[0].popXml();
        EXPECT_EQ(calls[0].popString(), String(c.hash));
        EXPECT_EQ(shared.lastAvatarRequest, clock.nowMs());
    }
}

TEST_F(Stubs, ErrorWithTheStopFlagPostsNothing) {
    shared.state = 4;
    shared.stop = true;
    stubs.onXmppError();
    EXPECT_EQ(shared.state, 0);
    EXPECT_TRUE(taken().empty());
    EXPECT_EQ(services.rechecks, 0);
}

TEST_F(Stubs, ErrorWaitsByTheBackoffOnTheReportingThread) {
    shared.state = 1;
    shared.retryCount = 5;
    auto waiting = std::async(std::launch::async, [this] { stubs.onXmppError(); });
    ASSERT_TRUE(WaitUntil([&] { return shared.reconnectWaitStart != 0; }))
        << "the reporting thread never began its wait";
    EXPECT_EQ(shared.reconnectDelay, 15);
    EXPECT_EQ(shared.reconnectWaitStart, 1'000'000);
    clock.advance(14'999);
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    EXPECT_TRUE(taken().empty());
    clock.advance(1);
    waiting.get();
    std::vector<RpcCall> calls = taken();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name(), String("MainForm::rpcOnXmppError"));
    EXPECT_EQ(services.rechecks, 1);
}

// The reconnect line says why the last attempt failed, where the session
// knows a reason the user can act on.
TEST_F(Stubs, ErrorKeepsWhyTheAttemptFailed) {
    const struct {
        int code;
        int text;
    } cases[] = {
        {LoginSequence::kTlsFailed, 594},          {LoginSequence::kNeedsEncryption, 595},
        {LoginSequence::kNoMechanism, 596},        {XmppSession::kLoginTimedOut, 628},
        {XmppTransport::kCertificateExpired, 632}, {LoginSequence::kChallengeRefused, 656},
        {LoginSequence::kServerNotProven, 668},    {XmppTransport::kBindingNoAnswer, 661},
        {XmppTransport::kSignedInElsewhere, 658},  {XmppTransport::kStreamBroken, 790},
        {XmppTransport::kHostUnknown, 791},        {-1, 0},
    };
    for (const auto& c : cases) {
        services.failure = c.code;
        services.detail = c.code == LoginSequence::kNoMechanism ? "SCRAM-SHA-1" : "";
        stubs.onXmppError();
        EXPECT_EQ(shared.failureText, c.text) << c.code;
        EXPECT_EQ(shared.failureDetail(), services.detail) << c.code;
        taken();
    }
}

// A session that another copy of the account took over, whose server could
// not prove it knows the password, does not serve the account's domain or
// offers no sign-in this program can take, is not retried: its error comes
// at once, whatever the attempts before, with its reason.
TEST_F(Stubs, FinalFailuresComeWithoutAWait) {
    const struct {
        int failure;
        int text;
    } cases[] = {
        {XmppTransport::kSignedInElsewhere, 658},   {LoginSequence::kServerNotProven, 668},
        {XmppTransport::kHostUnknown, 791},         {LoginSequence::kNoMechanism, 596},
        {LoginSequence::kPasswordOnlyInClear, 630}, {LoginSequence::kEncryptionRequired, 629},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failure);
        shared.retryCount = 5;  // a wait of 15 s for any other failure
        services.failure = c.failure;
        auto reporting = std::async(std::launch::async, [this] { stubs.onXmppError(); });
        const bool atOnce =
            reporting.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        if (!atOnce) {
            clock.advance(15'000);  // ends the wait, so that the test ends
        }
        reporting.get();
        EXPECT_TRUE(atOnce) << "the error waited by the back-off";
        EXPECT_EQ(shared.reconnectWaitStart, 0);
        EXPECT_EQ(shared.failureText, c.text);
        EXPECT_EQ(taken().size(), 1u);
    }
}

// A server that keeps a stanza over the reader's limit sends it after every
// login, and one that breaks its stream breaks it again: each login resets
// the attempts, but the sessions they end still wait by the back-off table,
// one attempt more each time, until a session ends for another reason. The
// reconnect line says why.
TEST_F(Stubs, SessionsTheServersStreamEndsWaitLikeFailedAttempts) {
    constexpr int kTooLarge = XmppTransport::kStanzaTooLarge;
    constexpr int kBroken = XmppTransport::kStreamBroken;
    const struct {
        int failure;
        int delay;  // 0: no wait
        int text;
    } ends[] = {
        {kTooLarge, BackoffSeconds(1), 637}, {kTooLarge, BackoffSeconds(2), 637},
        {kTooLarge, BackoffSeconds(3), 637}, {-1, BackoffSeconds(0), 0},
        {kTooLarge, BackoffSeconds(1), 637}, {-1, BackoffSeconds(0), 0},
        {kBroken, BackoffSeconds(1), 790},   {kBroken, BackoffSeconds(2), 790},
        {kBroken, BackoffSeconds(3), 790},   {kBroken, BackoffSeconds(4), 790},
        {kTooLarge, BackoffSeconds(5), 637}, {-1, BackoffSeconds(0), 0},
    };
    for (const auto& end : ends) {
        shared.retryCount = 0;  // the login of that session
        shared.reconnectWaitStart = 0;
        shared.reconnectDelay = 0;
        services.failure = end.failure;
        auto waiting = std::async(std::launch::async, [this] { stubs.onXmppError(); });
        if (end.delay > 0) {
            // Until the wait starts, or the error returned without one.
            const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (shared.reconnectWaitStart == 0 &&
                   waiting.wait_for(std::chrono::milliseconds(1)) == std::future_status::timeout &&
                   std::chrono::steady_clock::now() < bound) {
            }
            EXPECT_NE(shared.reconnectWaitStart, 0) << "no back-off wait started";
            clock.advance(end.delay * 1000);
        }
        waiting.get();
        EXPECT_EQ(shared.reconnectDelay, end.delay);
        EXPECT_EQ(shared.failureText, end.text);
        EXPECT_EQ(taken().size(), 1u);
    }
}

// Logging out ends a running wait: the body still comes (and does not
// reconnect, the stop flag being set). Tearing down ends it and posts nothing.
TEST_F(Stubs, AWaitEndsAtStopAndAtTeardown) {
    shared.retryCount = 14;
    auto waiting = std::async(std::launch::async, [this] { stubs.onXmppError(); });
    ASSERT_TRUE(WaitUntil([&] { return shared.reconnectWaitStart != 0; }))
        << "the reporting thread never began its wait";
    EXPECT_EQ(shared.reconnectDelay, 900);
    stubs.stopReconnecting();
    waiting.get();
    EXPECT_EQ(taken().size(), 1u);

    CallQueue queue2;
    ConnectionShared shared2;
    shared2.retryCount = 14;
    auto stubs2 = std::make_unique<EventStubs>(queue2, shared2, services, clock);
    auto waiting2 = std::async(std::launch::async, [&] { stubs2->onXmppError(); });
    ASSERT_TRUE(WaitUntil([&] { return shared2.reconnectWaitStart != 0; }))
        << "the reporting thread never began its wait";
    stubs2.reset();  // returns only once the reporting thread has left
    waiting2.get();
    queue2.moveIncoming();
    EXPECT_EQ(queue2.runCount(), 0);
}

// The transfer's events run at once on the reporting thread, nothing is
// posted; shutDown waits for one under way, and later ones reach nothing.
TEST_F(Stubs, TransferEventsRunAtOnceUntilShutDown) {
    struct Recorder : TransferEvents {
        void onXmppIbbOpen(const String& from, const String& id, XmlView) override {
            calls.push_back("open " + from.toUtf8Bytes() + " " + id.toUtf8Bytes());
        }
        void onXmppIbbData(const String& from, const String&, XmlView data, bool inIq) override {
            entered.set_value();
            release.get_future().wait();
            calls.push_back("data " + data.Attribute("sid").toUtf8Bytes() + (inIq ? " iq" : ""));
        }
        void onXmppIbbClose(const String&, const String&, XmlView) override {}
        void onXmppFileTransferAccepted(const String&, const String&, XmlView) override {}
        void onXmppIbbOpened(const String&, const String&) override {}
        void onXmppFileTransferError(const String&, const String&, XmlView) override {}
        void onXmppStreamHost(const String&, const String&, XmlView) override {}
        void onXmppBytestreamProxy(const String& jid) override {
            calls.push_back("proxy " + jid.toUtf8Bytes());
        }
        void onXmppStreamHostUsed(const String&, const String&) override {}
        void onXmppStreamActivated(const String&, const String&) override {}
        void onXmppStreamHostOffer(const String&, const String&, XmlView) override {}
        void onXmppFileTransferPeerInfo(const String&, const String&, XmlView) override {}

        std::vector<std::string> calls;
        std::promise<void> entered;
        std::promise<void> release;
    } recorder;
    Stanza open("<open sid='s1'/>");
    Stanza data("<data sid='s1'>AA==</data>");
    stubs.onXmppIbbOpen("a@b/c", "i1", open.view);  // before a target: dropped
    stubs.setTransferEvents(&recorder);
    stubs.onXmppIbbOpen("a@b/c", "i2", open.view);
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"open a@b/c i2"});
    EXPECT_TRUE(taken().empty());

    auto running = std::async(std::launch::async,
                              [&] { stubs.onXmppIbbData("a@b/c", "i3", data.view, true); });
    recorder.entered.get_future().wait();
    auto ending = std::async(std::launch::async, [&] { stubs.shutDown(); });
    EXPECT_EQ(ending.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    recorder.release.set_value();
    running.get();
    ending.get();
    stubs.onXmppBytestreamProxy("proxy.b");
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"open a@b/c i2", "data s1 iq"}));
}

TEST(Backoff, TableByRetryCount) {
    const int waits[] = {0, 0, 3, 5, 10, 15, 20, 30, 45, 60, 120, 180, 300, 600, 900, 900};
    for (int retry = 0; retry < 16; ++retry) {
        EXPECT_EQ(BackoffSeconds(retry), waits[retry]) << retry;
    }
    EXPECT_EQ(BackoffSeconds(100000), 900);
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
