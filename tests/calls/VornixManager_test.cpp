// support: net/FakeRelayServer
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "calls/EndReason.h"
#include "calls/EngineValues.h"
#include "calls/SessionReader.h"
#include "calls/VornixManager.h"
#include "tests/calls/SessionFixture.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

std::string Upper(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

std::string Peer(int n) {
    return "peer" + std::to_string(n) + "@example.org/res";
}

}  // namespace

class ManagerTest : public ManagerFixture {
  protected:
    // One manager pass (200 ms).
    void Pass() { ASSERT_TRUE(clock.Run(200)); }

    // Places a call to peer n through the queue: its session id.
    std::string Place(int n) {
        EXPECT_EQ(manager->GuiCall(String(Peer(n).c_str()), String("PCMU")), 1);
        Pass();
        auto calls = listener.named("OutgoingCall");
        return calls.empty() ? "" : calls.back().id;
    }
};

TEST_F(ManagerTest, QueuesOneRequestAndRefusesTheRest) {
    EXPECT_EQ(volume, 100);
    // A second request while the first waits is refused, not swallowed.
    EXPECT_EQ(manager->GuiCall(String(Peer(1).c_str()), String("PCMU")), 1);
    EXPECT_EQ(manager->GuiCall(String(Peer(2).c_str()), String("PCMU")), 0);
    EXPECT_TRUE(listener.named("OutgoingCall").empty());
    Pass();
    auto calls = listener.named("OutgoingCall");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].peer, Peer(1));
    EXPECT_EQ(calls[0].thread, manager->threadId());  // placed on the manager's thread
    EXPECT_EQ(calls[0].id.substr(0, 3), "888");
    EXPECT_EQ(calls[0].id.size(), 11u);
    auto initiates = listener.containing("type='initiate'");
    ASSERT_EQ(initiates.size(), 1u);
    EXPECT_EQ(initiates[0].to, Peer(1));
    EXPECT_EQ(initiates[0].payload,
              "<session id='" + calls[0].id +
                  "' type='initiate' initiator='me@example.org/phone' "
                  "xmlns='http://www.google.com/session'><description "
                  "xmlns='http://www.google.com/session/phone'><payload-type name='PCMU' id='0' "
                  "bitrate='64000'/><payload-type name='CN' id='13'/></description></session>");

    // The peer has a session now, whatever the case of its JID.
    EXPECT_EQ(manager->GuiCall(String(Upper(Peer(1)).c_str()), String("PCMU")), 0);
    EXPECT_EQ(manager->GuiCall(String(Peer(2).c_str()), String("")), 1);
    Pass();
    EXPECT_EQ(listener.named("OutgoingCall").size(), 2u);
    EXPECT_EQ(Sessions(), 2);
}

// The user hangs up a call whose id the GUI has not heard of: a request
// still waiting is dropped (nothing is placed, nothing reported, the next
// request is taken), and a call the pass has just placed from it ends.
TEST_F(ManagerTest, CancelDropsTheWaitingRequestOrEndsTheCallJustPlaced) {
    EXPECT_EQ(manager->GuiCancelCall(), 0);  // nothing asked for
    ASSERT_EQ(manager->GuiCall(String(Peer(1).c_str()), String("PCMU")), 1);
    EXPECT_EQ(manager->GuiCancelCall(), 1);
    Pass();
    EXPECT_TRUE(listener.named("OutgoingCall").empty());
    EXPECT_TRUE(listener.stanzas().empty());
    EXPECT_EQ(Sessions(), 0);

    ASSERT_EQ(manager->GuiCall(String(Peer(1).c_str()), String("PCMU")), 1);
    Pass();
    auto calls = listener.named("OutgoingCall");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(manager->GuiCancelCall(), 1);
    auto released = listener.named("ReleasedCall");
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0].id, calls[0].id);
    EXPECT_EQ(released[0].reason, EndedByLocalUser);
    EXPECT_EQ(manager->GuiCancelCall(), 0);  // once only
}

// The user hangs up while the manager's pass takes the request: whichever
// comes first, the call is either never placed or placed and ended at once,
// and no call is left running. (Under the thread checker, a race on the
// request or the last placed id fails here.)
TEST_F(ManagerTest, CancelRacingThePassLeavesNoCall) {
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(manager->GuiCall(String(Peer(round).c_str()), String("PCMU")), 1);
        const size_t placed = listener.named("OutgoingCall").size();
        const size_t released = listener.named("ReleasedCall").size();
        std::atomic<int> go{0};
        auto wait = [&] {
            ++go;
            while (go < 2) {
            }
        };
        int cancelled = -1;
        std::thread user([&] {
            wait();
            cancelled = manager->GuiCancelCall();
        });
        std::thread pass([&] {
            wait();
            clock.Advance(200);
        });
        user.join();
        pass.join();
        ASSERT_TRUE(clock.Settle());
        EXPECT_EQ(cancelled, 1);
        const size_t newlyPlaced = listener.named("OutgoingCall").size() - placed;
        EXPECT_LE(newlyPlaced, 1u);
        EXPECT_EQ(listener.named("ReleasedCall").size() - released, newlyPlaced)
            << "a call placed from the request outlived the hang-up";
        Pass();  // the ended one is deleted
        EXPECT_EQ(Sessions(), 0);
    }
}

TEST_F(ManagerTest, RoutesByIdIgnoringCase) {
    std::string id = Place(1);
    ASSERT_FALSE(id.empty());
    // Session ids are digits; the peer's may carry letters.
    {
        std::lock_guard<Mutex> hold(manager->lock);
        EXPECT_NE(manager->FindSession(Buffer(id.c_str())), nullptr);
        EXPECT_NE(manager->FindSessionByPeer(Buffer(Upper(Peer(1)).c_str())), nullptr);
        EXPECT_EQ(manager->FindSession(Buffer("888")), nullptr);
    }
    EXPECT_EQ(manager->Terminate(Buffer("nosuchid")), 0);
    EXPECT_EQ(manager->Accept(Buffer("nosuchid"), Buffer("PCMU")), 0);
    EXPECT_TRUE(listener.named("ReleasedCall").empty());

    EXPECT_EQ(manager->Terminate(Buffer(Upper(id).c_str())), 1);
    auto released = listener.named("ReleasedCall");
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0].reason, EndedByLocalUser);
    EXPECT_EQ(listener.containing("type='terminate'").size(), 1u);
    EXPECT_EQ(manager->Terminate(Buffer(id.c_str())), 0);  // ended, not yet deleted
    // A call to the same peer waits until the ended session is deleted.
    EXPECT_EQ(manager->GuiCall(String(Peer(1).c_str()), String("PCMU")), 0);
    Pass();
    EXPECT_EQ(Sessions(), 0);
    EXPECT_EQ(manager->GuiCall(String(Peer(1).c_str()), String("PCMU")), 1);
}

TEST_F(ManagerTest, DeletesOneEndedSessionPerPassInSlotOrder) {
    std::vector<std::string> ids;
    for (int n = 0; n < 3; ++n) {
        ids.push_back(Place(n));
    }
    ASSERT_EQ(Sessions(), 3);
    EXPECT_EQ(manager->Terminate(Buffer(ids[2].c_str())), 1);
    EXPECT_EQ(manager->Terminate(Buffer(ids[0].c_str())), 1);
    Pass();
    {
        std::lock_guard<Mutex> hold(manager->lock);
        EXPECT_EQ(manager->SessionAt(0), nullptr);
        EXPECT_NE(manager->SessionAt(2), nullptr);
    }
    Pass();
    EXPECT_EQ(Sessions(), 1);
}

// Ten calls fill the table; the eleventh ends with reason 7 before its
// initiate goes out.
TEST_F(ManagerTest, EleventhSessionIsRefused) {
    for (int n = 0; n < VornixManager::kSlots; ++n) {
        ASSERT_FALSE(Place(n).empty());
    }
    ASSERT_EQ(Sessions(), 10);
    EXPECT_EQ(manager->GuiCall(String(Peer(10).c_str()), String("PCMU")), 1);
    Pass();
    auto released = listener.named("ReleasedCall");
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0].peer, Peer(10));
    EXPECT_EQ(released[0].reason, EndedByInitFailed);
    EXPECT_EQ(listener.containing("type='initiate'").size(), 10u);
    for (const auto& s : listener.stanzas()) {
        EXPECT_NE(s.to, Peer(10));
    }
    EXPECT_EQ(Sessions(), 10);
}

// The user, the peer and the session's own time-out end the same call at the
// same moment: one release, at most one stanza.
TEST_F(ManagerTest, TerminateFromThreeThreadsReleasesOnce) {
    for (int round = 0; round < 20; ++round) {
        std::string id = Place(round);
        ASSERT_FALSE(id.empty());
        ASSERT_TRUE(clock.Run(39800));  // just short of the 40 s time-out
        size_t releases = listener.named("ReleasedCall").size();
        size_t terminates = listener.containing("type='terminate'").size();
        std::atomic<int> go{0};
        auto wait = [&] {
            ++go;
            while (go < 3) {
            }
        };
        std::thread user([&] {
            wait();
            manager->Terminate(Buffer(id.c_str()));
        });
        std::thread peer([&] {
            wait();
            // As the reader of the peer's elements does: looked up under the
            // manager's lock, since a pass may have deleted it already.
            std::lock_guard<Mutex> hold(manager->lock);
            if (VornixSession* found = manager->FindSession(Buffer(id.c_str()))) {
                found->Terminate(EndedByRemoteUser, true);
            }
        });
        std::thread time([&] {
            wait();
            clock.Advance(300);
        });
        user.join();
        peer.join();
        time.join();
        ASSERT_TRUE(clock.Settle());
        EXPECT_EQ(listener.named("ReleasedCall").size(), releases + 1);
        EXPECT_LE(listener.containing("type='terminate'").size(), terminates + 1);
        Pass();  // deleted while nothing else runs
        EXPECT_EQ(Sessions(), 0);
    }
}

namespace {

// A media thread whose end waits until the test opens its gate, as a receive
// thread in a socket read does.
class GatedMediaThread : public MediaThread {
  public:
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        bool closing = false;  // the deletion has begun
    };
    explicit GatedMediaThread(Gate& gate) : gate_(gate) {}
    ~GatedMediaThread() override {
        std::unique_lock<std::mutex> hold(gate_.mutex);
        gate_.closing = true;
        gate_.changed.notify_all();
        gate_.changed.wait(hold, [this] { return gate_.open; });
    }

  private:
    Gate& gate_;
};

}  // namespace

// While an ended session's threads are joined, the GUI's requests and the
// XMPP thread's elements go on: the deletion holds no lock of the manager.
TEST_F(ManagerTest, DeletingASessionBlocksNoOtherCall) {
    std::string id = Place(1);
    ASSERT_FALSE(id.empty());
    GatedMediaThread::Gate gate;
    {
        std::lock_guard<Mutex> hold(manager->lock);
        VornixSession* session = manager->FindSession(Buffer(id.c_str()));
        ASSERT_NE(session, nullptr);
        session->player = std::make_unique<GatedMediaThread>(gate);
    }
    EXPECT_EQ(manager->Terminate(Buffer(id.c_str())), 1);
    auto deleting = std::async(std::launch::async, [this] { CheckSessions(*manager); });
    {
        std::unique_lock<std::mutex> hold(gate.mutex);
        ASSERT_TRUE(gate.changed.wait_for(hold, std::chrono::seconds(10),
                                          [&gate] { return gate.closing; }));
    }
    auto others = std::async(std::launch::async, [this] {
        EXPECT_EQ(manager->GuiCall(String(Peer(2).c_str()), String("PCMU")), 1);
        manager->GuiTerminate(String("no-such-call"));
        manager->GuiAccept(String("no-such-call"), String("PCMU"));
        return Sessions();
    });
    const bool answered = others.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    {
        std::lock_guard<std::mutex> hold(gate.mutex);
        gate.open = true;
        gate.changed.notify_all();
    }
    EXPECT_TRUE(answered) << "a GUI call waited for the deletion";
    EXPECT_EQ(others.get(), 0);
    deleting.get();
    Pass();
    EXPECT_EQ(Sessions(), 1);
}

// A STUN server and a relay that never answer keep a session gathering for
// seconds. Meanwhile every command of the GUI, an incoming element and the
// hang-up of the call being set up return at once, the hung-up call never
// sends its initiate, and ending the engine waits for no server either.
TEST_F(ManagerTest, SilentServersHoldNoCommand) {
    FakeRelayServer silent;
    ASSERT_TRUE(silent.ok());
    silent.setFault(FakeRelayServer::Fault::kSilent);
    const std::string port = std::to_string(silent.port());
    for (Buffer* field : {&connection.stunHost, &connection.turnHost}) {
        field->AssignChars("127.0.0.1");
    }
    for (Buffer* field : {&connection.stunPort, &connection.turnPort}) {
        field->AssignChars(port.c_str());
    }
    manager->SetSessionReader(OnSession);

    ASSERT_EQ(manager->GuiCall(String(Peer(1).c_str()), String("PCMU")), 1);
    clock.Advance(200);  // the manager's pass places it; no settling, it gathers
    ASSERT_TRUE(listener.WaitFor("OutgoingCall")) << "the call was not placed";
    const std::string id = listener.named("OutgoingCall")[0].id;

    // Each step runs on a thread of its own; the test waits for it a bounded
    // time, far below the seconds a silent server holds a set-up.
    auto returnsPromptly = [](const char* what, std::function<void()> step) {
        auto done = std::async(std::launch::async, std::move(step));
        EXPECT_EQ(done.wait_for(std::chrono::seconds(1)), std::future_status::ready)
            << what << " waited for the set-up";
        done.wait();
    };
    returnsPromptly("another call", [this] {
        EXPECT_EQ(manager->GuiCall(String(Peer(2).c_str()), String("PCMU")), 1);
    });
    returnsPromptly("an incoming initiate", [this] {
        manager->GuiOnSession(String("<session xmlns='http://www.google.com/session' "
                                     "type='initiate' id='in1' initiator='caller@example.org/r'>"
                                     "<description xmlns='http://www.google.com/session/phone'>"
                                     "<payload-type id='0' name='PCMU'/></description></session>"),
                              String("iq1"), String("caller@example.org/r"),
                              String("me@example.org/phone"));
    });
    EXPECT_EQ(listener.named("IqResult").size(), 1u);
    EXPECT_TRUE(listener.named("IncomingCall").empty()) << "offered before it gathered";
    returnsPromptly("the hang-up", [this, &id] { manager->GuiTerminate(String(id.c_str())); });
    returnsPromptly("the caller's terminate", [this] {
        manager->GuiOnSession(
            String("<session xmlns='http://www.google.com/session' "
                   "type='terminate' id='in1' initiator='caller@example.org/r'/>"),
            String("iq2"), String("caller@example.org/r"), String("me@example.org/phone"));
    });
    auto released = listener.named("ReleasedCall");
    ASSERT_EQ(released.size(), 2u);
    EXPECT_EQ(released[0].id, id);
    EXPECT_EQ(released[0].reason, EndedByLocalUser);
    for (const auto& stanza : listener.stanzas()) {
        EXPECT_NE(stanza.to, Peer(1)) << "the hung-up call spoke: " << stanza.payload;
    }
    EXPECT_TRUE(listener.named("IncomingCall").empty());
    returnsPromptly("ending the engine", [this] { manager.reset(); });
}

TEST_F(ManagerTest, DestructionDeletesLiveSessions) {
    Place(1);
    Place(2);
    ASSERT_EQ(Sessions(), 2);
    manager.reset();  // sessions still run their passes
    EXPECT_EQ(media.routedOn, media.routedOff);
}

TEST(VornixManagerAlone, WithoutListenerNothingStarts) {
    VornixManager manager(nullptr);
    EXPECT_EQ(manager.ZThread::state(), ZThread::Suspended);
    Buffer peer("a@b/c"), codec("PCMU");
    EXPECT_EQ(manager.Call(&peer, &codec), nullptr);
    EXPECT_EQ(manager.Call_S60(nullptr, &codec), nullptr);
}

}  // namespace ZEL_TEST_FILE
}  // namespace
