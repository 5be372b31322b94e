/*
 * Provides one process-wide clock over the platform's tick count, created on first use.
 */
#include "foundation/Clock.h"

#include "foundation/Device.h"

namespace {

class MonotonicClock : public Clock {
  public:
    std::int64_t nowMs() const override { return TickCount(); }
};

}  // namespace

Clock& Clock::monotonic() {
    static MonotonicClock clock;
    return clock;
}
