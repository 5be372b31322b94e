#include "platform/audio/AudioQueue.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace {

class RealAudioClock : public AudioClock {
  public:
    int64_t NowMs() override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    bool WaitFor(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                 int ms) override {
        wake.wait_for(lock, std::chrono::milliseconds(ms));
        return true;
    }
};

}  // namespace

AudioClock& AudioClock::Real() {
    static RealAudioClock real;
    return real;
}

void AudioQueue::Post(AudioMessage message) {
    PostAt(std::numeric_limits<int64_t>::min(), message);
}

void AudioQueue::PostAt(int64_t dueMs, AudioMessage message) {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        auto after = std::upper_bound(messages_.begin(), messages_.end(), dueMs,
                                      [](int64_t due, const Timed& t) { return due < t.dueMs; });
        messages_.insert(after, Timed{dueMs, message});
    }
    posted_.notify_one();
}

std::optional<AudioMessage> AudioQueue::Wait(int timeoutMs) {
    std::unique_lock<std::mutex> hold(mutex_);
    const int64_t deadline = clock_.NowMs() + std::max(timeoutMs, 0);
    for (;;) {
        const int64_t now = clock_.NowMs();
        if (!messages_.empty() && messages_.front().dueMs <= now) {
            AudioMessage message = messages_.front().message;
            messages_.pop_front();
            return message;
        }
        if (now >= deadline) {
            return std::nullopt;
        }
        int64_t until = deadline;
        if (!messages_.empty()) {
            until = std::min(until, messages_.front().dueMs);
        }
        if (!clock_.WaitFor(posted_, hold, static_cast<int>(until - now))) {
            return std::nullopt;
        }
    }
}

void AudioQueue::Clear() {
    std::lock_guard<std::mutex> hold(mutex_);
    messages_.clear();
}
