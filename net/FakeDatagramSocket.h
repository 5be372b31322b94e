#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "foundation/FakeClock.h"
#include "net/StunDatagramSocket.h"

// A datagram socket that a test scripts, on a FakeClock, so that the time
// rules of the STUN and DNS exchanges are tested at their edges without
// waiting: nothing goes on the wire. Every datagram sent is recorded with
// the time it left, and the answer hook may queue replies to it. A receive
// takes the first queued datagram that arrives before its wait ends, moving
// the clock to its arrival; when none does, the clock moves to the end of the
// wait. A pause moves the clock. Counting in a ZConnection works as on the
// real socket. One thread.
class FakeDatagramSocket : public StunDatagramSocket {
  public:
    struct Datagram {
        std::int64_t atMs;  // when it left or arrives
        Ipv4Endpoint peer;  // where it went, or where it comes from
        std::vector<uint8_t> bytes;
    };

    explicit FakeDatagramSocket(FakeClock& clock, ZConnection* counter = nullptr)
        : StunDatagramSocket(counter, clock), clock_(clock) {}

    int Open() override {
        open_ = true;
        return 0;
    }
    bool IsOpen() const override { return open_; }
    bool LocalAddress(Ipv4Endpoint* out) const override {
        *out = Ipv4Endpoint{0, 40000};
        return open_;
    }
    void Pause(int ms) override { clock_.advance(ms); }

    // Queues a datagram from `from` that arrives at atMs.
    void Deliver(std::int64_t atMs, const Ipv4Endpoint& from, std::vector<uint8_t> bytes) {
        Datagram d{atMs, from, std::move(bytes)};
        auto later = std::upper_bound(
            queued_.begin(), queued_.end(), atMs,
            [](std::int64_t at, const Datagram& queued) { return at < queued.atMs; });
        queued_.insert(later, std::move(d));
    }

    // Called for every datagram sent, after it is recorded.
    std::function<void(const Datagram& sent)> answer;
    const std::vector<Datagram>& sent() const { return sent_; }

  protected:
    int Transmit(const Ipv4Endpoint& to, const uint8_t* data, int count) override {
        sent_.push_back(Datagram{clock_.nowMs(), to, std::vector<uint8_t>(data, data + count)});
        if (answer) {
            answer(sent_.back());
        }
        return count;
    }

    int Receive(uint8_t* buffer, int capacity, int waitMs, Ipv4Endpoint* from) override {
        std::int64_t now = clock_.nowMs();
        if (queued_.empty() || (waitMs >= 0 && queued_.front().atMs >= now + waitMs)) {
            if (waitMs < 0) {
                return -1;  // a real socket would wait for ever
            }
            clock_.advance(waitMs);
            return 0;
        }
        Datagram d = std::move(queued_.front());
        queued_.erase(queued_.begin());
        clock_.set(std::max(now, d.atMs));
        int n = std::min(capacity, static_cast<int>(d.bytes.size()));
        std::memcpy(buffer, d.bytes.data(), static_cast<size_t>(n));
        if (from != nullptr) {
            *from = d.peer;
        }
        return n;
    }

  private:
    FakeClock& clock_;
    std::vector<Datagram> queued_;  // by arrival
    std::vector<Datagram> sent_;
    bool open_ = false;
};
