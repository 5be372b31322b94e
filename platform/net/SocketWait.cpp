/*
 * Waits on a socket with poll while also watching a private pipe that Abort makes readable. The
 * aborted_ flag carries the decision and the pipe only wakes a poll already under way. Neither is
 * ever reset, so an abort is final for the object.
 */
#include "platform/net/SocketWait.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

SocketWait::SocketWait() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeRead_ = fds[0];
        wakeWrite_ = fds[1];
    }
}

SocketWait::~SocketWait() {
    if (wakeRead_ >= 0) {
        close(wakeRead_);
        close(wakeWrite_);
    }
}

void SocketWait::Abort() {
    // The flag is set before the byte is written, so a poll woken by the pipe finds it set.
    aborted_.store(true);
    if (wakeWrite_ >= 0) {
        // Never drained, so every later poll sees it too.
        char byte = 1;
        [[maybe_unused]] ssize_t n = write(wakeWrite_, &byte, 1);
    }
}

SocketWait::Outcome SocketWait::Wait(int fd, short events, int timeoutMs, int extraFd) {
    using Clock = std::chrono::steady_clock;
    // The deadline is fixed outside the loop, so interruptions do not extend the wait: a signal 30
    // ms into a 100 ms wait leaves about 70 ms.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        if (aborted_.load()) {
            return kAborted;
        }
        int wait = -1;
        if (timeoutMs >= 0) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            wait = left.count() < 0 ? 0 : static_cast<int>(left.count());
        }
        // poll skips entries with a negative descriptor, so an extraFd of -1 needs no case of its
        // own.
        pollfd fds[3] = {{fd, events, 0}, {wakeRead_, POLLIN, 0}, {extraFd, POLLIN, 0}};
        int n = poll(fds, 3, wait);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return kFailed;
        }
        // Tested before the result of poll, so an abort wins over data or a time-out that comes at
        // the same moment.
        if (aborted_.load()) {
            return kAborted;
        }
        if (n == 0) {
            return kTimedOut;
        }
        if (fds[0].revents != 0 || fds[2].revents != 0) {
            return kReady;
        }
    }
}
