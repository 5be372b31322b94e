// support: xmpp/ContactPeer calls/CallPeerLine
// Two whole clients calling each other on prosody and ejabberd: alice and
// bob each run a main form with its screens in a process of its own
// (tests/app/main_form_peer.cpp), with WAV-file audio devices, and are driven
// the same way, by keys on their screens. Each side captures a tone and the
// other must play it; both sides' chat information lines, ring and ringback,
// and their screens are checked.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Folders.h"
#include "gui/LangTable.h"
#include "tests/app/CallLines_support.h"
#include "tests/app/MainFormOverXmpp_support.h"
#include "tests/calls/CallPeerTools.h"
#include "tests/integration/PeerServer.h"

namespace {
namespace ZEL_TEST_FILE {

#ifndef ZEL_MAIN_FORM_PEER
#define ZEL_MAIN_FORM_PEER "main_form_peer"
#endif

namespace {

// The English text of a language id, from the delivered table (the clients
// are processes of their own; this one has no toolkit that loads it).
std::string Lang(int id) {
    SetAssetsFolder(String(ZEL_SOURCE_DIR "/assets/"));
    LoadLanguage("en");
    return GetLangString(id).toUtf8Bytes();
}

class TwoClients : public testing::TestWithParam<ServerKind> {
  protected:
    TwoClients() : server(GetParam().name) {}

    // Alice and bob logged in at the same time, each knowing the other as a
    // voice contact.
    void start() {
        ASSERT_TRUE(server.ok()) << server.error();
        tone = MakeTone(server);
        alicePlays = server.dir() + "/alice-plays.wav";
        bobPlays = server.dir() + "/bob-plays.wav";
        auto bobLogin = std::async(std::launch::async, [&] { return client("bob", bobPlays); });
        alice = client("alice", alicePlays);
        bob = bobLogin.get();
        ASSERT_FALSE(alice->FullJid().empty()) << Dump(*alice);
        ASSERT_FALSE(bob->FullJid().empty()) << Dump(*bob);
        run(*alice, {"contact", bob->FullJid(), "Bob"});
        run(*bob, {"contact", alice->FullJid(), "Alice"});
    }
    std::unique_ptr<ContactPeer> client(const std::string& user, const std::string& plays) {
        return std::make_unique<ContactPeer>(
            ContactPeer::Program{},
            std::vector<std::string>{ZEL_MAIN_FORM_PEER, user + "@localhost", user + "pw",
                                     std::to_string(server.port("c2s_port")),
                                     server.value("ca_file"), plays, tone});
    }
    // Gives the command once; it must be taken.
    static void run(ContactPeer& peer, const std::vector<std::string>& command) {
        size_t mark = peer.LineCount();
        peer.Command(command);
        const std::string answer = peer.WaitAfter(mark, "answer\t", {"\t" + command[0]});
        EXPECT_EQ(FieldOf(answer, 1), "yes") << command[0] << " " << answer;
    }
    // The next report of the screen from mark on that starts with state
    // ("call\t3\t3": the call screen of an established call); empty when
    // none came.
    static std::string screen(ContactPeer& peer, size_t& mark, const std::string& state) {
        std::string line = peer.WaitAfter(mark, "screen\t" + state);
        EXPECT_FALSE(line.empty()) << state << "\n" << Dump(peer);
        return line;
    }
    // The next chat line of the contact from mark on that starts with text.
    static std::string chat(ContactPeer& peer, size_t& mark, const std::string& contact,
                            const std::string& text) {
        std::string line = peer.WaitAfter(mark, "chat\t" + contact + "\t" + text);
        EXPECT_FALSE(line.empty()) << text << "\n" << Dump(peer);
        return line;
    }
    // The window of the client against its reference picture.
    static void expectScreen(ContactPeer& peer, const std::string& name) {
        size_t mark = peer.LineCount();
        peer.Command({"match", name});
        const std::string answer = peer.WaitAfter(mark, "answer\t", {"\tmatch"});
        EXPECT_EQ(FieldOf(answer, 1), "yes") << FieldOf(answer, 3) << "\n" << Dump(peer);
    }
    // The screen the peer shows once a key End it was given has been taken
    // twice: the window hands End to the screen again 200 ms after its
    // release, as the device does. On a call screen whose call has ended by
    // then, that second End is the screen's Back and the chat shows instead;
    // whether it has ended by then depends on how soon the peer answers.
    static std::string screenAfterEnd(ContactPeer& peer) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        std::string last;
        for (const std::string& line : peer.Lines()) {
            if (line.rfind("screen\t", 0) == 0) {
                last = line;
            }
        }
        return FieldOf(last, 1);
    }
    // The peer's report of its call ended by a key End it was given: on the
    // call screen, or on the main form when the second End (see
    // screenAfterEnd) had the ended call by then and left its screen.
    static std::string endedByEnd(ContactPeer& peer, size_t& mark) {
        for (;;) {
            const std::string line = peer.WaitAfter(mark, "screen\t");
            const std::string shown = FieldOf(line, 1);
            if (line.empty() || ((shown == "call" || shown == "main") && FieldOf(line, 2) == "0" &&
                                 FieldOf(line, 3) == "0")) {
                EXPECT_FALSE(line.empty()) << "no ended call\n" << Dump(peer);
                return line;
            }
        }
    }
    // The call runs long enough for the tone to cross both ways.
    static void talk() { std::this_thread::sleep_for(std::chrono::seconds(4)); }

    // Alice calls bob until his alert shows, with ring and ringback; the
    // session id the alert names.
    std::string aliceCalls(size_t& a, size_t& b) {
        run(*alice, {"call", "bob@localhost"});
        screen(*alice, a, "call\t1\t1");
        chat(*alice, a, "bob@localhost", Lang(kCallingText) + " Bob ");
        const std::string alert = screen(*bob, b, "incoming\t0\t-1");
        chat(*bob, b, "alice@localhost", Lang(kIncomingText) + " Alice ");
        return FieldOf(alert, 6);
    }

    PeerServer server;
    std::string tone;
    std::string alicePlays;
    std::string bobPlays;
    std::unique_ptr<ContactPeer> alice;
    std::unique_ptr<ContactPeer> bob;
};

// Alice calls, bob's alert rings while alice hears the ringback, bob answers
// by Talk and turns the loudspeaker on, the tone crosses both ways, and
// alice hangs up by End: both chats tell the call's end.
TEST_P(TwoClients, CallAnsweredByTalkAndEndedByEnd) {
    start();
    ASSERT_FALSE(HasFailure());
    size_t a = 0;
    size_t b = 0;
    const std::string id = aliceCalls(a, b);
    ASSERT_FALSE(id.empty());
    EXPECT_FALSE(bob->WaitFor("sound\tring.mp3").empty()) << Dump(*bob);
    EXPECT_FALSE(alice->WaitFor("sound\trandom_tones.mp3").empty()) << Dump(*alice);
    expectScreen(*bob, "two-clients-incoming-call");

    run(*bob, {"key", "talk"});
    screen(*bob, b, "call\t3\t3");
    screen(*alice, a, "call\t3\t3");
    run(*bob, {"key", "softleft"});
    EXPECT_EQ(FieldOf(screen(*bob, b, "call\t3\t3"), 7), "1");
    talk();

    run(*alice, {"key", "end"});
    endedByEnd(*alice, a);
    screen(*bob, b, "call\t0\t0");
    chat(*alice, a, "bob@localhost", Lang(kEndedText) + " Bob ");
    chat(*bob, b, "alice@localhost", Lang(kEndedText) + " Alice ");
    EXPECT_TRUE(alice->Has("chat", {": " + Lang(kYouHungUpText) + " ("})) << Dump(*alice);
    EXPECT_TRUE(bob->Has("chat", {": " + Lang(kPeerHungUpText) + " ("})) << Dump(*bob);
    const std::string aliceShows = screenAfterEnd(*alice);
    if (aliceShows == "call") {
        expectScreen(*alice, "two-clients-call-ended");
    } else {
        EXPECT_EQ(aliceShows, "main") << Dump(*alice);
    }
    expectScreen(*bob, "two-clients-answered-call-ended");
    ExpectTone(alicePlays, 50, 0.05);
    ExpectTone(bobPlays, 50, 0.05);
}

// Bob refuses by End: his alert goes, alice's call screen shows the end;
// alice redials from that screen, bob answers by Talk this time and hangs up
// by End.
TEST_P(TwoClients, RefusedByEndThenRedialed) {
    start();
    ASSERT_FALSE(HasFailure());
    size_t a = 0;
    size_t b = 0;
    const std::string first = aliceCalls(a, b);
    ASSERT_FALSE(first.empty());
    run(*bob, {"key", "end"});
    screen(*bob, b, "main");
    screen(*alice, a, "call\t0\t0");
    // Both chats tell who hung up: Bob did.
    const auto bobHungUp = [&] {
        EXPECT_NE(chat(*alice, a, "bob@localhost", Lang(kEndedText) + " Bob ")
                      .find(Lang(kPeerHungUpText)),
                  std::string::npos);
        EXPECT_NE(chat(*bob, b, "alice@localhost", Lang(kEndedText) + " Alice ")
                      .find(Lang(kYouHungUpText)),
                  std::string::npos);
    };
    bobHungUp();

    // At once: the engine forgets the ended call on a later pass, and the
    // screen waits for it.
    run(*alice, {"key", "softleft"});
    screen(*alice, a, "call\t1\t1");
    chat(*alice, a, "bob@localhost", Lang(kCallingText) + " Bob ");
    const std::string second = FieldOf(screen(*bob, b, "incoming"), 6);
    EXPECT_NE(second, first);
    run(*bob, {"key", "talk"});
    screen(*alice, a, "call\t3\t3");
    screen(*bob, b, "call\t3\t3");
    run(*bob, {"key", "end"});
    endedByEnd(*bob, b);
    screen(*alice, a, "call\t0\t0");
    bobHungUp();
}

// While bob talks to alice, carol (a call peer) calls him: no alert, no
// ring, no chat line, and the end of her call changes nothing of his.
TEST_P(TwoClients, SecondCallWhileOneIsCurrent) {
    start();
    ASSERT_FALSE(HasFailure());
    size_t a = 0;
    size_t b = 0;
    ASSERT_FALSE(aliceCalls(a, b).empty());
    run(*bob, {"key", "talk"});
    screen(*alice, a, "call\t3\t3");
    screen(*bob, b, "call\t3\t3");

    auto carol = CallPeer(server, "carol");
    ASSERT_FALSE(carol->FullJid().empty());
    size_t c = 0;
    b = bob->LineCount();
    Command(*carol, {"call", bob->FullJid(), "PCMU"});
    const std::string id = FieldOf(carol->WaitAfter(c, "event\tOutgoingCall"), 2);
    ASSERT_FALSE(id.empty()) << Dump(*carol);
    // Bob's engine answers her initiate: the call rings there unseen.
    ASSERT_FALSE(carol->WaitAfter(c, "ack\t").empty()) << Dump(*carol);
    Command(*carol, {"hangup", id});
    ASSERT_FALSE(carol->WaitAfter(c, "event\tReleasedCall", {id}).empty()) << Dump(*carol);
    // Two of bob's ticks, which would show what reached his form.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    for (const char* report : {"screen", "chat", "sound"}) {
        EXPECT_TRUE(bob->WaitAfter(b, report, {}, 0).empty()) << report << "\n" << Dump(*bob);
    }

    run(*bob, {"key", "end"});
    screen(*alice, a, "call\t0\t0");
    endedByEnd(*bob, b);
    chat(*bob, b, "alice@localhost", Lang(kEndedText) + " Alice ");
}

INSTANTIATE_TEST_SUITE_P(Servers, TwoClients,
                         testing::Values(ServerKind{"prosody"}, ServerKind{"ejabberd"}),
                         [](const testing::TestParamInfo<ServerKind>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
