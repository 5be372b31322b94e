// links: calls net foundation
// The call engine on loopback, against the relay stand-in as STUN and relay
// server:
//   1. from GuiCall to the initiate handed to the listener, 50 calls (mean
//      and worst; the manager's 200 ms pass is part of it; target 250 ms);
//   2. the CPU time of the engine threads while ten incoming calls ring for
//      30 s (target below 1% of one core);
//   3. against a STUN and relay server that never answer, how long a
//      hang-up of the call being set up and a call to someone else take to
//      return while the set-up waits, 20 calls (target 50 ms).
// Prints the three figures.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>

#include "calls/QuietListener.h"
#include "calls/VornixManager.h"
#include "calls/VornixSession.h"
#include "net/ZConnection.h"
#include "tests/net/FakeRelayServer_support.h"

namespace {

using Steady = std::chrono::steady_clock;

// Notes when an initiate is handed over; everything else is dropped.
class TimingListener : public QuietListener {
  public:
    explicit TimingListener(ZConnection* connection) : connection_(connection) {}

    // Waits for the next initiate: its arrival time.
    Steady::time_point WaitInitiate() {
        std::unique_lock<std::mutex> hold(mutex_);
        changed_.wait_for(hold, std::chrono::seconds(20), [this] { return initiates_ > 0; });
        --initiates_;
        return last_;
    }
    std::string lastId() {
        std::lock_guard<std::mutex> hold(mutex_);
        return lastId_;
    }

    ZConnection* Connection() override { return connection_; }
    void sendJingleIq(const String& to, const String& payload) override {
        if (payload.toUtf8Bytes().find("type='initiate'") != std::string::npos) {
            std::lock_guard<std::mutex> hold(mutex_);
            last_ = Steady::now();
            ++initiates_;
            changed_.notify_all();
        }
    }
    void onVornixOutgoingCall(const String& id, const String&) override {
        std::lock_guard<std::mutex> hold(mutex_);
        lastId_ = id.toUtf8Bytes();
    }
    String jingleOwnJid() override { return String("me@example.org/bench"); }

  private:
    ZConnection* connection_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int initiates_ = 0;        // guarded by mutex_
    Steady::time_point last_;  // guarded by mutex_
    std::string lastId_;       // guarded by mutex_
};

void PlaceCalls(VornixManager& manager, TimingListener& listener) {
    constexpr int kCalls = 50;
    double total = 0;
    double worst = 0;
    for (int i = 0; i < kCalls; ++i) {
        std::string peer = "peer" + std::to_string(i) + "@example.org/res";
        Steady::time_point asked = Steady::now();
        if (manager.GuiCall(String(peer.c_str()), String("PCMU")) != 1) {
            std::printf("call %d refused\n", i);
            return;
        }
        double ms =
            std::chrono::duration<double, std::milli>(listener.WaitInitiate() - asked).count();
        total += ms;
        worst = ms > worst ? ms : worst;
        manager.GuiTerminate(String(listener.lastId().c_str()));
        // Spreads the requests over the pass instead of following it.
        std::this_thread::sleep_for(std::chrono::milliseconds(37 * (i % 5)));
    }
    std::printf("GuiCall to initiate, %d calls: mean %.1f ms, worst %.1f ms (target 250 ms)\n",
                kCalls, total / kCalls, worst);
}

void RingTen(VornixManager& manager, VornixListener& listener) {
    {
        std::lock_guard<Mutex> hold(manager.lock);
        for (int i = 0; i < 10; ++i) {
            std::string id = "ring" + std::to_string(i);
            std::string peer = "caller" + std::to_string(i) + "@example.org/res";
            auto* session = new VornixSession(&listener, Buffer(id.c_str()), Buffer(peer.c_str()),
                                              Buffer(peer.c_str()), 0);
            session->state = VornixSession::IncomingRinging;
            if (!manager.AddSession(session)) {
                delete session;
            }
        }
    }
    constexpr int kSeconds = 30;
    std::clock_t before = std::clock();
    std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
    double cpu = static_cast<double>(std::clock() - before) / CLOCKS_PER_SEC;
    std::printf(
        "ten ringing calls for %d s: engine CPU %.3f s, %.3f%% of one core (target < 1%%)\n",
        kSeconds, cpu, 100.0 * cpu / kSeconds);
}

// The connection's STUN and relay server: 127.0.0.1 at port.
void UseServer(ZConnection& connection, uint16_t port) {
    const std::string text = std::to_string(port);
    connection.stunHost.AssignChars("127.0.0.1");
    connection.stunPort.AssignChars(text.c_str());
    connection.turnHost.AssignChars("127.0.0.1");
    connection.turnPort.AssignChars(text.c_str());
}

// Waits (bounded, 5 s) until the listener heard of a call other than
// before; its id, empty when none came.
std::string NextCallId(TimingListener& listener, const std::string& before) {
    for (int waited = 0; waited < 5000; waited += 5) {
        std::string id = listener.lastId();
        if (!id.empty() && id != before) {
            return id;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return {};
}

double MsSince(Steady::time_point start) {
    return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

void CommandsWhileSetUpWaits() {
    FakeRelayServer silent;
    if (!silent.ok()) {
        std::printf("silent server did not start\n");
        return;
    }
    silent.setFault(FakeRelayServer::Fault::kSilent);
    ZConnection connection(0);
    UseServer(connection, silent.port());
    TimingListener listener(&connection);
    VornixManager manager(&listener);
    constexpr int kCalls = 20;
    double hangUpTotal = 0, hangUpWorst = 0, callTotal = 0, callWorst = 0;
    std::string last;
    for (int i = 0; i < kCalls; ++i) {
        std::string peer = "silent" + std::to_string(i) + "@example.org/res";
        if (manager.GuiCall(String(peer.c_str()), String("PCMU")) != 1) {
            std::printf("call %d refused\n", i);
            return;
        }
        last = NextCallId(listener, last);
        if (last.empty()) {
            std::printf("call %d was not placed\n", i);
            return;
        }
        // The session now waits for its STUN answer, seconds at most.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Steady::time_point asked = Steady::now();
        std::string other = "other" + std::to_string(i) + "@example.org/res";
        manager.GuiCall(String(other.c_str()), String("PCMU"));
        double ms = MsSince(asked);
        callTotal += ms;
        callWorst = ms > callWorst ? ms : callWorst;
        manager.GuiCancelCall();  // the other call is not wanted
        asked = Steady::now();
        manager.GuiTerminate(String(last.c_str()));
        ms = MsSince(asked);
        hangUpTotal += ms;
        hangUpWorst = ms > hangUpWorst ? ms : hangUpWorst;
        // The ended calls are deleted on later passes.
        std::this_thread::sleep_for(std::chrono::milliseconds(450));
        last = listener.lastId();
    }
    std::printf(
        "silent servers, %d set-ups: hang-up returns in mean %.2f ms, worst %.2f ms; "
        "another call in mean %.2f ms, worst %.2f ms (target 50 ms)\n",
        kCalls, hangUpTotal / kCalls, hangUpWorst, callTotal / kCalls, callWorst);
}

}  // namespace

int main() {
    FakeRelayServer relay;
    if (!relay.ok()) {
        std::printf("relay stand-in did not start\n");
        return 1;
    }
    ZConnection connection(0);
    UseServer(connection, relay.port());
    TimingListener listener(&connection);
    VornixManager manager(&listener);
    PlaceCalls(manager, listener);
    // Let the passes delete the ended calls before the ringing ones come.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    RingTen(manager, listener);
    CommandsWhileSetUpWaits();
    return 0;
}
