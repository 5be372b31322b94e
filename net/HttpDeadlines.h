#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// The time rules of one HTTP transfer, on the clock of the thread that waits
// for it. The sending phase, from the start until the first bytes of the
// response body, may last sendTimeoutMs. All along, the transfer may go
// stallTimeoutMs (0: no limit) without a byte of the body arriving, which
// also bounds a server that never answers. Nothing bounds the whole: a
// download that keeps moving takes as long as it needs.
//
// Threads: Received on the transfer's thread (it never reads the clock);
// Start and Check on the waiting thread, which notes the progress it sees at
// each check, so a stall is measured from the check that last saw bytes.
class HttpDeadlines {
  public:
    enum class Verdict { kRunning, kSendingTooLong, kStalled };

    HttpDeadlines(int sendTimeoutMs, int stallTimeoutMs)
        : sendTimeoutMs_(sendTimeoutMs), stallTimeoutMs_(stallTimeoutMs) {}

    void Start(std::int64_t nowMs) {
        startMs_ = nowMs;
        lastProgressMs_ = nowMs;
    }
    void Received(size_t bytes) { received_.fetch_add(bytes); }
    Verdict Check(std::int64_t nowMs) {
        size_t received = received_.load();
        if (received != seen_) {
            seen_ = received;
            lastProgressMs_ = nowMs;
        }
        if (seen_ == 0 && nowMs - startMs_ >= sendTimeoutMs_) {
            return Verdict::kSendingTooLong;
        }
        if (stallTimeoutMs_ > 0 && nowMs - lastProgressMs_ >= stallTimeoutMs_) {
            return Verdict::kStalled;
        }
        return Verdict::kRunning;
    }

  private:
    const int sendTimeoutMs_;
    const int stallTimeoutMs_;
    std::atomic<size_t> received_{0};  // body bytes so far; the transfer's thread adds
    // The waiting thread's only:
    std::int64_t startMs_ = 0;
    std::int64_t lastProgressMs_ = 0;
    size_t seen_ = 0;  // received_ at the last check
};
