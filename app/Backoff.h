#pragma once

#include <condition_variable>
#include <cstdint>

#include "foundation/Mutex.h"

class Clock;

// Seconds to wait before the next connection attempt, by the number of
// attempts since a connection last opened: none for the first retry, then
// growing from 3 s to 900 s.
int BackoffSeconds(int retryCount);

// The reconnect wait of the thread that reported a failed session. It reads
// the time from a Clock, and ends early, for good, once interrupted: logging
// out, exiting or tearing the main form down must never wait out 900 s. Any
// thread.
class BackoffWait {
  public:
    explicit BackoffWait(const Clock& clock) : clock_(clock) {}

    // Waits until the clock reads deadlineMs or later; false when interrupted
    // first.
    bool waitUntil(std::int64_t deadlineMs);
    // Ends a running wait and every later one.
    void interrupt();

  private:
    const Clock& clock_;
    Mutex mutex_;
    std::condition_variable_any wake_;
    bool interrupted_ = false;  // guarded by mutex_
};
