// support: xmpp/ContactPeer
// Calls between two call-peer processes (tests/calls/call_peer.cpp), each
// logged in to a real server, and hand-written session elements that a
// slixmpp contact sends to one of them: what each side reports, sends and
// acknowledges.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/integration/PeerServer.h"
#include "tests/xmpp/ContactPeer_support.h"

#ifndef ZEL_CALL_PEER
#define ZEL_CALL_PEER "call_peer"
#endif

namespace {

std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\t') {
            fields.emplace_back();
        } else if (line[i] == '\\' && i + 1 < line.size()) {
            char n = line[++i];
            fields.back() += n == 'n' ? '\n' : n == 't' ? '\t' : n;
        } else {
            fields.back() += line[i];
        }
    }
    return fields;
}

std::string FieldOf(const std::string& line, size_t index) {
    std::vector<std::string> fields = Split(line);
    return index < fields.size() ? fields[index] : "";
}

std::unique_ptr<ContactPeer> CallPeer(const PeerServer& server, const std::string& user) {
    return std::make_unique<ContactPeer>(
        ContactPeer::Program{},
        std::vector<std::string>{ZEL_CALL_PEER, user + "@localhost", user + "pw",
                                 std::to_string(server.port("c2s_port")), server.value("ca_file")});
}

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

// Gives the command until the engine takes it (bounded): a call to a peer
// whose last call ended is refused until the manager has deleted it. Marks
// of the caller stay, since what a command causes may come before its answer.
void Command(ContactPeer& peer, const std::vector<std::string>& command) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        size_t seen = peer.LineCount();
        peer.Command(command);
        if (FieldOf(peer.WaitAfter(seen, "answer\t"), 1) == "yes") {
            return;
        }
        // The manager deletes ended calls on its next pass, every 200 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ADD_FAILURE() << "refused: " << command[0];
}

// Every line of a call peer, for failure messages.
std::string Dump(ContactPeer& peer) {
    std::string all;
    for (const std::string& line : peer.Lines()) {
        all += line.substr(0, 300) + "\n";
    }
    return all;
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
        // xmlns attributes, and the reader matches element names with their
        // prefixes: the callee sees an unprefixed description (in the video
        // namespace) and takes the call for an audio one, so it answers in
        // the old style. The caller's video session takes that answer.
        SCOPED_TRACE("video: prefixed initiate; the callee, seeing no prefixes, answers audio");
        Command(*alice, {"vcall", bobJid, "", ""});
        std::string id = FieldOf(alice->WaitAfter(a, "event\tOutgoingVideoCall", {bobJid}), 2);
        ASSERT_FALSE(id.empty()) << Dump(*alice);
        std::string initiate = alice->WaitAfter(a, "sent\t", {"<ses:session", "type='initiate'"});
        EXPECT_NE(initiate.find("<vid:payload-type name='H263' id='34'"), std::string::npos);
        std::string arrived = bob->WaitAfter(b, "received\t", {"type='initiate'", id});
        EXPECT_NE(arrived.find("<description xmlns='http://www.google.com/session/video'"),
                  std::string::npos);
        ASSERT_FALSE(bob->WaitAfter(b, "event\tIncomingCall", {id, aliceJid}).empty())
            << Dump(*bob);
        Command(*bob, {"accept", id, ""});
        EXPECT_FALSE(bob->WaitAfter(b, "sent\t", {"<session", "type='accept'", id}).empty());
        EXPECT_FALSE(alice->WaitAfter(a, "event\tOutgoingAccepted", {id}).empty());
        // The caller's video candidates go out as well.
        EXPECT_FALSE(alice->WaitAfter(a, "sent\t", {"name='video_rtp'", id}).empty());
        Command(*bob, {"hangup", id});
        EXPECT_EQ(FieldOf(alice->WaitAfter(a, "event\tReleasedCall", {id}), 4), "1");
    }
    ExpectEachAckedOnce(*alice, {});
    ExpectEachAckedOnce(*bob, {});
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
