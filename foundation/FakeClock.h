#pragma once

#include "foundation/Clock.h"

#include <atomic>

// A clock that stands still until a test sets or advances it.
class FakeClock : public Clock {
  public:
    explicit FakeClock(std::int64_t startMs = 0) : now_(startMs) {}

    std::int64_t nowMs() const override { return now_.load(); }
    void set(std::int64_t ms) { now_ = ms; }
    // Moves the clock on and returns the new time.
    std::int64_t advance(std::int64_t ms) { return now_ += ms; }

  private:
    std::atomic<std::int64_t> now_;
};
