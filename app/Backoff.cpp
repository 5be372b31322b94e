#include "app/Backoff.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <mutex>

#include "foundation/Clock.h"

int BackoffSeconds(int retryCount) {
    static const int kWaits[] = {0, 0, 3, 5, 10, 15, 20, 30, 45, 60, 120, 180, 300, 600};
    if (retryCount < 0) {
        return 0;
    }
    if (retryCount >= static_cast<int>(std::size(kWaits))) {
        return 900;
    }
    return kWaits[retryCount];
}

bool BackoffWait::waitUntil(std::int64_t deadlineMs) {
    // The clock may be a test's, which nothing ticks in real time: look at it
    // again at short real intervals rather than sleeping the whole span.
    constexpr std::int64_t kLookAgainMs = 100;
    std::unique_lock<Mutex> lock(mutex_);
    while (!interrupted_) {
        const std::int64_t left = deadlineMs - clock_.nowMs();
        if (left <= 0) {
            return true;
        }
        wake_.wait_for(lock, std::chrono::milliseconds(std::min(left, kLookAgainMs)));
    }
    return false;
}

void BackoffWait::interrupt() {
    {
        std::lock_guard<Mutex> lock(mutex_);
        interrupted_ = true;
    }
    wake_.notify_all();
}
