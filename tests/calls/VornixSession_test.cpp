// support: net/FakeRelayServer
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "calls/EndReason.h"
#include "tests/calls/SessionFixture.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// The own candidate as last announced at a moment of the call. A switch is
// announced on the next due pass: every 500 ms before the call is
// established, every 4 s after.
struct Checkpoint {
    // Counted from after Accept and MarkEstablished, and rising within a case, since the clock is
    // only run forward from one checkpoint to the next.
    int64_t atMs;      // since the session was built (and accepted, where it is)
    const char* type;  // type of the last "rtp" candidate sent; null: not checked
    // Compared only where type is set. It counts the switches made so far, so relay has generation
    // 2 after stun but 1 when stun was skipped.
    int generation;
    int endReason;  // -1: still running
};

// One call scenario: which servers answer the gathering, how far the call has got when timing
// starts, and what must hold at each moment after that.
struct TimeoutCase {
    const char* what;
    SessionFixture::Servers servers;
    // The first two set the session's state directly. kAccepted goes through Accept, and
    // kEstablished calls MarkEstablished on top of that.
    enum Start { kRinging, kCalling, kAccepted, kEstablished } start;
    std::vector<Checkpoint> checkpoints;
};

using Servers = SessionFixture::Servers;

// Checkpoints sit on both sides of an event, with room for the next announcement. The relay switch
// at 5.2 s shows at the 5.5 s pass, so 5100 still expects the old type and 5600 the new one. Once
// established, passes come every 4 s, so the same switch is first seen at 8 s and checked at 8100.
const TimeoutCase kTimeoutCases[] = {
    {"accepted, no check answered: local, stun at 2.5 s, relay at 5.2 s, end at 25 s",
     Servers::kStunAndRelay,
     TimeoutCase::kAccepted,
     {{2400, "local", 0, -1},
      {2600, "stun", 1, -1},
      {5100, "stun", 1, -1},
      {5600, "relay", 2, -1},
      {24900, nullptr, 0, -1},
      {25100, nullptr, 0, EndedByTransportFail}}},
    {"no stun address: straight to relay at 5.2 s with generation 1",
     Servers::kRelayOnly,
     TimeoutCase::kAccepted,
     {{2600, "local", 0, -1}, {5100, "local", 0, -1}, {5600, "relay", 1, -1}}},
    {"no relay: stun only",
     Servers::kStunOnly,
     TimeoutCase::kAccepted,
     {{2600, "stun", 1, -1}, {6000, "stun", 1, -1}}},
    {"established: no stun switch, relay at 5.2 s, end at 25 s",
     Servers::kStunAndRelay,
     TimeoutCase::kEstablished,
     {{4100, "local", 0, -1},
      {8100, "relay", 1, -1},
      {24900, nullptr, 0, -1},
      {25100, nullptr, 0, EndedByTransportFail}}},
    {"outgoing call nobody accepts: reason 5 at 40 s",
     Servers::kStunAndRelay,
     TimeoutCase::kCalling,
     {{3000, "local", 0, -1}, {39900, "local", 0, -1}, {40100, nullptr, 0, EndedByRemoteNoAnswer}}},
    {"incoming call not accepted: reason 4 at 40 s",
     Servers::kNone,
     TimeoutCase::kRinging,
     {{39900, "local", 0, -1}, {40100, nullptr, 0, EndedByLocalNoAnswer}}},
};

}  // namespace

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class SessionTimeouts : public SessionFixture {};

// Runs every row against the same clock and listener. Since both carry over from row to row, times
// are taken relative to the row's start and events are counted from a baseline.
TEST_F(SessionTimeouts, FollowTheTable) {
    for (const TimeoutCase& c : kTimeoutCases) {
        SCOPED_TRACE(c.what);
        UseServers(c.servers);
        // The row's index, taken by pointer difference, ends the id: the first row is 8880, the
        // second 8881. Each session thus has its own id.
        auto session = MakeSession(("888" + std::to_string(&c - kTimeoutCases)).c_str());
        ASSERT_TRUE(session->HasUsableCandidates());
        // Baselines for this row; the listener still holds the stanzas and releases of the rows
        // before it.
        size_t stanzasBefore = listener.stanzas().size();
        size_t releasesBefore = listener.named("ReleasedCall").size();
        switch (c.start) {
            case TimeoutCase::kRinging:
                session->state = VornixSession::IncomingRinging;
                break;
            case TimeoutCase::kCalling:
                session->state = VornixSession::OutgoingCalling;
                break;
            case TimeoutCase::kAccepted:
            case TimeoutCase::kEstablished:
                // Accept is tried on a ringing call, so the state is set first.
                session->state = VornixSession::IncomingRinging;
                ASSERT_EQ(session->Accept(Buffer("PCMU")), 1);
                if (c.start == TimeoutCase::kEstablished) {
                    session->MarkEstablished();
                }
                break;
        }
        int64_t start = clock.NowMs();
        for (const Checkpoint& point : c.checkpoints) {
            // Runs only the remaining time: from the checkpoint at 2400 to the one at 2600 that is
            // 200 ms.
            ASSERT_TRUE(clock.Run(start + point.atMs - clock.NowMs()));
            auto stanzas = listener.stanzas();
            // Everything sent since the row began, not just since the last checkpoint, so
            // seen.back() is the latest announcement even if none fell between two checkpoints.
            std::vector<RecordingListener::Stanza> mine(stanzas.begin() + stanzasBefore,
                                                        stanzas.end());
            auto releases = listener.named("ReleasedCall");
            SCOPED_TRACE("at " + std::to_string(point.atMs) + " ms");
            if (point.type != nullptr) {
                auto seen = CandidatesIn(mine);
                ASSERT_FALSE(seen.empty());
                EXPECT_EQ(seen.back().type, point.type);
                EXPECT_EQ(seen.back().generation, std::to_string(point.generation));
                // Before any switch the candidate still has the credentials it was created with;
                // the stream's prefix comes with the first switch.
                if (point.generation > 0) {
                    EXPECT_EQ(seen.back().username.substr(0, 4), "AUDI");
                }
            }
            // A running call must show neither a release nor the Terminated state, so an early
            // time-out fails at the checkpoint before it is due.
            if (point.endReason < 0) {
                EXPECT_EQ(releases.size(), releasesBefore);
                EXPECT_NE(session->state, VornixSession::Terminated);
            } else {
                ASSERT_EQ(releases.size(), releasesBefore + 1);
                EXPECT_EQ(releases.back().reason, point.endReason);
                // The time-out is found by the session's own pass, so the release is reported on
                // the session's thread and not on the test's.
                EXPECT_EQ(releases.back().thread, session->threadId());
                EXPECT_EQ(session->state, VornixSession::Terminated);
                // Every time-out tells the peer.
                EXPECT_FALSE(mine.empty());
                // The terminate must also be the last stanza: no candidates may follow it.
                EXPECT_NE(mine.back().payload.find("type='terminate'"), std::string::npos);
            }
        }
        // The session has to be gone before the next row takes its baselines, or its passes could
        // add stanzas to that row's count.
        session.reset();
    }
}

// Own candidates go out every 500 ms until the call is established, then
// every 4 s; a video call sends four names per pass.
TEST_F(SessionTimeouts, CandidateCadence) {
    // The stanzas field is the exact number of candidates stanzas expected within runMs, and names
    // is the order in which they repeat.
    struct Case {
        int video;
        bool established;
        int64_t runMs;
        size_t stanzas;
        std::vector<std::string> names;
    };
    // The counts follow from the intervals: 2000 ms at 500 ms is 4 passes, 8000 ms at 4 s is 2,
    // and 1000 ms at 500 ms is 2 passes of four names each, so 8.
    const Case cases[] = {
        {0, false, 2000, 4, {"rtp"}},
        {0, true, 8000, 2, {"rtp"}},
        {1, false, 1000, 8, {"rtp", "rtcp", "video_rtp", "video_rtcp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("video " + std::to_string(c.video) + " established " +
                     std::to_string(c.established));
        auto session = MakeSession("888cadence", c.video);
        session->state = VornixSession::IncomingRinging;
        if (c.established) {
            ASSERT_EQ(session->Accept(Buffer("PCMU")), 1);
            session->MarkEstablished();
        }
        // Taken after the call is set up, so candidates sent during the set-up do not count
        // towards the interval measured.
        size_t before = listener.containing("type='candidates'").size();
        ASSERT_TRUE(clock.Run(c.runMs));
        auto sent = listener.containing("type='candidates'");
        std::vector<RecordingListener::Stanza> mine(sent.begin() + before, sent.end());
        EXPECT_EQ(mine.size(), c.stanzas);
        auto seen = CandidatesIn(mine);
        for (size_t i = 0; i < seen.size(); ++i) {
            // The modulo walks through the names once per pass: stanza 5 of the video case is
            // index 1 of its second pass, rtcp. Using i for mine as well relies on one candidate
            // per stanza.
            EXPECT_EQ(seen[i].name, c.names[i % c.names.size()]);
            if (c.video == 1) {
                EXPECT_NE(mine[i].payload.find("<ses:session"), std::string::npos);
            }
        }
        session.reset();
    }
}

// A call placed here still New (its candidates being gathered) sent no
// initiate yet: the peer hears no terminate for it.
TEST_F(SessionTimeouts, TerminateReleasesOnceWithItsStanza) {
    // The skip field is passed on to Terminate and suppresses the stanza to the peer; a null
    // stanza means that none may be sent. The release is reported to the listener either way.
    struct Case {
        int video;
        bool skip;
        int state;
        const char* stanza;
    };
    const Case cases[] = {
        {0, false, VornixSession::OutgoingCalling,
         "<session type='terminate' id='888t' xmlns='http://www.google.com/session' "
         "initiator='me@example.org/phone'/>"},
        {1, false, VornixSession::OutgoingCalling,
         "<ses:session xmlns:ses='http://www.google.com/session' type='terminate' "
         "id='888t' initiator='me@example.org/phone'/>"},
        {0, true, VornixSession::OutgoingCalling, nullptr},
        {0, false, VornixSession::New, nullptr},
    };
    UseServers(Servers::kNone);
    for (const Case& c : cases) {
        auto session = MakeSession("888t", c.video);
        session->state = c.state;
        size_t before = listener.stanzas().size();
        size_t releases = listener.named("ReleasedCall").size();
        EXPECT_EQ(session->Terminate(EndedByLocalUser, c.skip), 1);
        // The first call wins: the second returns 0, sends nothing, and its reason must not show
        // up in the release checked below.
        EXPECT_EQ(session->Terminate(EndedByRemoteUser, false), 0);
        auto stanzas = listener.stanzas();
        ASSERT_EQ(stanzas.size(), before + (c.stanza != nullptr ? 1 : 0));
        if (c.stanza != nullptr) {
            EXPECT_EQ(stanzas.back().payload, c.stanza);
            EXPECT_EQ(stanzas.back().to, "peer@example.org/res");
        }
        auto released = listener.named("ReleasedCall");
        ASSERT_EQ(released.size(), releases + 1);
        EXPECT_EQ(released.back().reason, EndedByLocalUser);
        // The call was not established, so it has no duration.
        EXPECT_EQ(released.back().seconds, 0);
    }
}

// The call's duration comes from a 64-bit stamp: 72 minutes are past the
// wrap of the 32-bit microsecond clock.
TEST_F(SessionTimeouts, SeventyTwoMinuteCallReportsItsDuration) {
    // A 32-bit microsecond counter wraps after about 4295 s. This call lasts 72 * 60 = 4320 s,
    // which a wrapped counter would report as roughly 25 s.
    UseServers(Servers::kNone);
    auto session = MakeSession("888long");
    session->state = VornixSession::IncomingRinging;
    ASSERT_EQ(session->Accept(Buffer("PCMU")), 1);
    session->MarkEstablished();
    // Waits until the call is reported as established, so that the whole jump of the clock falls
    // within the established call.
    ASSERT_TRUE(listener.WaitFor("IncomingEstablished"));
    clock.Advance(72 * 60 * 1000);
    session->Terminate(EndedByLocalUser, false);
    auto released = listener.named("ReleasedCall");
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0].seconds, 4320);
}

// A refused Accept must leave the call as it found it, whether the media failed to start or the
// call was already over.
TEST_F(SessionTimeouts, AcceptNeedsMediaAndALiveCall) {
    UseServers(Servers::kNone);
    auto session = MakeSession("888a");
    session->state = VornixSession::IncomingRinging;
    // With the media failing, Accept returns 0 before the peer is told, and the call goes on
    // ringing.
    media.failMedia = true;
    EXPECT_EQ(session->Accept(Buffer("PCMU")), 0);
    EXPECT_TRUE(listener.containing("type='accept'").empty());
    EXPECT_EQ(session->state, VornixSession::IncomingRinging);

    // The peer hung up while the user pressed accept: the call stays ended,
    // nobody hears it was accepted and no media starts.
    media.failMedia = false;
    session->Terminate(EndedByRemoteUser, true);
    // Compared as a difference, so only a report caused by the two late accepts below would fail
    // the test.
    const size_t accepted = listener.named("IncomingAccepted").size();
    EXPECT_EQ(session->Accept(Buffer("PCMU")), 0);
    EXPECT_EQ(session->VAccept(Buffer("PCMU"), Buffer("H263")), 0);
    EXPECT_EQ(session->state, VornixSession::Terminated);
    EXPECT_TRUE(listener.containing("type='accept'").empty());
    EXPECT_EQ(listener.named("IncomingAccepted").size(), accepted);
    // Both media threads are still unset, so neither the audio nor the video accept got as far as
    // starting one.
    EXPECT_EQ(session->player, nullptr);
    EXPECT_EQ(session->recorder, nullptr);
}

TEST_F(SessionTimeouts, NoListenerNoThread) {
    VornixSession session(nullptr, Buffer("888x"), Buffer("a@b/c"), Buffer("d@e/f"), 0);
    // The session has a state member of its own, so the thread's state needs the qualified name.
    // Suspended means that the constructor did not start the thread; no socket is opened either.
    EXPECT_EQ(session.ZThread::state(), ZThread::Suspended);
    EXPECT_EQ(session.rtp_socket, nullptr);
}

// Audio routing is switched on once while the session lives and off once when it is destroyed,
// without any Terminate. The counts are absolute, so the test may build only one session.
TEST_F(SessionTimeouts, RoutingFollowsTheSessionLife) {
    UseServers(Servers::kNone);
    {
        // The inner block ends the session at its closing brace, before the last check.
        auto session = MakeSession("888r");
        EXPECT_EQ(media.routedOn, 1);
        EXPECT_EQ(media.routedOff, 0);
    }
    EXPECT_EQ(media.routedOff, 1);
}

}  // namespace ZEL_TEST_FILE
}  // namespace
