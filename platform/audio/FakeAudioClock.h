#pragma once

#include <atomic>
#include <chrono>

#include "platform/audio/AudioQueue.h"

// An audio clock that stands still until a test moves it. A waiting queue
// looks again at least every few real milliseconds, so a move is seen
// without a notify.
class FakeAudioClock : public AudioClock {
  public:
    explicit FakeAudioClock(int64_t startMs = 0) : nowMs_(startMs) {}

    int64_t NowMs() override { return nowMs_.load(); }
    bool WaitFor(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                 int ms) override {
        wake.wait_for(lock, std::chrono::milliseconds(2));
        return true;
    }

    void Advance(int64_t ms) { nowMs_ += ms; }
    void Set(int64_t ms) { nowMs_ = ms; }

  private:
    std::atomic<int64_t> nowMs_;
};
