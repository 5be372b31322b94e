// support: xmpp/ContactPeer net/FakeRelayServer
// Calls between two call-peer processes (tests/calls/call_peer.cpp), each
// logged in to a real server, and hand-written session elements that a
// slixmpp contact sends to one of them: what each side reports, sends and
// acknowledges.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "calls/MuLaw.h"
#include "tests/calls/CallPeerTools.h"
#include "tests/net/FakeRelayServer_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// How often each IQ id was acknowledged by a call peer so far.
std::map<std::string, int> AcksOf(ContactPeer& peer) {
    std::map<std::string, int> acks;
    for (const std::string& line : peer.Lines()) {
        if (line.rfind("ack\t", 0) == 0) {
            ++acks[FieldOf(line, 1)];
        }
    }
    return acks;
}

// The IQ id of the first element received that holds every part; empty
// when none came. (The element is reported before what it causes.)
std::string ReceivedIq(ContactPeer& peer, const std::vector<std::string>& parts) {
    size_t mark = 0;
    return FieldOf(peer.WaitAfter(mark, "received\t", parts), 1);
}

// Every element a call peer handled was acknowledged exactly once, and none
// twice.
void ExpectEachAckedOnce(ContactPeer& peer, const std::vector<std::string>& iqIds) {
    std::map<std::string, int> acks = AcksOf(peer);
    for (const auto& [id, count] : acks) {
        EXPECT_EQ(count, 1) << "iq " << id;
    }
    for (const std::string& id : iqIds) {
        EXPECT_EQ(acks[id], 1) << "iq " << id;
    }
}

const char kSessionNs[] = "xmlns='http://www.google.com/session'";

std::string Session(const std::string& type, const std::string& id, const std::string& initiator,
                    const std::string& children) {
    return std::string("<session ") + kSessionNs + " type='" + type + "' id='" + id +
           "' initiator='" + initiator + "'>" + children + "</session>";
}

std::string Candidate(const std::string& name, const std::string& username,
                      const std::string& protocol = "udp", const std::string& port = "4000") {
    return "<candidate name='" + name + "' address='127.0.0.1' port='" + port + "' username='" +
           username + "' password='' preference='1' protocol='" + protocol +
           "' type='local' generation='0' network='0'/>";
}

std::string AudioDescription() {
    return "<description xmlns='http://www.google.com/session/phone'>"
           "<payload-type id='0' name='PCMU'/></description>";
}

// Hands hand-written session elements from slixmpp contacts to a call peer
// and finds out whether it acknowledged them: after the element arrived, a
// candidates element of a live call from that call's peer follows, and once
// that one is acknowledged the earlier one has been dealt with (the peer
// reads its stanzas one after another).
class Injector {
  public:
    Injector(ContactPeer& target, ContactPeer& livePeer, std::string liveId,
             std::string liveInitiator)
        : target_(target),
          livePeer_(livePeer),
          liveId_(std::move(liveId)),
          liveInitiator_(std::move(liveInitiator)) {}

    // How often the target acknowledged the element from sender; -1 when it
    // never arrived.
    int Acks(ContactPeer& sender, const std::string& element) {
        std::string iq = Next("x");
        // A component must name itself; clients may, as the server checks it.
        sender.Send("<iq type='set' id='" + iq + "' from='" + sender.FullJid() + "' to='" +
                    target_.FullJid() + "'>" + element + "</iq>");
        size_t mark = 0;
        if (target_.WaitAfter(mark, "received\t" + iq + "\t").empty()) {
            return -1;
        }
        std::string sentinel = Next("s");
        livePeer_.Send(
            "<iq type='set' id='" + sentinel + "' to='" + target_.FullJid() + "'>" +
            Session("candidates", liveId_, liveInitiator_, Candidate("rtp", "SENTINEL")) + "</iq>");
        mark = 0;
        EXPECT_FALSE(target_.WaitAfter(mark, "ack\t" + sentinel + "\t").empty());
        return AcksOf(target_)[iq];
    }

  private:
    std::string Next(const char* prefix) {
        char text[32];
        std::snprintf(text, sizeof text, "%s%d", prefix, ++count_);
        return text;
    }

    ContactPeer& target_;
    ContactPeer& livePeer_;
    const std::string liveId_;
    const std::string liveInitiator_;
    int count_ = 0;
};

void AudioAndVideoCalls(const PeerServer& server) {
    auto alice = CallPeer(server, "alice");
    auto bob = CallPeer(server, "bob");
    ASSERT_FALSE(alice->FullJid().empty());
    ASSERT_FALSE(bob->FullJid().empty());
    const std::string aliceJid = alice->FullJid();
    const std::string bobJid = bob->FullJid();
    size_t a = 0, b = 0;

    {
        SCOPED_TRACE("audio: placed, rung, accepted, ended by the caller");
        Command(*alice, {"call", bobJid, ""});
        std::string id = FieldOf(alice->WaitAfter(a, "event\tOutgoingCall", {bobJid}), 2);
        ASSERT_FALSE(id.empty());
        std::string initiate = alice->WaitAfter(a, "sent\t", {"type='initiate'", id});
        // No codec named: the full description.
        for (const char* part : {"bitrate='2150'", "bitrate='11000'", "name='PCMU'"}) {
            EXPECT_NE(initiate.find(part), std::string::npos) << part;
        }
        std::string ring = bob->WaitAfter(b, "event\tIncomingCall", {id, aliceJid});
        ASSERT_FALSE(ring.empty());
        std::string initiateIq = ReceivedIq(*bob, {"type='initiate'", id});
        // Candidates from both sides, every 500 ms.
        size_t ca = a, cb = b;
        for (int n = 0; n < 3; ++n) {
            EXPECT_FALSE(alice->WaitAfter(ca, "sent\t", {"type='candidates'", id}).empty());
            EXPECT_FALSE(bob->WaitAfter(cb, "sent\t", {"type='candidates'", id}).empty());
        }
        Command(*bob, {"accept", id, ""});
        EXPECT_FALSE(bob->WaitAfter(b, "event\tIncomingAccepted", {id}).empty());
        EXPECT_FALSE(alice->WaitAfter(a, "event\tOutgoingAccepted", {id, bobJid}).empty());
        std::string acceptIq = ReceivedIq(*alice, {"type='accept'", id});
        Command(*alice, {"hangup", id});
        std::string mine = alice->WaitAfter(a, "event\tReleasedCall", {id});
        EXPECT_EQ(FieldOf(mine, 4), "0");
        std::string theirs = bob->WaitAfter(b, "event\tReleasedCall", {id, aliceJid});
        EXPECT_EQ(FieldOf(theirs, 4), "1");
        std::string terminateIq = ReceivedIq(*bob, {"type='terminate'", id});
        ExpectEachAckedOnce(*bob, {initiateIq, terminateIq});
        ExpectEachAckedOnce(*alice, {acceptIq});
    }
    {
        SCOPED_TRACE("audio: refused by the callee while it rings");
        Command(*bob, {"call", aliceJid, "PCMU"});
        std::string id = FieldOf(bob->WaitAfter(b, "event\tOutgoingCall", {aliceJid}), 2);
        ASSERT_FALSE(id.empty()) << Dump(*bob);
        ASSERT_FALSE(alice->WaitAfter(a, "event\tIncomingCall", {id}).empty());
        Command(*alice, {"hangup", id});
        EXPECT_EQ(FieldOf(alice->WaitAfter(a, "event\tReleasedCall", {id}), 4), "0");
        EXPECT_EQ(FieldOf(bob->WaitAfter(b, "event\tReleasedCall", {id}), 4), "1");
        EXPECT_TRUE(bob->Lines().size() > 0);
        EXPECT_FALSE(alice->Has("event\tIncomingAccepted", {id}));
    }
    {
        // Both servers pass stanzas on with the prefixes resolved into plain
        // xmlns attributes: the callee reads the description by its
        // namespace, so it rings a video call and answers in the video style.
        SCOPED_TRACE("video: prefixed initiate, passed on unprefixed, read as video");
        Command(*alice, {"vcall", bobJid, "", ""});
        std::string id = FieldOf(alice->WaitAfter(a, "event\tOutgoingVideoCall", {bobJid}), 2);
        ASSERT_FALSE(id.empty()) << Dump(*alice);
        std::string initiate = alice->WaitAfter(a, "sent\t", {"<ses:session", "type='initiate'"});
        EXPECT_NE(initiate.find("<vid:payload-type name='H263' id='34'"), std::string::npos);
        std::string arrived = bob->WaitAfter(b, "received\t", {"type='initiate'", id});
        EXPECT_NE(arrived.find("<description xmlns='http://www.google.com/session/video'"),
                  std::string::npos);
        ASSERT_FALSE(bob->WaitAfter(b, "event\tIncomingVideoCall", {id, aliceJid}).empty())
            << Dump(*bob);
        Command(*bob, {"accept", id, ""});
        EXPECT_FALSE(bob->WaitAfter(b, "sent\t", {"<ses:session", "type='accept'", id}).empty());
        EXPECT_FALSE(alice->WaitAfter(a, "event\tOutgoingAccepted", {id}).empty());
        // The caller's video candidates go out as well.
        EXPECT_FALSE(alice->WaitAfter(a, "sent\t", {"name='video_rtp'", id}).empty());
        Command(*bob, {"hangup", id});
        EXPECT_EQ(FieldOf(alice->WaitAfter(a, "event\tReleasedCall", {id}), 4), "1");
    }
    ExpectEachAckedOnce(*alice, {});
    ExpectEachAckedOnce(*bob, {});
}

// Hand-written elements from slixmpp contacts: the reader's cases on a real
// stream, what alice answers, and senders other than the call's peer.
void InjectedElements(const PeerServer& server) {
    int port = server.port("c2s_port");
    std::string ca = server.value("ca_file");
    auto alice = CallPeer(server, "alice");
    ContactPeer talk("carol@localhost/Talk.v1", "carolpw", port, ca);
    ContactPeer desk("carol@localhost/desk", "carolpw", port, ca);
    ContactPeer bob("bob@localhost", "bobpw", port, ca);
    ContactPeer gateway(ContactPeer::Component{}, server.value("component_host"),
                        server.value("component_secret"), server.port("component_port"));
    ASSERT_FALSE(alice->FullJid().empty());
    ASSERT_FALSE(talk.FullJid().empty());
    ASSERT_FALSE(desk.FullJid().empty());
    ASSERT_FALSE(bob.FullJid().empty());
    const std::string talkJid = talk.FullJid();
    const std::string deskJid = desk.FullJid();
    ASSERT_NE(talkJid.find("/Talk."), std::string::npos);
    size_t a = 0;

    {
        SCOPED_TRACE("a chosen codec: without bitrate to a /Talk. resource, with it elsewhere");
        for (const std::string& to : {talkJid, deskJid}) {
            Command(*alice, {"call", to, "PCMU"});
            std::string id = FieldOf(alice->WaitAfter(a, "event\tOutgoingCall", {to}), 2);
            std::string sent = alice->WaitAfter(a, "sent\t", {"type='initiate'", id});
            bool talkPeer = to == talkJid;
            EXPECT_NE(sent.find(talkPeer ? "<payload-type name='PCMU' id='0'/>"
                                         : "<payload-type name='PCMU' id='0' bitrate='64000'/>"),
                      std::string::npos)
                << sent;
            Command(*alice, {"hangup", id});
            EXPECT_FALSE(alice->WaitAfter(a, "event\tReleasedCall", {id}).empty());
        }
    }

    // Two calls ring at alice, one from the /Talk. resource and one from bob
    // (an account holds one ringing call): the cases go to the first, the
    // sentinels to the second.
    const std::string live = "live1";
    const std::string bobJid = bob.FullJid();
    for (ContactPeer* caller : {&talk, &bob}) {
        const std::string id = caller == &talk ? "live1" : "live2";
        const std::string from = caller->FullJid();
        caller->Send("<iq type='set' id='" + id + "' to='" + alice->FullJid() + "'>" +
                     Session("initiate", id, from, AudioDescription()) + "</iq>");
        ASSERT_FALSE(alice->WaitAfter(a, "event\tIncomingCall", {id, from}).empty());
    }
    Injector inject(*alice, bob, "live2", bobJid);
    std::string six;
    for (char c = 'A'; c <= 'F'; ++c) {
        six += Candidate("rtp", std::string("SIXCANDIDATE000") + c);
    }
    const struct {
        const char* what;
        std::string element;
        int acks;
    } cases[] = {
        {"unknown id", Session("candidates", "nosuch", talkJid, Candidate("rtp", "U1")), 0},
        {"repeated initiate", Session("initiate", live, talkJid, AudioDescription()), 0},
        {"transport-info without transport",
         Session("transport-info", live, talkJid, Candidate("rtp", "U2")), 0},
        {"transport-info",
         Session("transport-info", live, talkJid,
                 "<transport>" + Candidate("rtp", "U3") + "</transport>"),
         1},
        {"rtcp and tcp candidates",
         Session("candidates", live, talkJid,
                 Candidate("rtcp", "U4") + Candidate("rtp", "U5", "tcp")),
         1},
        {"six distinct candidates", Session("candidates", live, talkJid, six), 1},
        {"upper-case type and names",
         Session("CANDIDATES", live, talkJid, Candidate("RTP", "U6", "UDP")), 1},
        {"initiate without description", Session("initiate", "nodesc", talkJid, ""), 0},
        {"initiate whose initiator is someone else",
         Session("initiate", "other", deskJid, AudioDescription()), 0},
        {"a second call while the first rings",
         Session("initiate", "busy1", talkJid, AudioDescription()), 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(inject.Acks(talk, c.element), c.acks) << c.what;
    }
    {
        SCOPED_TRACE("the second call hears a busy line and never rings");
        size_t t = 0;
        EXPECT_FALSE(talk.WaitAfter(t, "request\t", {"terminate", "busy1"}).empty());
        EXPECT_FALSE(alice->Has("event\tIncomingCall", {"busy1"}));
    }

    {
        SCOPED_TRACE("an id and initiator holding quotes and '<' come back escaped");
        // From the component: carol and bob each have a call ringing already.
        std::string odd = "q&apos;&quot;&lt;1";
        const std::string gatewayJid = gateway.FullJid();
        EXPECT_EQ(inject.Acks(gateway, Session("initiate", odd, gatewayJid, AudioDescription())),
                  1);
        const std::string id = "q'\"<1";
        ASSERT_FALSE(alice->WaitAfter(a, "event\tIncomingCall", {id}).empty());
        Command(*alice, {"accept", id, "PCMU"});
        size_t t = 0;
        std::string answer = gateway.WaitAfter(t, "request\t", {"accept"});
        EXPECT_NE(answer.find("id=\"q'&quot;&lt;1\""), std::string::npos) << answer;
        Command(*alice, {"hangup", id});
        // The stream still stands: the next element is answered.
        EXPECT_EQ(inject.Acks(talk, Session("candidates", live, talkJid, Candidate("rtp", "U7"))),
                  1);
    }

    // A call placed to the desk resource waits for its accept.
    Command(*alice, {"call", deskJid, ""});
    std::string placed = FieldOf(alice->WaitAfter(a, "event\tOutgoingCall", {deskJid}), 2);
    ASSERT_FALSE(placed.empty());
    // The peer's elements follow the initiate, which goes out once the
    // call's candidates are gathered.
    ASSERT_FALSE(alice->WaitAfter(a, "sent\t", {"type='initiate'", placed}).empty());
    const std::string own = alice->FullJid();
    {
        SCOPED_TRACE("foreign senders change nothing and get no acknowledgement");
        const struct {
            const char* who;
            ContactPeer* sender;
        } senders[] = {{"a third account", &bob},
                       {"another resource of the peer's account", &desk},
                       {"a component", &gateway}};
        for (const auto& f : senders) {
            // The live call's peer is talk; the placed call's is desk.
            std::vector<std::string> elements = {
                Session("candidates", live, talkJid, Candidate("rtp", "F1")),
                Session("terminate", live, talkJid, ""), Session("reject", live, talkJid, ""),
                Session("accept", live, talkJid, AudioDescription())};
            if (f.sender != &desk) {
                elements.push_back(Session("accept", placed, own, AudioDescription()));
                elements.push_back(Session("reject", placed, own, ""));
            }
            for (const std::string& element : elements) {
                EXPECT_EQ(inject.Acks(*f.sender, element), 0) << f.who << ": " << element;
            }
        }
        EXPECT_FALSE(alice->Has("event\tReleasedCall", {live}));
        EXPECT_FALSE(alice->Has("event\tReleasedCall", {placed}));
        EXPECT_FALSE(alice->Has("event\tOutgoingAccepted", {placed}));
    }
    {
        SCOPED_TRACE("the peer's accept, once");
        EXPECT_EQ(inject.Acks(desk, Session("accept", placed, own, AudioDescription())), 1);
        EXPECT_FALSE(alice->WaitAfter(a, "event\tOutgoingAccepted", {placed, deskJid}).empty());
        EXPECT_EQ(inject.Acks(desk, Session("accept", placed, own, AudioDescription())), 0);
        Command(*alice, {"hangup", placed});
        EXPECT_FALSE(alice->WaitAfter(a, "event\tReleasedCall", {placed}).empty());
    }
    {
        SCOPED_TRACE("the peer's reject: acknowledged, a terminate goes back, reason 2");
        Command(*alice, {"call", deskJid, ""});
        std::string id = FieldOf(alice->WaitAfter(a, "event\tOutgoingCall", {deskJid}), 2);
        ASSERT_FALSE(id.empty());
        ASSERT_FALSE(alice->WaitAfter(a, "sent\t", {"type='initiate'", id}).empty());
        EXPECT_EQ(inject.Acks(desk, Session("reject", id, own, "")), 1);
        EXPECT_EQ(FieldOf(alice->WaitAfter(a, "event\tReleasedCall", {id}), 4), "2");
        size_t m = 0;
        EXPECT_FALSE(alice->WaitAfter(m, "sent\t" + deskJid, {"type='terminate'", id}).empty());
    }
    {
        SCOPED_TRACE("the peer's terminate ends the live call: reason 1, nothing sent back");
        EXPECT_EQ(inject.Acks(talk, Session("terminate", live, talkJid, "")), 1);
        EXPECT_EQ(FieldOf(alice->WaitAfter(a, "event\tReleasedCall", {live}), 4), "1");
        // Handled before the sentinel was: a terminate back would be here.
        EXPECT_FALSE(alice->Has("sent\t", {"type='terminate'", live}));
    }
    ExpectEachAckedOnce(*alice, {});
}

// A slixmpp contact's requests to a call peer over the server, each with
// the one answer it receives: what is not served, what is malformed and what
// comes out of turn on a call of its own are refused, each with its own
// condition, never left to the asker's time-out.
void EveryRequestIsAnswered(const PeerServer& server) {
    auto alice = CallPeer(server, "alice");
    ContactPeer carol("carol@localhost/desk", "carolpw", server.port("c2s_port"),
                      server.value("ca_file"));
    ASSERT_FALSE(alice->FullJid().empty());
    ASSERT_FALSE(carol.FullJid().empty());
    const std::string aliceJid = alice->FullJid();
    const std::string carolJid = carol.FullJid();
    size_t a = 0;
    carol.Send("<iq type='set' id='ring' to='" + aliceJid + "'>" +
               Session("initiate", "live", carolJid, AudioDescription()) + "</iq>");
    ASSERT_FALSE(alice->WaitAfter(a, "event\tIncomingCall", {"live", carolJid}).empty());
    const struct {
        const char* what;
        const char* type;
        std::string payload;
        const char* answer;  // "result", or the error's condition
    } cases[] = {
        {"a roster push from a stranger", "set",
         "<query xmlns='jabber:iq:roster'><item jid='carol@localhost'/></query>",
         "service-unavailable"},
        {"shared status from a stranger", "set", "<query xmlns='google:shared-status'/>",
         "service-unavailable"},
        {"a gateway's subscription from a stranger", "set",
         "<query xmlns='jabber:iq:subscribe:morvellink-transport'><item jid='x@y'/></query>",
         "service-unavailable"},
        {"a calling-service body from a stranger", "set",
         "<morvellink xmlns='urn:x'><body>OK</body></morvellink>", "service-unavailable"},
        {"a session in another namespace", "set",
         "<session xmlns='urn:x' type='initiate' id='n1'/>", "service-unavailable"},
        {"an initiate in a get", "get", Session("initiate", "g1", carolJid, AudioDescription()),
         "service-unavailable"},
        {"a session without type or id", "set", "<session " + std::string(kSessionNs) + "/>",
         "bad-request"},
        {"an initiate without description", "set", Session("initiate", "d1", carolJid, ""),
         "bad-request"},
        {"an initiate with another initiator", "set",
         Session("initiate", "i1", "bob@localhost/x", AudioDescription()), "bad-request"},
        {"an unknown session", "set", Session("candidates", "nosuch", carolJid, ""),
         "item-not-found"},
        {"the caller's accept of its own call", "set",
         Session("accept", "live", carolJid, AudioDescription()), "unexpected-request"},
        {"a second initiate with the live call's id", "set",
         Session("initiate", "live", carolJid, AudioDescription()), "unexpected-request"},
        {"redirect", "set", Session("redirect", "live", carolJid, ""), "feature-not-implemented"},
        {"an unknown type", "set", Session("info", "live", carolJid, ""),
         "feature-not-implemented"},
        {"transport-info without transport", "set",
         Session("transport-info", "live", carolJid, Candidate("rtp", "U1")), "bad-request"},
        {"candidates of the live call", "set",
         Session("candidates", "live", carolJid, Candidate("rtp", "U2")), "result"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string answer =
            carol.Ask("q" + std::to_string(++n), c.type, aliceJid, c.payload, 5000);
        const std::string kind = FieldOf(answer, 0);
        if (std::string(c.answer) == "result") {
            EXPECT_EQ(kind, "result") << c.what << ": " << answer;
        } else {
            EXPECT_EQ(kind, "error") << c.what << ": " << answer;
            EXPECT_NE(answer.find(c.answer), std::string::npos) << c.what << ": " << answer;
        }
    }
    EXPECT_FALSE(alice->Has("event\tReleasedCall", {"live"})) << "the live call rings on";
}

// Alice and bob call each other at the same moment, round after round. Their
// STUN server answers late, so each side's call is placed before the other's
// initiate arrives: the calls cross. Both sides keep the one call whose
// initiator comes first ("alice@..." before "bob@..."): bob's own call ends
// and alice's rings at bob, alice never rings, and the call bob answers is
// the only one either side holds.
void CrossingCalls(const PeerServer& server) {
    FakeRelayServer late;
    ASSERT_TRUE(late.ok());
    late.setFault(FakeRelayServer::Fault::kLate);
    auto alice = CallPeer(server, "alice");
    auto bob = CallPeer(server, "bob");
    const std::string aliceJid = alice->FullJid();
    const std::string bobJid = bob->FullJid();
    ASSERT_FALSE(aliceJid.empty());
    ASSERT_FALSE(bobJid.empty());
    for (ContactPeer* peer : {alice.get(), bob.get()}) {
        Command(*peer, {"servers", "127.0.0.1", std::to_string(late.port())});
    }
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        size_t a = alice->LineCount(), b = bob->LineCount();
        alice->Command({"call", bobJid, "PCMU"});
        bob->Command({"call", aliceJid, "PCMU"});
        ASSERT_FALSE(alice->WaitAfter(a, "answer\tyes\tcall").empty()) << Dump(*alice);
        ASSERT_FALSE(bob->WaitAfter(b, "answer\tyes\tcall").empty()) << Dump(*bob);
        const std::string aliceId =
            FieldOf(alice->WaitAfter(a, "event\tOutgoingCall", {bobJid}), 2);
        const std::string bobId = FieldOf(bob->WaitAfter(b, "event\tOutgoingCall", {aliceJid}), 2);
        ASSERT_FALSE(aliceId.empty()) << Dump(*alice);
        ASSERT_FALSE(bobId.empty()) << Dump(*bob);

        size_t ended = b;
        EXPECT_FALSE(bob->WaitAfter(ended, "event\tReleasedCall", {bobId}).empty())
            << "bob's own call still rings\n"
            << Dump(*bob);
        ASSERT_FALSE(bob->WaitAfter(b, "event\tIncomingCall", {aliceId, aliceJid}).empty())
            << Dump(*bob);
        Command(*bob, {"accept", aliceId, "PCMU"});
        ASSERT_FALSE(alice->WaitAfter(a, "event\tOutgoingAccepted", {aliceId}).empty())
            << Dump(*alice);
        EXPECT_FALSE(alice->Has("event\tIncomingCall", {bobId})) << "alice rang for bob's call";
        EXPECT_FALSE(alice->Has("event\tReleasedCall", {aliceId}));
        EXPECT_FALSE(bob->Has("event\tOutgoingAccepted", {bobId}));

        Command(*alice, {"hangup", aliceId});
        EXPECT_FALSE(alice->WaitAfter(a, "event\tReleasedCall", {aliceId}).empty());
        EXPECT_FALSE(bob->WaitAfter(b, "event\tReleasedCall", {aliceId}).empty());
        // The ended sessions go one per 200 ms pass of each manager; a call
        // to a peer whose ended session is still there would be refused.
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
    }
}

// A call from alice to bob in one codec, quality and header mode, each
// capturing a 1 kHz tone after 1 s of silence: the tone is found in what
// each side played.
void ToneBothWays(const PeerServer& server) {
    auto alice = CallPeer(server, "alice");
    auto bob = CallPeer(server, "bob");
    ASSERT_FALSE(alice->FullJid().empty());
    ASSERT_FALSE(bob->FullJid().empty());
    const std::string bobJid = bob->FullJid();
    const std::string tone = MakeTone(server);
    ASSERT_NEAR(13.0, Stat(tone).seconds, 0.01);
    // The two lowest Speex rates give a pure tone back at a tenth of its
    // level and about 80 Hz higher by sox's rough measure: the codec's own
    // result, the same without any network between encoder and decoder.
    struct Case {
        const char* codec;
        int quality;
        int mode;
        double hertz;  // the frequency's tolerance
        double floor;  // the least RMS amplitude
    };
    std::vector<Case> cases;
    for (int mode : {2, 3}) {
        for (int quality : {0, 1, 2, 4, 5}) {
            const bool lowRate = quality < 2;
            cases.push_back(
                {"speex", quality, mode, lowRate ? 150.0 : 50.0, lowRate ? 0.015 : 0.05});
        }
        cases.push_back({"PCMU", 4, mode, 50, 0.05});
    }
    size_t a = 0, b = 0;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.codec << " quality " << c.quality << " mode " << c.mode);
        const std::string prefix = server.dir() + "/call" + std::to_string(++n);
        const std::string alicePlays = prefix + "-alice.wav";
        const std::string bobPlays = prefix + "-bob.wav";
        for (ContactPeer* peer : {alice.get(), bob.get()}) {
            Command(*peer, {"quality", std::to_string(c.quality)});
            Command(*peer, {"header", std::to_string(c.mode)});
        }
        Command(*alice, {"audio", alicePlays, tone});
        Command(*bob, {"audio", bobPlays, tone});
        Command(*alice, {"call", bobJid, c.codec});
        std::string id = FieldOf(alice->WaitAfter(a, "event\tOutgoingCall", {bobJid}), 2);
        ASSERT_FALSE(id.empty());
        ASSERT_FALSE(bob->WaitAfter(b, "event\tIncomingCall", {id}).empty());
        const auto accepted = std::chrono::steady_clock::now();
        Command(*bob, {"accept", id, c.codec});
        ASSERT_FALSE(alice->WaitAfter(a, "event\tOutgoingEstablished", {id}).empty())
            << Dump(*alice);
        ASSERT_FALSE(bob->WaitAfter(b, "event\tIncomingEstablished", {id}).empty());
        // The direct path: found before the first fallback at 2.5 s, so the
        // own candidates stay at generation 0.
        EXPECT_LT(std::chrono::steady_clock::now() - accepted, std::chrono::milliseconds(2500));
        std::this_thread::sleep_for(std::chrono::milliseconds(4000));
        Command(*alice, {"hangup", id});
        EXPECT_FALSE(alice->WaitAfter(a, "event\tReleasedCall", {id}).empty());
        EXPECT_FALSE(bob->WaitAfter(b, "event\tReleasedCall", {id}).empty());
        for (ContactPeer* peer : {alice.get(), bob.get()}) {
            EXPECT_FALSE(peer->Has("sent\t", {id, "generation='1'"}));
            EXPECT_FALSE(peer->Has("sent\t", {id, "generation='2'"}));
        }
        for (const std::string& played : {bobPlays, alicePlays}) {
            ExpectTone(played, c.hertz, c.floor);
        }
    }
}

// The port of the first RTP candidate of a type that a call peer sent for
// a call; empty when it sent none.
std::string SentCandidatePort(ContactPeer& peer, const std::string& id, const std::string& type) {
    for (const std::string& line : peer.Lines()) {
        if (line.rfind("sent\t", 0) != 0 || line.find(id) == std::string::npos) {
            continue;
        }
        for (size_t at = line.find("<candidate "); at != std::string::npos;
             at = line.find("<candidate ", at + 1)) {
            const std::string element = line.substr(at, line.find("/>", at) - at);
            if (element.find("name='rtp'") != std::string::npos &&
                element.find("type='" + type + "'") != std::string::npos) {
                return ContactPeer::Attribute(element, "port");
            }
        }
    }
    return "";
}

// Someone else on loopback who knows a call peer's media port and nothing
// more: from a socket of its own, on a thread of its own, it sends G.711
// packets of a loud 400 Hz tone every 60 ms and, every half second, a check
// whose USERNAME names nobody in the call; it counts what comes back.
class Stranger {
  public:
    explicit Stranger(uint16_t target) : fd_(OpenLoopbackUdp(&port_)) {
        if (fd_ >= 0) {
            thread_ = std::thread([this, target] { Run(target); });
        }
    }
    ~Stranger() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    Stranger(const Stranger&) = delete;
    Stranger& operator=(const Stranger&) = delete;

    bool ok() const { return fd_ >= 0; }
    int sent() const { return sent_; }
    int received() const { return received_; }

  private:
    void Run(uint16_t target) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(target);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        constexpr int kSamples = 480;
        uint8_t packet[12 + kSamples] = {0x80, 0x00};
        packet[8] = 'S';
        // A binding request: USERNAME of 32 characters, the only attribute.
        uint8_t check[20 + 4 + 32] = {0x00, 0x01, 0x00, 36};
        check[20 + 1] = 0x06;
        check[20 + 3] = 32;
        std::memcpy(check + 24, "STRANGERSTRANGERSTRANGERSTRANGER", 32);
        int16_t samples[kSamples];
        for (uint32_t n = 0; !stop_; ++n) {
            for (int i = 0; i < kSamples; ++i) {
                const double t = (n * kSamples + i) / 8000.0;
                samples[i] = static_cast<int16_t>(30000 * std::sin(2 * M_PI * 400 * t));
            }
            int capacity = kSamples;
            MuLawEncode(samples, 2 * kSamples, packet + 12, &capacity);
            packet[2] = static_cast<uint8_t>(n >> 8);
            packet[3] = static_cast<uint8_t>(n);
            const uint32_t stamp = n * kSamples;
            for (int b = 0; b < 4; ++b) {
                packet[4 + b] = static_cast<uint8_t>(stamp >> (24 - 8 * b));
            }
            Send(packet, sizeof packet, to);
            if (n % 8 == 0) {
                check[4] = static_cast<uint8_t>(n);  // a new transaction id
                Send(check, sizeof check, to);
            }
            pollfd wait{fd_, POLLIN, 0};
            if (poll(&wait, 1, 60) > 0) {
                uint8_t answer[1500];
                if (recv(fd_, answer, sizeof answer, 0) > 0) {
                    ++received_;
                }
            }
        }
    }
    void Send(const uint8_t* data, size_t length, const sockaddr_in& to) {
        if (sendto(fd_, data, length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) > 0) {
            ++sent_;
        }
    }

    uint16_t port_ = 0;
    const int fd_;
    std::atomic<bool> stop_{false};
    std::atomic<int> sent_{0};
    std::atomic<int> received_{0};
    std::thread thread_;  // last: it uses the fields above
};

// The fallback paths: bob's receive side starts deafMs after the accept, so
// alice's checks go unanswered; past 2.5 s she moves to her STUN-mapped
// address ("stun", generation 1), past 5.2 s to her relay ("relay",
// generation 2). The call then establishes and carries the tone both ways,
// on the relay path all of bob's media through the stand-in, while a
// stranger's media and checks sent to alice change nothing. STUN comes from
// coturn, or with the relay from the relay stand-in.
void FallbackPath(const PeerServer& server, bool relay) {
    const int deafMs = relay ? 6000 : 3000;
    const std::string type = relay ? "type='relay'" : "type='stun'";
    const std::string generation = relay ? "generation='2'" : "generation='1'";
    std::unique_ptr<PeerServer> coturn;
    FakeRelayServer standIn;
    std::vector<std::string> servers = {"servers", "127.0.0.1"};
    if (relay) {
        ASSERT_TRUE(standIn.ok());
        servers.push_back(std::to_string(standIn.port()));
        servers.push_back(std::to_string(standIn.port()));
    } else {
        coturn = std::make_unique<PeerServer>("coturn");
        ASSERT_TRUE(coturn->ok()) << coturn->error();
        servers.push_back(std::to_string(coturn->port("stun_port")));
    }
    auto alice = CallPeer(server, "alice");
    auto bob = CallPeer(server, "bob");
    ASSERT_FALSE(alice->FullJid().empty());
    ASSERT_FALSE(bob->FullJid().empty());
    const std::string tone = MakeTone(server);
    const std::string bobPlays = server.dir() + "/stun-bob.wav";
    for (ContactPeer* peer : {alice.get(), bob.get()}) {
        Command(*peer, servers);
    }
    const std::string alicePlays = server.dir() + "/stun-alice.wav";
    Command(*alice, {"audio", alicePlays, tone});
    Command(*bob, {"audio", bobPlays, tone});
    Command(*bob, {"deaf", std::to_string(deafMs)});
    size_t a = 0, b = 0;
    Command(*alice, {"call", bob->FullJid(), "PCMU"});
    std::string id = FieldOf(alice->WaitAfter(a, "event\tOutgoingCall", {bob->FullJid()}), 2);
    ASSERT_FALSE(id.empty()) << Dump(*alice);
    ASSERT_FALSE(bob->WaitAfter(b, "event\tIncomingCall", {id}).empty()) << Dump(*bob);
    Command(*bob, {"accept", id, "PCMU"});
    size_t s = a;
    EXPECT_FALSE(alice->WaitAfter(s, "sent\t", {id, "name='rtp'", type, generation}).empty())
        << Dump(*alice);
    ASSERT_FALSE(alice->WaitAfter(a, "event\tOutgoingEstablished", {id}).empty()) << Dump(*alice);
    ASSERT_FALSE(bob->WaitAfter(b, "event\tIncomingEstablished", {id}).empty());
    if (relay) {
        EXPECT_GT(standIn.allocations(), 0);
        // Bob's checks reach alice through her relay. (Once alice's own
        // checks reach bob straight, they move her candidate there: on
        // loopback both ways are open.)
        EXPECT_GT(standIn.relayed(), 0);
    } else {
        EXPECT_FALSE(alice->Has("sent\t", {id, "type='relay'"}));
    }
    // While the call runs, a stranger sends alice media and checks straight
    // to her socket: none of it is played, and she never answers it nor
    // takes it for a candidate (her media would then go there).
    const int relayedBefore = standIn.relayed();
    {
        Stranger stranger(
            static_cast<uint16_t>(std::atoi(SentCandidatePort(*alice, id, "local").c_str())));
        ASSERT_TRUE(stranger.ok());
        std::this_thread::sleep_for(std::chrono::milliseconds(4000));
        EXPECT_GT(stranger.sent(), 50);
        EXPECT_EQ(stranger.received(), 0);
    }
    if (relay) {
        // All of bob's media reaches alice through her relay: his 60 ms
        // packets, 4 s of them, less a few for the edges.
        EXPECT_GE(standIn.relayed() - relayedBefore, 60);
    }
    Command(*alice, {"hangup", id});
    EXPECT_FALSE(bob->WaitAfter(b, "event\tReleasedCall", {id}).empty());
    ExpectTone(bobPlays, 50, 0.05);
    ExpectTone(alicePlays, 50, 0.05);
}
}  // namespace

TEST(CallPeers, ProsodyCallsBothWays) {
    PeerServer server("prosody");
    ASSERT_TRUE(server.ok()) << server.error();
    AudioAndVideoCalls(server);
}

TEST(CallPeers, EjabberdCallsBothWays) {
    PeerServer server("ejabberd");
    ASSERT_TRUE(server.ok()) << server.error();
    AudioAndVideoCalls(server);
}

TEST(CallPeers, ProsodyInjectedElements) {
    PeerServer server("prosody");
    ASSERT_TRUE(server.ok()) << server.error();
    InjectedElements(server);
}

TEST(CallPeers, EjabberdInjectedElements) {
    PeerServer server("ejabberd");
    ASSERT_TRUE(server.ok()) << server.error();
    InjectedElements(server);
}

TEST(CallPeers, ProsodyEveryRequestIsAnswered) {
    PeerServer server("prosody");
    ASSERT_TRUE(server.ok()) << server.error();
    EveryRequestIsAnswered(server);
}

TEST(CallPeers, EjabberdEveryRequestIsAnswered) {
    PeerServer server("ejabberd");
    ASSERT_TRUE(server.ok()) << server.error();
    EveryRequestIsAnswered(server);
}

TEST(CallPeers, ProsodyCrossingCalls) {
    PeerServer server("prosody");
    ASSERT_TRUE(server.ok()) << server.error();
    CrossingCalls(server);
}

TEST(CallPeers, ProsodyToneInEveryCodecAndHeader) {
    PeerServer server("prosody");
    ASSERT_TRUE(server.ok()) << server.error();
    ToneBothWays(server);
}

TEST(CallPeers, EjabberdToneInEveryCodecAndHeader) {
    PeerServer server("ejabberd");
    ASSERT_TRUE(server.ok()) << server.error();
    ToneBothWays(server);
}

TEST(CallPeers, ProsodyStunPath) {
    PeerServer server("prosody");
    ASSERT_TRUE(server.ok()) << server.error();
    FallbackPath(server, false);
}

TEST(CallPeers, EjabberdStunPath) {
    PeerServer server("ejabberd");
    ASSERT_TRUE(server.ok()) << server.error();
    FallbackPath(server, false);
}

TEST(CallPeers, ProsodyRelayPath) {
    PeerServer server("prosody");
    ASSERT_TRUE(server.ok()) << server.error();
    FallbackPath(server, true);
}

TEST(CallPeers, EjabberdRelayPath) {
    PeerServer server("ejabberd");
    ASSERT_TRUE(server.ok()) << server.error();
    FallbackPath(server, true);
}

}  // namespace ZEL_TEST_FILE
}  // namespace
