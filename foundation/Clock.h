#pragma once

#include <cstdint>

// A source of monotonic milliseconds. The timers of the event loop read the
// time through it, so a test can move time by hand (FakeClock) instead of
// sleeping.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual std::int64_t nowMs() const = 0;

    // The platform's monotonic clock (TickCount).
    static Clock& monotonic();
};
