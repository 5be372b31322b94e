/*
 * Rates a server by a burst of binding requests. ProbeSTUN resolves the server and opens the
 * socket; ProbeStunServer sends the whole series before it reads an answer, then pairs answers
 * with requests by transaction id, so their order does not matter.
 */
#include "net/StunProbe.h"

#include <sys/socket.h>

#include <cstdint>
#include <vector>

#include "net/StunDatagramSocket.h"
#include "net/StunMessage.h"

namespace {

constexpr int kPings = 20;
constexpr int kPingGapMs = 30;
constexpr int kAnswerWaitMs = 3000;

// The vector constructs each element on its own, so every request gets its own transaction id.
struct Ping {
    STUNMessage request{kStunBindingRequest};
    std::int64_t sentMs = 0;
    bool answered = false;
};

}  // namespace

int ProbeSTUN(ZConnection* counter, const Buffer* host, const Buffer* port, int* level,
              int* latency) {
    if (host == nullptr || port == nullptr || level == nullptr || latency == nullptr) {
        return -1;
    }
    Ipv4Endpoint server;
    StunDatagramSocket sock(counter);
    if (!StunDatagramSocket::Resolve(host->c_str(), port->c_str(), &server) || sock.Open() != 0) {
        return -1;
    }
    // Buffer sizes stay the system's: the 20 answers queue up while the
    // requests go out, and Linux counts each datagram's overhead.
    sock.SetOption(SOL_SOCKET, SO_REUSEADDR, 1);
    return ProbeStunServer(sock, server, level, latency);
}

int ProbeStunServer(StunDatagramSocket& sock, const Ipv4Endpoint& server, int* level,
                    int* latency) {
    Clock& clock = sock.clock();
    *level = 0;
    *latency = 0;

    std::vector<Ping> pings(kPings);
    for (Ping& ping : pings) {
        ping.sentMs = clock.nowMs();
        sock.SendTo(server, ping.request.data(), ping.request.length());
        sock.Pause(kPingGapMs);
    }

    int count = 0;
    std::int64_t total = 0;
    uint8_t bytes[256];
    // Failed reads and answers that match no request use up a turn too, so the loop ends after 20
    // reads at the latest.
    for (int read = 0; read < kPings && count < kPings; ++read) {
        int n = sock.ReceiveOnlyFrom(server, bytes, sizeof bytes, clock.nowMs() + kAnswerWaitMs);
        // A wait that runs out ends the reading; otherwise each missing answer would cost another
        // 3 s.
        if (n == 0) {
            break;
        }
        if (n < 0) {
            continue;
        }
        STUNMessage answer(bytes, n);
        std::int64_t now = clock.nowMs();
        for (Ping& ping : pings) {
            // The flag keeps a repeated answer from counting twice.
            if (!ping.answered && answer.Answers(ping.request)) {
                ping.answered = true;
                total += now - ping.sentMs;
                ++count;
            }
        }
    }
    // Leaving here keeps the division below from a zero count. With 17 of 20 answered, the level
    // is 85.
    if (count == 0) {
        *latency = -1;
        return 0;
    }
    *level = count * 100 / kPings;
    *latency = static_cast<int>(total / count);
    return 1;
}
