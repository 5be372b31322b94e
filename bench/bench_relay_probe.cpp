// links: app foundation
// One probing pass of the relay servers over ten STUN servers on loopback
// (nine relay stand-ins that answer, one that is silent), started from the
// GUI thread as the service's answer starts it, while the GUI thread ticks
// every 20 ms and reads the chosen server on each tick as call set-up does.
// Prints the wall time of the pass and the worst lateness of a tick.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/RelayServers.h"
#include "foundation/Base64.h"
#include "foundation/EventLoop.h"
#include "foundation/Timer.h"
#include "net/NetText.h"
#include "net/ZConnection.h"
#include "tests/net/FakeRelayServer_support.h"

namespace {

constexpr int kServers = 10;
constexpr int kTickMs = 20;

// Notes how late each tick comes against its period and reads the
// connection's STUN server under its lock.
class Ticker : public TimerTarget {
  public:
    Ticker(EventLoop& loop, ZConnection& connection) : loop_(loop), connection_(connection) {}

    void start() {
        expected_ = loop_.clock().nowMs() + kTickMs;
        timer_.start(this, 1, kTickMs, kTickMs);
    }
    void onTimer(int, std::int64_t) override {
        const std::int64_t now = loop_.clock().nowMs();
        worstMs = std::max(worstMs, now - expected_);
        expected_ = now + kTickMs;
        ++ticks;
        std::lock_guard<Mutex> hold(RelayServerLock());
        chosen = BufferText(connection_.stunHost) + ":" + BufferText(connection_.stunPort);
    }

    std::int64_t worstMs = 0;
    int ticks = 0;
    std::string chosen;

  private:
    EventLoop& loop_;
    ZConnection& connection_;
    Timer timer_;
    std::int64_t expected_ = 0;
};

}  // namespace

int main() {
    std::vector<std::unique_ptr<FakeRelayServer>> servers;
    std::string stunList;
    for (int i = 0; i < kServers; ++i) {
        servers.push_back(std::make_unique<FakeRelayServer>());
        if (!servers.back()->ok()) {
            std::fprintf(stderr, "bench_relay_probe: no loopback server\n");
            return 1;
        }
        if (i == kServers / 2) {
            servers.back()->setFault(FakeRelayServer::Fault::kSilent);
        }
        stunList += "127.0.0.1:" + std::to_string(servers.back()->port()) + " ";
    }
    // The relay list repeats an answering STUN server, so the pass measures
    // each server once.
    const std::string turnList = "127.0.0.1:" + std::to_string(servers[0]->port());

    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zel-bench-relay-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    {
        FakeDataBearer bearer;
        ZConnection connection(0);
        ServerCache cache(String::fromUtf8Bytes(folder.string() + "/"));
        EventLoop loop;
        Ticker ticker(loop, connection);
        RelayServers relays(cache, [&connection] { return &connection; });

        ticker.start();
        const auto begin = std::chrono::steady_clock::now();
        relays.setRelayServers("setmobile_response " +
                               Base64EncodeText(String("https://pages.example/list")) + " " +
                               Base64EncodeText(String("127.0.0.1:5222")) + " " +
                               Base64EncodeText(String::fromUtf8Bytes(stunList)) + " " +
                               Base64EncodeText(String::fromUtf8Bytes(turnList)));
        // The pass has ended when the relay list has been saved measured.
        while (cache.relayList(false).front().probeTime == 0) {
            const std::int64_t now = loop.clock().nowMs();
            const std::int64_t due = loop.nextDueTime().value_or(now + kTickMs);
            loop.waitForPosted(static_cast<int>(std::max<std::int64_t>(0, due - now)));
            loop.runDueTimers(loop.clock().nowMs());
            loop.runPosted();
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        relays.waitForProbe();

        std::printf("relay probe pass: %d STUN servers (1 silent): %.2f s wall time\n", kServers,
                    seconds);
        std::printf("GUI tick every %d ms during the pass: %d ticks, worst lateness %lld ms\n",
                    kTickMs, ticker.ticks, static_cast<long long>(ticker.worstMs));
        std::printf("chosen STUN server: %s\n", ticker.chosen.c_str());
    }
    std::filesystem::remove_all(folder);
    return 0;
}
