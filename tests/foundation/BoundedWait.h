#pragma once

// Waits of a test on another thread or a process that end: a fault shows as
// a failed test that says what it waited for, not as a test that hangs.
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

// Well under a minute, and far more than any of these waits takes.
constexpr int kBoundedWaitMs = 30000;

// Until done() holds, for at most timeoutMs: whether it held.
template <typename Done>
bool WaitUntil(Done done, int timeoutMs = kBoundedWaitMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) {
            return done();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Until the child process ends, for at most timeoutMs: whether it ended
// (*status as waitpid gives it). A child still running then is killed and
// reaped.
inline bool WaitChild(pid_t child, int* status, int timeoutMs = kBoundedWaitMs) {
    if (WaitUntil([&] { return waitpid(child, status, WNOHANG) == child; }, timeoutMs)) {
        return true;
    }
    kill(child, SIGKILL);
    waitpid(child, status, 0);
    return false;
}
