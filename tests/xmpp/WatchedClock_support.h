#pragma once

#include <atomic>
#include <chrono>
#include <thread>

#include "foundation/FakeClock.h"

// A test clock that counts how often it is read, so a test can see a
// waiter look at the time it was moved to.
class WatchedClock : public FakeClock {
  public:
    std::int64_t nowMs() const override {
        ++reads_;
        return FakeClock::nowMs();
    }
    // Waits (up to 5 s) until the clock was read count more times.
    bool WaitForReads(int count) const {
        int until = reads_.load() + count;
        for (int i = 0; i < 5000 && reads_.load() < until; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return reads_.load() >= until;
    }

  private:
    mutable std::atomic<int> reads_{0};
};
