#pragma once

#include <atomic>

// Waits for one socket to become readable or writable within a time-out, and
// lets another thread end every present and future wait at once (Abort), so a
// worker blocked on the network can always be stopped.
class SocketWait {
  public:
    enum Outcome { kReady, kTimedOut, kAborted, kFailed };

    SocketWait();
    ~SocketWait();
    SocketWait(const SocketWait&) = delete;
    SocketWait& operator=(const SocketWait&) = delete;

    // Waits until fd reports events (POLLIN and/or POLLOUT; an error or hang-up
    // counts as ready), until extraFd (when not -1) becomes readable, until
    // timeoutMs passes (below 0: no limit) or until Abort. Interrupted waits go
    // on for the time that is left.
    Outcome Wait(int fd, short events, int timeoutMs, int extraFd = -1);
    // Thread-safe; final.
    void Abort();
    bool IsAborted() const { return aborted_.load(); }

  private:
    int wakeRead_ = -1;  // readable once Abort has run
    int wakeWrite_ = -1;
    std::atomic<bool> aborted_{false};
};
